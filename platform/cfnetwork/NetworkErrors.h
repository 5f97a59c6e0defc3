#pragma once

// The error domains and codes the HTTP streams, authentication objects and proxy look-ups report
// in, as the platform's network layer names them: a stream's failure is an ns::Error of one of the
// domains below (or of the POSIX domain with the system's error number).

#include <cstdint>

namespace cf {

/// The network layer's own failures (connection lost, host not found, PAC scripts).
inline constexpr const char* kErrorDomainCFNetwork = "kCFErrorDomainCFNetwork";
/// TLS failures, with the secure-transport codes below.
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
/// Failures of HTTP authentication objects.
inline constexpr const char* kStreamErrorDomainHTTP = "kCFStreamErrorDomainHTTP";

/// Codes of kErrorDomainCFNetwork.
namespace NetworkErrorCode {
inline constexpr int64_t kHTTPParseFailure = 303;
inline constexpr int64_t kHTTPBadURL = 305;
inline constexpr int64_t kHTTPProxyConnectionFailure = 306;
inline constexpr int64_t kPACFileError = 308;
// A PAC script that ran past its time limit, or was stopped by its caller.
inline constexpr int64_t kPACScriptTimedOut = 309;
inline constexpr int64_t kPACScriptStopped = 312;
inline constexpr int64_t kHTTPSProxyConnectionFailure = 310;
inline constexpr int64_t kSOCKSProxyConnectionFailure = 311;
inline constexpr int64_t kTimedOut = -1001;
inline constexpr int64_t kUnsupportedURL = -1002;
inline constexpr int64_t kCannotFindHost = -1003;
inline constexpr int64_t kCannotConnectToHost = -1004;
inline constexpr int64_t kNetworkConnectionLost = -1005;
inline constexpr int64_t kNotConnectedToInternet = -1009;
inline constexpr int64_t kBadServerResponse = -1011;
inline constexpr int64_t kUnknown = -998;
} // namespace NetworkErrorCode

/// Codes of kStreamErrorDomainHTTP.
namespace HTTPStreamErrorCode {
inline constexpr int64_t kAuthenticationTypeUnsupported = -1000;
inline constexpr int64_t kAuthenticationBadUserName = -1001;
inline constexpr int64_t kAuthenticationBadPassword = -1002;
} // namespace HTTPStreamErrorCode

/// Secure-transport codes of kOSStatusErrorDomain: every TLS failure is one of -9818 to -9800.
namespace SecureTransportCode {
inline constexpr int64_t kProtocol = -9800;
inline constexpr int64_t kNegotiation = -9801;
inline constexpr int64_t kFatalAlert = -9802;
inline constexpr int64_t kClosedAbort = -9806;
inline constexpr int64_t kCertificateChainInvalid = -9807;
inline constexpr int64_t kBadCertificate = -9808;
inline constexpr int64_t kInternal = -9810;
inline constexpr int64_t kUnknownRootCertificate = -9812;
inline constexpr int64_t kNoRootCertificate = -9813;
inline constexpr int64_t kCertificateExpired = -9814;
inline constexpr int64_t kCertificateNotYetValid = -9815;
inline constexpr int64_t kClosedNoNotify = -9816;
inline constexpr int64_t kBadCipherSuite = -9818;
} // namespace SecureTransportCode

} // namespace cf
