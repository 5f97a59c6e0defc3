#pragma once

// The property keys of the HTTP read streams and the keys of their settings dictionaries. A
// stream's properties are set before it opens; besides the keys here it takes any other key (an
// HTTP library's own "WRStreamID", say), and every property it holds counts when the streams
// share connections (ReadStream.h).

namespace cf {

/// The response head (an HTTPMessage object), once it is complete.
inline constexpr const char* kStreamPropertyHTTPResponseHeader =
    "kCFStreamPropertyHTTPResponseHeader";
/// The number of body bytes sent so far (an integer).
inline constexpr const char* kStreamPropertyHTTPRequestBytesWrittenCount =
    "kCFStreamPropertyHTTPRequestBytesWrittenCount";
/// true: the stream may keep its connection open and take one kept by an earlier stream.
inline constexpr const char* kStreamPropertyHTTPAttemptPersistentConnection =
    "kCFStreamPropertyHTTPAttemptPersistentConnection";
/// A dictionary of the kStreamSSL... keys below.
inline constexpr const char* kStreamPropertySSLSettings = "kCFStreamPropertySSLSettings";
/// Read only, once the exchange has ended (none before): true when it ran on a connection an
/// earlier stream had kept open, false on a connection opened for it.
inline constexpr const char* kStreamPropertyConnectionWasReused =
    "kCFStreamPropertyConnectionWasReused";
/// Read only: true once any byte of the reply (of its head or its body) has come.
inline constexpr const char* kStreamPropertyReplyBytesReceived =
    "kCFStreamPropertyReplyBytesReceived";
/// A dictionary of HTTP and HTTPS proxy hosts and ports (the keys below).
inline constexpr const char* kStreamPropertyHTTPProxy = "kCFStreamPropertyHTTPProxy";
/// A dictionary of a SOCKS proxy's host, port and version (the keys below).
inline constexpr const char* kStreamPropertySOCKSProxy = "kCFStreamPropertySOCKSProxy";

/// SSL settings: accept a certificate whose validity period has passed (or not begun).
inline constexpr const char* kStreamSSLAllowsExpiredCertificates =
    "kCFStreamSSLAllowsExpiredCertificates";
/// SSL settings: accept a chain that ends at a root nobody trusts (a self-signed one too).
inline constexpr const char* kStreamSSLAllowsAnyRoot = "kCFStreamSSLAllowsAnyRoot";
/// SSL settings: false accepts any chain at all.
inline constexpr const char* kStreamSSLValidatesCertificateChain =
    "kCFStreamSSLValidatesCertificateChain";
/// SSL settings: the name the certificate must carry; the null object checks no name; absent,
/// the URL's host.
inline constexpr const char* kStreamSSLPeerName = "kCFStreamSSLPeerName";
/// SSL settings: an array of a sec::Identity followed by further sec::Certificates of its chain,
/// shown to a server that asks for a client certificate.
inline constexpr const char* kStreamSSLCertificates = "kCFStreamSSLCertificates";

/// Keys of kStreamPropertyHTTPProxy (the same as the system settings', Proxies.h).
inline constexpr const char* kStreamPropertyHTTPProxyHost = "HTTPProxy";
inline constexpr const char* kStreamPropertyHTTPProxyPort = "HTTPPort";
inline constexpr const char* kStreamPropertyHTTPSProxyHost = "HTTPSProxy";
inline constexpr const char* kStreamPropertyHTTPSProxyPort = "HTTPSPort";
/// Keys of kStreamPropertySOCKSProxy.
inline constexpr const char* kStreamPropertySOCKSProxyHost = "SOCKSProxy";
inline constexpr const char* kStreamPropertySOCKSProxyPort = "SOCKSPort";
/// The SOCKS version: kStreamSocketSOCKSVersion4 or kStreamSocketSOCKSVersion5 (the default).
inline constexpr const char* kStreamPropertySOCKSVersion = "kCFStreamPropertySOCKSVersion";
inline constexpr const char* kStreamSocketSOCKSVersion4 = "kCFStreamSocketSOCKSVersion4";
inline constexpr const char* kStreamSocketSOCKSVersion5 = "kCFStreamSocketSOCKSVersion5";

} // namespace cf
