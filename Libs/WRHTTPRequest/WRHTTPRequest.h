#pragma once

// WRHTTPRequest is one HTTP exchange run as an operation: the caller makes one object per
// request, sets what to send (method, headers, a body in memory or in a file, gzip-compressed or
// not, cookies), and starts it synchronously (startSynchronous, on the calling thread) or
// asynchronously (startAsynchronous, on the library's shared queue of at most 4 requests at a
// time). The network work of every asynchronous request runs on the library's one request
// thread, where the connection's HTTP read stream delivers its events; a status timer there
// watches for time-outs (with retries) and reports progress every 0.25 s. The reply is read there:
// its head (status, headers, cookies into the shared storage, text encoding, length), redirects
// (301, 302, 303 and 307, five at most), and its body into memory, to the delegate, or into a file,
// gzip bodies inflated on arrival or at the end. Cancellation, time-out and failures end the
// request with an error of WRHTTPRequestErrorDomain; every notice (started, failed, ...) reaches
// the delegate, the blocks and the queue on the main thread.
//
// Connections: requests to the same scheme, host and port take turns on a connection the
// library numbered, while the server lets it stay open (and for its idle time-out, 60 s unless
// the server says otherwise); a request whose kept connection the server closed starts once
// more on a new one. Process-wide, the library also throttles the bandwidth of all requests
// (optionally on the cellular network only), shows the activity indicator while streams run,
// and remembers the cookies it stored, for clearSession().
//
// The request's fields are guarded by its own recursive lock: any accessor may be called from
// any thread. The delegate and the progress listeners are held weakly; the queue strongly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequestDelegate.h"
#include "Libs/WRHTTPRequest/WRRequestLock.h"
#include "Libs/WRHTTPRequest/WRRequestSelector.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/HTTPCookie.h"
#include "foundation/Operation.h"
#include "foundation/StringEncoding.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace ns {
class InputStream;
class Notification;
class OperationQueue;
class OutputStream;
class RunLoop;
class StreamDelegate;
class Thread;
class Timer;
class URLCredential;
} // namespace ns

namespace cf {
class HTTPAuthentication;
class HTTPMessage;
class ReadStream;
} // namespace cf

namespace sec {
class Identity;
} // namespace sec

namespace wrhttp {
struct ConnectionRecord;
} // namespace wrhttp

class WRCacheDelegate;
class WRDataDecompressor;
class WRPostBody;
class WRProgressDelegate;

/// The run-loop mode a synchronous request waits in.
inline constexpr const char* WRHTTPRequestRunLoopMode = "WRHTTPRequestRunLoopMode";

class WRHTTPRequest : public ns::Operation {
public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const ns::Dictionary& responseHeaders)>;
    using ProgressBlock = std::function<void(uint64_t size, uint64_t total)>;
    using SizeBlock = std::function<void(int64_t size)>;
    using DataBlock = std::function<void(const ns::Data& data)>;

    /// Slots the notices call the delegate through (didStartSelector and its kin).
    using RequestSelector = WRRequestSelector<>;
    using HeadersSelector = WRRequestSelector<const ns::Dictionary&>;
    using RedirectSelector = WRRequestSelector<const ns::URL&>;
    using DataSelector = WRRequestSelector<const ns::Data&>;

    // MARK: Making a request

    /// A request for `url` with the defaults (initWithURL:): "GET", persistent connections, gzip
    /// accepted, cookies and session credentials used, the default time-out, ...
    explicit WRHTTPRequest(std::optional<ns::URL> url);
    /// Closes what is still open and removes the body files the request made; the blocks are
    /// released on the main thread.
    ~WRHTTPRequest() override;

    static std::shared_ptr<WRHTTPRequest> requestWithURL(std::optional<ns::URL> url);
    /// The same with the given download cache and cache policy 0.
    static std::shared_ptr<WRHTTPRequest>
    requestWithURL(std::optional<ns::URL> url, const std::shared_ptr<WRCacheDelegate>& usingCache);
    static std::shared_ptr<WRHTTPRequest>
    requestWithURL(std::optional<ns::URL> url, const std::shared_ptr<WRCacheDelegate>& usingCache,
                   int32_t andCachePolicy);

    /// The process-wide default time-out (10 s at start); only requests made afterwards take a
    /// new value.
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    /// The queue asynchronous requests run on: at most 4 at a time.
    static std::shared_ptr<ns::OperationQueue> sharedQueue();
    /// "User-Agent" of requests that set none: the app's name and version, the device's model,
    /// system and version and the current locale, made once from the main bundle; none when the
    /// bundle names no app.
    static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> userAgent);

    /// A new request of the same class with the caller's settings (copyWithZone:): what to send
    /// (its own copy of the body), how, the credentials, the listeners and the three notice
    /// slots; nothing of a run.
    virtual std::shared_ptr<WRHTTPRequest> copy() const;
    /// A HEAD request for this request's URL with its headers, cookies, credentials and
    /// connection settings, standing for it: its results go to this request.
    virtual std::shared_ptr<WRHTTPRequest> HEADRequest();

    // MARK: Running

    /// Adds the request to the shared queue.
    void startAsynchronous();
    /// Runs the request on the calling thread's run loop (in WRHTTPRequestRunLoopMode) until it
    /// is complete; notices still go to the main thread (at once when this is the main thread).
    void startSynchronous();
    /// The queue's entry: marks the request in progress and runs main() on the request thread.
    void start() override;
    /// Builds the body, the HTTP message and its headers and opens the connection.
    void main() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return m_inProgress.load(); }
    bool isFinished() const override { return m_finished.load(); }
    bool isCancelled() const override { return m_cancelled.load(); }
    /// Cancels on the request thread: a request neither cancelled nor finished fails with error
    /// 4 and closes everything (one waiting for credentials or for redirectToURL() included).
    void cancel() override;
    /// Forgets the delegate, the queue, the progress listeners and the blocks, then cancels: no
    /// notice reaches anyone afterwards (nor a listener set later). Returns at once, whatever
    /// the request is doing: it never waits for the request's lock.
    void clearDelegatesAndCancel();
    /// Follows `url` (the answer to request:willRedirectToURL:), on the request thread.
    void redirectToURL(const ns::URL& url);

    /// The thread that runs every request's network work: the library's own, named
    /// "WRHTTPRequest", with its own run loop, made on first use and never stopped.
    static std::shared_ptr<ns::Thread>
    threadForRequest(const std::shared_ptr<WRHTTPRequest>& request);
    /// Whether the device runs apps in the background.
    static bool isMultitaskingSupported();

    // MARK: What to send

    /// Sets one header, replacing a value of the same name.
    void addRequestHeader(const std::string& header, const std::string& value);
    /// Adds bytes to the body (into the body file when streaming from disk).
    void appendPostData(const ns::Data& data);
    /// Adds a file's bytes to the body, 256 KiB at a time; a missing file adds nothing.
    void appendPostDataFromFile(const std::string& file);
    /// Fixes the body and its length, once: compressed when asked, "Content-Length" set, and
    /// GET, DELETE and HEAD become POST when there is a body. Failures fail the request.
    virtual void buildPostBody();
    /// Fills the standard headers, once: cookies, user agent, accepted and used encodings, the
    /// range of a resumed download.
    virtual void buildRequestHeaders();
    /// Sets "Cookie" from the request's cookies and, with cookie persistence, the stored cookies
    /// for its URL, as they are now.
    void applyCookieHeader();
    /// Takes the size of a partly downloaded file as the point to resume from.
    void updatePartialDownloadSize();

    // MARK: Reading the result

    /// The response body. A gzip body kept compressed is inflated once (by the request, on its
    /// thread, before it reports; a body set afterwards, from the download cache say, at the
    /// first call) and the result kept; none when it does not inflate.
    std::optional<ns::Data> responseData() const;
    /// Whether the response's "Content-Encoding" contains "gzip".
    bool isResponseCompressed() const;
    /// The body as text in responseEncoding(); none without a body or when it does not decode.
    std::optional<std::string> responseString() const;

    // MARK: Utilities

    static std::string base64forData(const ns::Data& data);
    /// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", also without week day or seconds); none
    /// for text of another form.
    static std::optional<ns::Date> dateFromRFC1123String(const std::string& string);
    /// When a response stops being fresh: now plus `maxAge` when given, else plus the
    /// "Cache-Control" max-age, else the "Expires" date; none without either.
    static std::optional<ns::Date> expiryDateForRequest(const WRHTTPRequest& request,
                                                        double maxAge);
    /// Splits a "Content-Type" value into its MIME type and the text encoding of its charset
    /// (written only for a charset the platform knows); nothing is written for no value.
    static void parseMimeType(std::string* mimeType, ns::StringEncoding* andResponseEncoding,
                              const std::optional<std::string>& fromContentType);
    /// The MIME type of a file by its extension, "application/octet-stream" when unknown; none
    /// when no file exists at `path`.
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);

    // MARK: Connections and shared network state

    /// The number of the connection the request uses (connections are numbered 1, 2, ... in
    /// the order the library opens them); none without one.
    std::optional<uint32_t> connectionID() const;
    /// Drops idle connections whose time is up; every start of a request runs it.
    static void expirePersistentConnections();

    /// Bytes a second all requests together may read and send; 0 means no limit.
    static uint64_t maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(uint64_t bytes);
    /// Whether reading and sending are held to the maximum now: a maximum is set and either it
    /// holds on every network or the device is on the cellular network.
    static bool isBandwidthThrottled();
    /// Counts bytes read or sent in the current measuring second.
    static void incrementBandwidthUsedInLastSecond(uint64_t bytes);
    /// Closes the measuring second when it has ended and, when throttled, works out how long a
    /// second's overdraft pauses reading.
    static void measureBandwidthUsage();
    /// The mean of the bytes used in each of the last (at most 6) measuring seconds.
    static uint64_t averageBandwidthUsedPerSecond();
    /// The most bytes an upload may read now (0: none until the measuring second ends).
    static uint64_t maxUploadReadLength();
    /// Takes the request's stream out of its run loop while the bandwidth is used up, and puts
    /// it back when reading may go on.
    void performThrottling();

    /// true: 14800 bytes a second on the cellular network only; false: no limit at all.
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    /// `limit` bytes a second while the device is on the cellular network.
    static void throttleBandwidthForWWANUsingLimit(uint64_t limit);
    /// Whether the default route goes through the cellular network now.
    static bool isNetworkReachableViaWWAN();
    static void registerForNetworkReachabilityNotifications();
    static void unsubscribeFromNetworkReachabilityNotifications();
    /// Takes the network's current state (the reachability notification's observer).
    static void reachabilityChanged(const ns::Notification& notification);

    /// Whether the library shows the status bar's network activity indicator while requests
    /// run (on at start).
    static void setShouldUpdateNetworkActivityIndicator(bool shouldUpdate);
    /// Whether any request's stream is in its run loop now.
    static bool isNetworkInUse();
    static void showNetworkActivityIndicator();
    static void hideNetworkActivityIndicator();
    /// Hides the indicator 0.5 s from now (clock-service time) unless a request runs by then.
    static void hideNetworkActivityIndicatorAfterDelay();
    static void hideNetworkActivityIndicatorIfNeeeded();

    /// The cookies the library put into the shared cookie storage.
    static std::vector<ns::HTTPCookie> sessionCookies();
    /// Deletes the listed cookies from the shared storage and lists `cookies` instead.
    static void setSessionCookies(std::optional<std::vector<ns::HTTPCookie>> cookies);
    /// Lists `cookie`, replacing a listed one of the same domain, path and name.
    static void addSessionCookie(const ns::HTTPCookie& cookie);
    /// Deletes the library's cookies from the shared storage; cookies others stored stay.
    static void clearSession();

    /// The download cache every new request takes (none at start).
    static std::shared_ptr<WRCacheDelegate> defaultCache();
    static void setDefaultCache(std::shared_ptr<WRCacheDelegate> cache);

    // MARK: Authentication

    /// A credentials dictionary: the user name, the password and, for a scheme that needs an
    /// account domain, the domain, under cf::kHTTPAuthentication... keys. Session stores find
    /// and remove credentials by the object itself, not by equal contents.
    using Credentials = std::shared_ptr<const ns::Dictionary>;

    /// One entry of a session store. A server's entry names the URL, the scheme and the realm
    /// (when the challenge had one); a proxy's the proxy's host and port and the scheme. The
    /// authentication object is absent for Basic credentials that worked without a challenge.
    struct SessionCredentials {
        Credentials credentials;
        std::shared_ptr<cf::HTTPAuthentication> authentication;
        std::string authenticationScheme;
        std::optional<std::string> authenticationRealm;
        std::optional<ns::URL> url;
        std::string host;
        int32_t port = 0;
    };

    /// The process's server and proxy session stores, in order (copies of the entries).
    static std::vector<SessionCredentials> sessionCredentialsStore();
    static std::vector<SessionCredentials> sessionProxyCredentialsStore();
    /// Appends `entry`, dropping an entry that holds the same credentials object.
    static void storeAuthenticationCredentialsInSessionStore(SessionCredentials entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(SessionCredentials entry);
    /// Removes the first entry holding this very credentials object.
    static void removeAuthenticationCredentialsFromSessionStore(const Credentials& credentials);
    static void
    removeProxyAuthenticationCredentialsFromSessionStore(const Credentials& credentials);

    /// The platform's credential storage: the default credential of a server's protection
    /// space (its port 0 when the URL names none) or of a proxy's.
    static void saveCredentials(const ns::URLCredential& credentials, const std::string& forHost,
                                int port, const std::string& protocol,
                                const std::optional<std::string>& realm);
    static void saveCredentialsForProxy(const ns::URLCredential& credentials,
                                        const std::string& host, int port,
                                        const std::optional<std::string>& realm);
    static std::optional<ns::URLCredential>
    savedCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                            const std::optional<std::string>& realm);
    /// `protocol` is not used: proxy spaces are of the HTTP proxy type whatever the proxy.
    static std::optional<ns::URLCredential>
    savedCredentialsForProxy(const std::string& host, int port, const std::string& protocol,
                             const std::optional<std::string>& realm);
    static void removeCredentialsForHost(const std::string& host, int port,
                                         const std::string& protocol,
                                         const std::optional<std::string>& realm);
    static void removeCredentialsForProxy(const std::string& host, int port,
                                          const std::optional<std::string>& realm);

    /// Sets "Authorization" to Basic with `username` and `password`, and the scheme to Basic.
    void addBasicAuthenticationHeaderWithUsername(const std::string& username,
                                                  const std::string& andPassword);
    /// Credentials for the server: from the URL, the request (or the request a HEAD request
    /// stands for), the credential storage; none unless both user name and password are found.
    Credentials findCredentials();
    Credentials findProxyCredentials();
    /// Puts `credentials` on the request message with the challenge's authentication object;
    /// on success remembers them (session store, credential storage when asked).
    bool applyCredentials(const Credentials& credentials);
    bool applyProxyCredentials(const Credentials& credentials);
    /// The session entry for the request's URL (an exact match, else the first one for the
    /// same scheme, host and port) or its proxy.
    std::optional<SessionCredentials> findSessionAuthenticationCredentials();
    std::optional<SessionCredentials> findSessionProxyAuthenticationCredentials();
    void saveCredentialsToKeychain(const ns::Dictionary& credentials);
    void saveProxyCredentialsToKeychain(const ns::Dictionary& credentials);
    /// Hands the question to the delegate (or the queue) or the block on the main thread; false
    /// when nobody answers it, and always for a synchronous request.
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    /// Presents the login dialog when the request allows it; false for a synchronous request.
    bool showAuthenticationDialog();
    bool showProxyAuthenticationDialog();
    /// The answer of whoever was asked, after setting the credentials: the request tries again
    /// on its thread.
    void retryUsingSuppliedCredentials();
    /// The refusal of whoever was asked: the request fails with error 3 on its thread.
    void cancelAuthentication();
    /// Answers a server (or, when the proxy asked, a proxy) challenge once its response has
    /// been read.
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();

    // MARK: Proxies

    /// Decides the proxy: true when the request can start now, false while a PAC script is
    /// fetched (the request starts afterwards) or when it failed.
    bool configureProxies();
    /// Runs a PAC script for the request's URL on the calling thread (without holding the
    /// request's lock, for at most 5 s): its first proxy becomes the request's. A script that
    /// fails or runs too long leaves the request direct, with one line in the log; a cancel
    /// meanwhile stops it and drops its answer.
    void runPACScript(const std::string& script);
    /// The proxies `script` gives `url`, the script stopped after 5 s or once `shouldStop`
    /// answers true (none then, with the error saying why).
    static std::optional<ns::Array> evaluatePACScript(const std::string& script, const ns::URL& url,
                                                      std::function<bool()> shouldStop,
                                                      std::optional<ns::Error>* error);

    // MARK: Fields

    std::optional<ns::URL> url() const;
    /// A URL other than the current one drops the HTTP message, the authentication objects and
    /// a pending redirect; an equal one changes nothing.
    void setURL(std::optional<ns::URL> url);
    std::optional<ns::URL> originalURL() const { return get(m_originalURL); }
    std::optional<ns::URL> redirectURL() const { return get(m_redirectURL); }
    void setRedirectURL(std::optional<ns::URL> url) { put(m_redirectURL, std::move(url)); }

    std::shared_ptr<WRHTTPRequestDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<WRHTTPRequestDelegate>& delegate);
    /// The request queue that hears every notice and progress message too (a progress listener
    /// as well when it is a WRProgressDelegate).
    std::shared_ptr<WRHTTPRequestDelegate> queue() const { return getListener(m_queue); }
    void setQueue(std::shared_ptr<WRHTTPRequestDelegate> queue) { put(m_queue, std::move(queue)); }
    std::shared_ptr<WRProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate);
    std::shared_ptr<WRProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate);

    std::string requestMethod() const;
    /// A different method is stored; "POST", "PUT", or any method while a body is present,
    /// turns persistent connections off.
    void setRequestMethod(const std::string& method);

    /// The body in memory. A copy of the request shares it (copy()): bytes appended to either
    /// request's body are in both, until one is given a body of its own with setPostBody().
    std::optional<ns::Data> postBody() const;
    void setPostBody(std::optional<ns::Data> body);
    std::optional<ns::Data> compressedPostBody() const;
    bool shouldStreamPostDataFromDisk() const { return get(m_shouldStreamPostDataFromDisk); }
    void setShouldStreamPostDataFromDisk(bool value) { put(m_shouldStreamPostDataFromDisk, value); }
    std::string postBodyFilePath() const { return get(m_postBodyFilePath); }
    void setPostBodyFilePath(std::string path) { put(m_postBodyFilePath, std::move(path)); }
    std::string compressedPostBodyFilePath() const { return get(m_compressedPostBodyFilePath); }
    bool didCreateTemporaryPostDataFile() const { return get(m_didCreateTemporaryPostDataFile); }
    std::shared_ptr<ns::OutputStream> postBodyWriteStream() const
    {
        return get(m_postBodyWriteStream);
    }
    std::shared_ptr<ns::InputStream> postBodyReadStream() const
    {
        return get(m_postBodyReadStream);
    }
    uint64_t postLength() const { return get(m_postLength); }
    bool haveBuiltPostBody() const { return get(m_haveBuiltPostBody); }
    bool shouldCompressRequestBody() const { return get(m_shouldCompressRequestBody); }
    void setShouldCompressRequestBody(bool value) { put(m_shouldCompressRequestBody, value); }

    /// Header name to value; none until the first header.
    std::optional<ns::Dictionary> requestHeaders() const { return get(m_requestHeaders); }
    void setRequestHeaders(std::optional<ns::Dictionary> headers)
    {
        put(m_requestHeaders, std::move(headers));
    }
    bool haveBuiltRequestHeaders() const { return get(m_haveBuiltRequestHeaders); }
    std::vector<ns::HTTPCookie> requestCookies() const { return get(m_requestCookies); }
    void setRequestCookies(std::vector<ns::HTTPCookie> cookies)
    {
        put(m_requestCookies, std::move(cookies));
    }
    bool useCookiePersistence() const { return get(m_useCookiePersistence); }
    void setUseCookiePersistence(bool value) { put(m_useCookiePersistence, value); }
    bool useKeychainPersistence() const { return get(m_useKeychainPersistence); }
    void setUseKeychainPersistence(bool value) { put(m_useKeychainPersistence, value); }
    bool useSessionPersistence() const { return get(m_useSessionPersistence); }
    void setUseSessionPersistence(bool value) { put(m_useSessionPersistence, value); }
    bool allowCompressedResponse() const { return get(m_allowCompressedResponse); }
    void setAllowCompressedResponse(bool value) { put(m_allowCompressedResponse, value); }
    /// "User-Agent"; none means the library's default.
    std::optional<std::string> userAgentString() const { return get(m_userAgentString); }
    void setUserAgentString(std::optional<std::string> value)
    {
        put(m_userAgentString, std::move(value));
    }

    std::optional<std::string> username() const { return get(m_username); }
    void setUsername(std::optional<std::string> value) { put(m_username, std::move(value)); }
    std::optional<std::string> password() const { return get(m_password); }
    void setPassword(std::optional<std::string> value) { put(m_password, std::move(value)); }
    /// The NTLM domain.
    std::optional<std::string> domain() const { return get(m_domain); }
    void setDomain(std::optional<std::string> value) { put(m_domain, std::move(value)); }
    std::optional<std::string> proxyUsername() const { return get(m_proxyUsername); }
    void setProxyUsername(std::optional<std::string> value)
    {
        put(m_proxyUsername, std::move(value));
    }
    std::optional<std::string> proxyPassword() const { return get(m_proxyPassword); }
    void setProxyPassword(std::optional<std::string> value)
    {
        put(m_proxyPassword, std::move(value));
    }
    std::optional<std::string> proxyDomain() const { return get(m_proxyDomain); }
    void setProxyDomain(std::optional<std::string> value) { put(m_proxyDomain, std::move(value)); }
    std::optional<std::string> authenticationScheme() const { return get(m_authenticationScheme); }
    void setAuthenticationScheme(std::optional<std::string> value)
    {
        put(m_authenticationScheme, std::move(value));
    }
    std::optional<std::string> authenticationRealm() const { return get(m_authenticationRealm); }
    std::optional<std::string> proxyAuthenticationScheme() const
    {
        return get(m_proxyAuthenticationScheme);
    }
    std::optional<std::string> proxyAuthenticationRealm() const
    {
        return get(m_proxyAuthenticationRealm);
    }
    /// The credentials last applied for the server and the proxy.
    Credentials requestCredentials() const { return get(m_requestCredentials); }
    Credentials proxyCredentials() const { return get(m_proxyCredentials); }
    int32_t authenticationRetryCount() const { return get(m_authenticationRetryCount); }
    int32_t proxyAuthenticationRetryCount() const { return get(m_proxyAuthenticationRetryCount); }
    bool shouldPresentAuthenticationDialog() const
    {
        return get(m_shouldPresentAuthenticationDialog);
    }
    void setShouldPresentAuthenticationDialog(bool value)
    {
        put(m_shouldPresentAuthenticationDialog, value);
    }
    bool shouldPresentProxyAuthenticationDialog() const
    {
        return get(m_shouldPresentProxyAuthenticationDialog);
    }
    void setShouldPresentProxyAuthenticationDialog(bool value)
    {
        put(m_shouldPresentProxyAuthenticationDialog, value);
    }
    bool shouldPresentCredentialsBeforeChallenge() const
    {
        return get(m_shouldPresentCredentialsBeforeChallenge);
    }
    void setShouldPresentCredentialsBeforeChallenge(bool value)
    {
        put(m_shouldPresentCredentialsBeforeChallenge, value);
    }
    /// 0 none, 1 the server asked (401), 2 the proxy asked (407).
    int32_t authenticationNeeded() const { return get(m_authenticationNeeded); }

    std::string downloadDestinationPath() const { return get(m_downloadDestinationPath); }
    void setDownloadDestinationPath(std::string path)
    {
        put(m_downloadDestinationPath, std::move(path));
    }
    std::string temporaryFileDownloadPath() const { return get(m_temporaryFileDownloadPath); }
    void setTemporaryFileDownloadPath(std::string path)
    {
        put(m_temporaryFileDownloadPath, std::move(path));
    }
    std::string temporaryUncompressedDataDownloadPath() const
    {
        return get(m_temporaryUncompressedDataDownloadPath);
    }
    bool allowResumeForFileDownloads() const { return get(m_allowResumeForFileDownloads); }
    void setAllowResumeForFileDownloads(bool value) { put(m_allowResumeForFileDownloads, value); }
    uint64_t partialDownloadSize() const { return get(m_partialDownloadSize); }

    bool isComplete() const { return get(m_complete); }
    /// Why the request failed; none while it has not. Errors of the fixed kinds (time-out,
    /// cancellation, ...) are one object shared by every request.
    std::shared_ptr<const ns::Error> error() const { return get(m_error); }

    /// The response body as received (still gzip when the response is).
    std::optional<ns::Data> rawResponseData() const { return get(m_rawResponseData); }
    void setRawResponseData(std::optional<ns::Data> data)
    {
        std::lock_guard guard(m_lock);
        m_rawResponseData = std::move(data);
        m_inflatedResponseData.reset();
        m_bodyInflatedAtEnd = false;
    }
    std::optional<ns::Dictionary> responseHeaders() const { return get(m_responseHeaders); }
    void setResponseHeaders(std::optional<ns::Dictionary> headers)
    {
        put(m_responseHeaders, std::move(headers));
    }
    std::vector<ns::HTTPCookie> responseCookies() const { return get(m_responseCookies); }
    int32_t responseStatusCode() const { return get(m_responseStatusCode); }
    std::optional<std::string> responseStatusMessage() const
    {
        return get(m_responseStatusMessage);
    }
    uint64_t contentLength() const { return get(m_contentLength); }
    uint64_t totalBytesRead() const { return get(m_totalBytesRead); }
    uint64_t totalBytesSent() const { return get(m_totalBytesSent); }
    uint64_t lastBytesRead() const { return get(m_lastBytesRead); }
    uint64_t lastBytesSent() const { return get(m_lastBytesSent); }
    /// The text encoding of the body (from "Content-Type", else defaultResponseEncoding()).
    ns::StringEncoding responseEncoding() const { return get(m_responseEncoding); }
    void setResponseEncoding(ns::StringEncoding value) { put(m_responseEncoding, value); }
    ns::StringEncoding defaultResponseEncoding() const { return get(m_defaultResponseEncoding); }
    void setDefaultResponseEncoding(ns::StringEncoding value)
    {
        put(m_defaultResponseEncoding, value);
    }

    /// The HTTP message of the current attempt; none outside a run.
    std::shared_ptr<cf::HTTPMessage> request() const { return get(m_request); }
    /// The connection's read stream of the current attempt.
    std::shared_ptr<cf::ReadStream> readStream() const { return get(m_readStream); }
    bool readStreamIsScheduled() const { return get(m_readStreamIsScheduled); }

    RequestSelector didStartSelector() const { return get(m_didStartSelector); }
    void setDidStartSelector(RequestSelector selector)
    {
        put(m_didStartSelector, std::move(selector));
    }
    HeadersSelector didReceiveResponseHeadersSelector() const
    {
        return get(m_didReceiveResponseHeadersSelector);
    }
    void setDidReceiveResponseHeadersSelector(HeadersSelector selector)
    {
        put(m_didReceiveResponseHeadersSelector, std::move(selector));
    }
    RedirectSelector willRedirectSelector() const { return get(m_willRedirectSelector); }
    void setWillRedirectSelector(RedirectSelector selector)
    {
        put(m_willRedirectSelector, std::move(selector));
    }
    RequestSelector didFinishSelector() const { return get(m_didFinishSelector); }
    void setDidFinishSelector(RequestSelector selector)
    {
        put(m_didFinishSelector, std::move(selector));
    }
    RequestSelector didFailSelector() const { return get(m_didFailSelector); }
    void setDidFailSelector(RequestSelector selector)
    {
        put(m_didFailSelector, std::move(selector));
    }
    DataSelector didReceiveDataSelector() const { return get(m_didReceiveDataSelector); }
    void setDidReceiveDataSelector(DataSelector selector)
    {
        put(m_didReceiveDataSelector, std::move(selector));
    }

    /// The last sign of life of the connection; time-outs count from it.
    std::optional<ns::Date> lastActivityTime() const { return get(m_lastActivityTime); }
    double timeOutSeconds() const { return get(m_timeOutSeconds); }
    void setTimeOutSeconds(double seconds) { put(m_timeOutSeconds, seconds); }
    int32_t numberOfTimesToRetryOnTimeout() const { return get(m_numberOfTimesToRetryOnTimeout); }
    void setNumberOfTimesToRetryOnTimeout(int32_t count)
    {
        put(m_numberOfTimesToRetryOnTimeout, count);
    }
    int32_t retryCount() const { return get(m_retryCount); }
    bool willRetryRequest() const { return get(m_willRetryRequest); }

    bool shouldResetUploadProgress() const { return get(m_shouldResetUploadProgress); }
    void setShouldResetUploadProgress(bool value) { put(m_shouldResetUploadProgress, value); }
    bool shouldResetDownloadProgress() const { return get(m_shouldResetDownloadProgress); }
    void setShouldResetDownloadProgress(bool value) { put(m_shouldResetDownloadProgress, value); }
    bool showAccurateProgress() const { return get(m_showAccurateProgress); }
    void setShowAccurateProgress(bool value) { put(m_showAccurateProgress, value); }
    bool updatedProgress() const { return get(m_updatedProgress); }
    uint64_t uploadBufferSize() const { return get(m_uploadBufferSize); }

    /// On a HEAD request made by HEADRequest(): the request it stands for.
    std::shared_ptr<WRHTTPRequest> mainRequest() const { return get(m_mainRequest).lock(); }

    std::optional<ns::Dictionary> userInfo() const { return get(m_userInfo); }
    void setUserInfo(std::optional<ns::Dictionary> info) { put(m_userInfo, std::move(info)); }
    int64_t tag() const { return get(m_tag); }
    void setTag(int64_t tag) { put(m_tag, tag); }

    bool useHTTPVersionOne() const { return get(m_useHTTPVersionOne); }
    void setUseHTTPVersionOne(bool value) { put(m_useHTTPVersionOne, value); }
    bool shouldRedirect() const { return get(m_shouldRedirect); }
    void setShouldRedirect(bool value) { put(m_shouldRedirect, value); }
    bool needsRedirect() const { return get(m_needsRedirect); }
    int32_t redirectCount() const { return get(m_redirectCount); }
    bool shouldUseRFC2616RedirectBehaviour() const
    {
        return get(m_shouldUseRFC2616RedirectBehaviour);
    }
    void setShouldUseRFC2616RedirectBehaviour(bool value)
    {
        put(m_shouldUseRFC2616RedirectBehaviour, value);
    }
    bool downloadComplete() const { return get(m_downloadComplete); }

    bool validatesSecureCertificate() const { return get(m_validatesSecureCertificate); }
    void setValidatesSecureCertificate(bool value) { put(m_validatesSecureCertificate, value); }
    std::shared_ptr<sec::Identity> clientCertificateIdentity() const
    {
        return get(m_clientCertificateIdentity);
    }
    void setClientCertificateIdentity(std::shared_ptr<sec::Identity> identity)
    {
        put(m_clientCertificateIdentity, std::move(identity));
    }
    /// Further certificates (sec::Certificate objects) shown after the identity.
    std::optional<ns::Array> clientCertificates() const { return get(m_clientCertificates); }
    void setClientCertificates(std::optional<ns::Array> certificates)
    {
        put(m_clientCertificates, std::move(certificates));
    }

    std::string proxyHost() const { return get(m_proxyHost); }
    void setProxyHost(std::string host) { put(m_proxyHost, std::move(host)); }
    int32_t proxyPort() const { return get(m_proxyPort); }
    void setProxyPort(int32_t port) { put(m_proxyPort, port); }
    /// One of cf::kProxyTypeHTTP, kProxyTypeHTTPS, kProxyTypeSOCKS; empty means HTTP.
    std::string proxyType() const { return get(m_proxyType); }
    void setProxyType(std::string type) { put(m_proxyType, std::move(type)); }
    std::optional<ns::URL> PACurl() const { return get(m_PACurl); }
    void setPACurl(std::optional<ns::URL> url) { put(m_PACurl, std::move(url)); }
    bool isPACFileRequest() const { return get(m_isPACFileRequest); }

    bool shouldAttemptPersistentConnection() const
    {
        return get(m_shouldAttemptPersistentConnection);
    }
    void setShouldAttemptPersistentConnection(bool value)
    {
        put(m_shouldAttemptPersistentConnection, value);
    }
    double persistentConnectionTimeoutSeconds() const
    {
        return get(m_persistentConnectionTimeoutSeconds);
    }
    void setPersistentConnectionTimeoutSeconds(double seconds)
    {
        put(m_persistentConnectionTimeoutSeconds, seconds);
    }
    bool connectionCanBeReused() const { return get(m_connectionCanBeReused); }
    std::optional<uint32_t> requestID() const { return get(m_requestID); }

    /// The mode the stream and the status timer are scheduled in ("default"; the private
    /// WRHTTPRequestRunLoopMode for synchronous requests).
    std::string runLoopMode() const { return get(m_runLoopMode); }
    void setRunLoopMode(std::string mode) { put(m_runLoopMode, std::move(mode)); }
    std::shared_ptr<ns::Timer> statusTimer() const { return get(m_statusTimer); }
    /// Invalidates a different timer held before; none clears the field.
    void setStatusTimer(std::shared_ptr<ns::Timer> timer);

    std::shared_ptr<WRCacheDelegate> downloadCache() const { return get(m_downloadCache).lock(); }
    void setDownloadCache(const std::shared_ptr<WRCacheDelegate>& cache)
    {
        put(m_downloadCache, std::weak_ptr<WRCacheDelegate>(cache));
    }
    int32_t cachePolicy() const { return get(m_cachePolicy); }
    void setCachePolicy(int32_t policy) { put(m_cachePolicy, policy); }
    int32_t cacheStoragePolicy() const { return get(m_cacheStoragePolicy); }
    void setCacheStoragePolicy(int32_t policy) { put(m_cacheStoragePolicy, policy); }
    bool didUseCachedResponse() const { return get(m_didUseCachedResponse); }
    double secondsToCache() const { return get(m_secondsToCache); }
    void setSecondsToCache(double seconds) { put(m_secondsToCache, seconds); }

    bool shouldContinueWhenAppEntersBackground() const
    {
        return get(m_shouldContinueWhenAppEntersBackground);
    }
    void setShouldContinueWhenAppEntersBackground(bool value)
    {
        put(m_shouldContinueWhenAppEntersBackground, value);
    }
    uint64_t backgroundTask() const { return get(m_backgroundTask); }

    /// The most bytes a gzip body may inflate to, in memory or in a file (64 MiB unless set):
    /// a body that inflates to more fails the request with code 11.
    uint64_t maxInflatedResponseLength() const { return get(m_maxInflatedResponseLength); }
    void setMaxInflatedResponseLength(uint64_t length) { put(m_maxInflatedResponseLength, length); }
    static constexpr uint64_t kDefaultMaxInflatedResponseLength = 64ull * 1024 * 1024;
    bool shouldWaitToInflateCompressedResponses() const
    {
        return get(m_shouldWaitToInflateCompressedResponses);
    }
    void setShouldWaitToInflateCompressedResponses(bool value)
    {
        put(m_shouldWaitToInflateCompressedResponses, value);
    }
    bool isSynchronous() const { return get(m_isSynchronous); }
    void setSynchronous(bool value) { put(m_isSynchronous, value); }

    // The blocks: their setters keep a copy and take no lock of the request's callers.
    Block startedBlock() const { return getListener(m_startedBlock); }
    void setStartedBlock(Block block) { put(m_startedBlock, std::move(block)); }
    HeadersBlock headersReceivedBlock() const { return getListener(m_headersReceivedBlock); }
    void setHeadersReceivedBlock(HeadersBlock block)
    {
        put(m_headersReceivedBlock, std::move(block));
    }
    /// The success block (not the operation's own completion block).
    Block completionBlock() const { return getListener(m_completionBlock); }
    void setCompletionBlock(Block block) override { put(m_completionBlock, std::move(block)); }
    Block failureBlock() const { return getListener(m_failureBlock); }
    void setFailedBlock(Block block) { put(m_failureBlock, std::move(block)); }
    ProgressBlock bytesReceivedBlock() const { return getListener(m_bytesReceivedBlock); }
    void setBytesReceivedBlock(ProgressBlock block) { put(m_bytesReceivedBlock, std::move(block)); }
    ProgressBlock bytesSentBlock() const { return getListener(m_bytesSentBlock); }
    void setBytesSentBlock(ProgressBlock block) { put(m_bytesSentBlock, std::move(block)); }
    SizeBlock downloadSizeIncrementedBlock() const
    {
        return getListener(m_downloadSizeIncrementedBlock);
    }
    void setDownloadSizeIncrementedBlock(SizeBlock block)
    {
        put(m_downloadSizeIncrementedBlock, std::move(block));
    }
    SizeBlock uploadSizeIncrementedBlock() const
    {
        return getListener(m_uploadSizeIncrementedBlock);
    }
    void setUploadSizeIncrementedBlock(SizeBlock block)
    {
        put(m_uploadSizeIncrementedBlock, std::move(block));
    }
    DataBlock dataReceivedBlock() const { return getListener(m_dataReceivedBlock); }
    void setDataReceivedBlock(DataBlock block) { put(m_dataReceivedBlock, std::move(block)); }
    Block authenticationNeededBlock() const { return getListener(m_authenticationNeededBlock); }
    void setAuthenticationNeededBlock(Block block)
    {
        put(m_authenticationNeededBlock, std::move(block));
    }
    Block proxyAuthenticationNeededBlock() const
    {
        return getListener(m_proxyAuthenticationNeededBlock);
    }
    void setProxyAuthenticationNeededBlock(Block block)
    {
        put(m_proxyAuthenticationNeededBlock, std::move(block));
    }
    Block requestRedirectedBlock() const { return getListener(m_requestRedirectedBlock); }
    void setRequestRedirectedBlock(Block block) { put(m_requestRedirectedBlock, std::move(block)); }

    std::string className() const override { return "WRHTTPRequest"; }

protected:
    /// A new request of this object's class for `url` (subclasses answer their own class).
    virtual std::shared_ptr<WRHTTPRequest> makeRequest(std::optional<ns::URL> url) const;
    /// Gives `copy` this request's caller settings (the fields copy() carries over).
    void copySettingsTo(WRHTTPRequest& copy) const;

    /// Prepares the body's storage: a body file (made in the temporary directory unless the
    /// caller named one) when streaming from disk, else an empty body in memory.
    void setupPostBody();
    /// For a build that runs without holding the request's lock throughout (a form's): appends
    /// `length` bytes, or the bytes of the file at `path`, a piece at a time, each under the
    /// lock, which goes to whoever waits for it in between. False, and nothing more is appended,
    /// once the request has failed or been cancelled. A missing file adds nothing.
    bool appendPostDataInPieces(const uint8_t* bytes, size_t length);
    bool appendPostDataFromFileInPieces(const std::string& path);
    /// Opens the connection for one attempt (again for a retry and a redirect).
    void startRequest();
    /// Ends the request with `error`: at most one failure is reported.
    void failWithError(std::shared_ptr<const ns::Error> error);
    /// Ends the request with success: the success notice goes out.
    void requestFinished();
    /// Ends the operation for its queue.
    void markAsFinished();
    /// Follows redirectURL(): the request starts over from main(); the sixth fails with error 9.
    void performRedirect();
    /// Closes what is open: the stream, the body stream, an unfinished body, the request's own
    /// temporary body files.
    void cancelLoad();
    /// One status check: a time-out retries the request or fails it with error 2; otherwise the
    /// bytes sent count as activity.
    void checkRequestStatus();
    /// Whether nothing has happened for longer than the time-out (1.5 times it while a body may
    /// still be filling the platform's upload buffer).
    bool shouldTimeOut();

    /// Puts the stream into the run loop of the thread that runs the request (the running
    /// count, behind the activity indicator, goes up).
    void scheduleReadStream();
    void unscheduleReadStream();
    /// Unschedules the stream and lets it go; one whose connection may not be kept is closed.
    void destroyReadStream();
    /// Starts the request again once, on a new connection (after the server closed a kept
    /// one); false when it has been retried before.
    bool retryUsingNewConnection();

    /// An event of the read stream.
    void handleNetworkEvent(unsigned type);
    /// Reads the response head once it is complete: status, headers, cookies, encoding,
    /// length, redirect and whether the connection may be kept.
    void readResponseHeaders();
    /// Sets responseEncoding from "Content-Type", else defaultResponseEncoding.
    void parseStringEncodingFromHeaders();
    /// Whether the response is a redirect to follow; prepares the next leg when it is.
    bool willRedirect();
    /// Hands the redirect to the delegate or the queue when either confirms redirects: the
    /// request then waits for redirectToURL().
    bool willAskDelegateToConfirmRedirect();
    /// Drops the login and the cookies meant for the server a redirect leaves.
    void forgetOriginCredentials();
    void handleBytesAvailable();
    /// One read of body bytes, delivered; false when nothing more is to be read now.
    bool readAvailableBytes(std::unique_lock<WRRequestLock>& guard);
    /// Starts inflating a gzip body kept compressed once its end has come, off the request
    /// thread and without the lock; false while it inflates (its result comes back to this
    /// request's loop, which then handles the end again) or when the request has ended.
    bool inflateBodyAtEnd();
    /// A whole gzip body inflated, no larger than `limit`; an empty body inflates to nothing.
    static std::optional<ns::Data> inflatedBody(const ns::Data& body, uint64_t limit,
                                                std::optional<ns::Error>* error);
    /// One read straight onto the end of the body in memory.
    bool readIntoResponseData(std::unique_lock<WRRequestLock>& guard, size_t readSize);
    /// Makes room for `more` bytes after the body in memory; false when the request ended
    /// meanwhile (a large body grows without the lock).
    bool reserveResponseData(std::unique_lock<WRRequestLock>& guard, size_t more);
    /// Counts bytes read from the stream: the total, the activity time, the bandwidth.
    void countBytesRead(size_t length);
    void handleStreamComplete();
    void handleStreamError();
    /// Finishes the request (or the request a HEAD request stands for) from its download
    /// cache: the stored status, headers and body; a connection still open is let go.
    void useDataFromCache();
    /// Asks the server whether the stored response is still current: its "Etag" and
    /// "Last-Modified" as "If-None-Match" and "If-Modified-Since".
    void applyConditionalHeaders(WRCacheDelegate& cache);
    /// Fails the request with error 3 (after a refusal to authenticate).
    void failAuthentication();
    /// Fetches the PAC script at PACurl (from a file, or with a request of its own).
    void fetchPACFile();
    /// The end of the PAC request, success or failure.
    void finishedDownloadingPACFile(WRHTTPRequest& request);
    /// An event of the PAC file's stream.
    void handlePACFileEvent(unsigned event);
    /// The PAC file took too long: it ends as an error of its stream.
    void timeOutPACRead();
    /// Drops a PAC fetch under way (its request or its file stream).
    void cancelPACFetch();
    /// Runs the script off the request thread, then takes its answer and starts the request
    /// on the loop that called this.
    void runPACScriptThenStart(std::string script);
    /// Takes a script's answer: its first proxy, or none (a failure logged).
    void applyPACAnswer(const std::optional<ns::Array>& proxies,
                        const std::optional<ns::Error>& error, const ns::URL& url);

    /// The status step of progress: upload, then download.
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    /// The expected download total grows by `amount`: the queue, the download listener, the
    /// block.
    void incrementDownloadSizeBy(int64_t amount);

    /// Notices, each run on the main thread (at once when already there).
    void requestStarted();
    void requestReceivedResponseHeaders(const ns::Dictionary& newHeaders);
    void requestRedirected();
    void requestWillRedirectToURL(const ns::URL& newURL);
    void passOnReceivedData(const ns::Data& data);
    void reportFinished();
    void reportFailure();
    /// Moves the blocks out of the request and releases them on the main thread.
    void releaseBlocksOnMainThread();

    /// The expected upload total grows by `amount`: the queue, the upload listener, the block.
    void incrementUploadSizeBy(int64_t amount);
    /// Takes back the bytes reported as sent, before an upload starts again.
    void removeUploadProgressSoFar();

    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    /// True when nothing is at `path` or it was removed; else false with error 8.
    static bool removeFileAtPath(const std::string& path, std::optional<ns::Error>* error);

    /// The request's lock (cancelledLock): recursive, held by main() (but while the body is
    /// built), each status check and the cancel step, and by every accessor.
    WRRequestLock& lock() const { return m_lock; }

private:
    enum class Listener { Queue, UploadProgressDelegate, DownloadProgressDelegate };

    /// Adds bytes to the body's storage, made ready first; the caller holds the lock.
    void appendToPostBody(const uint8_t* bytes, size_t length);

    /// Picks or makes the connection record for the new stream (persistent connections, and the
    /// legs of an NTLM handshake); answers the stream the record held before, which the new one
    /// replaces once open.
    std::shared_ptr<cf::ReadStream> chooseConnection();
    /// Whether the request message carries NTLM credentials (the server's or the proxy's): NTLM
    /// authenticates the connection, so every leg of its handshake goes out on one.
    bool carriesNTLMCredentials() const;
    /// Whether this attempt takes a connection record: persistent connections are on, or NTLM
    /// needs its connection kept.
    bool usesConnectionPool() const;
    /// Decides from the response head whether the connection may be kept.
    void decideConnectionReuse(const cf::HTTPMessage& head);
    /// Opens the body's download file(s) on the first bytes.
    void openDownloadStreams();
    /// Writes all of `length` bytes to `stream`; false when it fails.
    static bool writeAll(ns::OutputStream& stream, const uint8_t* bytes, size_t length);
    /// Moves the finished download into place: the error when that fails.
    std::optional<ns::Error> moveDownloadIntoPlace();

    std::shared_ptr<WRHTTPRequest> self();
    std::shared_ptr<const WRHTTPRequest> self() const;
    void cancelOnRequestThread();
    void updateStatus();
    /// The step before any challenge: a Basic header or the remembered session credentials.
    void applyAuthorizationHeader();
    /// The challenge step for the server or the proxy.
    void answerChallenge(bool proxy);
    /// The MIME type and the charset's encoding (when the platform knows it) of a
    /// "Content-Type" value.
    static void parseContentType(const std::string& contentType,
                                 std::optional<std::string>* mimeType,
                                 std::optional<ns::StringEncoding>* encoding);
    /// Whether a notice could reach anyone now: a delegate, the queue or (`withBlock`) a block.
    bool hasListener(bool withBlock) const;
    /// Runs `task` on the main thread: at once when this is the main thread, else queued.
    static void onMainThread(std::function<void()> task);
    /// Carries a progress message to a listener on the main thread, reading the listener field
    /// again when it runs (a listener cleared meanwhile gets nothing).
    void sendToListener(Listener listener, std::function<void(WRProgressDelegate&)> message);
    /// Shows `progress` of `total` on a listener's setProgress.
    void updateProgressIndicator(Listener listener, uint64_t progress, uint64_t total);
    std::shared_ptr<WRProgressDelegate> listener(Listener which) const;
    /// Who is asked for credentials: the delegate, else the queue; none once cleared.
    std::shared_ptr<WRHTTPRequestDelegate> askedParty() const;
    /// Wakes a synchronous caller waiting for the request to complete.
    void wakeSynchronousCaller();
    /// Removes the file `path` names and clears it; false (the request failed) when it stays.
    bool removeTemporaryFile(std::string& path);
    std::optional<std::string> responseHeader(std::string_view name) const;

    template <class T> T get(const T& field) const
    {
        std::lock_guard guard(m_lock);
        return field;
    }
    /// A delegate, queue or block field: none once clearDelegatesAndCancel() has been called,
    /// even before the request thread has cleared the field itself.
    template <class T> T getListener(const T& field) const
    {
        std::lock_guard guard(m_lock);
        return m_listenersCleared.load() ? T{} : field;
    }
    template <class T, class U> void put(T& field, U&& value)
    {
        std::lock_guard guard(m_lock);
        field = std::forward<U>(value);
    }

    mutable WRRequestLock m_lock;

    std::optional<ns::URL> m_url;
    std::optional<ns::URL> m_originalURL;
    std::optional<ns::URL> m_redirectURL;
    std::weak_ptr<WRHTTPRequestDelegate> m_delegate;
    std::shared_ptr<WRHTTPRequestDelegate> m_queue;
    std::string m_requestMethod = "GET";

    // Shared with the requests copied from this one (and the one it was copied from), and with
    // the streams that send it.
    std::shared_ptr<WRPostBody> m_postBody;
    // Made once, when the body is built, and not changed afterwards.
    std::shared_ptr<const WRPostBody> m_compressedPostBody;
    bool m_shouldStreamPostDataFromDisk = false;
    std::string m_postBodyFilePath;
    std::string m_compressedPostBodyFilePath;
    bool m_didCreateTemporaryPostDataFile = false;
    std::shared_ptr<ns::OutputStream> m_postBodyWriteStream;
    std::shared_ptr<ns::InputStream> m_postBodyReadStream;
    std::optional<ns::Dictionary> m_requestHeaders;
    bool m_haveBuiltRequestHeaders = false;
    std::optional<ns::Dictionary> m_responseHeaders;
    std::vector<ns::HTTPCookie> m_requestCookies;
    std::vector<ns::HTTPCookie> m_responseCookies;
    bool m_useCookiePersistence = true;
    bool m_useKeychainPersistence = false;
    bool m_useSessionPersistence = true;
    bool m_allowCompressedResponse = true;
    bool m_shouldCompressRequestBody = false;
    std::string m_downloadDestinationPath;
    std::string m_temporaryFileDownloadPath;
    std::string m_temporaryUncompressedDataDownloadPath;
    std::shared_ptr<ns::OutputStream> m_fileDownloadOutputStream;
    std::shared_ptr<ns::OutputStream> m_inflatedFileDownloadOutputStream;
    bool m_complete = false;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancelled{false};
    // Set by clearDelegatesAndCancel() at once, without the request's lock: no notice reaches
    // anyone afterwards, whoever holds the lock.
    std::atomic<bool> m_listenersCleared{false};
    // Set by cancel() at once, before the request thread gets to the cancel: a long step there
    // gives way to it.
    std::atomic<bool> m_cancelRequested{false};
    // What the request waits for while it is complete but not finished: nothing, an answer to
    // a challenge (from a delegate, the queue or the login dialog), or redirectToURL().
    enum class Awaiting { Nothing, Credentials, Redirect };
    Awaiting m_awaiting = Awaiting::Nothing;
    std::shared_ptr<const ns::Error> m_error;
    std::optional<std::string> m_username;
    std::optional<std::string> m_password;
    std::optional<std::string> m_userAgentString;
    std::optional<std::string> m_domain;
    std::optional<std::string> m_proxyUsername;
    std::optional<std::string> m_proxyPassword;
    std::optional<std::string> m_proxyDomain;
    std::weak_ptr<WRProgressDelegate> m_uploadProgressDelegate;
    std::weak_ptr<WRProgressDelegate> m_downloadProgressDelegate;
    std::optional<ns::Data> m_rawResponseData;
    std::shared_ptr<cf::HTTPMessage> m_request;
    std::shared_ptr<cf::ReadStream> m_readStream;
    std::shared_ptr<cf::HTTPAuthentication> m_requestAuthentication;
    Credentials m_requestCredentials;
    int32_t m_authenticationRetryCount = 0;
    std::optional<std::string> m_authenticationScheme;
    std::optional<std::string> m_authenticationRealm;
    bool m_shouldPresentAuthenticationDialog = false;
    bool m_shouldPresentProxyAuthenticationDialog = true;
    std::shared_ptr<cf::HTTPAuthentication> m_proxyAuthentication;
    Credentials m_proxyCredentials;
    int32_t m_proxyAuthenticationRetryCount = 0;
    std::optional<std::string> m_proxyAuthenticationScheme;
    std::optional<std::string> m_proxyAuthenticationRealm;
    int32_t m_responseStatusCode = 0;
    std::optional<std::string> m_responseStatusMessage;
    uint64_t m_contentLength = 0;
    uint64_t m_partialDownloadSize = 0;
    uint64_t m_postLength = 0;
    uint64_t m_totalBytesRead = 0;
    uint64_t m_totalBytesSent = 0;
    uint64_t m_lastBytesRead = 0;
    uint64_t m_lastBytesSent = 0;
    RequestSelector m_didStartSelector;
    HeadersSelector m_didReceiveResponseHeadersSelector;
    RedirectSelector m_willRedirectSelector;
    RequestSelector m_didFinishSelector;
    RequestSelector m_didFailSelector;
    DataSelector m_didReceiveDataSelector;
    std::optional<ns::Date> m_lastActivityTime;
    double m_timeOutSeconds;
    bool m_shouldResetUploadProgress = true;
    bool m_shouldResetDownloadProgress = true;
    std::weak_ptr<WRHTTPRequest> m_mainRequest;
    bool m_showAccurateProgress = true;
    bool m_updatedProgress = false;
    bool m_haveBuiltPostBody = false;
    uint64_t m_uploadBufferSize = 0;
    ns::StringEncoding m_defaultResponseEncoding = ns::kISOLatin1StringEncoding;
    ns::StringEncoding m_responseEncoding = 0;
    bool m_allowResumeForFileDownloads = false;
    std::optional<ns::Dictionary> m_userInfo;
    int64_t m_tag = 0;
    bool m_useHTTPVersionOne = false;
    bool m_shouldRedirect = true;
    bool m_needsRedirect = false;
    int32_t m_redirectCount = 0;
    bool m_validatesSecureCertificate = true;
    std::shared_ptr<sec::Identity> m_clientCertificateIdentity;
    std::optional<ns::Array> m_clientCertificates;
    std::string m_proxyHost;
    int32_t m_proxyPort = 0;
    std::string m_proxyType;
    std::optional<ns::URL> m_PACurl;
    int32_t m_authenticationNeeded = 0;
    bool m_shouldPresentCredentialsBeforeChallenge = true;
    std::atomic<bool> m_inProgress{false};
    bool m_readStreamIsScheduled = false;
    int32_t m_numberOfTimesToRetryOnTimeout = 0;
    int32_t m_retryCount = 0;
    bool m_willRetryRequest = false;
    bool m_shouldAttemptPersistentConnection = true;
    double m_persistentConnectionTimeoutSeconds = 60.0;
    bool m_connectionCanBeReused = false;
    bool m_shouldUseRFC2616RedirectBehaviour = false;
    bool m_downloadComplete = false;
    std::optional<uint32_t> m_requestID;
    std::string m_runLoopMode;
    std::shared_ptr<ns::Timer> m_statusTimer;
    std::weak_ptr<WRCacheDelegate> m_downloadCache;
    int32_t m_cachePolicy = 0;
    int32_t m_cacheStoragePolicy = 0;
    bool m_didUseCachedResponse = false;
    double m_secondsToCache = 0;
    bool m_shouldContinueWhenAppEntersBackground = false;
    uint64_t m_backgroundTask = 0;
    std::unique_ptr<WRDataDecompressor> m_dataDecompressor;
    // How many times its size the last piece of a body inflated on arrival grew; before the
    // first, the most deflate can expand anything.
    static constexpr size_t kMaxInflationRatio = 1032;
    size_t m_lastInflationRatio = kMaxInflationRatio;
    bool m_shouldWaitToInflateCompressedResponses = true;
    uint64_t m_maxInflatedResponseLength = kDefaultMaxInflatedResponseLength;
    // A gzip body kept compressed, inflated once when it had all come (memory bodies keep the
    // result here), or the error of that; responseData() answers from it.
    mutable std::optional<ns::Data> m_inflatedResponseData;
    mutable std::optional<ns::Error> m_inflationError;
    mutable bool m_bodyInflatedAtEnd = false;
    // Held while the body inflates at its end; a cancel sets it (cancelled) and drops it, and
    // the result is then ignored.
    std::shared_ptr<bool> m_bodyInflation;
    bool m_isPACFileRequest = false;
    std::shared_ptr<WRHTTPRequest> m_PACFileRequest;
    std::shared_ptr<ns::InputStream> m_PACFileReadStream;
    std::optional<ns::Data> m_PACFileData;
    bool m_isSynchronous = false;
    // The PAC file stream's delegate, and the time-out of its read.
    std::shared_ptr<ns::StreamDelegate> m_PACFileReader;
    std::shared_ptr<ns::Timer> m_PACReadTimer;
    // Set to stop the script running for this request (a cancel); its answer is then dropped.
    std::shared_ptr<std::atomic<bool>> m_PACScriptStop;
    // A PAC request reports its end here, on its own thread, instead of to a delegate.
    std::function<void(WRHTTPRequest&)> m_PACFinished;

    Block m_startedBlock;
    HeadersBlock m_headersReceivedBlock;
    Block m_completionBlock;
    Block m_failureBlock;
    ProgressBlock m_bytesReceivedBlock;
    ProgressBlock m_bytesSentBlock;
    SizeBlock m_downloadSizeIncrementedBlock;
    SizeBlock m_uploadSizeIncrementedBlock;
    DataBlock m_dataReceivedBlock;
    Block m_authenticationNeededBlock;
    Block m_proxyAuthenticationNeededBlock;
    Block m_requestRedirectedBlock;

    // Where the stream is scheduled and where a synchronous caller waits: cancellation comes
    // from the request thread, which must reach those loops.
    std::weak_ptr<ns::RunLoop> m_streamLoop;
    std::weak_ptr<ns::RunLoop> m_synchronousLoop;
    // The connection record in use (guarded by the library's connections lock).
    std::shared_ptr<wrhttp::ConnectionRecord> m_connectionInfo;
};
