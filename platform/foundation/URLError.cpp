/*
 * Builds the errors that URL loading reports. Each code maps to a fixed description. makeURLError
 * puts that description into the error's user info, with the failing URL as an object and as text
 * and an optional reason.
 */
#include "foundation/URLError.h"

#include <memory>

#include "foundation/URL.h"

namespace ns {

namespace {

// Codes with no case, kUnknown among them, get the default text. Some codes share a text: both
// decode codes, and the two cancellation codes.
const char* descriptionOf(int code)
{
    switch (code) {
    case URLErrorCode::kCancelled: return "cancelled";
    case URLErrorCode::kBadURL: return "bad URL";
    case URLErrorCode::kTimedOut: return "The request timed out.";
    case URLErrorCode::kUnsupportedURL: return "unsupported URL";
    case URLErrorCode::kCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case URLErrorCode::kCannotConnectToHost: return "Could not connect to the server.";
    case URLErrorCode::kNetworkConnectionLost: return "The network connection was lost.";
    case URLErrorCode::kHTTPTooManyRedirects: return "too many HTTP redirects";
    case URLErrorCode::kResourceUnavailable: return "resource unavailable";
    case URLErrorCode::kNotConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case URLErrorCode::kBadServerResponse: return "bad server response";
    case URLErrorCode::kUserCancelledAuthentication: return "cancelled";
    case URLErrorCode::kUserAuthenticationRequired:
        return "The operation couldn\u2019t be completed.";
    case URLErrorCode::kCannotDecodeRawData:
    case URLErrorCode::kCannotDecodeContentData: return "cannot decode raw data";
    case URLErrorCode::kRequestBodyStreamExhausted: return "request body stream exhausted";
    case URLErrorCode::kFileDoesNotExist: return "The requested URL was not found on this server.";
    case URLErrorCode::kFileIsDirectory: return "file is directory";
    case URLErrorCode::kNoPermissionsToReadFile: return "no permission to read file";
    case URLErrorCode::kSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLErrorCode::kServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    default: return "unknown error";
    }
}

} // namespace

Error makeURLError(int code, const std::optional<URL>& failingURL, const std::string& reason)
{
    // The description is always set, so every URL error carries a localized description, even for
    // an unknown code.
    Dictionary userInfo{{kLocalizedDescriptionKey, descriptionOf(code)}};
    if (failingURL) {
        // The URL is copied into a shared pointer so the user info holds it as an object, next to
        // its absolute string for callers that want text.
        userInfo.set(kURLErrorFailingURLErrorKey, Value(std::make_shared<URL>(*failingURL)));
        userInfo.set(kURLErrorFailingURLStringErrorKey, failingURL->absoluteString());
    }
    // An empty reason adds no key, so an empty failure reason is never stored.
    if (!reason.empty())
        userInfo.set(kLocalizedFailureReasonErrorKey, reason);
    return Error(kURLErrorDomain, code, std::move(userInfo));
}

} // namespace ns
