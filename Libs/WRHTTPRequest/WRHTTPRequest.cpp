/*
 * Implements an HTTP request that runs its exchange on one library thread and reports to its
 * listeners on the main thread. Process-wide state (the fixed errors, a queue of at most four
 * requests, the default time-out and user agent) is made once on first use. main() builds the body
 * (in memory, or in a file streamed from disk, compressed when asked) and the headers, lets the
 * download cache answer where it can, and then startRequest opens the read stream, whose events
 * and a 0.25-second status timer drive the attempt through time-outs, retries and upload progress.
 * Every field is guarded by the request's m_lock, which is taken again by calls made while it is
 * held. Failure, cancel and finish all clear the attempt and remove the body files the library
 * wrote.
 */
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "Libs/WRHTTPRequest/WRAuthenticationDialog.h"
#include "Libs/WRHTTPRequest/WRCacheDelegate.h"
#include "Libs/WRHTTPRequest/WRDataCompressor.h"
#include "Libs/WRHTTPRequest/WRDataDecompressor.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "Libs/WRHTTPRequest/WRInputStream.h"
#include "Libs/WRHTTPRequest/WRPostBody.h"
#include "Libs/WRHTTPRequest/WRProgressDelegate.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/Proxies.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "foundation/Base64.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormatter.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/InputStream.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Locale.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/OperationQueue.h"
#include "foundation/OutputStream.h"
#include "foundation/Perform.h"
#include "foundation/ProcessInfo.h"
#include "foundation/RunLoop.h"
#include "foundation/Scanner.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "mobilecoreservices/TypeRegistry.h"
#include "security/Identity.h"
#include "uikit/Application.h"
#include "uikit/Device.h"

namespace {

using Method = WRHTTPRequestDelegate::Method;

// A body file is copied into the body in reads of this size.
constexpr size_t kFileChunkSize = 262144;
// How often a running request looks at its connection.
constexpr double kStatusInterval = 0.25;
// Redirects followed before the request gives up: the sixth fails.
constexpr int32_t kMaxRedirects = 5;
// A body may sit in the platform's upload buffer this much longer than the time-out allows.
constexpr double kUploadTimeOutFactor = 1.5;

// These texts become the localized descriptions of the fixed errors SharedState makes, so every
// request that fails in one of these ways reports the same words.
const char* const kTimedOutDescription = "The request timed out";
const char* const kAuthenticationDescription = "Authentication needed";
const char* const kCancelledDescription = "The request was cancelled";
const char* const kUnableToCreateDescription = "Unable to create request (bad url?)";
const char* const kTooManyRedirectsDescription =
    "The request failed because it redirected too many times";

using wrhttp::makeError;
using wrhttp::sharedNetworkState;
using wrhttp::shareError;
using wrhttp::temporaryFilePath;

// What the library keeps for the whole process, made once on first use (the network state
// beside it: WRHTTPRequestShared.h).
struct SharedState {
    // The fixed errors: one object each, shared by every request that fails that way.
    std::shared_ptr<const ns::Error> timedOut =
        fixed(WRRequestTimedOutErrorType, kTimedOutDescription);
    std::shared_ptr<const ns::Error> authentication =
        fixed(WRAuthenticationErrorType, kAuthenticationDescription);
    std::shared_ptr<const ns::Error> cancelled =
        fixed(WRRequestCancelledErrorType, kCancelledDescription);
    std::shared_ptr<const ns::Error> unableToCreate =
        fixed(WRUnableToCreateRequestErrorType, kUnableToCreateDescription);
    std::shared_ptr<const ns::Error> tooManyRedirects =
        fixed(WRTooMuchRedirectionErrorType, kTooManyRedirectsDescription);
    // Requests started asynchronously go on this queue; makeQueue caps it at four at once, so a
    // fifth waits for a slot.
    std::shared_ptr<ns::OperationQueue> queue = makeQueue();

    // Read by every new request's constructor. It is atomic, so it is read and set without a lock,
    // and changing it leaves requests already made with the value they copied.
    std::atomic<double> defaultTimeOutSeconds{10.0};
    // Guards defaultUserAgent only. defaultUserAgentString computes that value under this mutex
    // and keeps it, so the bundle and device are read once.
    std::mutex userAgentMutex;
    std::optional<std::string> defaultUserAgent;

    // An error in the library's domain carrying only a description and no underlying error, made
    // once per kind and shared.
    static std::shared_ptr<const ns::Error> fixed(int64_t code, const char* description)
    {
        return std::make_shared<const ns::Error>(
            ns::Error::withDescription(WRHTTPRequestErrorDomain, code, description));
    }
    // Four operations at once: a fifth request stays queued until one of the four running requests
    // is done.
    static std::shared_ptr<ns::OperationQueue> makeQueue()
    {
        auto queue = ns::OperationQueue::make();
        queue->setMaxConcurrentOperationCount(4);
        queue->setName("WRHTTPRequest.sharedQueue");
        return queue;
    }
};

// A function-local static, so C++ makes it exactly once even when several threads call first at
// the same moment.
SharedState& shared()
{
    static ns::NoDestructor<SharedState> state;
    return *state;
}

// Lowers each byte through unsigned char, so bytes above 127 never reach tolower as negative
// values. Used for the URL scheme and the Cache-Control header, where only ASCII matters.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Hands the bytes of the file at `path` to `use` in reads of kFileChunkSize, until the file
// ends, a read fails or `use` answers false; answers false only in that last case. A missing
// file hands nothing.
template <class Use> bool forEachPieceOfFile(const std::string& path, Use&& use)
{
    auto stream = ns::InputStream::inputStreamWithFileAtPath(path);
    stream->open();
    // One buffer serves every read: `use` sees a pointer into it that is valid only until the next
    // read.
    std::vector<uint8_t> buffer(kFileChunkSize);
    bool going = true;
    // A read that returns 0 or less ends the loop with `going` still true, so end of file and a
    // read failure both count as success here. Example: a 600000-byte file gives reads of 262144,
    // 262144 and 75712 bytes.
    while (going && stream->hasBytesAvailable()) {
        int64_t count = stream->read(buffer.data(), buffer.size());
        if (count <= 0)
            break;
        going = use(buffer.data(), static_cast<size_t>(count));
    }
    stream->close();
    return going;
}

// Nullopt when the attributes cannot be read, with `error` filled by the file manager; otherwise
// the size attribute as an unsigned count of bytes.
std::optional<uint64_t> fileSize(const std::string& path, std::optional<ns::Error>* error)
{
    auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path, error);
    if (!attributes)
        return std::nullopt;
    return static_cast<uint64_t>((*attributes)[ns::kFileSize].integerValue());
}

} // namespace

namespace wrhttp {

// The description goes in as the localized description; an underlying error, when one is given, is
// stored under kUnderlyingErrorKey as a shared error object.
std::shared_ptr<const ns::Error> makeError(int64_t code, std::string description,
                                           std::optional<ns::Error> underlying)
{
    ns::Dictionary userInfo{{ns::kLocalizedDescriptionKey, std::move(description)}};
    if (underlying)
        userInfo.set(ns::kUnderlyingErrorKey,
                     ns::Value(std::make_shared<ns::Error>(std::move(*underlying))));
    return std::make_shared<const ns::Error>(WRHTTPRequestErrorDomain, code, std::move(userInfo));
}

// Wraps a plain error in a shared const object, the form failWithError takes.
std::shared_ptr<const ns::Error> shareError(ns::Error error)
{
    return std::make_shared<const ns::Error>(std::move(error));
}

// The same shared object for every request that needs authentication; no new error is made per
// request.
std::shared_ptr<const ns::Error> authenticationError()
{
    return shared().authentication;
}

namespace {

// The library's temporary body files are named "WRHTTPRequest-<process mark>-<unique string>",
// so that a file left by a process that has ended (killed during a post, say) can be told from
// one of a request running in this process or in another process of the app, and from files
// that are not the library's.
constexpr std::string_view kTemporaryFilePrefix = "WRHTTPRequest-";

} // namespace

// Only a name is chosen here and no file is made. Each call gives a fresh name through
// globallyUniqueString, so two bodies never share a path.
std::string temporaryFilePath()
{
    return ns::path::appendingPathComponent(
        ns::temporaryDirectory(), std::string(kTemporaryFilePrefix) + ns::temporaryFileMark() +
                                      "-" + ns::ProcessInfo::processInfo().globallyUniqueString());
}

// Sweeps only the folder itself, not subfolders. A file is removed only when its name starts with
// the prefix and the process mark after the prefix is that of an ended process, so files of live
// processes and foreign files stay. Returns what removeLeftoverFiles returns.
size_t removeLeftoverTemporaryFiles(const std::string& directory)
{
    return ns::removeLeftoverFiles(
        directory, ns::SweepDepth::Folder, [](std::string_view name, const struct stat&) {
            return name.starts_with(kTemporaryFilePrefix) &&
                   ns::markedProcess(name.substr(kTemporaryFilePrefix.size())) ==
                       ns::MarkedProcess::Ended;
        });
}

// `swept` remembers each directory swept. insert(...).second is true only the first time a
// directory is seen, and the sweep runs under the mutex, so a second first caller waits for it to
// end and then skips it.
void removeLeftoverTemporaryFilesOnce()
{
    // Once for each temporary directory: the app has one; each test has its own.
    static ns::NoDestructor<std::mutex> mutex;
    static ns::NoDestructor<std::set<std::string>> swept;
    std::string directory = ns::temporaryDirectory();
    std::lock_guard guard(*mutex);
    if (swept->insert(directory).second)
        removeLeftoverTemporaryFiles(directory);
}

// Only spaces and tabs are trimmed, at both ends; a CR or LF stays in the text.
std::string trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The first header whose name matches by namesEqual wins, in the dictionary's own order; nullopt
// when none matches.
std::optional<std::string> headerValue(const ns::Dictionary& headers, std::string_view name)
{
    for (const auto& [key, value] : headers) {
        if (ns::HTTPHeaderFields::namesEqual(key, name))
            return value.stringValue();
    }
    return std::nullopt;
}

} // namespace wrhttp

// MARK: Making a request

WRHTTPRequest::WRHTTPRequest(std::optional<ns::URL> url)
    : m_didStartSelector(Method::RequestStarted,
                         [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request) {
                             // Each selector pairs the delegate method it stands for with a call
                             // of that method; the notices ask isAnsweredBy before calling, and
                             // copySettingsTo carries the start, finish and fail selectors to a
                             // copy.
                             delegate.requestStarted(request);
                         }),
      m_didReceiveResponseHeadersSelector(
          Method::DidReceiveResponseHeaders,
          [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request,
             const ns::Dictionary& headers) {
              delegate.requestDidReceiveResponseHeaders(request, headers);
          }),
      m_willRedirectSelector(
          Method::WillRedirectToURL,
          [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request, const ns::URL& newURL) {
              delegate.requestWillRedirectToURL(request, newURL);
          }),
      m_didFinishSelector(Method::RequestFinished,
                          [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request) {
                              delegate.requestFinished(request);
                          }),
      m_didFailSelector(Method::RequestFailed,
                        [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request) {
                            delegate.requestFailed(request);
                        }),
      m_didReceiveDataSelector(
          Method::DidReceiveData,
          [](WRHTTPRequestDelegate& delegate, WRHTTPRequest& request, const ns::Data& data) {
              delegate.requestDidReceiveData(request, data);
          }),
      m_timeOutSeconds(defaultTimeOutSeconds()), m_runLoopMode(ns::kDefaultRunLoopMode)
{
    m_url = std::move(url);
    // Every request begins with the library's default cache; main() drops it for any method but
    // GET.
    m_downloadCache = defaultCache();
    // The library starts with its first request: what an earlier process left goes then.
    wrhttp::removeLeftoverTemporaryFilesOnce();
}

WRHTTPRequest::~WRHTTPRequest()
{
    // Zeroed first so that cancelLoad's last step, which skips while authentication is pending,
    // still removes the library's body files. cancelLoad can fail the request, but failWithError
    // finds no owner during destruction and returns at once.
    m_authenticationNeeded = 0;
    cancelLoad();
    if (m_statusTimer)
        m_statusTimer->invalidate();
    // The blocks may capture main-thread objects, so they are released there rather than on
    // whatever thread drops the last reference.
    releaseBlocksOnMainThread();
}

std::shared_ptr<WRHTTPRequest> WRHTTPRequest::requestWithURL(std::optional<ns::URL> url)
{
    return std::make_shared<WRHTTPRequest>(std::move(url));
}

std::shared_ptr<WRHTTPRequest>
WRHTTPRequest::requestWithURL(std::optional<ns::URL> url,
                              const std::shared_ptr<WRCacheDelegate>& usingCache)
{
    // The overload without a policy passes 0 as the cache policy.
    return requestWithURL(std::move(url), usingCache, 0);
}

std::shared_ptr<WRHTTPRequest>
WRHTTPRequest::requestWithURL(std::optional<ns::URL> url,
                              const std::shared_ptr<WRCacheDelegate>& usingCache,
                              int32_t andCachePolicy)
{
    // Made through make_shared, as every request must be: self() and the notices rely on
    // shared_from_this.
    auto request = requestWithURL(std::move(url));
    request->setDownloadCache(usingCache);
    request->setCachePolicy(andCachePolicy);
    return request;
}

double WRHTTPRequest::defaultTimeOutSeconds()
{
    return shared().defaultTimeOutSeconds.load();
}

void WRHTTPRequest::setDefaultTimeOutSeconds(double seconds)
{
    shared().defaultTimeOutSeconds.store(seconds);
}

std::shared_ptr<ns::OperationQueue> WRHTTPRequest::sharedQueue()
{
    return shared().queue;
}

// The value computed first is kept and returned from then on. When the bundle has neither a
// display name nor a name, nothing is kept, so each later call tries again.
std::optional<std::string> WRHTTPRequest::defaultUserAgentString()
{
    SharedState& state = shared();
    std::lock_guard guard(state.userAgentMutex);
    if (state.defaultUserAgent)
        return state.defaultUserAgent;
    auto bundle = ns::Bundle::mainBundle();
    auto text = [&](const char* key) -> std::optional<std::string> {
        ns::Value value = bundle->objectForInfoDictionaryKey(key);
        if (!value.isString())
            return std::nullopt;
        return value.asString();
    };
    auto name = text(ns::kBundleDisplayNameKey);
    if (!name)
        name = text(ns::kBundleNameKey);
    if (!name)
        return std::nullopt;
    // The name's UTF-8 bytes are shown as Latin-1 characters, as the platform's header
    // encoding reads them.
    std::string shownName = ns::text::decode(*name, ns::kISOLatin1StringEncoding).value_or(*name);
    auto shortVersion = text(ns::kBundleShortVersionStringKey);
    auto bundleVersion = text(ns::kBundleVersionKey);
    std::string version;
    // Example: short version "2.1" with bundle version "345" gives "2.1 rv:345"; both "2.1" give
    // just "2.1"; only one of them gives that one.
    if (shortVersion && bundleVersion)
        version = *shortVersion == *bundleVersion
                      ? *shortVersion
                      : ns::format("%@ rv:%@", *shortVersion, *bundleVersion);
    else if (shortVersion || bundleVersion)
        version = shortVersion ? *shortVersion : *bundleVersion;
    else
        version = ns::format("%@", ns::Value());
    const auto& device = ui::Device::currentDevice();
    // The result reads "<name> <version> (<model>; <system name> <system version>; <locale>)".
    state.defaultUserAgent = ns::format(
        "%@ %@ (%@; %@ %@; %@)", shownName, version, device->model(), device->systemName(),
        device->systemVersion(), ns::Locale::current().identifier());
    return state.defaultUserAgent;
}

// Nullopt clears the kept value, so the next read builds it again from the bundle and device.
void WRHTTPRequest::setDefaultUserAgentString(std::optional<std::string> userAgent)
{
    SharedState& state = shared();
    std::lock_guard guard(state.userAgentMutex);
    state.defaultUserAgent = std::move(userAgent);
}

// The factory copy() and HEADRequest() go through; a subclass overrides it so that both make a
// request of its own type.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::makeRequest(std::optional<ns::URL> url) const
{
    return std::make_shared<WRHTTPRequest>(std::move(url));
}

// A fresh request with this URL and settings; none of the response, error or progress state of
// this one comes over.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::copy() const
{
    auto made = makeRequest(url());
    copySettingsTo(*made);
    return made;
}

void WRHTTPRequest::copySettingsTo(WRHTTPRequest& copy) const
{
    // Both locks at once, in an order scoped_lock chooses, so two requests copying into each other
    // cannot deadlock.
    std::scoped_lock guard(m_lock, copy.m_lock);
    copy.m_delegate = m_delegate;
    // Runs before the body is copied, so it sees the copy's empty body; the persistent-connection
    // flag it may clear is overwritten below with this request's own value anyway.
    copy.setRequestMethod(m_requestMethod);
    // The body is the same data object, shared: appending to one request's body appends to
    // the other's.
    copy.m_postBody = m_postBody;
    copy.m_shouldStreamPostDataFromDisk = m_shouldStreamPostDataFromDisk;
    // The copy points at the same body file, but m_didCreateTemporaryPostDataFile is not copied:
    // the copy never removes that file as its own.
    copy.m_postBodyFilePath = m_postBodyFilePath;
    if (m_requestHeaders)
        copy.m_requestHeaders = m_requestHeaders->copy();
    copy.m_requestCookies = m_requestCookies;
    copy.m_useCookiePersistence = m_useCookiePersistence;
    copy.m_useKeychainPersistence = m_useKeychainPersistence;
    copy.m_useSessionPersistence = m_useSessionPersistence;
    copy.m_allowCompressedResponse = m_allowCompressedResponse;
    copy.m_downloadDestinationPath = m_downloadDestinationPath;
    copy.m_temporaryFileDownloadPath = m_temporaryFileDownloadPath;
    copy.m_username = m_username;
    copy.m_password = m_password;
    copy.m_domain = m_domain;
    copy.m_proxyUsername = m_proxyUsername;
    copy.m_proxyPassword = m_proxyPassword;
    copy.m_proxyDomain = m_proxyDomain;
    copy.m_proxyHost = m_proxyHost;
    copy.m_proxyPort = m_proxyPort;
    copy.m_proxyType = m_proxyType;
    copy.m_uploadProgressDelegate = m_uploadProgressDelegate;
    copy.m_downloadProgressDelegate = m_downloadProgressDelegate;
    copy.m_shouldPresentAuthenticationDialog = m_shouldPresentAuthenticationDialog;
    copy.m_shouldPresentProxyAuthenticationDialog = m_shouldPresentProxyAuthenticationDialog;
    // The length and the built flag come over with the headers, "Content-Length" included, so a
    // copy of a built request does not build its body again.
    copy.m_postLength = m_postLength;
    copy.m_haveBuiltPostBody = m_haveBuiltPostBody;
    // Only these three selectors are copied; the copy keeps its constructor's selectors for
    // headers, redirects and data.
    copy.m_didStartSelector = m_didStartSelector;
    copy.m_didFinishSelector = m_didFinishSelector;
    copy.m_didFailSelector = m_didFailSelector;
    copy.m_timeOutSeconds = m_timeOutSeconds;
    copy.m_shouldResetDownloadProgress = m_shouldResetDownloadProgress;
    copy.m_shouldResetUploadProgress = m_shouldResetUploadProgress;
    copy.m_showAccurateProgress = m_showAccurateProgress;
    copy.m_defaultResponseEncoding = m_defaultResponseEncoding;
    copy.m_allowResumeForFileDownloads = m_allowResumeForFileDownloads;
    if (m_userInfo)
        copy.m_userInfo = m_userInfo->copy();
    copy.m_tag = m_tag;
    copy.m_useHTTPVersionOne = m_useHTTPVersionOne;
    copy.m_shouldRedirect = m_shouldRedirect;
    copy.m_validatesSecureCertificate = m_validatesSecureCertificate;
    copy.m_clientCertificateIdentity = m_clientCertificateIdentity;
    if (m_clientCertificates)
        copy.m_clientCertificates = m_clientCertificates->copy();
    copy.m_PACurl = m_PACurl;
    copy.m_shouldPresentCredentialsBeforeChallenge = m_shouldPresentCredentialsBeforeChallenge;
    copy.m_numberOfTimesToRetryOnTimeout = m_numberOfTimesToRetryOnTimeout;
    copy.m_shouldUseRFC2616RedirectBehaviour = m_shouldUseRFC2616RedirectBehaviour;
    // Overrides whatever setRequestMethod decided above, so the copy's setting always equals this
    // request's.
    copy.m_shouldAttemptPersistentConnection = m_shouldAttemptPersistentConnection;
    copy.m_persistentConnectionTimeoutSeconds = m_persistentConnectionTimeoutSeconds;
    copy.m_authenticationScheme = m_authenticationScheme;
}

// Makes a HEAD request that carries this request's headers, cookies, credentials, proxy and
// connection settings, but no body, delegate, progress listeners or download path. m_mainRequest
// links it back: buildRequestHeaders copies this request's headers, its notices stay silent, and a
// failure it meets is stored and reported by this request.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::HEADRequest()
{
    auto head = makeRequest(url());
    {
        std::scoped_lock guard(m_lock, head->m_lock);
        if (m_requestHeaders)
            head->m_requestHeaders = m_requestHeaders->copy();
        head->m_requestCookies = m_requestCookies;
        head->m_useCookiePersistence = m_useCookiePersistence;
        head->m_useKeychainPersistence = m_useKeychainPersistence;
        head->m_useSessionPersistence = m_useSessionPersistence;
        head->m_allowCompressedResponse = m_allowCompressedResponse;
        head->m_username = m_username;
        head->m_password = m_password;
        head->m_domain = m_domain;
        head->m_proxyUsername = m_proxyUsername;
        head->m_proxyPassword = m_proxyPassword;
        head->m_proxyDomain = m_proxyDomain;
        head->m_proxyHost = m_proxyHost;
        head->m_proxyPort = m_proxyPort;
        head->m_proxyType = m_proxyType;
        head->m_shouldPresentAuthenticationDialog = m_shouldPresentAuthenticationDialog;
        head->m_shouldPresentProxyAuthenticationDialog = m_shouldPresentProxyAuthenticationDialog;
        head->m_timeOutSeconds = m_timeOutSeconds;
        head->m_useHTTPVersionOne = m_useHTTPVersionOne;
        head->m_validatesSecureCertificate = m_validatesSecureCertificate;
        head->m_clientCertificateIdentity = m_clientCertificateIdentity;
        if (m_clientCertificates)
            head->m_clientCertificates = m_clientCertificates->copy();
        head->m_PACurl = m_PACurl;
        head->m_shouldPresentCredentialsBeforeChallenge = m_shouldPresentCredentialsBeforeChallenge;
        head->m_numberOfTimesToRetryOnTimeout = m_numberOfTimesToRetryOnTimeout;
        head->m_shouldUseRFC2616RedirectBehaviour = m_shouldUseRFC2616RedirectBehaviour;
        head->m_shouldAttemptPersistentConnection = m_shouldAttemptPersistentConnection;
        head->m_persistentConnectionTimeoutSeconds = m_persistentConnectionTimeoutSeconds;
        // shared_from_this: this request must itself be owned by a shared_ptr.
        head->m_mainRequest = self();
    }
    // Set outside the lock; with no body and a method that is not POST or PUT, the
    // persistent-connection setting copied above stays as it is.
    head->setRequestMethod("HEAD");
    return head;
}

// MARK: Fields with behaviour

std::optional<ns::URL> WRHTTPRequest::url() const
{
    return get(m_url);
}

void WRHTTPRequest::setURL(std::optional<ns::URL> url)
{
    std::lock_guard guard(m_lock);
    // The same URL changes nothing: its authentication state and built message stay.
    if (url == m_url)
        return;
    // A new URL drops the authentication, the message and the pending redirect. performRedirect
    // passes m_redirectURL itself; `url` is a copy, so clearing m_redirectURL at the end leaves
    // the new m_url intact.
    m_url = std::move(url);
    m_requestAuthentication.reset();
    m_proxyAuthentication.reset();
    m_request.reset();
    m_redirectURL.reset();
}

std::shared_ptr<WRHTTPRequestDelegate> WRHTTPRequest::delegate() const
{
    return getListener(m_delegate).lock();
}

void WRHTTPRequest::setDelegate(const std::shared_ptr<WRHTTPRequestDelegate>& delegate)
{
    // Held weakly: the request never keeps its delegate alive, and delegate() gives nullptr once
    // the delegate has gone.
    put(m_delegate, std::weak_ptr<WRHTTPRequestDelegate>(delegate));
}

std::shared_ptr<WRProgressDelegate> WRHTTPRequest::uploadProgressDelegate() const
{
    return getListener(m_uploadProgressDelegate).lock();
}

void WRHTTPRequest::setUploadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate)
{
    put(m_uploadProgressDelegate, std::weak_ptr<WRProgressDelegate>(delegate));
}

std::shared_ptr<WRProgressDelegate> WRHTTPRequest::downloadProgressDelegate() const
{
    return getListener(m_downloadProgressDelegate).lock();
}

void WRHTTPRequest::setDownloadProgressDelegate(const std::shared_ptr<WRProgressDelegate>& delegate)
{
    put(m_downloadProgressDelegate, std::weak_ptr<WRProgressDelegate>(delegate));
}

std::string WRHTTPRequest::requestMethod() const
{
    return get(m_requestMethod);
}

void WRHTTPRequest::setRequestMethod(const std::string& method)
{
    std::lock_guard guard(m_lock);
    if (method == m_requestMethod)
        return;
    m_requestMethod = method;
    // A body counts whether in memory or in a file.
    bool hasBody = (m_postBody && !m_postBody->empty()) || !m_postBodyFilePath.empty();
    // Servers may not expect a second request on a connection that carried a body.
    if (method == "POST" || method == "PUT" || hasBody)
        m_shouldAttemptPersistentConnection = false;
}

// Passing nullptr stops the running timer. The timer replaced is invalidated only after the lock
// is released; the same timer again changes nothing.
void WRHTTPRequest::setStatusTimer(std::shared_ptr<ns::Timer> timer)
{
    std::shared_ptr<ns::Timer> previous;
    {
        std::lock_guard guard(m_lock);
        if (m_statusTimer == timer)
            return;
        previous = std::exchange(m_statusTimer, std::move(timer));
    }
    if (previous)
        previous->invalidate();
}

std::shared_ptr<WRHTTPRequest> WRHTTPRequest::self()
{
    // Throws std::bad_weak_ptr when the request is not owned by a shared_ptr, so any request used
    // by the code below must come from make_shared.
    return std::static_pointer_cast<WRHTTPRequest>(shared_from_this());
}

std::shared_ptr<const WRHTTPRequest> WRHTTPRequest::self() const
{
    return std::static_pointer_cast<const WRHTTPRequest>(shared_from_this());
}

// MARK: Reading the result

std::optional<std::string> WRHTTPRequest::responseHeader(std::string_view name) const
{
    std::lock_guard guard(m_lock);
    if (!m_responseHeaders)
        return std::nullopt;
    return wrhttp::headerValue(*m_responseHeaders, name);
}

bool WRHTTPRequest::isResponseCompressed() const
{
    // Any value containing "gzip" counts, "x-gzip" included.
    auto encoding = responseHeader("Content-Encoding");
    return encoding && encoding->find("gzip") != std::string::npos;
}

// Returns the raw bytes when the body is not compressed or is inflated as it arrives; otherwise
// the body inflated at the end, or, failing that, an inflation done here from the raw bytes.
std::optional<ns::Data> WRHTTPRequest::responseData() const
{
    std::unique_lock guard(m_lock);
    if (!isResponseCompressed() || !m_shouldWaitToInflateCompressedResponses)
        return m_rawResponseData;
    if (m_bodyInflatedAtEnd)
        return m_inflatedResponseData;
    if (!m_rawResponseData)
        return std::nullopt;
    // A body that did not come through the request's own end (the download cache's, or one a
    // caller set) is inflated here, once, outside the lock.
    ns::Data body = *m_rawResponseData;
    const uint64_t limit = m_maxInflatedResponseLength;
    guard.unlock();
    std::optional<ns::Error> error;
    auto inflated = inflatedBody(body, limit, &error);
    guard.lock();
    // Kept only when no other inflation was stored meanwhile and the raw body is still the one
    // inflated; otherwise this call's result is returned without being stored.
    if (!m_bodyInflatedAtEnd && m_rawResponseData && *m_rawResponseData == body) {
        m_inflatedResponseData = inflated;
        m_inflationError = error;
        m_bodyInflatedAtEnd = true;
    }
    return inflated;
}

// An empty body gives empty data; any other body is inflated by the decompressor, with `limit`
// handed on to it and a failure reported through `error`.
std::optional<ns::Data> WRHTTPRequest::inflatedBody(const ns::Data& body, uint64_t limit,
                                                    std::optional<ns::Error>* error)
{
    // An empty body is an empty body, not a broken stream.
    if (body.empty())
        return ns::Data();
    return WRDataDecompressor::uncompressData(body, error, limit);
}

std::optional<std::string> WRHTTPRequest::responseString() const
{
    auto data = responseData();
    if (!data)
        return std::nullopt;
    // Nullopt when there is no body, or when decode gives nothing for these bytes in the response
    // encoding.
    return ns::text::decode(*data, responseEncoding());
}

// MARK: Utilities

std::string WRHTTPRequest::base64forData(const ns::Data& data)
{
    return ns::base64::encode(data);
}

// The format is picked from the text: a comma adds the weekday and exactly two colons add seconds.
// Example: "Sun, 06 Nov 1994 08:49:37 GMT" is read with "EEE, dd MMM yyyy HH:mm:ss z"; "06 Nov
// 1994 08:49 GMT" with "dd MMM yyyy HH:mm z".
std::optional<ns::Date> WRHTTPRequest::dateFromRFC1123String(const std::string& string)
{
    ns::DateFormatter formatter;
    // A fixed POSIX locale, so English month and day names are read whatever the user's locale is.
    formatter.setLocale(ns::Locale("en_US_POSIX"));
    size_t colons = static_cast<size_t>(std::count(string.begin(), string.end(), ':'));
    std::string weekDay = string.find(',') != std::string::npos ? "EEE, " : "";
    std::string seconds = colons == 2 ? ":ss" : "";
    formatter.setDateFormat(weekDay + "dd MMM yyyy HH:mm" + seconds + " z");
    return formatter.dateFromString(string);
}

std::optional<ns::Date> WRHTTPRequest::expiryDateForRequest(const WRHTTPRequest& request,
                                                            double maxAge)
{
    // A non-zero maxAge from the caller wins; only zero sends the code to the response's own
    // headers.
    if (maxAge == 0) {
        if (auto cacheControl = request.responseHeader("Cache-Control")) {
            std::string lower = lowercased(*cacheControl);
            // The header is lowered first, so "Max-Age" is found too. Example: "public,
            // max-age=3600" gives 3600, an expiry one hour from now.
            ns::Scanner scanner(lower);
            scanner.scanUpToString("max-age");
            if (scanner.scanString("max-age")) {
                scanner.scanString("=");
                double parsed = 0;
                if (scanner.scanDouble(&parsed))
                    maxAge = parsed;
            }
        }
    }
    // A missing or zero max-age falls back to "Expires"; without that header there is no expiry
    // date.
    if (maxAge == 0) {
        auto expires = request.responseHeader("Expires");
        if (!expires)
            return std::nullopt;
        return dateFromRFC1123String(*expires);
    }
    return ns::Date::now().addingTimeInterval(maxAge);
}

void WRHTTPRequest::parseMimeType(std::string* mimeType, ns::StringEncoding* andResponseEncoding,
                                  const std::optional<std::string>& fromContentType)
{
    // With no content type, neither output is touched.
    if (!fromContentType)
        return;
    const std::string& contentType = *fromContentType;
    // Replies of one server carry the same few values: the last one read on this thread is kept
    // with what it gave, so that each reply need not be scanned again.
    struct Parsed {
        std::string contentType;
        std::optional<std::string> mimeType;
        std::optional<ns::StringEncoding> encoding;
    };
    // One entry per thread, keyed by the whole header text, so no lock is needed. A different text
    // replaces it.
    thread_local std::optional<Parsed> last;
    if (last && last->contentType == contentType) {
        // Either output pointer may be null; an output is written only when the parse gave a value
        // for it, so a caller's default stays otherwise.
        if (mimeType && last->mimeType)
            *mimeType = *last->mimeType;
        if (andResponseEncoding && last->encoding)
            *andResponseEncoding = *last->encoding;
        return;
    }
    Parsed parsed{contentType, std::nullopt, std::nullopt};
    parseContentType(contentType, &parsed.mimeType, &parsed.encoding);
    last = parsed;
    if (mimeType && parsed.mimeType)
        *mimeType = *parsed.mimeType;
    if (andResponseEncoding && parsed.encoding)
        *andResponseEncoding = *parsed.encoding;
}

// Example: "text/html; charset=utf-8" gives mime type "text/html" and the encoding the IANA name
// "utf-8" maps to. Text with no ";" after a type is all mime type, trimmed, and gives no encoding.
void WRHTTPRequest::parseContentType(const std::string& contentType,
                                     std::optional<std::string>* mimeType,
                                     std::optional<ns::StringEncoding>* encoding)
{
    ns::Scanner scanner(contentType);
    std::string scanned;
    if (!scanner.scanUpToString(";", &scanned) || !scanner.scanString(";")) {
        *mimeType = wrhttp::trimmed(contentType);
        return;
    }
    *mimeType = wrhttp::trimmed(scanned);
    constexpr std::string_view kCharset = "charset=";
    scanner.scanUpToString(kCharset);
    if (!scanner.scanString(kCharset))
        return;
    std::string name;
    // The charset name runs up to the next ";" or to the end of the text.
    if (!scanner.scanUpToString(";", &name))
        return;
    *encoding = ns::text::encodingForIANACharsetName(name);
}

// Nullopt only when no file is at the path; an extension the registry does not know still gets its
// default type.
std::optional<std::string> WRHTTPRequest::mimeTypeForFileAtPath(const std::string& path)
{
    if (!ns::FileManager::defaultManager().fileExistsAtPath(path))
        return std::nullopt;
    return mcs::TypeRegistry::shared().mimeTypeForExtensionOrDefault(ns::path::pathExtension(path));
}

// MARK: What to send

void WRHTTPRequest::addRequestHeader(const std::string& header, const std::string& value)
{
    std::lock_guard guard(m_lock);
    if (!m_requestHeaders)
        m_requestHeaders = ns::Dictionary();
    // Replaces any value already set under this exact key.
    m_requestHeaders->set(header, value);
}

std::optional<ns::Data> WRHTTPRequest::postBody() const
{
    std::shared_ptr<const WRPostBody> body;
    {
        std::lock_guard guard(m_lock);
        body = m_postBody;
    }
    // Copied without the request's lock: a large body would hold up the request's work.
    return body ? std::optional<ns::Data>(body->data()) : std::nullopt;
}

// The body object is built before the lock is taken; nullopt removes the body.
void WRHTTPRequest::setPostBody(std::optional<ns::Data> body)
{
    auto made = body ? std::make_shared<WRPostBody>(std::move(*body)) : nullptr;
    std::lock_guard guard(m_lock);
    m_postBody = std::move(made);
}

std::optional<ns::Data> WRHTTPRequest::compressedPostBody() const
{
    std::shared_ptr<const WRPostBody> body;
    {
        std::lock_guard guard(m_lock);
        body = m_compressedPostBody;
    }
    return body ? std::optional<ns::Data>(body->data()) : std::nullopt;
}

// Runs on every append; only the first call in a mode makes anything. In disk mode it picks a body
// file when none was set, marks it as the library's to remove, and opens it once without
// appending, so an existing file of that name is truncated. In memory mode it makes an empty body.
void WRHTTPRequest::setupPostBody()
{
    std::lock_guard guard(m_lock);
    if (m_shouldStreamPostDataFromDisk) {
        if (m_postBodyFilePath.empty()) {
            m_postBodyFilePath = temporaryFilePath();
            m_didCreateTemporaryPostDataFile = true;
        }
        if (!m_postBodyWriteStream) {
            m_postBodyWriteStream =
                ns::OutputStream::outputStreamToFileAtPath(m_postBodyFilePath, false);
            m_postBodyWriteStream->open();
        }
    } else if (!m_postBody) {
        m_postBody = std::make_shared<WRPostBody>();
    }
}

void WRHTTPRequest::appendPostData(const ns::Data& data)
{
    std::lock_guard guard(m_lock);
    // appendToPostBody takes no lock of its own: each of its callers holds m_lock around it.
    appendToPostBody(data.bytes(), data.length());
}

void WRHTTPRequest::appendToPostBody(const uint8_t* bytes, size_t length)
{
    // Runs even for zero bytes, so an empty append still sets up the body.
    setupPostBody();
    if (length == 0)
        return;
    if (m_shouldStreamPostDataFromDisk) {
        size_t written = 0;
        // The output stream may take fewer bytes than offered; each write continues from where the
        // last stopped. Example: 300000 bytes taken as 262144 then 37856. A write that takes
        // nothing ends the loop.
        while (written < length) {
            int64_t count = m_postBodyWriteStream->write(bytes + written, length - written);
            if (count <= 0)
                break;
            written += static_cast<size_t>(count);
        }
    } else {
        m_postBody->append(bytes, length);
    }
}

// Holds the lock for the whole file, unlike appendPostDataFromFileInPieces. A missing file adds
// nothing, though the body is still set up.
void WRHTTPRequest::appendPostDataFromFile(const std::string& file)
{
    std::lock_guard guard(m_lock);
    setupPostBody();
    forEachPieceOfFile(file, [&](const uint8_t* bytes, size_t length) {
        appendToPostBody(bytes, length);
        return true;
    });
}

// Takes the lock for one piece of at most kFileChunkSize bytes at a time and yields it between
// pieces. Example: 600000 bytes go as 262144, 262144 and 75712. Zero bytes still make one pass,
// setting up the body. Returns false as soon as the request failed or a cancel was asked for.
bool WRHTTPRequest::appendPostDataInPieces(const uint8_t* bytes, size_t length)
{
    size_t appended = 0;
    do {
        const size_t piece = std::min(kFileChunkSize, length - appended);
        {
            std::lock_guard guard(m_lock);
            // What was written goes with the request (its end removes the body file). A cancel
            // asked for is carried out only once the build has returned to the request thread:
            // the build stops for it at once.
            if (m_error || m_cancelRequested)
                return false;
            appendToPostBody(bytes + appended, piece);
        }
        appended += piece;
        // Lets any thread waiting on m_lock take it before the next piece.
        m_lock.yieldToWaiters();
    } while (appended < length);
    return true;
}

// False only when a piece was refused; a missing file appends nothing and answers true.
bool WRHTTPRequest::appendPostDataFromFileInPieces(const std::string& path)
{
    return forEachPieceOfFile(path, [&](const uint8_t* bytes, size_t length) {
        return appendPostDataInPieces(bytes, length);
    });
}

// Builds once: m_haveBuiltPostBody is set at the end of a build that succeeds. A request that
// failed before the build still builds; only a failure that comes up during the unlocked
// compression counts against it.
void WRHTTPRequest::buildPostBody()
{
    std::unique_lock guard(m_lock);
    if (m_haveBuiltPostBody)
        return;
    // The body is compressed without the request's lock (a large one takes seconds); what
    // comes of it counts only if the request neither failed nor was built meanwhile.
    const bool failedBefore = m_error != nullptr;
    auto overtaken = [&] { return m_haveBuiltPostBody || (m_error && !failedBefore); };
    // A body in a file: the write stream is closed first, so every byte written is in the file
    // before it is measured or compressed.
    if (!m_postBodyFilePath.empty()) {
        if (m_postBodyWriteStream) {
            m_postBodyWriteStream->close();
            m_postBodyWriteStream.reset();
        }
        // A compressed file already made is used as it is, so a second build does not compress
        // again.
        if (m_shouldCompressRequestBody && m_compressedPostBodyFilePath.empty()) {
            const std::string source = m_postBodyFilePath;
            const std::string compressed = temporaryFilePath();
            guard.unlock();
            std::optional<ns::Error> error;
            const bool done = WRDataCompressor::compressDataFromFile(source, compressed, &error);
            guard.lock();
            // Another build finished or the request failed meanwhile: the new compressed file goes
            // and nothing of this build is kept.
            if (overtaken()) {
                removeFileAtPath(compressed, nullptr);
                return;
            }
            // Recorded before the check of `done`, so markAsFinished, which always looks at this
            // path, removes a partial file after a failed compression too.
            m_compressedPostBodyFilePath = compressed;
            if (!done) {
                failWithError(
                    shareError(error.value_or(WRDataCompressor::deflateErrorWithCode(0))));
                return;
            }
        }
        // The length sent is that of the file actually streamed: the compressed one when
        // compressing.
        const std::string& measured =
            m_shouldCompressRequestBody ? m_compressedPostBodyFilePath : m_postBodyFilePath;
        std::optional<ns::Error> error;
        auto size = fileSize(measured, &error);
        if (!size) {
            failWithError(makeError(
                WRFileManagementError,
                ns::format("Failed to get attributes for file at path '%@'", measured), error));
            return;
        }
        m_postLength = *size;
    } else if (m_shouldCompressRequestBody) {
        // A memory body is compressed as shared bytes read in place; with no body at all, nothing
        // is compressed and the length comes out 0.
        const std::shared_ptr<const WRPostBody> body = m_postBody;
        guard.unlock();
        std::optional<ns::Error> error;
        std::optional<ns::Data> compressed;
        if (body)
            compressed = body->withBytes([&](const ns::Data& bytes) {
                return WRDataCompressor::compressData(bytes, &error);
            });
        guard.lock();
        if (overtaken())
            return;
        if (error) {
            failWithError(shareError(std::move(*error)));
            return;
        }
        m_compressedPostBody =
            compressed ? std::make_shared<const WRPostBody>(std::move(*compressed)) : nullptr;
        m_postLength = m_compressedPostBody ? m_compressedPostBody->length() : 0;
    } else {
        m_postLength = m_postBody ? m_postBody->length() : 0;
    }
    // A body of length 0 leaves the method as it is and adds no "Content-Length".
    if (m_postLength > 0) {
        // A body cannot go with GET, DELETE or HEAD: such a request becomes a POST, which also
        // turns persistent connections off.
        if (m_requestMethod == "GET" || m_requestMethod == "DELETE" || m_requestMethod == "HEAD")
            setRequestMethod("POST");
        addRequestHeader("Content-Length",
                         ns::format("%llu", static_cast<unsigned long long>(m_postLength)));
    }
    m_haveBuiltPostBody = true;
}

// Runs once per request: the flag is set before any header is added, so a repeat call after a
// failure midway adds nothing either.
void WRHTTPRequest::buildRequestHeaders()
{
    std::lock_guard guard(m_lock);
    if (m_haveBuiltRequestHeaders)
        return;
    m_haveBuiltRequestHeaders = true;
    if (auto main = m_mainRequest.lock()) {
        // A HEAD request standing for another sends exactly that request's headers.
        if (auto headers = main->requestHeaders()) {
            for (const auto& [name, value] : *headers)
                addRequestHeader(name, value.stringValue());
        }
        return;
    }
    applyCookieHeader();
    // A "User-Agent" the caller set wins; otherwise the request's own string, else the process
    // default, else none.
    if (!m_requestHeaders || !m_requestHeaders->contains("User-Agent")) {
        auto userAgent = m_userAgentString ? m_userAgentString : defaultUserAgentString();
        if (userAgent)
            addRequestHeader("User-Agent", *userAgent);
    }
    if (m_allowCompressedResponse)
        addRequestHeader("Accept-Encoding", "gzip");
    if (m_shouldCompressRequestBody)
        addRequestHeader("Content-Encoding", "gzip");
    updatePartialDownloadSize();
    // Example: a partial download of 1048576 bytes on disk asks for "bytes=1048576-", the rest of
    // the file.
    if (m_partialDownloadSize > 0)
        addRequestHeader("Range", ns::format("bytes=%llu-", static_cast<unsigned long long>(
                                                                m_partialDownloadSize)));
}

// Sends the request's own cookies (a HEAD request uses those of its main request), then stored
// cookies when cookie persistence is on. Example: cookies a=1 and b=2 give "Cookie: a=1; b=2". No
// cookies at all add no header.
void WRHTTPRequest::applyCookieHeader()
{
    std::lock_guard guard(m_lock);
    auto main = m_mainRequest.lock();
    std::vector<ns::HTTPCookie> cookies = main ? main->requestCookies() : m_requestCookies;
    // The stored cookies are read afresh for each leg rather than added to the request's own
    // list, so that a second leg does not send them twice.
    if (m_useCookiePersistence && m_url) {
        auto stored =
            ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(m_url->absoluteURL());
        cookies.insert(cookies.end(), stored.begin(), stored.end());
    }
    if (cookies.empty())
        return;
    std::string header;
    for (const auto& cookie : cookies) {
        header = header.empty() ? ns::format("%@=%@", cookie.name(), cookie.value())
                                : ns::format("%@; %@=%@", header, cookie.name(), cookie.value());
    }
    addRequestHeader("Cookie", header);
}

void WRHTTPRequest::updatePartialDownloadSize()
{
    std::lock_guard guard(m_lock);
    // Resuming needs it allowed, a destination, a temporary path and a file there; otherwise the
    // size found before stays as it was.
    if (!m_allowResumeForFileDownloads || m_downloadDestinationPath.empty() ||
        m_temporaryFileDownloadPath.empty() ||
        !ns::FileManager::defaultManager().fileExistsAtPath(m_temporaryFileDownloadPath))
        return;
    std::optional<ns::Error> error;
    auto size = fileSize(m_temporaryFileDownloadPath, &error);
    // A file that exists but cannot be measured fails the request with WRFileManagementError
    // rather than asking for a wrong range.
    if (!size) {
        failWithError(makeError(WRFileManagementError,
                                ns::format("Failed to get attributes for file at path '%@'",
                                           m_temporaryFileDownloadPath),
                                error));
        return;
    }
    m_partialDownloadSize = *size;
}

// MARK: Running

std::shared_ptr<ns::Thread> WRHTTPRequest::threadForRequest(const std::shared_ptr<WRHTTPRequest>&)
{
    // One thread of the library's own, with its own run loop, made on first use (a function's
    // static is made once however many callers come first) and never stopped. The platform's
    // network thread stays free for the transfers of both HTTP libraries: a request's slow
    // step (a proxy script's fetch, inflating a body) holds up no other library's exchange.
    static const std::shared_ptr<ns::Thread> thread =
        ns::Thread::startThreadWithRunLoop("WRHTTPRequest");
    return thread;
}

bool WRHTTPRequest::isMultitaskingSupported()
{
    return ui::Device::currentDevice()->isMultitaskingSupported();
}

// The request goes on the shared queue, which runs at most four at once.
void WRHTTPRequest::startAsynchronous()
{
    sharedQueue()->addOperation(self());
}

// Runs the request on the caller's thread, then spins the caller's run loop in the library's own
// mode until the request is complete. Each run ends after one task; wakeSynchronousCaller posts an
// empty one when the request is over, so isComplete() is looked at again.
void WRHTTPRequest::startSynchronous()
{
    auto keepAlive = self();
    auto loop = ns::RunLoop::current();
    std::string mode;
    {
        std::lock_guard guard(m_lock);
        m_isSynchronous = true;
        m_runLoopMode = WRHTTPRequestRunLoopMode;
        mode = m_runLoopMode;
        m_synchronousLoop = loop;
        m_inProgress = true;
    }
    if (!isCancelled() && !isComplete()) {
        main();
        while (!isComplete()) {
            // A run that finishes because the mode has nothing left to wait for also ends the
            // wait.
            if (loop->runMode(mode, ns::Date::distantFuture()) == ns::RunLoop::RunResult::Finished)
                break;
        }
    }
    // Cleared whichever way the wait ended.
    m_inProgress = false;
}

void WRHTTPRequest::start()
{
    m_inProgress = true;
    // The hop must not lose the request: the queue keeps it too, but only until it finishes.
    auto request = self();
    ns::performOnThread(
        threadForRequest(request), [request] { request->main(); }, ns::WaitUntilDone::No);
}

void WRHTTPRequest::main()
{
    auto keepAlive = self();
    std::unique_lock guard(m_lock);
    try {
        // A background task is begun only once per request; the task's expiry handler, on the main
        // thread, ends it and cancels the request. std::exchange there and in markAsFinished makes
        // sure only one of them ends a given task.
        if (isMultitaskingSupported() && m_shouldContinueWhenAppEntersBackground &&
            m_backgroundTask == ui::Application::kBackgroundTaskInvalid) {
            std::weak_ptr<WRHTTPRequest> weak = keepAlive;
            m_backgroundTask =
                ui::Application::sharedApplication()->beginBackgroundTaskWithExpirationHandler(
                    [weak] {
                        ns::performOnMainThread(
                            [weak] {
                                auto request = weak.lock();
                                if (!request)
                                    return;
                                uint64_t task;
                                {
                                    std::lock_guard inner(request->m_lock);
                                    task = std::exchange(request->m_backgroundTask,
                                                         ui::Application::kBackgroundTaskInvalid);
                                }
                                if (task == ui::Application::kBackgroundTaskInvalid)
                                    return;
                                ui::Application::sharedApplication()->endBackgroundTask(task);
                                request->cancel();
                            },
                            ns::WaitUntilDone::No);
                    });
        }
        // Failed (or cancelled) before it started: finish without touching the network.
        if (m_error) {
            m_complete = true;
            markAsFinished();
            return;
        }
        // A retry or redirect runs main() again: completion and cache use are reset for the new
        // attempt.
        m_complete = false;
        m_didUseCachedResponse = false;
        if (!m_url) {
            failWithError(shared().unableToCreate);
            return;
        }
        // A HEAD request standing for another builds no body of its own.
        if (!m_mainRequest.lock()) {
            // Built without this step holding the request's lock: a large body takes a while
            // to compress or to write into a form's file, and the accessors and the main
            // thread's notices of this request would wait for all of it. The build takes the
            // lock for its own short steps; a failure or a cancel meanwhile ends the request.
            guard.unlock();
            buildPostBody();
            guard.lock();
            // The build failed (failWithError sets m_complete) or was ended meanwhile: nothing
            // more to do.
            if (m_complete)
                return;
            // A cancel waiting behind the build on this thread is carried out before anything
            // goes out with a body it may have cut short.
            if (m_cancelRequested) {
                guard.unlock();
                cancelOnRequestThread();
                return;
            }
        }
        // The download cache serves GET only: any other method drops it for the rest of the
        // request.
        if (m_requestMethod != "GET")
            m_downloadCache.reset();
        m_request.reset();
        // A new message for each attempt, in HTTP/1.0 or HTTP/1.1 as the request asks.
        m_request = cf::HTTPMessage::createRequest(m_requestMethod, *m_url,
                                                   m_useHTTPVersionOne ? cf::kHTTPVersion1_0
                                                                       : cf::kHTTPVersion1_1);
        if (!m_request) {
            failWithError(shared().unableToCreate);
            return;
        }
        // The main request's headers are built first, so the HEAD request copies them whole.
        if (auto main = m_mainRequest.lock())
            main->buildRequestHeaders();
        buildRequestHeaders();
        if (m_complete)
            return;
        if (auto cache = m_downloadCache.lock()) {
            if (m_cachePolicy == WRCachePolicyUseDefault)
                m_cachePolicy = cache->defaultCachePolicy();
            // A cache that can answer ends the attempt here without any network traffic.
            if (cache->canUseCachedDataForRequest(*this)) {
                useDataFromCache();
                return;
            }
            if (m_cachePolicy & (WRCachePolicyRevalidateWhenStale | WRCachePolicyAlwaysRevalidate))
                applyConditionalHeaders(*cache);
        }
        applyAuthorizationHeader();
        // The request's headers, "Content-Length" and "Cookie" included, go onto the message only
        // after every step that adds them.
        if (m_requestHeaders) {
            for (const auto& [name, value] : *m_requestHeaders)
                m_request->setHeaderFieldValue(name, value.stringValue());
        }
        if (configureProxies())
            startRequest();
    } catch (const ns::Exception& exception) {
        ns::Dictionary underlyingInfo = exception.userInfo();
        ns::Dictionary userInfo{
            {ns::kLocalizedDescriptionKey, exception.name()},
            {ns::kLocalizedFailureReasonErrorKey, exception.reason()},
            {ns::kUnderlyingErrorKey,
             ns::Value(std::make_shared<ns::Error>(WRHTTPRequestErrorDomain,
                                                   WRUnhandledExceptionError, underlyingInfo))}};
        failWithError(std::make_shared<const ns::Error>(WRHTTPRequestErrorDomain,
                                                        WRUnhandledExceptionError, userInfo));
    }
}

// Starts one network attempt: the first one, a retry after a time-out or a leg after a redirect.
// It resets the attempt's counters and response state, picks the body stream, sets up TLS and
// proxy properties, opens the read stream, and installs the status timer that watches it.
void WRHTTPRequest::startRequest()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    // Once cancelled, nothing starts again, not even a retry already on its way.
    if (m_cancelled)
        return;
    requestStarted();
    m_downloadComplete = false;
    m_complete = false;
    m_totalBytesRead = 0;
    m_lastBytesRead = 0;
    // The URL the request was first sent to is kept across its redirects.
    if (m_redirectCount == 0)
        m_originalURL = m_url;
    // Bytes counted as sent by an earlier attempt are taken back from the progress before counting
    // starts again.
    if (m_lastBytesSent > 0)
        removeUploadProgressSoFar();
    m_lastBytesSent = 0;
    m_contentLength = 0;
    m_responseHeaders.reset();
    // Responses written to a file collect no bytes in memory.
    if (m_downloadDestinationPath.empty())
        m_rawResponseData = ns::Data();
    m_inflatedResponseData.reset();
    m_inflationError.reset();
    m_lastInflationRatio = kMaxInflationRatio;
    m_bodyInflatedAtEnd = false;
    m_bodyInflation.reset();
    // A stream of an earlier attempt still in the loop (a redirect confirmed while it ran)
    // leaves it, so that its events stop and the running count stays true.
    unscheduleReadStream();
    m_readStreamIsScheduled = false;
    // Events and the synchronous shortcut below compare against the loop this attempt runs on.
    m_streamLoop = ns::RunLoop::current();

    std::shared_ptr<ns::InputStream> bodyStream;
    // A redirect that turned the request into a GET dropped its body, a body file included.
    const bool hasBody = m_postLength > 0;
    if (hasBody && m_shouldStreamPostDataFromDisk && !m_postBodyFilePath.empty()) {
        // The file whose length "Content-Length" announced must be there: without it the
        // server would wait for a body that never comes.
        const std::string& file = m_compressedPostBodyFilePath.empty()
                                      ? m_postBodyFilePath
                                      : m_compressedPostBodyFilePath;
        if (!ns::FileManager::defaultManager().fileExistsAtPath(file)) {
            failWithError(makeError(WRInternalErrorWhileBuildingRequestType,
                                    ns::format("No file exists at %@", file)));
            return;
        }
        // The stream keeps the request alive while the platform reads from it.
        bodyStream = WRInputStream::inputStreamWithFileAtPath(file, keepAlive);
    } else if (hasBody && m_postBody && !m_postBody->empty()) {
        // The stream reads the body where it is, shared rather than copied: a copy for each
        // leg, under the request's lock, would keep the main thread's notices and the accessors
        // waiting for it.
        std::shared_ptr<const WRPostBody> body =
            m_shouldCompressRequestBody && m_compressedPostBody ? m_compressedPostBody : m_postBody;
        bodyStream = WRInputStream::inputStreamWithData(std::move(body), keepAlive);
    }
    m_postBodyReadStream = bodyStream;
    // The stream of an earlier attempt gives way to the new one once that is open.
    std::shared_ptr<cf::ReadStream> oldStream = std::move(m_readStream);
    m_readStream = bodyStream ? cf::ReadStream::createForStreamedHTTPRequest(*m_request, bodyStream)
                              : cf::ReadStream::createForHTTPRequest(*m_request);
    if (!m_readStream) {
        failWithError(
            makeError(WRInternalErrorWhileBuildingRequestType, "Unable to create read stream"));
        return;
    }

    // Lowered, so "HTTPS" URLs get the same treatment.
    const std::string scheme = lowercased(m_url->scheme());
    if (scheme == "https") {
        // Without certificate validation, expired certificates, any root and any peer name are
        // accepted.
        if (!m_validatesSecureCertificate) {
            m_readStream->setProperty(
                ns::Dictionary{{cf::kStreamSSLAllowsExpiredCertificates, true},
                               {cf::kStreamSSLAllowsAnyRoot, true},
                               {cf::kStreamSSLValidatesCertificateChain, false},
                               {cf::kStreamSSLPeerName, ns::null}},
                cf::kStreamPropertySSLSettings);
        }
        // The identity goes first in the list, followed by any extra certificates.
        if (m_clientCertificateIdentity) {
            ns::Array certificates{ns::Value(m_clientCertificateIdentity)};
            if (m_clientCertificates) {
                for (const auto& certificate : *m_clientCertificates)
                    certificates.push_back(certificate);
            }
            m_readStream->setProperty(ns::Dictionary{{cf::kStreamSSLCertificates, certificates}},
                                      cf::kStreamPropertySSLSettings);
        }
    }
    // A proxy applies only with both a host and a non-zero port; without a type it is taken as an
    // HTTP proxy.
    if (!m_proxyHost.empty() && m_proxyPort != 0) {
        if (m_proxyType.empty())
            m_proxyType = cf::kProxyTypeHTTP;
        if (m_proxyType == cf::kProxyTypeSOCKS) {
            m_readStream->setProperty(
                ns::Dictionary{{cf::kStreamPropertySOCKSProxyHost, m_proxyHost},
                               {cf::kStreamPropertySOCKSProxyPort, int64_t(m_proxyPort)}},
                cf::kStreamPropertySOCKSProxy);
        } else if (scheme == "https") {
            m_readStream->setProperty(
                ns::Dictionary{{cf::kStreamPropertyHTTPSProxyHost, m_proxyHost},
                               {cf::kStreamPropertyHTTPSProxyPort, int64_t(m_proxyPort)}},
                cf::kStreamPropertyHTTPProxy);
        } else {
            m_readStream->setProperty(
                ns::Dictionary{{cf::kStreamPropertyHTTPProxyHost, m_proxyHost},
                               {cf::kStreamPropertyHTTPProxyPort, int64_t(m_proxyPort)}},
                cf::kStreamPropertyHTTPProxy);
        }
    }

    // The stream the chosen connection served before gives way once the new one is open.
    std::shared_ptr<cf::ReadStream> earlierStream = chooseConnection();

    // A pause for a used-up bandwidth holds the stream back only while throttling lasts.
    std::optional<ns::Date> wakeUpTime;
    // Example: a wake-up time 0.3 seconds away leaves the stream unscheduled for now; a time
    // already past schedules it at once.
    if (isBandwidthThrottled()) {
        auto& state = sharedNetworkState();
        std::lock_guard bandwidth(state.bandwidthLock);
        wakeUpTime = state.throttleWakeUpTime;
    }
    if (!m_readStreamIsScheduled &&
        (!wakeUpTime || wakeUpTime->timeIntervalSince(ns::Date::now()) <= 0))
        scheduleReadStream();
    std::weak_ptr<WRHTTPRequest> weak = keepAlive;
    // The client holds the request weakly: a stream cannot keep a released request alive, and
    // events for one that has gone are dropped.
    m_readStream->setClient(ns::kStreamEventHasBytesAvailable | ns::kStreamEventErrorOccurred |
                                ns::kStreamEventEndEncountered,
                            [weak](cf::ReadStream&, ns::StreamEvent event) {
                                if (auto request = weak.lock())
                                    request->handleNetworkEvent(event);
                            });
    // A synchronous request waits on its own loop anyway: its exchange runs there too, without
    // a hand-over to the network thread and back.
    if (m_isSynchronous && m_readStreamIsScheduled &&
        m_synchronousLoop.lock() == m_streamLoop.lock())
        m_readStream->openOnCurrentThread();
    else
        m_readStream->open();
    if (oldStream)
        oldStream->close();
    if (earlierStream)
        earlierStream->close();
    if (m_readStream->streamStatus() == ns::StreamStatus::Error) {
        // The stream starts its exchange at once: a network failure can already be there (a kept
        // connection the server has closed, say). That is a connection failure, with its retry,
        // as if it had come as an event; only a stream that could not be set up fails here.
        std::optional<ns::Error> underlying = m_readStream->streamError();
        // Any error other than CFNetwork's unknown one is treated as a connection failure; no
        // error or the unknown one means the stream could not be set up.
        if (underlying && !(underlying->domain() == cf::kErrorDomainCFNetwork &&
                            underlying->code() == cf::NetworkErrorCode::kUnknown)) {
            handleStreamError();
            return;
        }
        m_connectionCanBeReused = false;
        destroyReadStream();
        failWithError(
            makeError(WRInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }

    // Progress is reset only for the request itself, never for a HEAD request standing for
    // another.
    if (!m_mainRequest.lock()) {
        if (m_shouldResetUploadProgress) {
            // With accurate progress the upload total grows by the body length; otherwise by 1, so
            // progress moves from 0 to 1 for the whole body.
            incrementUploadSizeBy(m_showAccurateProgress ? static_cast<int64_t>(m_postLength) : 1);
            updateProgressIndicator(Listener::UploadProgressDelegate, 0, 1);
        }
        if (m_shouldResetDownloadProgress && m_partialDownloadSize == 0)
            updateProgressIndicator(Listener::DownloadProgressDelegate, 0, 1);
    }

    m_lastActivityTime = ns::Date::now();
    // Repeats every 0.25 seconds on the current loop in the request's mode; it holds the request
    // weakly.
    auto timer = ns::Timer::timerWithTimeInterval(kStatusInterval, ns::Timer::Repeats::Yes,
                                                  [weak](ns::Timer&) {
                                                      if (auto request = weak.lock())
                                                          request->updateStatus();
                                                  });
    setStatusTimer(timer);
    ns::RunLoop::current()->addTimer(timer, m_runLoopMode);
}

void WRHTTPRequest::updateStatus()
{
    auto keepAlive = self();
    checkRequestStatus();
    // Once the request is no longer in progress the timer is stopped through setStatusTimer.
    if (!m_inProgress)
        setStatusTimer(nullptr);
}

void WRHTTPRequest::checkRequestStatus()
{
    auto keepAlive = self();
    std::unique_lock guard(m_lock);
    if (m_cancelled || m_complete)
        return;
    performThrottling();
    if (shouldTimeOut()) {
        // Example: with 2 retries allowed and m_retryCount starting at 0, the first and second
        // time-outs each start a new attempt and the third fails the request.
        if (m_numberOfTimesToRetryOnTimeout > m_retryCount) {
            updatePartialDownloadSize();
            // A resumed download asks only for the bytes it lacks, on the message already built
            // rather than a new one.
            if (m_partialDownloadSize > 0 && m_request)
                m_request->setHeaderFieldValue(
                    "Range", ns::format("bytes=%llu-",
                                        static_cast<unsigned long long>(m_partialDownloadSize)));
            ++m_retryCount;
            unscheduleReadStream();
            guard.unlock();
            startRequest();
            return;
        }
        failWithError(shared().timedOut);
        cancelLoad();
        m_complete = true;
        return;
    }
    if (!m_readStream)
        return;
    // Only requests with a body count bytes sent; the count is read from the read stream's
    // property.
    if (m_postLength > 0) {
        m_lastBytesSent = m_totalBytesSent;
        uint64_t sent = static_cast<uint64_t>(
            m_readStream->propertyForKey(cf::kStreamPropertyHTTPRequestBytesWrittenCount)
                .integerValue());
        m_totalBytesSent = sent;
        // Bytes leaving are a sign of life, however slow the server is to answer.
        if (m_totalBytesSent > m_lastBytesSent) {
            m_lastActivityTime = ns::Date::now();
            // Only the bytes sent since the last look are added to the bandwidth used.
            incrementBandwidthUsedInLastSecond(m_totalBytesSent - m_lastBytesSent);
        }
    }
    updateProgressIndicators();
}

// A request with no stream, an unscheduled stream, no activity yet, a time-out of 0 or less, or an
// inflation running at its end never times out.
bool WRHTTPRequest::shouldTimeOut()
{
    std::lock_guard guard(m_lock);
    // A body inflating at its end has all come: that is no silence.
    if (!m_readStream || !m_readStreamIsScheduled || !m_lastActivityTime || m_timeOutSeconds <= 0 ||
        m_bodyInflation)
        return false;
    double idle = ns::Date::now().timeIntervalSince(*m_lastActivityTime);
    if (idle <= m_timeOutSeconds)
        return false;
    // Example with a 10-second time-out: a request without a body times out after more than 10
    // seconds of silence; one with a body after more than 15, unless more than the upload buffer's
    // size has already gone.
    if (m_postLength == 0)
        return true;
    // Until more than the platform's upload buffer has gone, a stalled count may only mean the
    // buffer is still draining: such a body gets half as long again.
    if (m_uploadBufferSize != 0 && m_totalBytesSent > m_uploadBufferSize)
        return true;
    return idle > kUploadTimeOutFactor * m_timeOutSeconds;
}

void WRHTTPRequest::cancel()
{
    // Set before the hop, so a body build in progress stops at its next piece without waiting for
    // the request thread.
    m_cancelRequested = true;
    auto request = self();
    ns::performOnThread(
        threadForRequest(request), [request] { request->cancelOnRequestThread(); },
        ns::WaitUntilDone::No);
}

// Ends the request on its own thread: reports the cancelled error, stops the load, marks it
// cancelled and wakes a synchronous caller. It returns early for a request already cancelled,
// finished, or complete with nothing awaited.
void WRHTTPRequest::cancelOnRequestThread()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    // A request waiting for credentials or for a redirect's confirmation is complete (its
    // attempt ended) but still running: cancelling ends it too.
    if (m_cancelled || m_finished || (m_complete && m_awaiting == Awaiting::Nothing))
        return;
    const bool awaitedCredentials = m_awaiting == Awaiting::Credentials;
    m_awaiting = Awaiting::Nothing;
    // Reported as any other failure: the request is not cancelled yet.
    failWithError(shared().cancelled);
    m_complete = true;
    cancelLoad();
    // Set only after failWithError, which returns early once m_cancelled is set, so the cancelled
    // error is still stored and reported.
    m_cancelled = true;
    stateDidChange();
    wakeSynchronousCaller();
    // Its login dialog, or its place in the dialog's waiting list, goes with it.
    if (awaitedCredentials)
        onMainThread([keepAlive] { WRAuthenticationDialog::withdrawRequest(keepAlive); });
}

void WRHTTPRequest::clearDelegatesAndCancel()
{
    // The flag silences every notice at once; the fields themselves are cleared under the
    // request's lock, here when it is free, else on the request thread, so that the caller
    // (the main thread, typically) never waits for the request's work.
    m_listenersCleared = true;
    m_cancelRequested = true;
    auto clear = [](WRHTTPRequest& request) {
        {
            std::lock_guard guard(request.m_lock);
            request.m_delegate.reset();
            request.m_queue.reset();
            request.m_uploadProgressDelegate.reset();
            request.m_downloadProgressDelegate.reset();
        }
        request.releaseBlocksOnMainThread();
    };
    // Never blocks: the fields are cleared here only when the lock is free at once.
    std::unique_lock guard(m_lock, std::try_to_lock);
    if (guard.owns_lock()) {
        clear(*this);
        guard.unlock();
        // Unlocked first: cancel only posts to the request thread.
        cancel();
        return;
    }
    auto request = self();
    ns::performOnThread(
        threadForRequest(request),
        [request, clear] {
            clear(*request);
            request->cancelOnRequestThread();
        },
        ns::WaitUntilDone::No);
}

// The confirmation runs on the request thread with its own copy of the URL.
void WRHTTPRequest::redirectToURL(const ns::URL& url)
{
    auto request = self();
    ns::performOnThread(
        threadForRequest(request),
        [request, url] {
            std::lock_guard guard(request->m_lock);
            // A confirmation counts only while the request waits for one: a second one (the
            // request already went on with the first), or one after the request was cancelled,
            // changes nothing.
            if (request->m_awaiting != Awaiting::Redirect || request->m_cancelled ||
                request->m_error || request->m_finished)
                return;
            request->m_awaiting = Awaiting::Nothing;
            request->m_redirectURL = url;
            request->performRedirect();
        },
        ns::WaitUntilDone::No);
}

void WRHTTPRequest::performRedirect()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    // The new URL drops the old authentication and message; main() then builds them again, while
    // the body, already built, is not built again.
    setURL(m_redirectURL);
    m_complete = true;
    m_needsRedirect = false;
    ++m_redirectCount;
    // Example with kMaxRedirects 5: redirect counts 1 to 5 start the request again; the sixth
    // fails it.
    if (m_redirectCount <= kMaxRedirects) {
        main();
        return;
    }
    failWithError(shared().tooManyRedirects);
    m_complete = true;
}

// Records and reports the request's first error. Every call sets m_complete, returns the
// connection to the pool or removes it from there, and wakes a synchronous caller. A later error
// only wakes the caller; an error that the fallback cache can stand in for ends in the cached
// response instead.
void WRHTTPRequest::failWithError(std::shared_ptr<const ns::Error> error)
{
    // None while the request is being destroyed: nobody is left to hear of a failure then.
    auto keepAlive = std::static_pointer_cast<WRHTTPRequest>(weak_from_this().lock());
    std::lock_guard guard(m_lock);
    m_complete = true;
    // No owner means the request is being destroyed: nothing is reported and no connection state
    // is touched.
    if (!keepAlive)
        return;
    {
        auto& state = sharedNetworkState();
        std::lock_guard connections(state.connectionsLock);
        // A connection that failed is not used again; one waiting for credentials or at the
        // end of its redirects is.
        if (error && error->code() != WRAuthenticationErrorType &&
            error->code() != WRTooMuchRedirectionErrorType) {
            if (m_connectionInfo) {
                m_connectionInfo->request.reset();
                std::erase(state.connectionPool, m_connectionInfo);
            }
            destroyReadStream();
        } else if (m_connectionInfo && m_connectionInfo->request == m_requestID) {
            // Kept for the next leg of an NTLM handshake that ends here.
            m_connectionInfo->request.reset();
        }
        // A connection still usable is kept for another persistentConnectionTimeoutSeconds from
        // now.
        if (m_connectionCanBeReused && m_connectionInfo)
            m_connectionInfo->expires =
                ns::Date::now().addingTimeInterval(m_persistentConnectionTimeoutSeconds);
    }
    if (m_cancelled || m_error) {
        wakeSynchronousCaller();
        return;
    }
    // A cancelled request stays cancelled: only a failure is rescued by stored data.
    if (auto cache = m_downloadCache.lock();
        cache && (m_cachePolicy & WRCachePolicyFallBackToCache) &&
        error->code() != WRRequestCancelledErrorType && cache->canUseCachedDataForRequest(*this)) {
        useDataFromCache();
        return;
    }
    m_error = error;
    std::shared_ptr<WRHTTPRequest> reporter = keepAlive;
    // A HEAD request standing for another puts its error on that request, which reports it
    // instead.
    if (auto main = m_mainRequest.lock()) {
        main->put(main->m_error, error);
        reporter = main;
    }
    reporter->reportFailure();
    // Only a request still in progress is marked finished here.
    if (m_inProgress)
        markAsFinished();
    wakeSynchronousCaller();
}

void WRHTTPRequest::requestFinished()
{
    std::lock_guard guard(m_lock);
    // A failed request and a HEAD request standing for another report no success.
    if (m_error || m_mainRequest.lock())
        return;
    // The exchange is over: the body files the library wrote (kept until now for the legs of a
    // redirect or a challenge) go before success is reported, and one that cannot be removed
    // fails the request with error 8 instead.
    const bool uploadRemoved = !m_didCreateTemporaryPostDataFile || removeTemporaryUploadFile();
    const bool compressedRemoved = removeTemporaryCompressedUploadFile();
    if (!uploadRemoved || !compressedRemoved)
        return;
    m_didCreateTemporaryPostDataFile = false;
    reportFinished();
}

// Ends the request for good: drops the message and authentication, removes the library's body
// files, sets the finished state once, and ends any background task on the main thread.
void WRHTTPRequest::markAsFinished()
{
    auto keepAlive = self();
    {
        std::lock_guard guard(m_lock);
        m_request.reset();
        m_requestAuthentication.reset();
        m_proxyAuthentication.reset();
        // The body files the library wrote (the compressed one always is) served every leg;
        // the request is over. A success removed them already (requestFinished); after a
        // failure, one that cannot be removed changes nothing of how it went.
        std::vector<std::string*> bodyFiles{&m_compressedPostBodyFilePath};
        // The flag is cleared as it is read, so the body file is removed at most once; a file that
        // cannot be removed keeps its path.
        if (std::exchange(m_didCreateTemporaryPostDataFile, false))
            bodyFiles.push_back(&m_postBodyFilePath);
        for (auto* path : bodyFiles) {
            if (!path->empty() && removeFileAtPath(*path, nullptr))
                path->clear();
        }
        bool wasFinished = m_finished.exchange(true);
        bool wasInProgress = m_inProgress.exchange(false);
        // The state change is announced only when the request becomes finished or leaves progress.
        if (!wasFinished || wasInProgress)
            stateDidChange();
        if (isMultitaskingSupported() && m_shouldContinueWhenAppEntersBackground) {
            std::weak_ptr<WRHTTPRequest> weak = keepAlive;
            ns::performOnMainThread(
                [weak] {
                    auto request = weak.lock();
                    if (!request)
                        return;
                    uint64_t task;
                    {
                        std::lock_guard inner(request->m_lock);
                        task = std::exchange(request->m_backgroundTask,
                                             ui::Application::kBackgroundTaskInvalid);
                    }
                    if (task != ui::Application::kBackgroundTaskInvalid)
                        ui::Application::sharedApplication()->endBackgroundTask(task);
                },
                ns::WaitUntilDone::No);
        }
    }
    wakeSynchronousCaller();
}

void WRHTTPRequest::cancelLoad()
{
    std::lock_guard guard(m_lock);
    // Stops the current load: the proxy script fetch, any inflation and the read stream, and drops
    // the partial response. The library's body files go too, unless authentication or a retry
    // still needs them.
    cancelPACFetch();
    if (m_bodyInflation) {
        *m_bodyInflation = true;
        m_bodyInflation.reset();
    }
    destroyReadStream();
    // The body stream belongs to the read stream's transfer, which closes it on the network
    // thread; closing it here too raced with that close.
    m_postBodyReadStream.reset();
    // A response collected in memory is dropped only while incomplete; a finished one stays
    // readable.
    if (m_rawResponseData && !m_complete) {
        m_rawResponseData.reset();
    } else if (!m_temporaryFileDownloadPath.empty()) {
        for (auto* stream : {&m_fileDownloadOutputStream, &m_inflatedFileDownloadOutputStream}) {
            if (*stream) {
                (*stream)->close();
                stream->reset();
            }
        }
        if (!m_complete) {
            // A partial download file stays when resuming is allowed, so the next request can ask
            // for the rest.
            if (!m_allowResumeForFileDownloads)
                removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    // Body files are kept while authentication is pending or a retry follows: the next leg sends
    // them again.
    if (m_authenticationNeeded == 0 && !m_willRetryRequest && m_didCreateTemporaryPostDataFile) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        m_didCreateTemporaryPostDataFile = false;
    }
}

// MARK: Notices

void WRHTTPRequest::onMainThread(std::function<void()> task)
{
    // On the main thread the task runs at once, ahead of any notices already queued for it.
    if (ns::Thread::isMainThread())
        task();
    else
        ns::performOnMainThread(std::move(task), ns::WaitUntilDone::No);
}

// True when a block is set (as the caller says), a queue is set, or the delegate is still alive;
// always false once the listeners were cleared.
bool WRHTTPRequest::hasListener(bool withBlock) const
{
    std::lock_guard guard(m_lock);
    if (m_listenersCleared)
        return false;
    return withBlock || m_queue || !m_delegate.expired();
}

void WRHTTPRequest::requestStarted()
{
    // Nobody to tell now, nobody told: no main-thread wake-up for a request without listeners.
    if (!hasListener(static_cast<bool>(get(m_startedBlock))))
        return;
    // Each notice keeps the request alive until it has run, and reads the listeners when it
    // runs, so that listeners cleared meanwhile hear nothing.
    onMainThread([request = self()] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        std::optional<RequestSelector> selector;
        Block block;
        std::shared_ptr<WRHTTPRequestDelegate> queue;
        {
            std::lock_guard guard(request->m_lock);
            // A failed request and a HEAD request standing for another say nothing of starting.
            if (request->m_error || request->m_mainRequest.lock())
                return;
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            selector = request->m_didStartSelector;
            block = request->m_startedBlock;
            queue = request->m_queue;
        }
        // The delegate hears first, then the block, then the queue.
        if (delegate && selector->isAnsweredBy(*delegate))
            (*selector)(*delegate, *request);
        if (block)
            block();
        if (queue && queue->respondsTo(Method::RequestStarted))
            queue->requestStarted(*request);
    });
}

void WRHTTPRequest::requestReceivedResponseHeaders(const ns::Dictionary& newHeaders)
{
    if (!hasListener(static_cast<bool>(get(m_headersReceivedBlock))))
        return;
    // The headers are copied now, so the notice shows them as they were when they arrived.
    onMainThread([request = self(), headers = newHeaders.copy()] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        std::optional<HeadersSelector> selector;
        HeadersBlock block;
        std::shared_ptr<WRHTTPRequestDelegate> queue;
        {
            std::lock_guard guard(request->m_lock);
            if (request->m_error || request->m_mainRequest.lock())
                return;
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            selector = request->m_didReceiveResponseHeadersSelector;
            block = request->m_headersReceivedBlock;
            queue = request->m_queue;
        }
        if (delegate && selector->isAnsweredBy(*delegate))
            (*selector)(*delegate, *request, headers);
        if (block)
            block(headers);
        if (queue && queue->respondsTo(Method::DidReceiveResponseHeaders))
            queue->requestDidReceiveResponseHeaders(*request, headers);
    });
}

void WRHTTPRequest::requestRedirected()
{
    if (!hasListener(static_cast<bool>(get(m_requestRedirectedBlock))))
        return;
    onMainThread([request = self()] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        Block block;
        {
            std::lock_guard guard(request->m_lock);
            if (request->m_error || request->m_mainRequest.lock())
                return;
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            block = request->m_requestRedirectedBlock;
        }
        // Only the delegate and the block hear of a redirect; the queue is not told.
        if (delegate && delegate->respondsTo(Method::RequestRedirected))
            delegate->requestRedirected(*request);
        if (block)
            block();
    });
}

void WRHTTPRequest::requestWillRedirectToURL(const ns::URL& newURL)
{
    // Always goes to the main thread, with no early check, because someone must confirm or follow
    // the redirect.
    onMainThread([request = self(), newURL] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        std::optional<RedirectSelector> selector;
        std::shared_ptr<WRHTTPRequestDelegate> queue;
        {
            std::lock_guard guard(request->m_lock);
            if (request->m_error || request->m_mainRequest.lock())
                return;
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            selector = request->m_willRedirectSelector;
            queue = request->m_queue;
        }
        bool asked = false;
        if (delegate && selector->isAnsweredBy(*delegate)) {
            (*selector)(*delegate, *request, newURL);
            asked = true;
        }
        if (queue && queue->respondsTo(Method::WillRedirectToURL)) {
            queue->requestWillRedirectToURL(*request, newURL);
            asked = true;
        }
        // The one to ask has gone since the redirect was put to it: nobody will confirm it, so
        // the request follows it as it would have without anyone to ask, rather than wait for
        // ever in its queue slot.
        if (!asked)
            request->redirectToURL(newURL);
    });
}

void WRHTTPRequest::passOnReceivedData(const ns::Data& data)
{
    // Data goes to the delegate and the block even for a HEAD request and after a failure; only
    // cleared listeners stop it.
    onMainThread([request = self(), data] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        std::optional<DataSelector> selector;
        DataBlock block;
        {
            std::lock_guard guard(request->m_lock);
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            selector = request->m_didReceiveDataSelector;
            block = request->m_dataReceivedBlock;
        }
        if (delegate && selector->isAnsweredBy(*delegate))
            (*selector)(*delegate, *request, data);
        if (block)
            block(data);
    });
}

// Tells listeners of success on the main thread. A request with a PAC hook tells only the hook, on
// the request thread.
void WRHTTPRequest::reportFinished()
{
    // A PAC request tells the request that needs its script, on the request thread.
    if (auto hook = get(m_PACFinished)) {
        auto request = self();
        ns::performOnThread(
            threadForRequest(request), [request, hook] { hook(*request); }, ns::WaitUntilDone::No);
        return;
    }
    // Without any listener, nothing is posted to the main thread.
    if (!hasListener(static_cast<bool>(get(m_completionBlock))))
        return;
    onMainThread([request = self()] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        std::optional<RequestSelector> selector;
        Block block;
        std::shared_ptr<WRHTTPRequestDelegate> queue;
        {
            std::lock_guard guard(request->m_lock);
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            selector = request->m_didFinishSelector;
            block = request->m_completionBlock;
            queue = request->m_queue;
        }
        if (delegate && selector->isAnsweredBy(*delegate))
            (*selector)(*delegate, *request);
        if (block)
            block();
        if (queue && queue->respondsTo(Method::RequestFinished))
            queue->requestFinished(*request);
    });
}

// Tells listeners of failure on the main thread, in the same order as success: delegate, block,
// queue. A request with a PAC hook tells only the hook.
void WRHTTPRequest::reportFailure()
{
    // A PAC request tells the request that needs its script, on the request thread.
    if (auto hook = get(m_PACFinished)) {
        auto request = self();
        ns::performOnThread(
            threadForRequest(request), [request, hook] { hook(*request); }, ns::WaitUntilDone::No);
        return;
    }
    if (!hasListener(static_cast<bool>(get(m_failureBlock))))
        return;
    onMainThread([request = self()] {
        std::shared_ptr<WRHTTPRequestDelegate> delegate;
        std::optional<RequestSelector> selector;
        Block block;
        std::shared_ptr<WRHTTPRequestDelegate> queue;
        {
            std::lock_guard guard(request->m_lock);
            if (request->m_listenersCleared)
                return;
            delegate = request->m_delegate.lock();
            selector = request->m_didFailSelector;
            block = request->m_failureBlock;
            queue = request->m_queue;
        }
        if (delegate && selector->isAnsweredBy(*delegate))
            (*selector)(*delegate, *request);
        if (block)
            block();
        if (queue && queue->respondsTo(Method::RequestFailed))
            queue->requestFailed(*request);
    });
}

void WRHTTPRequest::releaseBlocksOnMainThread()
{
    struct Blocks {
        Block started, completion, failure, authenticationNeeded, proxyAuthenticationNeeded,
            redirected;
        HeadersBlock headersReceived;
        ProgressBlock bytesReceived, bytesSent;
        SizeBlock downloadSizeIncremented, uploadSizeIncremented;
        DataBlock dataReceived;
    };
    auto blocks = std::make_shared<Blocks>();
    {
        // Every block is moved out under the lock, so the request holds none of them afterwards.
        std::lock_guard guard(m_lock);
        blocks->started = std::exchange(m_startedBlock, nullptr);
        blocks->headersReceived = std::exchange(m_headersReceivedBlock, nullptr);
        blocks->completion = std::exchange(m_completionBlock, nullptr);
        blocks->failure = std::exchange(m_failureBlock, nullptr);
        blocks->bytesReceived = std::exchange(m_bytesReceivedBlock, nullptr);
        blocks->bytesSent = std::exchange(m_bytesSentBlock, nullptr);
        blocks->downloadSizeIncremented = std::exchange(m_downloadSizeIncrementedBlock, nullptr);
        blocks->uploadSizeIncremented = std::exchange(m_uploadSizeIncrementedBlock, nullptr);
        blocks->dataReceived = std::exchange(m_dataReceivedBlock, nullptr);
        blocks->authenticationNeeded = std::exchange(m_authenticationNeededBlock, nullptr);
        blocks->proxyAuthenticationNeeded =
            std::exchange(m_proxyAuthenticationNeededBlock, nullptr);
        blocks->redirected = std::exchange(m_requestRedirectedBlock, nullptr);
    }
    const Blocks& held = *blocks;
    // With no block at all, nothing is posted to the main thread.
    if (!held.started && !held.completion && !held.failure && !held.authenticationNeeded &&
        !held.proxyAuthenticationNeeded && !held.redirected && !held.headersReceived &&
        !held.bytesReceived && !held.bytesSent && !held.downloadSizeIncremented &&
        !held.uploadSizeIncremented && !held.dataReceived)
        return;
    // What the blocks captured belongs to the main thread's objects: it goes there.
    if (ns::Thread::isMainThread())
        blocks.reset();
    else
        ns::performOnMainThread([blocks = std::move(blocks)]() mutable { blocks.reset(); },
                                ns::WaitUntilDone::No);
}

// MARK: Progress

std::shared_ptr<WRProgressDelegate> WRHTTPRequest::listener(Listener which) const
{
    std::lock_guard guard(m_lock);
    if (m_listenersCleared)
        return nullptr;
    switch (which) {
    // A queue that is not also a progress delegate gets no progress.
    case Listener::Queue: return std::dynamic_pointer_cast<WRProgressDelegate>(m_queue);
    case Listener::UploadProgressDelegate: return m_uploadProgressDelegate.lock();
    case Listener::DownloadProgressDelegate: return m_downloadProgressDelegate.lock();
    }
    return nullptr;
}

// The listener is looked up twice: now, to post nothing without one, and again when the message
// runs, so a listener cleared or gone meanwhile hears nothing.
void WRHTTPRequest::sendToListener(Listener which, std::function<void(WRProgressDelegate&)> message)
{
    if (!listener(which))
        return;
    onMainThread([request = self(), which, message = std::move(message)] {
        if (auto target = request->listener(which))
            message(*target);
    });
}

void WRHTTPRequest::updateProgressIndicator(Listener which, uint64_t progress, uint64_t total)
{
    float fraction;
    // Example: 512 of 2048 bytes gives 0.25.
    if (total != 0)
        fraction = static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
    else
        // Nothing to move (an empty body): done once the request is, not a division by zero.
        fraction = isComplete() ? 1.0f : 0.0f;
    // Held while the message is posted, so progress posts from several requests queue in one
    // order.
    std::lock_guard progressGuard(sharedNetworkState().progressLock);
    sendToListener(which, [fraction](WRProgressDelegate& target) { target.setProgress(fraction); });
}

void WRHTTPRequest::incrementUploadSizeBy(int64_t amount)
{
    // Holds the request weakly: a request gone before the message runs sends nothing.
    auto message = [amount,
                    weak = std::weak_ptr<WRHTTPRequest>(self())](WRProgressDelegate& target) {
        if (auto request = weak.lock())
            target.requestIncrementUploadSizeBy(*request, amount);
    };
    // The same increase goes to the queue and to the upload progress delegate.
    sendToListener(Listener::Queue, message);
    sendToListener(Listener::UploadProgressDelegate, message);
    // Read again when it runs; without a block now, nothing goes to the main thread.
    if (uploadSizeIncrementedBlock()) {
        onMainThread([request = self(), amount] {
            if (auto block = request->uploadSizeIncrementedBlock())
                block(amount);
        });
    }
}

void WRHTTPRequest::removeUploadProgressSoFar()
{
    std::lock_guard guard(m_lock);
    // Negative, so listeners take back what this attempt counted. Example: 4096 bytes sent become
    // -4096.
    int64_t amount = -static_cast<int64_t>(m_totalBytesSent);
    auto message = [amount,
                    weak = std::weak_ptr<WRHTTPRequest>(self())](WRProgressDelegate& target) {
        if (auto request = weak.lock())
            target.requestDidSendBytes(*request, amount);
    };
    sendToListener(Listener::Queue, message);
    sendToListener(Listener::UploadProgressDelegate, message);
    // The upload bar goes back to 0 of the body length.
    updateProgressIndicator(Listener::UploadProgressDelegate, 0, m_postLength);
    uint64_t total = m_postLength;
    onMainThread([request = self(), amount, total] {
        if (auto block = request->bytesSentBlock())
            block(static_cast<uint64_t>(amount), total);
    });
}

// MARK: Temporary files

bool WRHTTPRequest::removeFileAtPath(const std::string& path, std::optional<ns::Error>* error)
{
    auto& files = ns::FileManager::defaultManager();
    // A missing file counts as removed.
    if (!files.fileExistsAtPath(path))
        return true;
    std::optional<ns::Error> removeError;
    if (files.removeItemAtPath(path, &removeError))
        return true;
    // `error` may be null; it is filled only when one is asked for.
    if (error)
        *error = *makeError(WRFileManagementError,
                            ns::format("Failed to delete file at path '%@'", path), removeError);
    return false;
}

// An empty path means nothing to remove. A removal that fails fails the request with the file
// error and keeps the path; one that works clears the path, so the same file is never removed
// twice.
bool WRHTTPRequest::removeTemporaryFile(std::string& path)
{
    std::lock_guard guard(m_lock);
    if (path.empty())
        return true;
    std::optional<ns::Error> error;
    if (!removeFileAtPath(path, &error)) {
        failWithError(shareError(std::move(*error)));
        return false;
    }
    path.clear();
    return true;
}

bool WRHTTPRequest::removeTemporaryDownloadFile()
{
    return removeTemporaryFile(m_temporaryFileDownloadPath);
}

bool WRHTTPRequest::removeTemporaryUncompressedDownloadFile()
{
    return removeTemporaryFile(m_temporaryUncompressedDataDownloadPath);
}

bool WRHTTPRequest::removeTemporaryUploadFile()
{
    return removeTemporaryFile(m_postBodyFilePath);
}

bool WRHTTPRequest::removeTemporaryCompressedUploadFile()
{
    return removeTemporaryFile(m_compressedPostBodyFilePath);
}

void WRHTTPRequest::wakeSynchronousCaller()
{
    std::shared_ptr<ns::RunLoop> loop;
    std::string mode;
    {
        std::lock_guard guard(m_lock);
        // Only a synchronous request has a caller waiting on a run loop.
        if (!m_isSynchronous)
            return;
        // The loop is held weakly; when it has gone, nobody waits and nothing is posted.
        loop = m_synchronousLoop.lock();
        mode = m_runLoopMode;
    }
    // The waiting run ends after one task: an empty one lets it see that the request is over.
    if (loop)
        loop->perform([] {}, {mode});
}
