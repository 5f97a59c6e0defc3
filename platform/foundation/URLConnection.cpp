/*
 * Runs URL requests for a delegate. Each start makes one ConnectionTransfer, which runs on the
 * curl engine's network thread. It turns curl's hooks into queued Event values and hands them in
 * batches to the connection's run loop, where dispatch calls the delegate. For a redirect or an
 * authentication challenge, the reply's head and body are held until the delegate answers on its
 * own thread; the answer restarts the same transfer on the network thread with a new request or a
 * credential. GET loads over HTTP first consult the shared URLCache, and a finished 200 reply is
 * offered to it. sendSynchronousRequest and sendAsynchronousRequest wrap a connection around a
 * collector delegate.
 */
#include "foundation/URLConnection.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <variant>

#include "foundation/CurlEngine.h"
#include "foundation/Date.h"
#include "foundation/HTTPCookie.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/InputStream.h"
#include "foundation/OperationQueue.h"
#include "foundation/ReplyWatch.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLCache.h"
#include "foundation/URLCredentialStorage.h"
#include "foundation/URLError.h"
#include "foundation/URLResponse.h"

namespace ns {

namespace {

// The platform follows at most this many redirects of one load.
constexpr int kMaxRedirects = 16;

// What the connection offers to decode; the bodies reach the delegate decoded.
constexpr const char* kAcceptEncoding = "gzip, deflate";

// Used by didComplete only when curl reports a failure and configure recorded no error of its own;
// any result not listed here becomes kUnknown.
int urlErrorCode(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT: return URLErrorCode::kCannotConnectToHost;
    // What the engine answers while the device has no network.
    case CURLE_NO_CONNECTION_AVAILABLE: return URLErrorCode::kNotConnectedToInternet;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLErrorCode::kCannotFindHost;
    case CURLE_OPERATION_TIMEDOUT: return URLErrorCode::kTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLErrorCode::kUnsupportedURL;
    case CURLE_URL_MALFORMAT: return URLErrorCode::kBadURL;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    // A reply that never came or was cut short counts as a lost connection, not as a bad response.
    case CURLE_PARTIAL_FILE: return URLErrorCode::kNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY: return URLErrorCode::kBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return URLErrorCode::kCannotDecodeContentData;
    case CURLE_PEER_FAILED_VERIFICATION: return URLErrorCode::kServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return URLErrorCode::kSecureConnectionFailed;
    case CURLE_FILE_COULDNT_READ_FILE: return URLErrorCode::kFileDoesNotExist;
    case CURLE_LOGIN_DENIED: return URLErrorCode::kUserAuthenticationRequired;
    case CURLE_TOO_MANY_REDIRECTS: return URLErrorCode::kHTTPTooManyRedirects;
    // readBody answers CURL_READFUNC_ABORT when its stream fails; both of these results are
    // reported as an exhausted body stream.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR: return URLErrorCode::kRequestBodyStreamExhausted;
    default: return URLErrorCode::kUnknown;
    }
}

// The MIME type a file answers with, from its extension.
std::optional<std::string> mimeTypeForExtension(const std::string& extension)
{
    // The extension is lowercased and then matched exactly, so "PNG" finds image/png. Anything not
    // in the table, an empty extension included, gets application/octet-stream, so every path
    // returns a value.
    static const std::pair<const char*, const char*> kTypes[] = {
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"plist", "application/x-plist"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"amr", "audio/amr"},
        {"wav", "audio/wav"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"gz", "application/gzip"},
        {"sqlite", "application/x-sqlite3"},
        {"db", "application/x-sqlite3"},
    };
    std::string lower = text::lowercase(extension);
    for (const auto& [name, type] : kTypes) {
        if (lower == name)
            return std::string(type);
    }
    return std::string("application/octet-stream");
}

bool isHTTPURL(const URL& url)
{
    // The scheme is compared in ASCII lowercase, so "HTTPS" counts as well.
    std::string scheme = text::asciiLowercase(url.scheme());
    return scheme == "http" || scheme == "https";
}

// Whether the shared URL cache takes part in a load of the request: GET over HTTP.
bool usesURLCache(const URLRequest& request)
{
    // A missing URL, another scheme or any other method keeps the cache out. The method comparison
    // is exact, so "get" does not match.
    return request.URL() && isHTTPURL(*request.URL()) && request.HTTPMethod() == "GET";
}

bool forbidsStoring(const std::optional<std::string>& cacheControl)
{
    // This is a substring search over the whole lowercased field, so "private, No-Store" forbids
    // keeping. A missing field allows it.
    return cacheControl &&
           text::asciiLowercase(*cacheControl).find("no-store") != std::string::npos;
}

bool isRedirectStatus(int status)
{
    // 304 and the other 3xx codes are not followed; their replies go on as ordinary responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The protection space of a challenge ("Basic realm=\"x\""), or none for a scheme the
// connection cannot answer.
std::optional<URLProtectionSpace> protectionSpaceOf(const URL& url, std::string_view challenge,
                                                    bool proxy)
{
    // The scheme is the text up to the first space or comma. When there is neither, find gives
    // npos and substr takes the whole string, as for a bare "Basic".
    std::string_view text = challenge;
    size_t end = text.find_first_of(" ,");
    std::string scheme = text::lowercase(text.substr(0, end));
    const char* method = nullptr;
    if (scheme == "basic")
        method = kURLAuthenticationMethodHTTPBasic;
    else if (scheme == "digest")
        method = kURLAuthenticationMethodHTTPDigest;
    else if (scheme == "ntlm")
        method = kURLAuthenticationMethodNTLM;
    else if (scheme == "negotiate")
        method = kURLAuthenticationMethodNegotiate;
    // Any other scheme gives no space, so the 401 or 407 reply reaches the delegate as an ordinary
    // response.
    if (!method)
        return std::nullopt;
    std::optional<std::string> realm;
    std::string lower = text::lowercase(challenge);
    // The search runs on a lowercased copy so that "Realm=" also matches. The offset is then used
    // on the original text, so the realm keeps its case. For Basic realm="Files", at + 6 lands on
    // the quote and the realm becomes Files.
    if (size_t at = lower.find("realm="); at != std::string::npos) {
        std::string_view value = challenge.substr(at + 6);
        // A quoted realm runs to the next quote, or to the end if none closes it. An unquoted
        // realm runs to the next space or comma.
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            realm = std::string(value.substr(0, value.find('"')));
        } else {
            realm = std::string(value.substr(0, value.find_first_of(" ,")));
        }
    }
    std::string protocol = text::lowercase(url.scheme());
    // Without an explicit port, https means 443 and any other scheme means 80. A missing host
    // becomes an empty string.
    int port = url.port().value_or(protocol == "https" ? 443 : 80);
    std::string host = url.host().value_or("");
    // A 407 from a proxy gets a proxy space; a 401 gets a space for the server itself.
    if (proxy)
        return URLProtectionSpace::proxySpace(host, port, protocol, realm, method);
    return URLProtectionSpace(host, port, protocol, realm, method);
}

// Turns the challenged method into curl's auth bit. Any method other than digest, NTLM or
// negotiate, an empty one included, asks for Basic.
long curlAuthFor(const std::string& method)
{
    if (method == kURLAuthenticationMethodHTTPDigest)
        return static_cast<long>(CURLAUTH_DIGEST);
    if (method == kURLAuthenticationMethodNTLM)
        return static_cast<long>(CURLAUTH_NTLM);
    if (method == kURLAuthenticationMethodNegotiate)
        return static_cast<long>(CURLAUTH_NEGOTIATE);
    return static_cast<long>(CURLAUTH_BASIC);
}

// The URL text curl gets: without the user and password, which go only to a challenge.
std::string wireURL(const URL& url)
{
    // A URL with no user and no password is passed on as it stands.
    if (!url.user() && !url.password())
        return url.absoluteString();
    const std::string& text = url.absoluteString();
    size_t authority = text.find("//");
    size_t at = text.find('@', authority);
    size_t pathStart = text.find_first_of("/?#", authority + 2);
    if (authority == std::string::npos || at == std::string::npos || at > pathStart)
        return text;
    return text.substr(0, authority + 2) + text.substr(at + 1);
}

// Lets a unique_ptr free the header list that curl_slist_append built.
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The messages the network thread queues for the delegate's thread, one struct per kind of
// delegate call; dispatch plays them in queue order.
struct ResponseEvent {
    std::shared_ptr<const URLResponse> response;
};
struct DataEvent {
    Data data;
};
// bytesWritten is the step since the previous report. enqueue merges back-to-back SentEvents by
// adding their steps and keeping the newest totals.
struct SentEvent {
    int64_t bytesWritten;
    int64_t totalBytesWritten;
    int64_t totalBytesExpected;
};
// A finished 200 reply with its collected body and the request it answered. It is offered to
// connectionWillCacheResponse and then to the shared cache.
struct CacheEvent {
    std::shared_ptr<const CachedURLResponse> response;
    URLRequest request;
};
struct FinishEvent {};
struct FailEvent {
    Error error;
};
// The request to follow next, with the 3xx reply and its body held back. They are delivered
// instead of the redirect if the delegate declines it.
struct RedirectEvent {
    URLRequest request;
    std::shared_ptr<const URLResponse> response;
    Data body;
};
// previousFailureCount counts legs that carried a credential and were challenged again.
// proposedCredential is the credential last tried, if any.
struct ChallengeEvent {
    URLProtectionSpace space;
    std::shared_ptr<const URLResponse> response;
    Data body;
    int previousFailureCount;
    std::optional<URLCredential> proposedCredential;
};
using Event = std::variant<ResponseEvent, DataEvent, SentEvent, CacheEvent, FinishEvent, FailEvent,
                           RedirectEvent, ChallengeEvent>;

} // namespace

// What a connection and its transfer share: where messages go, whether it was cancelled, and
// the request being loaded.
class ConnectionTransfer;

// Every field is guarded by mutex except cancelled, which both threads read without taking the
// lock.
struct URLConnection::Delivery {
    std::mutex mutex;
    std::shared_ptr<RunLoop> loop;
    RunLoop::Modes modes{kDefaultRunLoopMode};
    // Set by scheduleInRunLoop. It keeps initWithRequest from replacing the loop that was chosen.
    // started lets start run only once.
    bool explicitlyScheduled = false;
    bool started = false;
    std::atomic<bool> cancelled{false};
    // restart replaces this when a redirect is followed; currentRequest() and currentURL() read it
    // under the mutex.
    URLRequest currentRequest;
    // Held weakly so that a finished transfer is not kept alive by its connection; cancel locks it
    // to reach a running one.
    std::weak_ptr<ConnectionTransfer> transfer;
    // A delegate the connection owns (sendAsynchronousRequest's collector).
    std::shared_ptr<URLConnectionDelegate> ownedDelegate;
};

// One load: the network thread's side (curl's hooks) and the delegate thread's side (the
// messages). Kept alive by the engine while curl runs it and by the tasks between the threads.
class ConnectionTransfer final : public CurlTransfer {
public:
    // The loop and modes are copied once, under the mutex. Scheduling the connection after start
    // therefore does not move this load's messages.
    ConnectionTransfer(std::shared_ptr<URLConnection> connection,
                       std::shared_ptr<URLConnection::Delivery> delivery,
                       std::weak_ptr<URLConnectionDelegate> delegate, URLRequest request)
        : m_delivery(std::move(delivery)), m_delegate(std::move(delegate)),
          m_request(std::move(request)), m_connection(std::move(connection))
    {
        std::lock_guard lock(m_delivery->mutex);
        m_loop = m_delivery->loop;
        m_modes = m_delivery->modes;
    }

    // Closes the body stream only if configure opened it.
    ~ConnectionTransfer() override
    {
        if (m_request.HTTPBodyStream() && m_openedBodyStream)
            m_request.HTTPBodyStream()->close();
    }

    // MARK: Network thread

    bool configure(CURL* easy) override
    {
        // configure runs again for every leg: the first request, each redirect followed and each
        // credential retry. So each per-reply field is reset before curl is set up.
        m_headers.reset();
        m_replyWatch.stop();
        m_headComplete = false;
        m_mode = Mode::Deliver;
        m_responseSent = false;
        m_held = Data();
        m_uploadReported = 0;
        m_cacheBody = Data();
        m_cachedResponse.reset();
        const auto& url = m_request.URL();
        // The error code is kept in m_setupError, which didComplete reports in place of curl's own
        // result.
        if (!url) {
            m_setupError = URLErrorCode::kBadURL;
            return false;
        }
        // Collecting the body for the cache costs memory: only while something could keep it.
        m_cacheLimit = 0;
        // The limit is the larger of the two capacities; with the default 512 KiB and 10 MiB it is
        // 10 MiB. The limit stays 0, and nothing is collected, when the request is not a GET over
        // HTTP or sends Cache-Control: no-store itself.
        if (usesURLCache(m_request) &&
            !forbidsStoring(m_request.valueForHTTPHeaderField("Cache-Control"))) {
            auto cache = URLCache::sharedURLCache();
            m_cacheLimit = std::max(cache->memoryCapacity(), cache->diskCapacity());
        }
        // The URL of this leg. It is used for cookies, for resolving relative Location targets and
        // for file responses.
        m_legURL = url;
        // curl copies string options, so the temporary text from wireURL may go away after the
        // call.
        curl_easy_setopt(easy, CURLOPT_URL, wireURL(*url).c_str());
        // Only these schemes are loaded. Any other scheme fails inside curl as an unsupported
        // protocol, which becomes kUnsupportedURL.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // curl sends the Accept-Encoding line and decodes the body before didReceiveBody sees it.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, kAcceptEncoding);
        // A timeout of zero or less falls back to URLRequest::kDefaultTimeoutInterval.
        setIdleTimeout(m_request.timeoutInterval() > 0 ? m_request.timeoutInterval()
                                                       : URLRequest::kDefaultTimeoutInterval);

        const std::string& method = m_request.HTTPMethod();
        // Only methods other than GET and HEAD carry a body, so a body set on a GET request is not
        // sent.
        bool bodyAllowed = method != "GET" && method != "HEAD";
        const auto& bodyStream = m_request.HTTPBodyStream();
        bool hasBody = bodyAllowed && (m_request.HTTPBody() || bodyStream);
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (!hasBody && method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            if (method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (bodyStream) {
                // A stream is read once; a redirect or retry that must send it again cannot.
                if (m_openedBodyStream) {
                    // Reported through m_setupError, so the load fails with
                    // kRequestBodyStreamExhausted rather than with curl's code.
                    m_setupError = URLErrorCode::kRequestBodyStreamExhausted;
                    return false;
                }
                bodyStream->open();
                m_openedBodyStream = true;
                // The size is taken only from a well-formed, non-negative Content-Length such as
                // "1024". A value like "12abc", or no header at all, leaves -1, which is the size
                // curl treats as unknown.
                m_bodyTotal = -1;
                if (auto length = m_request.valueForHTTPHeaderField("Content-Length")) {
                    char* end = nullptr;
                    long long value = std::strtoll(length->c_str(), &end, 10);
                    if (end && *end == '\0' && value >= 0)
                        m_bodyTotal = value;
                }
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(m_bodyTotal));
            } else {
                // A missing or empty body gives curl a static empty buffer with size 0, so the
                // pointer is always valid. curl does not copy POSTFIELDS, so the bytes are read
                // straight from m_request's body while the leg runs.
                static const char kEmpty[] = "";
                const auto& body = m_request.HTTPBody();
                m_bodyTotal = body ? static_cast<int64_t>(body->length()) : 0;
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(m_bodyTotal));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                                 m_bodyTotal > 0 ? reinterpret_cast<const char*>(body->bytes())
                                                 : kEmpty);
            }
        }

        // If an append fails, the list stays as it was and only that line is lost; the lines
        // already added are kept.
        curl_slist* list = nullptr;
        auto append = [&list](const std::string& line) {
            if (curl_slist* grown = curl_slist_append(list, line.c_str()))
                list = grown;
        };
        const auto& fields = m_request.allHTTPHeaderFields();
        for (const auto& [name, value] : fields) {
            if (HTTPHeaderFields::namesEqual(name, "Content-Length") && hasBody)
                continue; // curl writes the length (or chunks) itself
            // An empty value is written as "Name;", which is curl's form for a header with no
            // value. The form "Name:" would remove the header instead.
            append(value.empty() ? name + ";" : name + ": " + value);
        }
        // The stored cookies of each leg's URL, unless the request brings its own field.
        if (m_request.HTTPShouldHandleCookies() && isHTTPURL(*url) && !fields.contains("Cookie")) {
            auto cookies = HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(*url);
            Dictionary cookieFields = HTTPCookie::requestHeaderFieldsWithCookies(cookies);
            if (std::string header = cookieFields.get("Cookie").stringValue(); !header.empty())
                append("Cookie: " + header);
        }
        // This also applies to a POST that has no body.
        if (hasBody || method == "POST") {
            // Only what the request says: no "Expect: 100-continue" wait, and no form type
            // curl would add on its own.
            if (!fields.contains("Expect"))
                append("Expect:");
            if (!fields.contains("Content-Type"))
                append("Content-Type:");
        }
        m_headers.reset(list);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

        // Set only after restart has taken a credential from a challenge answer. wireURL strips
        // the URL's user info, so the first leg sends none and the server's challenge reaches the
        // delegate first.
        if (m_credential) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, m_credential->user().c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, m_credential->password().c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, curlAuthFor(m_credentialMethod));
        }

        // These hooks show m_replyWatch each new socket and each request that goes out;
        // didComplete then asks it whether a reply was cut short. Closing a socket also goes
        // through ReplyWatch.
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &ConnectionTransfer::onSocketMade);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &ReplyWatch::closeSocket);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &ConnectionTransfer::onRequestReady);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        return true;
    }

    // Progress is wanted only when there is something to upload: a stream, or a body that is not
    // empty.
    bool wantsUploadProgress() const override
    {
        const auto& body = m_request.HTTPBody();
        return m_request.HTTPBodyStream() || (body && !body->empty());
    }

    // Returning 0 tells curl the body has ended, and a stream that is at its end or closed ends
    // it. A negative read sets m_bodyStreamFailed and aborts the transfer. didComplete then
    // reports kRequestBodyStreamExhausted, with the stream's error as the reason.
    size_t readBody(char* buffer, size_t length) override
    {
        const auto& stream = m_request.HTTPBodyStream();
        if (!stream)
            return 0;
        auto status = stream->streamStatus();
        if (status == StreamStatus::AtEnd || status == StreamStatus::Closed)
            return 0;
        int64_t count = stream->read(reinterpret_cast<uint8_t*>(buffer), length);
        if (count < 0) {
            m_bodyStreamFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(count);
    }

    // Turns curl's running total into a step: totals of 4096 and then 10240 give steps of 4096 and
    // 6144. curl's expected total is used when it is positive; otherwise m_bodyTotal is used,
    // which is -1 for a stream of unknown length.
    void didSendBody(int64_t totalSent, int64_t totalExpected) override
    {
        int64_t step = totalSent - m_uploadReported;
        m_uploadReported = totalSent;
        enqueue(SentEvent{step, totalSent, totalExpected > 0 ? totalExpected : m_bodyTotal},
                Post::Later);
    }

    void didReceiveHead(const CurlResponseHead& head) override
    {
        // curl counted this reply: a request it sends next within the transfer (its own
        // authentication round) is a new one, not the same one again.
        m_headComplete = true;
        m_replyWatch.stop();
        // A head may follow another within one transfer (curl's own digest round), so each
        // starts afresh.
        m_mode = Mode::Deliver;
        m_held = Data();
        m_cacheBody = Data();
        m_cachedResponse.reset();
        // Cookies are stored for every head, redirects and challenges included, before the reply's
        // status is judged.
        if (m_request.HTTPShouldHandleCookies()) {
            auto cookies =
                HTTPCookie::cookiesWithResponseHeaderFields(head.headerFields, *m_legURL);
            if (!cookies.empty())
                HTTPCookieStorage::sharedHTTPCookieStorage().setCookies(cookies, m_legURL);
        }
        // The response carries the leg's URL, so after a redirect it names the URL the reply
        // actually came from.
        auto response = std::make_shared<const HTTPURLResponse>(
            *m_legURL, head.statusCode, head.httpVersion, head.headerFields);
        // A redirect without a Location, or with one that does not resolve against the leg's URL,
        // is delivered as an ordinary response. A resolved target is made absolute before it
        // becomes the next request.
        if (isRedirectStatus(head.statusCode)) {
            if (auto location = head.headerFields.value("Location")) {
                if (auto target = URL::URLWithString(*location, *m_legURL)) {
                    m_mode = Mode::HoldRedirect;
                    m_heldResponse = response;
                    m_redirectRequest = redirectRequest(head.statusCode, target->absoluteURL());
                    return;
                }
            }
        }
        // A 401 reads WWW-Authenticate and a 407 reads Proxy-Authenticate. Without a challenge
        // header the connection can answer, the reply is delivered as it is.
        bool proxy = head.statusCode == 407;
        if (head.statusCode == 401 || proxy) {
            auto challenge =
                head.headerFields.value(proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
            if (challenge) {
                if (auto space = protectionSpaceOf(*m_legURL, *challenge, proxy)) {
                    m_mode = Mode::HoldChallenge;
                    m_heldResponse = response;
                    m_space = space;
                    return;
                }
            }
        }
        // Only a 200 reply is collected. It must also have a limit from configure and must not say
        // no-store.
        m_responseSent = true;
        if (m_cacheLimit > 0 && head.statusCode == 200 &&
            !forbidsStoring(head.headerFields.value("Cache-Control")))
            m_cachedResponse = response;
        enqueue(ResponseEvent{std::move(response)}, Post::Later);
    }

    void didReceiveBody(const char* bytes, size_t length) override
    {
        // In a hold mode the body goes into m_held for the redirect or challenge event and does
        // not reach the delegate.
        if (m_mode != Mode::Deliver) {
            m_held.append(bytes, length);
            return;
        }
        // A file load has no head, so its response is made just before the first data.
        if (!m_responseSent)
            sendFileResponse();
        if (m_cachedResponse) {
            // Once the body outgrows the limit, m_cachedResponse is cleared and later chunks are
            // no longer collected. With a 10 MiB limit, a 12 MiB body is offered to no cache.
            if (m_cacheBody.length() + length <= m_cacheLimit)
                m_cacheBody.append(bytes, length);
            else
                m_cachedResponse.reset(); // too large for the cache to keep
        }
        enqueue(DataEvent{Data(bytes, length)}, Post::Later);
    }

    void didComplete(CURLcode result, const std::string& message) override
    {
        m_replyWatch.stop();
        // curl ends a reply whose connection closed inside its head (after the status line, say)
        // without a complaint; no reply has come, only part of one. After a cut inside the status
        // line on a kept connection, curl's resend was refused.
        if (m_replyWatch.refusedResend() ||
            (result == CURLE_OK && !m_headComplete && isHTTPURL(*m_legURL))) {
            // m_setupError is cleared so that a later leg does not report this leg's error.
            m_setupError = 0;
            enqueue(FailEvent{makeURLError(URLErrorCode::kNetworkConnectionLost, m_request.URL(),
                                           "The connection closed inside the reply's head")},
                    Post::Later);
            return;
        }
        if (result != CURLE_OK) {
            // A setup error from configure takes precedence over curl's code, and a failed body
            // stream takes precedence over both.
            int code = m_setupError ? m_setupError : urlErrorCode(result);
            if (m_bodyStreamFailed)
                code = URLErrorCode::kRequestBodyStreamExhausted;
            std::string reason =
                m_setupError ? "The request " + requestDescription() + " cannot be sent" : message;
            if (m_bodyStreamFailed) {
                if (auto streamError = m_request.HTTPBodyStream()->streamError())
                    reason = "The body stream failed: " + streamError->localizedDescription();
            }
            m_setupError = 0;
            enqueue(FailEvent{makeURLError(code, m_request.URL(), reason)}, Post::Later);
            return;
        }
        switch (m_mode) {
        case Mode::HoldRedirect:
            // m_redirects counts redirects already followed. With kMaxRedirects at 16, the
            // seventeenth 3xx reply fails instead of being offered to the delegate.
            if (m_redirects >= kMaxRedirects) {
                enqueue(FailEvent{makeURLError(URLErrorCode::kHTTPTooManyRedirects, m_request.URL(),
                                               "More than 16 redirects from " +
                                                   m_legURL->absoluteString())},
                        Post::Later);
                return;
            }
            enqueue(RedirectEvent{*m_redirectRequest, m_heldResponse, std::move(m_held)},
                    Post::Later);
            return;
        case Mode::HoldChallenge: {
            // The count rises only when the challenged leg carried a credential. The first
            // challenge therefore reports 0, and each rejected credential adds one.
            int failures = m_failures;
            if (m_credential)
                failures = ++m_failures;
            enqueue(
                ChallengeEvent{*m_space, m_heldResponse, std::move(m_held), failures, m_credential},
                Post::Later);
            return;
        }
        case Mode::Deliver:
            if (!m_responseSent)
                sendFileResponse();
            if (m_cachedResponse) {
                // The entry is built only here, once the reply has ended without an error, from
                // the collected head and body.
                enqueue(CacheEvent{std::make_shared<const CachedURLResponse>(
                                       std::move(m_cachedResponse), std::move(m_cacheBody)),
                                   m_request},
                        Post::Later);
                m_cachedResponse.reset();
            }
            enqueue(FinishEvent{}, Post::Later);
            return;
        }
    }

    // Starts the next leg (a redirect followed, or a credential to try); network thread.
    void restart(std::optional<URLRequest> request, std::optional<URLCredential> credential,
                 std::string credentialMethod)
    {
        // A cancel that arrived while the delegate was deciding stops the next leg here.
        if (m_delivery->cancelled.load())
            return;
        // The followed request becomes the connection's current request and counts toward
        // kMaxRedirects.
        if (request) {
            m_request = std::move(*request);
            ++m_redirects;
            std::lock_guard lock(m_delivery->mutex);
            m_delivery->currentRequest = m_request;
        }
        if (credential) {
            m_credential = std::move(credential);
            m_credentialMethod = std::move(credentialMethod);
        }
        // The same transfer is added again, so configure runs anew. The state kept across legs
        // goes with it: the credential, the counts and whether the stream was opened.
        CurlEngine::shared().addTransfer(shared_from_this());
    }

    // The first leg; network thread.
    void begin()
    {
        // A load that the cache answers, or that it fails, never reaches curl.
        if (m_delivery->cancelled.load() || answerFromCache())
            return;
        CurlEngine::shared().addTransfer(shared_from_this());
    }

    // Answers the load from the shared URL cache when its policy lets it; network thread.
    bool answerFromCache()
    {
        if (!usesURLCache(m_request))
            return false;
        // ReturnCacheDataElseLoad and ReturnCacheDataDontLoad take any entry, and
        // UseProtocolCachePolicy takes only a fresh one. The reload policies skip the cache.
        auto policy = m_request.cachePolicy();
        bool anyEntry = policy == URLRequestCachePolicy::ReturnCacheDataElseLoad ||
                        policy == URLRequestCachePolicy::ReturnCacheDataDontLoad;
        if (!anyEntry && policy != URLRequestCachePolicy::UseProtocolCachePolicy)
            return false;
        bool fresh = false;
        // The cache's lookup fills in fresh from the entry's headers.
        auto cached = URLCache::sharedURLCache()->cachedResponseForRequest(m_request, &fresh);
        if (cached && cached->response() && (anyEntry || fresh)) {
            // These events are posted at once with Post::Now: this load runs no curl round, so no
            // flush would hand them on.
            enqueue(ResponseEvent{cached->response()});
            if (!cached->data().empty())
                enqueue(DataEvent{cached->data()});
            enqueue(FinishEvent{});
            return true;
        }
        // With ReturnCacheDataDontLoad and no usable entry, the load fails with
        // kResourceUnavailable instead of loading. Returning true here means the load is dealt
        // with, not that it succeeded.
        if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad) {
            enqueue(FailEvent{makeURLError(URLErrorCode::kResourceUnavailable, m_request.URL(),
                                           "Nothing is cached for the request and it may not "
                                           "load")});
            return true;
        }
        return false;
    }

    // MARK: Any thread

    void cancel()
    {
        // Clearing the queue and dropping m_connection makes enqueue discard every later event and
        // deliver return early. The connection is released only when this function returns, after
        // the lock is gone.
        std::shared_ptr<URLConnection> released;
        {
            std::lock_guard lock(m_eventsMutex);
            m_events.clear();
            released = std::move(m_connection);
        }
        auto self = shared_from_this();
        // The removal is posted to the engine instead of being done on the calling thread. The
        // captured self keeps the transfer alive until then.
        CurlEngine::shared().perform([self] { CurlEngine::shared().removeTransfer(self); });
    }

    // Posts one delivery task for everything Post::Later queued. It does nothing if a task is
    // already pending or the load has ended.
    void flush() override
    {
        bool post = false;
        {
            std::lock_guard lock(m_eventsMutex);
            if (!m_events.empty() && !m_deliveryPosted && m_connection) {
                m_deliveryPosted = true;
                post = true;
            }
        }
        if (post)
            postDelivery();
    }

    // Records an event. From curl's hooks (Post::Later) the engine's flush() hands the round's
    // events on in one task; from anywhere else the task is posted at once.
    enum class Post { Now, Later };
    void enqueue(Event event, Post when = Post::Now)
    {
        bool post = false;
        {
            std::lock_guard lock(m_eventsMutex);
            if (!m_connection)
                return; // ended or cancelled
            // Back-to-back upload progress is merged. Steps of 4096 and 6144 become one event of
            // 10240 with the newer totals, so a busy delegate thread gets one progress call per
            // batch.
            if (auto* sent = std::get_if<SentEvent>(&event); sent && !m_events.empty()) {
                if (auto* last = std::get_if<SentEvent>(&m_events.back())) {
                    last->bytesWritten += sent->bytesWritten;
                    last->totalBytesWritten = sent->totalBytesWritten;
                    last->totalBytesExpected = sent->totalBytesExpected;
                    return;
                }
            }
            m_events.push_back(std::move(event));
            // m_deliveryPosted lets a single task carry every queued event; deliver clears the
            // flag when it takes the batch.
            if (when == Post::Now && !m_deliveryPosted) {
                m_deliveryPosted = true;
                post = true;
            }
        }
        if (post)
            postDelivery();
    }

    // The task holds the transfer, keeping it alive until the batch runs on the connection's loop
    // in its modes.
    void postDelivery()
    {
        auto self = std::static_pointer_cast<ConnectionTransfer>(shared_from_this());
        m_loop->perform([self] { self->deliver(); }, m_modes);
    }

    // Answers to a challenge.
    void useCredential(const URLCredential& credential, std::string method)
    {
        if (m_delivery->cancelled.load())
            return;
        auto self = std::static_pointer_cast<ConnectionTransfer>(shared_from_this());
        // The retry runs on the network thread, where restart adds the transfer back to the
        // engine.
        CurlEngine::shared().perform(
            [self, credential, method] { self->restart(std::nullopt, credential, method); });
    }

    // Delivers the held reply as if there had been no redirect or challenge: the response, any
    // body, then the finish. The events are posted at once from the calling thread.
    void continueWithout(std::shared_ptr<const URLResponse> response, Data body)
    {
        enqueue(ResponseEvent{std::move(response)});
        if (!body.empty())
            enqueue(DataEvent{std::move(body)});
        enqueue(FinishEvent{});
    }

    // The error names the connection's current URL, which after redirects may differ from the
    // original request's.
    void failAuthentication()
    {
        enqueue(FailEvent{makeURLError(URLErrorCode::kUserCancelledAuthentication, currentURL(),
                                       "The authentication challenge was cancelled")});
    }

private:
    // Deliver passes the reply on as it arrives. The hold modes keep its head and body until the
    // leg completes.
    enum class Mode { Deliver, HoldRedirect, HoldChallenge };

    // curl made a socket for a new connection (CURLOPT_SOCKOPTFUNCTION).
    static int onSocketMade(void* transfer, curl_socket_t socket, curlsocktype)
    {
        // If ReplyWatch refuses the socket, curl fails the connection.
        auto& self = *static_cast<ConnectionTransfer*>(transfer);
        return self.m_replyWatch.connectionMade(socket) ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ERROR;
    }

    // curl is about to send the request on a connection that stands (CURLOPT_PREREQFUNCTION):
    // what comes back from here on is watched.
    static int onRequestReady(void* transfer, char* remoteAddress, char*, int remotePort,
                              int localPort)
    {
        auto& self = *static_cast<ConnectionTransfer*>(transfer);
        // A refusal aborts before anything is sent. Otherwise a new request is about to go out, so
        // its head is watched anew.
        if (!self.m_replyWatch.requestGoes(remoteAddress, remotePort, localPort))
            return CURL_PREREQFUNC_ABORT;
        self.m_headComplete = false;
        return CURL_PREREQFUNC_OK;
    }

    // Used as the reason text when configure refused the request.
    std::string requestDescription() const
    {
        return m_request.URL() ? "to " + m_request.URL()->absoluteString() : "without a URL";
    }

    // Read under the Delivery mutex because restart updates the current request on the network
    // thread while this runs on the delegate's.
    std::optional<URL> currentURL()
    {
        std::lock_guard lock(m_delivery->mutex);
        return m_delivery->currentRequest.URL();
    }

    URLRequest redirectRequest(int status, const URL& target) const
    {
        // The copy keeps the current request's headers, policy and timeout for the next leg.
        MutableURLRequest next(m_request);
        next.setURL(target);
        const std::string& method = m_request.HTTPMethod();
        // 303 always, and 301/302 after a POST, continue as GET without the body (as browsers
        // and the platform do); 307 and 308 repeat the request as it was.
        bool toGet = (status == 303 && method != "HEAD") ||
                     ((status == 301 || status == 302) && method == "POST");
        // A POST answered by 302 goes on as a GET with no body, Content-Type or Content-Length. A
        // PUT answered by 302 is repeated as a PUT, and a HEAD answered by 303 stays a HEAD.
        if (toGet) {
            next.setHTTPMethod("GET");
            next.setHTTPBody(std::nullopt);
            next.setValue(std::nullopt, "Content-Type");
            next.setValue(std::nullopt, "Content-Length");
        }
        return next;
    }

    // A "file" load has no head on the wire: its response is made when the first bytes (or the
    // end) arrive.
    void sendFileResponse()
    {
        m_responseSent = true;
        // curl's content length is -1 when it is unknown, or when there is no handle, and then
        // becomes kUnknownLength. The MIME type comes from the URL's path extension.
        curl_off_t length = -1;
        if (CURL* easy = easyHandle())
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        enqueue(ResponseEvent{std::make_shared<const URLResponse>(
                    *m_legURL, mimeTypeForExtension(m_legURL->pathExtension()),
                    length >= 0 ? static_cast<int64_t>(length) : URLResponse::kUnknownLength,
                    std::nullopt)},
                Post::Later);
    }

    // Runs on the connection's loop. It takes the whole batch under the lock and then calls the
    // delegate without it, so a delegate may cancel or start other work during a call.
    void deliver()
    {
        std::vector<Event> events;
        std::shared_ptr<URLConnection> connection;
        {
            std::lock_guard lock(m_eventsMutex);
            events.swap(m_events);
            m_deliveryPosted = false;
            connection = m_connection;
        }
        // A load that has ended or been cancelled delivers nothing more.
        if (!connection)
            return;
        for (auto& event : events) {
            // The flag is checked before each event, so a cancel made inside a delegate call stops
            // the rest of the batch.
            if (m_delivery->cancelled.load())
                return;
            dispatch(event, connection);
        }
    }

    // Ends the load on finish or failure: later events are discarded. The lock guard is destroyed
    // before released, so the connection's owning reference goes after the mutex is free.
    void endLoad()
    {
        std::shared_ptr<URLConnection> released;
        std::lock_guard lock(m_eventsMutex);
        m_events.clear();
        released = std::move(m_connection);
    }

    // The delegate is held weakly. If it is gone, events still have their own effects (caching,
    // ending, following a redirect, answering a challenge) without any delegate calls.
    void dispatch(Event& event, const std::shared_ptr<URLConnection>& connection)
    {
        auto delegate = m_delegate.lock();
        if (auto* response = std::get_if<ResponseEvent>(&event)) {
            if (delegate)
                delegate->connectionDidReceiveResponse(connection, response->response);
        } else if (auto* data = std::get_if<DataEvent>(&event)) {
            if (delegate)
                delegate->connectionDidReceiveData(connection, data->data);
        } else if (auto* sent = std::get_if<SentEvent>(&event)) {
            if (delegate)
                delegate->connectionDidSendBodyData(connection, sent->bytesWritten,
                                                    sent->totalBytesWritten,
                                                    sent->totalBytesExpected);
        } else if (auto* cache = std::get_if<CacheEvent>(&event)) {
            // The delegate may replace the entry, or return none so that nothing is kept. A
            // cancelled load stores nothing.
            std::shared_ptr<const CachedURLResponse> kept = cache->response;
            if (delegate)
                kept = delegate->connectionWillCacheResponse(connection, kept);
            if (kept && !m_delivery->cancelled.load())
                URLCache::sharedURLCache()->storeCachedResponse(kept, cache->request);
        } else if (std::holds_alternative<FinishEvent>(event)) {
            // endLoad runs before the delegate call, so nothing queued after a finish or failure
            // is delivered.
            endLoad();
            if (delegate)
                delegate->connectionDidFinishLoading(connection);
        } else if (auto* failure = std::get_if<FailEvent>(&event)) {
            endLoad();
            if (delegate)
                delegate->connectionDidFailWithError(connection, failure->error);
        } else if (auto* redirect = std::get_if<RedirectEvent>(&event)) {
            // Without a delegate, the redirect is followed as proposed.
            std::optional<URLRequest> next = redirect->request;
            if (delegate)
                next = delegate->connectionWillSendRequest(connection, redirect->request,
                                                           redirect->response);
            // A cancel made inside connectionWillSendRequest stops the load here.
            if (m_delivery->cancelled.load())
                return;
            // If the delegate declines, the 3xx reply itself is delivered, with its held body.
            if (!next) {
                continueWithout(redirect->response, std::move(redirect->body));
                return;
            }
            auto self = std::static_pointer_cast<ConnectionTransfer>(shared_from_this());
            CurlEngine::shared().perform(
                [self, next] { self->restart(next, std::nullopt, std::string()); });
        } else if (auto* challenge = std::get_if<ChallengeEvent>(&event)) {
            handleChallenge(*challenge, connection, delegate);
        }
    }

    void handleChallenge(ChallengeEvent& event, const std::shared_ptr<URLConnection>& connection,
                         const std::shared_ptr<URLConnectionDelegate>& delegate);

    // Shared with the connection; immutable after the start except as noted.
    std::shared_ptr<URLConnection::Delivery> m_delivery;
    // The load does not keep its delegate alive; sendAsynchronousRequest's collector is kept by
    // Delivery::ownedDelegate instead.
    std::weak_ptr<URLConnectionDelegate> m_delegate;
    // Copied from Delivery when the transfer is made.
    std::shared_ptr<RunLoop> m_loop;
    RunLoop::Modes m_modes;

    // Network thread.
    URLRequest m_request;
    std::optional<URL> m_legURL;
    // Owns the list given to CURLOPT_HTTPHEADER. curl does not copy that list, so it has to
    // outlive the leg.
    std::unique_ptr<curl_slist, CurlSlistDeleter> m_headers;
    Mode m_mode = Mode::Deliver;
    bool m_responseSent = false;
    // What comes back on the connection the request went out on.
    ReplyWatch m_replyWatch;
    // Cleared when a request goes out and set once its head is complete. A reply that ends while
    // this is false was cut inside its head.
    bool m_headComplete = false;
    // Kept across legs: once the stream has been opened, it cannot be sent again.
    bool m_openedBodyStream = false;
    bool m_bodyStreamFailed = false;
    // The body size used for progress; it is -1 when a stream's length is unknown.
    int64_t m_bodyTotal = 0;
    int64_t m_uploadReported = 0;
    // A URL error code set by configure, or 0 when there is none; it is cleared once reported.
    int m_setupError = 0;
    int m_redirects = 0;
    int m_failures = 0;
    Data m_held;
    std::shared_ptr<const URLResponse> m_heldResponse;
    std::optional<URLRequest> m_redirectRequest;
    std::optional<URLProtectionSpace> m_space;
    // The credential and auth method the next leg sends, set by restart.
    std::optional<URLCredential> m_credential;
    std::string m_credentialMethod;
    // The leg's answer and body as the URL cache would keep them; none when it will not.
    uint64_t m_cacheLimit = 0;
    std::shared_ptr<const HTTPURLResponse> m_cachedResponse;
    Data m_cacheBody;

    // Between the threads.
    std::mutex m_eventsMutex;
    // Filled on the network thread and emptied by deliver on the connection's loop, always under
    // m_eventsMutex.
    std::vector<Event> m_events;
    bool m_deliveryPosted = false;
    // Keeps the connection alive while it loads; cleared when the load ends or is cancelled.
    std::shared_ptr<URLConnection> m_connection;
};

namespace {

// Answers one challenge for its transfer; the first answer counts.
class ChallengeSender final : public URLAuthenticationChallengeSender {
public:
    // Holds the held reply and its body so that continuing without a credential can deliver them.
    ChallengeSender(std::shared_ptr<ConnectionTransfer> transfer,
                    std::shared_ptr<const URLResponse> response, Data body)
        : m_transfer(std::move(transfer)), m_response(std::move(response)), m_body(std::move(body))
    {}

    void useCredential(const URLCredential& credential,
                       const URLAuthenticationChallenge& challenge) override
    {
        // take() hands the transfer out once, so only the first of several answers reaches it and
        // later answers find nothing.
        if (auto transfer = take())
            transfer->useCredential(credential, challenge.protectionSpace().authenticationMethod());
    }
    void
    continueWithoutCredentialForAuthenticationChallenge(const URLAuthenticationChallenge&) override
    {
        if (auto transfer = take())
            transfer->continueWithout(m_response, m_body);
    }
    void cancelAuthenticationChallenge(const URLAuthenticationChallenge&) override
    {
        if (auto transfer = take())
            transfer->failAuthentication();
    }

private:
    // Moving out of a shared_ptr leaves it empty. Doing it under the mutex means a second caller
    // gets null, even from another thread.
    std::shared_ptr<ConnectionTransfer> take()
    {
        std::lock_guard lock(m_mutex);
        return std::move(m_transfer);
    }

    std::mutex m_mutex;
    // Held until answered: a challenge kept for a later answer keeps its load waiting.
    std::shared_ptr<ConnectionTransfer> m_transfer;
    std::shared_ptr<const URLResponse> m_response;
    Data m_body;
};

} // namespace

// The challenge goes to the delegate when it claims the protection space; otherwise the connection
// answers it itself.
void ConnectionTransfer::handleChallenge(ChallengeEvent& event,
                                         const std::shared_ptr<URLConnection>& connection,
                                         const std::shared_ptr<URLConnectionDelegate>& delegate)
{
    auto self = std::static_pointer_cast<ConnectionTransfer>(shared_from_this());
    if (delegate &&
        delegate->connectionCanAuthenticateAgainstProtectionSpace(connection, event.space)) {
        // A cancel made inside the canAuthenticate call stops the load before a challenge is
        // built.
        if (m_delivery->cancelled.load())
            return;
        auto sender = std::make_shared<ChallengeSender>(self, event.response, event.body);
        auto challenge = std::make_shared<URLAuthenticationChallenge>(
            event.space, event.proposedCredential, event.previousFailureCount, event.response,
            std::nullopt, sender);
        delegate->connectionDidReceiveAuthenticationChallenge(connection, challenge);
        return;
    }
    // The platform's own answer: the URL's credential first, then the shared storage's.
    std::optional<URLCredential> credential;
    // Only the first challenge of the load gets the connection's own answer. After a credential
    // has failed, the reply is delivered as it is, so a wrong password does not retry without end.
    if (event.previousFailureCount == 0) {
        auto url = currentURL();
        // A URL with both user and password wins. A URL with only a user takes that user's stored
        // credential for the space. Without a user, the space's default credential is used.
        if (url && url->user() && url->password()) {
            credential =
                URLCredential(*url->user(), *url->password(), URLCredentialPersistence::None);
        } else {
            auto& storage = URLCredentialStorage::sharedCredentialStorage();
            if (url && url->user()) {
                auto stored = storage.credentialsForProtectionSpace(event.space);
                if (auto found = stored.find(*url->user()); found != stored.end())
                    credential = found->second;
            } else {
                credential = storage.defaultCredentialForProtectionSpace(event.space);
            }
        }
    }
    if (credential)
        useCredential(*credential, event.space.authenticationMethod());
    else
        continueWithout(event.response, std::move(event.body));
}

// This is what a delegate gets if it claims a space but does not handle the challenge: the load
// goes on without a credential, and the 401 or 407 reply is delivered.
void URLConnectionDelegate::connectionDidReceiveAuthenticationChallenge(
    const std::shared_ptr<URLConnection>&,
    const std::shared_ptr<URLAuthenticationChallenge>& challenge)
{
    challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(*challenge);
}

// MARK: URLConnection

std::shared_ptr<Thread> URLConnection::loadingThread()
{
    return CurlEngine::shared().thread();
}

// StartImmediately::No lets the caller schedule the connection before it starts.
std::shared_ptr<URLConnection> URLConnection::make(const URLRequest& request,
                                                   std::weak_ptr<URLConnectionDelegate> delegate,
                                                   StartImmediately start)
{
    auto connection = std::make_shared<URLConnection>(Key{}, request, std::move(delegate));
    if (start == StartImmediately::Yes)
        connection->start();
    return connection;
}

// Messages go to the creating thread's run loop unless scheduleInRunLoop changes that before
// start.
URLConnection::URLConnection(Key, const URLRequest& request,
                             std::weak_ptr<URLConnectionDelegate> delegate)
    : m_originalRequest(request), m_delegate(std::move(delegate)),
      m_delivery(std::make_shared<Delivery>())
{
    m_delivery->loop = RunLoop::current();
    m_delivery->currentRequest = request;
}

URLConnection::~URLConnection() = default;

// An empty connection that initWithRequest sets up later. Until then it has the run loop of the
// thread that allocated it.
std::shared_ptr<URLConnection> URLConnection::alloc()
{
    return std::make_shared<URLConnection>(Key{}, URLRequest(),
                                           std::weak_ptr<URLConnectionDelegate>());
}

// Does nothing once the load has started. A loop chosen with scheduleInRunLoop is kept; otherwise
// the calling thread's loop replaces the one from alloc.
void URLConnection::initWithRequest(const URLRequest& request,
                                    std::weak_ptr<URLConnectionDelegate> delegate,
                                    StartImmediately start)
{
    {
        std::lock_guard lock(m_delivery->mutex);
        if (m_delivery->started)
            return;
        m_delivery->currentRequest = request;
        if (!m_delivery->explicitlyScheduled)
            m_delivery->loop = RunLoop::current();
    }
    m_originalRequest = request;
    m_delegate = std::move(delegate);
    if (start == StartImmediately::Yes)
        this->start();
}

// The first call, or a call with a different loop, starts a new mode list on that loop. Calls with
// the same loop add modes without duplicates. Scheduling on a second loop drops the first loop and
// its modes, and this has effect only before start.
void URLConnection::scheduleInRunLoop(const std::shared_ptr<RunLoop>& runLoop,
                                      const std::string& mode)
{
    if (!runLoop)
        return;
    std::lock_guard lock(m_delivery->mutex);
    if (!m_delivery->explicitlyScheduled || m_delivery->loop != runLoop) {
        m_delivery->loop = runLoop;
        m_delivery->modes.clear();
        m_delivery->explicitlyScheduled = true;
    }
    if (std::find(m_delivery->modes.begin(), m_delivery->modes.end(), mode) ==
        m_delivery->modes.end())
        m_delivery->modes.push_back(mode);
}

// A second call, or a call after cancel, does nothing.
void URLConnection::start()
{
    std::shared_ptr<ConnectionTransfer> transfer;
    {
        std::lock_guard lock(m_delivery->mutex);
        if (m_delivery->started || m_delivery->cancelled.load())
            return;
        m_delivery->started = true;
    }
    // The transfer holds the connection in m_connection, so a started connection lives until its
    // load ends or is cancelled, even with no other owner.
    transfer = std::make_shared<ConnectionTransfer>(shared_from_this(), m_delivery, m_delegate,
                                                    m_originalRequest);
    {
        std::lock_guard lock(m_delivery->mutex);
        m_delivery->transfer = transfer;
    }
    // begin runs on the network thread and checks the cache before curl is involved.
    CurlEngine::shared().perform([transfer] { transfer->begin(); });
}

void URLConnection::cancel()
{
    std::shared_ptr<ConnectionTransfer> transfer;
    {
        std::lock_guard lock(m_delivery->mutex);
        // exchange lets only the first cancel act. A cancel before start finds no transfer, and
        // start then refuses to run.
        if (m_delivery->cancelled.exchange(true))
            return;
        transfer = m_delivery->transfer.lock();
    }
    if (transfer)
        transfer->cancel();
}

URLRequest URLConnection::currentRequest() const
{
    std::lock_guard lock(m_delivery->mutex);
    return m_delivery->currentRequest;
}

// MARK: sendAsynchronousRequest

namespace {

// Collects one load for sendAsynchronousRequest and hands the result to the queue.
class CompletionCollector final : public URLConnectionDelegate {
public:
    CompletionCollector(std::shared_ptr<OperationQueue> queue,
                        URLConnection::CompletionHandler handler)
        : m_queue(std::move(queue)), m_handler(std::move(handler))
    {}

    void connectionDidReceiveResponse(const std::shared_ptr<URLConnection>&,
                                      const std::shared_ptr<const URLResponse>& response) override
    {
        // Each response restarts the body, so only the data that follows the last response is
        // handed on.
        m_response = response;
        m_data = Data();
    }
    void connectionDidReceiveData(const std::shared_ptr<URLConnection>&, const Data& data) override
    {
        m_data.append(data);
    }
    void connectionDidFinishLoading(const std::shared_ptr<URLConnection>&) override
    {
        complete(std::move(m_data), std::nullopt);
    }
    void connectionDidFailWithError(const std::shared_ptr<URLConnection>&,
                                    const Error& error) override
    {
        complete(std::nullopt, error);
    }

private:
    // Moving the handler out first means it runs at most once. Without a handler or a queue,
    // nothing is called. A failure passes no data, only the error.
    void complete(std::optional<Data> data, std::optional<Error> error)
    {
        auto handler = std::move(m_handler);
        if (!handler || !m_queue)
            return;
        m_queue->addOperationWithBlock(
            [handler, response = m_response, data = std::move(data), error = std::move(error)] {
                handler(response, data, error);
            });
    }

    std::shared_ptr<OperationQueue> m_queue;
    URLConnection::CompletionHandler m_handler;
    std::shared_ptr<const URLResponse> m_response;
    Data m_data;
};

} // namespace

namespace {

// Collects one load for sendSynchronousRequest on the waiting thread.
class SynchronousCollector final : public URLConnectionDelegate {
public:
    void connectionDidReceiveResponse(const std::shared_ptr<URLConnection>&,
                                      const std::shared_ptr<const URLResponse>& received) override
    {
        // As in CompletionCollector, a new response discards the data collected before it.
        response = received;
        data = Data();
    }
    void connectionDidReceiveData(const std::shared_ptr<URLConnection>&,
                                  const Data& received) override
    {
        data.append(received);
    }
    void connectionDidFinishLoading(const std::shared_ptr<URLConnection>&) override { done = true; }
    void connectionDidFailWithError(const std::shared_ptr<URLConnection>&,
                                    const Error& failure) override
    {
        error = failure;
        done = true;
    }

    std::shared_ptr<const URLResponse> response;
    Data data;
    std::optional<Error> error;
    bool done = false;
};

} // namespace

// Runs the current thread's loop in a single mode until the collector sees a finish or a failure,
// so the delegate calls arrive on this thread while it waits.
std::optional<Data>
URLConnection::sendSynchronousRequest(const URLRequest& request,
                                      std::shared_ptr<const URLResponse>* response,
                                      std::optional<Error>* error)
{
    auto collector = std::make_shared<SynchronousCollector>();
    auto connection = make(request, collector, StartImmediately::No);
    auto loop = RunLoop::current();
    // On the loading thread itself the engine's sockets are watched in the default mode: waiting
    // in a private one there would stop the very load being waited for.
    const char* mode =
        CurlEngine::shared().isNetworkThread() ? kDefaultRunLoopMode : kSynchronousRunLoopMode;
    // The connection is scheduled before start, so the transfer copies this loop and mode.
    connection->scheduleInRunLoop(loop, mode);
    connection->start();
    while (!collector->done) {
        // runMode may return before the load is over, so the loop repeats until done is set.
        if (loop->runMode(mode, Date::distantFuture()) == RunLoop::RunResult::Finished) {
            // The thread is ending (process exit): nothing will deliver the rest.
            connection->cancel();
            collector->error = makeURLError(URLErrorCode::kCancelled, request.URL(),
                                            "The thread ended while the load was waited for");
            break;
        }
    }
    // The response is given whenever one arrived. A finished 404 returns its body with no error,
    // while a failure returns none and sets the error.
    if (response)
        *response = collector->response;
    if (error)
        *error = collector->error;
    if (collector->error)
        return std::nullopt;
    return std::move(collector->data);
}

void URLConnection::sendAsynchronousRequest(const URLRequest& request,
                                            const std::shared_ptr<OperationQueue>& queue,
                                            CompletionHandler handler)
{
    auto collector = std::make_shared<CompletionCollector>(queue, std::move(handler));
    auto connection = make(request, collector, StartImmediately::No);
    // The connection holds its delegate only weakly, so Delivery owns the collector for as long as
    // the load lasts; the handler itself runs on the given queue.
    connection->m_delivery->ownedDelegate = collector;
    // The collector needs no thread of the caller's: it runs where curl does, without a hop.
    connection->scheduleInRunLoop(CurlEngine::shared().runLoop(), kDefaultRunLoopMode);
    connection->start();
}

} // namespace ns
