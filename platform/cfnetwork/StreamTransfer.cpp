#include "cfnetwork/StreamTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cfnetwork/ConnectionPool.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NTLMHandshake.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/StreamProperties.h"
#include "foundation/InputStream.h"
#include "foundation/ReplyWatch.h"
#include "foundation/Text.h"
#include "foundation/URL.h"

namespace cf {

namespace {

// curl hands body bytes over in pieces of at most this size; larger pieces mean fewer rounds
// between the threads for large bodies.
constexpr long kReceiveBufferSize = 256 * 1024;
// Body bytes the network thread collects before it hands them to the reader within a round.
constexpr size_t kHandOverSize = 1024 * 1024;
// A reader this far behind holds the transfer back until it has caught up by half (ReadStream).
constexpr size_t kHighWater = 4 * 1024 * 1024;
// The same for a reader on the thread that runs the exchange.
constexpr size_t kOwnThreadHighWater = 2 * kHandOverSize;

// The URL text curl gets: without user and password (curl would answer with them unasked) and
// without a fragment.
std::string wireURL(const ns::URL& url)
{
    std::string text = url.absoluteString();
    text = text.substr(0, text.find('#'));
    if (!url.user() && !url.password())
        return text;
    size_t authority = text.find("//");
    size_t at = text.find('@', authority);
    size_t pathStart = text.find_first_of("/?", authority + 2);
    if (authority == std::string::npos || at == std::string::npos || at > pathStart)
        return text;
    return text.substr(0, authority + 2) + text.substr(at + 1);
}

// An error of `domain` whose description names the URL it happened with.
ns::Error streamError(const char* domain, int64_t code, const std::string& what,
                      const std::string& url)
{
    return ns::Error(domain, code,
                     ns::Dictionary{{ns::kLocalizedDescriptionKey, what + " (" + url + ")"},
                                    {ns::kURLErrorFailingURLStringErrorKey, url}});
}

ns::Error networkError(int64_t code, const std::string& what, const std::string& url)
{
    return streamError(kErrorDomainCFNetwork, code, what, url);
}

std::string hostForURL(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

StreamTransfer::StreamTransfer(std::shared_ptr<StreamCore> core, ns::Dictionary properties)
    : m_core(std::move(core)), m_properties(std::move(properties))
{}

StreamTransfer::~StreamTransfer()
{
    if (m_openedBody)
        m_core->bodyStream->close();
}

bool StreamTransfer::configure(CURL* easy)
{
    const HTTPMessage& request = *m_core->request;
    const auto& url = request.requestURL();
    std::string scheme = url ? ns::text::lowercase(url->scheme()) : std::string();
    if (scheme != "http" && scheme != "https") {
        m_setupError = networkError(NetworkErrorCode::kUnsupportedURL,
                                    "The stream sends only HTTP and HTTPS requests",
                                    url ? url->absoluteString() : std::string());
        return false;
    }
    if (!url->host() || url->host()->empty()) {
        m_setupError = networkError(NetworkErrorCode::kHTTPBadURL, "The URL names no host",
                                    url->absoluteString());
        return false;
    }
    m_url = wireURL(*url);
    curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     static_cast<long>(request.version() == kHTTPVersion1_0
                                           ? CURL_HTTP_VERSION_1_0
                                           : CURL_HTTP_VERSION_1_1));
    // Bodies arrive de-chunked but as the server encoded them otherwise.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);

    configureProxy(easy);

    const std::string& method = request.requestMethod();
    const auto& bodyStream = m_core->bodyStream;
    const ns::Data& body = request.body();
    bool hasBody = method != "HEAD" && (bodyStream || !body.empty());
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (!hasBody && method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (!hasBody && method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (bodyStream) {
            bodyStream->open();
            m_openedBody = true;
            curl_off_t length = -1;
            if (auto declared = request.headerFieldValue("Content-Length")) {
                char* end = nullptr;
                long long value = std::strtoll(declared->c_str(), &end, 10);
                if (end && *end == '\0' && value >= 0)
                    length = value;
            }
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length);
        } else {
            static const char kEmpty[] = "";
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.length()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             body.empty() ? kEmpty : reinterpret_cast<const char*>(body.bytes()));
        }
    }

    curl_slist* headers = nullptr;
    curl_slist* proxyHeaders = nullptr;
    auto append = [](curl_slist*& list, const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str()))
            list = grown;
    };
    const auto& fields = request.headerFields();
    for (const auto& [name, value] : fields) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (ns::HTTPHeaderFields::namesEqual(name, "Content-Length") && hasBody)
            continue; // curl writes the length (or the chunks) itself
        if (ns::HTTPHeaderFields::namesEqual(name, "Proxy-Authorization") &&
            m_proxy == Proxy::Tunnel) {
            // It belongs to the CONNECT, not to the server; curl writes NTLM's legs itself.
            if (!m_engineRunsProxyNTLM)
                append(proxyHeaders, line);
            continue;
        }
        append(headers, line);
    }
    // Only what the message says goes out: none of curl's own defaults.
    if (!fields.contains("Accept"))
        append(headers, "Accept:");
    if (hasBody || method == "POST") {
        if (!fields.contains("Expect"))
            append(headers, "Expect:");
        if (!fields.contains("Content-Type"))
            append(headers, "Content-Type:");
    }
    m_headers.reset(headers);
    m_proxyHeaders.reset(proxyHeaders);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (m_proxy == Proxy::Tunnel) {
        curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders);
    }

    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &StreamTransfer::onSocketMade);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &ns::ReplyWatch::closeSocket);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &StreamTransfer::onRequestReady);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

    if (m_properties.get(kStreamPropertyHTTPAttemptPersistentConnection).boolValue()) {
        m_share = ConnectionPool::shared().acquire(m_properties);
        if (m_share)
            curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    } else {
        // A connection of its own, closed at the end: none kept by other streams is taken.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }

    if (scheme == "https") {
        ns::Value settings = m_properties.get(kStreamPropertySSLSettings);
        if (!settings.isNil()) {
            std::optional<ns::Error> error;
            m_tls = TLSPolicy::fromSettings(settings, &error);
            if (!m_tls) {
                m_setupError = error;
                return false;
            }
            m_tls->apply(easy);
        }
    }
    return true;
}

void StreamTransfer::configureProxy(CURL* easy)
{
    const auto& url = *m_core->request->requestURL();
    bool secure = ns::text::lowercase(url.scheme()) == "https";
    ns::Value http = m_properties.get(kStreamPropertyHTTPProxy);
    ns::Value socks = m_properties.get(kStreamPropertySOCKSProxy);
    auto hostAndPort = [](const ns::Value& settings, const char* hostKey,
                          const char* portKey) -> std::optional<std::pair<std::string, long>> {
        std::string host = settings[hostKey].stringValue();
        long port = static_cast<long>(settings[portKey].integerValue());
        if (host.empty() || port <= 0 || port > 65535)
            return std::nullopt;
        return std::make_pair(host, port);
    };
    auto httpProxy =
        http.isDictionary()
            ? hostAndPort(http,
                          secure ? kStreamPropertyHTTPSProxyHost : kStreamPropertyHTTPProxyHost,
                          secure ? kStreamPropertyHTTPSProxyPort : kStreamPropertyHTTPProxyPort)
            : std::nullopt;
    auto socksProxy = socks.isDictionary() ? hostAndPort(socks, kStreamPropertySOCKSProxyHost,
                                                         kStreamPropertySOCKSProxyPort)
                                           : std::nullopt;
    if (httpProxy) {
        m_proxy = secure ? Proxy::Tunnel : Proxy::HTTP;
        m_proxyURL =
            "http://" + hostForURL(httpProxy->first) + ":" + std::to_string(httpProxy->second);
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    } else if (socksProxy) {
        m_proxy = Proxy::SOCKS;
        bool four = socks[kStreamPropertySOCKSVersion].stringValue() == kStreamSocketSOCKSVersion4;
        // The proxy resolves the host name, as clients of SOCKS proxies expect.
        m_proxyURL = std::string(four ? "socks4a://" : "socks5h://") +
                     hostForURL(socksProxy->first) + ":" + std::to_string(socksProxy->second);
    }
    // Empty: no proxy, whatever the process's environment says.
    curl_easy_setopt(easy, CURLOPT_PROXY, m_proxyURL.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (m_proxy == Proxy::Tunnel) {
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        // The proxy's answer to CONNECT is wanted when it refuses (a 407 with its challenge).
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);
        // NTLM authenticates the proxy's connection, and curl drops that connection after every
        // CONNECT refused with a 407: the handshake's legs must go within one CONNECT, which only
        // curl can run. It does so with the credentials that started the request's handshake.
        const auto& request = *m_core->request;
        const auto& authentication = request.proxyAuthentication();
        const NTLMHandshake* handshake = request.ntlmHandshake(true);
        if (authentication && handshake && authentication->isValid() &&
            authentication->method() == kHTTPAuthenticationSchemeNTLM &&
            request.headerFieldValue("Proxy-Authorization")) {
            m_engineRunsProxyNTLM = true;
            const ntlm::Account& account = handshake->account();
            // curl takes a domain from the user name up to its first backslash: the domain
            // always goes first, even empty, so that a backslash in the name stays in it.
            std::string user = account.domain + "\\" + account.user;
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM));
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, account.password.c_str());
        }
    }
}

int StreamTransfer::onSocketMade(void* transfer, curl_socket_t socket, curlsocktype)
{
    auto& self = *static_cast<StreamTransfer*>(transfer);
    if (!self.m_replyWatch.connectionMade(socket))
        return CURL_SOCKOPT_ERROR;
    // A new connection: through a tunnel, its CONNECT goes first.
    self.m_requestGoing = false;
    return CURL_SOCKOPT_OK;
}

int StreamTransfer::onRequestReady(void* transfer, char* remoteAddress, char*, int remotePort,
                                   int localPort)
{
    auto& self = *static_cast<StreamTransfer*>(transfer);
    // The connection stands (a tunnel's CONNECT answered, TLS set up): the request goes now, and
    // what comes back from here on is watched.
    if (!self.m_replyWatch.requestGoes(remoteAddress, remotePort, localPort))
        return CURL_PREREQFUNC_ABORT;
    self.m_requestGoing = true;
    return CURL_PREREQFUNC_OK;
}

void StreamTransfer::didReceiveHead(const ns::CurlResponseHead& head)
{
    // Through a tunnel, a head that comes before the request went out is the proxy's answer to
    // the CONNECT of a new connection. A kept tunnel sends no CONNECT: its heads are the
    // server's.
    if (m_proxy == Proxy::Tunnel && !m_requestGoing && !m_tunnelRefused) {
        if (head.statusCode >= 200 && head.statusCode < 300) {
            m_proxyRefusal.reset(); // the tunnel stands; the server's head follows
            return;
        }
        if (m_engineRunsProxyNTLM) {
            // curl may answer it within the CONNECT; the last one, if any, is the refusal.
            m_proxyRefusal = head;
            return;
        }
        m_tunnelRefused = true;
    }
    publishHead(head);
}

void StreamTransfer::publishHead(const ns::CurlResponseHead& head)
{
    auto message = HTTPMessage::createResponse(head.statusCode, "", head.httpVersion);
    message->m_statusLine = head.statusLine;
    message->m_fields = head.headerFields;
    const HTTPMessage& request = *m_core->request;
    if (head.statusCode == 401 && request.serverAuthentication())
        request.serverAuthentication()->credentialsMetChallenge(*message,
                                                                request.ntlmHandshake(false));
    if (head.statusCode == 407 && request.proxyAuthentication())
        request.proxyAuthentication()->credentialsMetChallenge(*message,
                                                               request.ntlmHandshake(true));
    m_headComplete = true;
    std::lock_guard lock(m_core->mutex);
    m_core->responseHead = std::move(message);
}

void StreamTransfer::didReceiveBody(const char* bytes, size_t length)
{
    // The network thread's own buffer: handed over in flush(), after the round, or as soon as
    // it holds a good piece, since curl reads a fast socket for many pieces in one round and
    // the reader would otherwise wait for all of them.
    std::string& filling = m_core->filling;
    // A body of more than one piece is likely large: room for a whole hand-over at once, rather
    // than growing (and copying) it piece by piece.
    if (!filling.empty() && filling.size() + length > filling.capacity())
        filling.reserve(std::max(kHandOverSize + static_cast<size_t>(kReceiveBufferSize),
                                 filling.size() + length));
    filling.append(bytes, length);
    if (filling.size() >= kHandOverSize)
        flush();
}

size_t StreamTransfer::readBody(char* buffer, size_t length)
{
    const auto& stream = m_core->bodyStream;
    if (!stream)
        return 0;
    auto status = stream->streamStatus();
    if (status == ns::StreamStatus::AtEnd || status == ns::StreamStatus::Closed)
        return 0;
    int64_t count = stream->read(reinterpret_cast<uint8_t*>(buffer), length);
    if (count < 0) {
        m_bodyFailed = true;
        return CURL_READFUNC_ABORT;
    }
    m_bodyBytesRead += count;
    return static_cast<size_t>(count);
}

void StreamTransfer::didSendBody(int64_t totalSent, int64_t)
{
    // curl counts what went on the wire, chunk framing included; the body is no more than what
    // was read from its stream.
    int64_t sent = m_core->bodyStream ? std::min(totalSent, m_bodyBytesRead) : totalSent;
    m_core->bytesWritten.store(sent, std::memory_order_relaxed);
}

bool StreamTransfer::wantsUploadProgress() const
{
    return m_core->bodyStream || !m_core->request->body().empty();
}

bool StreamTransfer::shouldPauseReceiving() const
{
    std::lock_guard lock(m_core->mutex);
    // A reader on this very thread reads only once curl is done with the socket: it gets its
    // turn after a couple of hand-overs, so that it takes the bytes while the server sends more
    // rather than after curl has drained a long burst.
    size_t limit = m_core->exchangeLoop ? kOwnThreadHighWater : kHighWater;
    if (m_core->closed || m_core->available() + m_core->filling.size() < limit)
        return false;
    m_core->receivingPaused = true;
    return true;
}

void StreamTransfer::flush()
{
    StreamCore::Wakeups wakeups;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->handOverLocked();
        m_core->signalLocked(wakeups);
    }
    wakeups.send();
    m_core->changed.notify_all();
}

void StreamTransfer::didComplete(CURLcode result, const std::string& message)
{
    // Whether a request may safely go again after a failure depends on these two: curl counts
    // the connections it had to open (none when it took a kept one) and the head bytes it read.
    std::optional<bool> reused;
    bool replied = m_headComplete || m_proxyRefusal;
    if (CURL* easy = easyHandle()) {
        long connects = 0;
        if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
            reused = connects == 0;
        // curl rewinds a body only to send it again on a new connection, after a kept one died
        // before any reply: it has counted that new connection, but the request went out on a
        // kept one, and a new stream may send it once more.
        if (result == CURLE_SEND_FAIL_REWIND)
            reused = true;
        long headerBytes = 0;
        if (curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes) == CURLE_OK &&
            headerBytes > 0)
            replied = true;
        curl_off_t bodyBytes = 0;
        if (curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes) == CURLE_OK &&
            bodyBytes > 0)
            replied = true;
    }
    // Bytes curl did not count as a reply (less than its first line) are a reply all the same.
    if (!replied && m_replyWatch.bytesArrived())
        replied = true;
    m_replyWatch.stop();
    if (m_replyWatch.refusedResend()) {
        reused = true;
        replied = true;
    }
    if (m_proxyRefusal) {
        m_tunnelRefused = true;
        publishHead(*m_proxyRefusal);
        m_proxyRefusal.reset();
    }
    releaseConnection();
    if (m_openedBody) {
        m_core->bodyStream->close();
        m_openedBody = false;
    }
    std::optional<ns::Error> error;
    if (m_replyWatch.refusedResend())
        error = networkError(NetworkErrorCode::kNetworkConnectionLost,
                             "The connection closed inside the reply's head", m_url);
    // A proxy that refuses the tunnel has answered: its head (a 407, say) is the reply.
    else if (result != CURLE_OK && !m_tunnelRefused)
        error = m_setupError ? *m_setupError : errorFor(result, message);
    // curl ends a reply whose connection closed inside its head (after the status line, say)
    // without a complaint; no reply has come, only part of one.
    else if (result == CURLE_OK && !m_headComplete)
        error = networkError(NetworkErrorCode::kNetworkConnectionLost,
                             "The connection closed before the reply's head was complete", m_url);
    StreamCore::Wakeups wakeups;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->handOverLocked();
        m_core->connectionWasReused = reused;
        m_core->replyBytesReceived = replied || m_core->replyBytesReceived;
        if (error)
            m_core->error = std::move(error);
        else
            m_core->finished = true;
        m_core->signalLocked(wakeups);
    }
    wakeups.send();
    m_core->changed.notify_all();
}

void StreamTransfer::releaseConnection()
{
    if (m_share) {
        ConnectionPool::shared().release(m_share);
        m_share = nullptr;
    }
}

ns::Error StreamTransfer::errorFor(CURLcode result, const std::string& message) const
{
    const std::string& url = m_url;
    CURL* easy = easyHandle();
    if (isTLSFailure(result)) {
        long verifyResult = 0;
        if (easy)
            curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return streamError(kOSStatusErrorDomain, secureTransportCode(result, verifyResult, message),
                           message, url);
    }
    int64_t proxyFailure = m_proxy == Proxy::SOCKS ? NetworkErrorCode::kSOCKSProxyConnectionFailure
                           : m_proxy == Proxy::Tunnel
                               ? NetworkErrorCode::kHTTPSProxyConnectionFailure
                               : NetworkErrorCode::kHTTPProxyConnectionFailure;
    switch (result) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    // A kept connection died under a streamed body, which cannot be sent again from its start:
    // a new stream on a new connection can.
    case CURLE_SEND_FAIL_REWIND:
        return networkError(NetworkErrorCode::kNetworkConnectionLost, message, url);
    case CURLE_COULDNT_RESOLVE_HOST:
        return networkError(NetworkErrorCode::kCannotFindHost, message, url);
    // What the engine answers while the device has no network.
    case CURLE_NO_CONNECTION_AVAILABLE:
        return networkError(NetworkErrorCode::kNotConnectedToInternet, message, url);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return networkError(proxyFailure, message, url);
    case CURLE_COULDNT_CONNECT: {
        if (m_proxy != Proxy::None)
            return networkError(proxyFailure, message, url);
        long osError = 0;
        if (easy)
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        if (osError != 0)
            return streamError(ns::kPOSIXErrorDomain, osError, message, url);
        return networkError(NetworkErrorCode::kCannotConnectToHost, message, url);
    }
    case CURLE_OPERATION_TIMEDOUT: return networkError(NetworkErrorCode::kTimedOut, message, url);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return networkError(NetworkErrorCode::kUnsupportedURL, message, url);
    case CURLE_URL_MALFORMAT: return networkError(NetworkErrorCode::kHTTPBadURL, message, url);
    case CURLE_WEIRD_SERVER_REPLY:
        return networkError(NetworkErrorCode::kHTTPParseFailure, message, url);
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR:
        if (m_bodyFailed) {
            if (auto streamError = m_core->bodyStream->streamError())
                return *streamError;
            return networkError(NetworkErrorCode::kUnknown, "The body stream failed", url);
        }
        return networkError(NetworkErrorCode::kUnknown, message, url);
    default: return networkError(NetworkErrorCode::kUnknown, message, url);
    }
}

} // namespace cf
