#pragma once

// The error domain and codes of the request library: every failure a WRHTTPRequest, its gzip
// coders or its body streams report is an ns::Error of this domain, its description under
// ns::kLocalizedDescriptionKey.

#include <cstdint>

inline constexpr const char* WRHTTPRequestErrorDomain = "WRHTTPRequestErrorDomain";

enum WRHTTPRequestErrorCode : int64_t {
    /// The connection failed.
    WRConnectionFailureErrorType = 1,
    /// Nothing came for longer than the time-out, after the allowed retries.
    WRRequestTimedOutErrorType = 2,
    /// Authentication was needed and not given.
    WRAuthenticationErrorType = 3,
    /// The request was cancelled.
    WRRequestCancelledErrorType = 4,
    /// No URL, or the HTTP message could not be made.
    WRUnableToCreateRequestErrorType = 5,
    /// Building or starting the request failed.
    WRInternalErrorWhileBuildingRequestType = 6,
    /// Applying credentials failed.
    WRInternalErrorWhileApplyingCredentialsType = 7,
    /// Reading, moving or removing a file failed.
    WRFileManagementError = 8,
    /// Too many redirects.
    WRTooMuchRedirectionErrorType = 9,
    /// An exception was raised while the request was set up.
    WRUnhandledExceptionError = 10,
    /// gzip coding failed.
    WRCompressionError = 11,
};
