#pragma once

// The platform's URL-loading error codes (domain kURLErrorDomain, "NSURLErrorDomain") and the
// error a failed load reports: the platform's description, the failing URL under
// kURLErrorFailingURLErrorKey (and its text), and what went wrong in detail as failure reason.

#include <optional>
#include <string>

#include "foundation/Error.h"

namespace ns {

class URL;

namespace URLErrorCode {
inline constexpr int kUnknown = -1;
inline constexpr int kCancelled = -999;
inline constexpr int kBadURL = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedURL = -1002;
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnectToHost = -1004;
inline constexpr int kNetworkConnectionLost = -1005;
inline constexpr int kHTTPTooManyRedirects = -1007;
inline constexpr int kResourceUnavailable = -1008;
inline constexpr int kNotConnectedToInternet = -1009;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kUserCancelledAuthentication = -1012;
inline constexpr int kUserAuthenticationRequired = -1013;
inline constexpr int kCannotDecodeRawData = -1015;
inline constexpr int kCannotDecodeContentData = -1016;
inline constexpr int kRequestBodyStreamExhausted = -1021;
inline constexpr int kFileDoesNotExist = -1100;
inline constexpr int kFileIsDirectory = -1101;
inline constexpr int kNoPermissionsToReadFile = -1102;
inline constexpr int kSecureConnectionFailed = -1200;
inline constexpr int kServerCertificateUntrusted = -1202;
} // namespace URLErrorCode

/// An error of kURLErrorDomain with the platform's description of `code`, the failing URL
/// when given, and `reason` (when not empty) under kLocalizedFailureReasonErrorKey.
Error makeURLError(int code, const std::optional<URL>& failingURL, const std::string& reason = {});

} // namespace ns
