/*
 * Stores HTTP responses on disk and decides whether a request may be answered from them. A URL
 * becomes a key through keyForURL, and dataFileName and headersFileName add an extension to that
 * key. pathToCachedFile looks in the session store before the permanent one, while pathToStoreFile
 * picks the store from the request's storage policy. storeResponseForRequest writes the headers as
 * an XML property list, with expiry and status added, and then the body;
 * isCachedDataCurrentForRequest and canUseCachedDataForRequest read them back and judge them by
 * the request's policy bits. Settings and file operations hold the recursive access lock, so one
 * of these methods can call another while holding it.
 */
#include "Libs/WRHTTPRequest/WRDownloadCache.h"

#include <algorithm>
#include <cctype>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "commoncrypto/Digest.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/HTTPHeaderFields.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/SandboxShared.h"
#include "foundation/Text.h"
#include "foundation/URL.h"

namespace {

// Subdirectory names under the storage path: entries with the session storage policy go in the
// first, and every other policy goes in the second.
constexpr const char* kSessionStore = "SessionStore";
constexpr const char* kPermanentStore = "PermanentStore";
// The headers file gets this extension so that it never shares a name with the body file of the
// same key; for example, KEY.cachedheaders sits beside KEY.html.
constexpr const char* kHeadersExtension = "cachedheaders";
constexpr const char* kSharedDirectory = "WRHTTPRequestCache";

// storeResponseForRequest stores a response only when its status is one of these; a 304 or a 404,
// for example, is skipped.
const int32_t kStorableStatusCodes[] = {200, 301, 302, 303, 307};

// Removes every key that namesEqual matches to `name`.
void removeHeader(ns::Dictionary& headers, std::string_view name)
{
    // The matching keys are collected first so that the dictionary is not changed while it is
    // being iterated.
    std::vector<std::string> found;
    for (const auto& [key, value] : headers) {
        if (ns::HTTPHeaderFields::namesEqual(key, name))
            found.push_back(key);
    }
    for (const auto& key : found)
        headers.remove(key);
}

// Whether a header's comma-separated directives hold one of these (a directive's own value, as
// in no-cache="Set-Cookie", does not matter).
bool hasDirective(const std::optional<std::string>& value,
                  std::initializer_list<std::string_view> directives)
{
    if (!value)
        return false;
    // Example: "Private, No-Cache=\"Set-Cookie\"" yields "private" and then "no-cache", and
    // "no-cache" matches.
    std::string_view rest = *value;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        // The directive is lowercased, so the wanted directives must be given in lower case;
        // "No-Store" then matches "no-store".
        std::string directive = ns::text::asciiLowercase(wrhttp::trimmed(rest.substr(0, comma)));
        // Drops any "=value" and trims again, so "no-cache = x" still yields "no-cache".
        directive = wrhttp::trimmed(directive.substr(0, directive.find('=')));
        for (auto wanted : directives) {
            if (directive == wanted)
                return true;
        }
        // The last directive has no comma after it. Without this break, remove_prefix(npos + 1)
        // would wrap to remove_prefix(0), and the loop would never end.
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// A URL with no extension, or with one listed by fileExtensionsToHandleAsHTML (compared in lower
// case), gets "html"; any other extension is kept as written. Example: "/a/page.PHP" gives "html",
// and "/img/logo.PNG" gives "PNG".
std::string fileExtensionForURL(const ns::URL& url)
{
    std::string extension = ns::path::pathExtension(url.path());
    if (extension.empty())
        return "html";
    const auto& html = WRDownloadCache::fileExtensionsToHandleAsHTML();
    if (std::find(html.begin(), html.end(), ns::text::asciiLowercase(extension)) != html.end())
        return "html";
    return extension;
}

// The body file's name is the key, a dot and the extension; there is none when the URL has no key.
std::optional<std::string> dataFileName(const ns::URL& url)
{
    auto key = WRDownloadCache::keyForURL(url);
    if (!key)
        return std::nullopt;
    return *key + "." + fileExtensionForURL(url);
}

std::optional<std::string> headersFileName(const ns::URL& url)
{
    auto key = WRDownloadCache::keyForURL(url);
    if (!key)
        return std::nullopt;
    return *key + "." + kHeadersExtension;
}

// A file that does not parse, or whose top level is not a dictionary, counts as having no headers.
std::optional<ns::Dictionary> readHeaders(const std::string& path)
{
    auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->asDictionary();
}

// Reports through `exists` whether anything is at the path, so a caller can tell a plain file
// (exists is true, the result is false) from an empty path.
bool isDirectory(const std::string& path, bool* exists)
{
    bool directory = false;
    *exists = ns::FileManager::defaultManager().fileExistsAtPath(path, &directory);
    return *exists && directory;
}

} // namespace

std::shared_ptr<WRDownloadCache> WRDownloadCache::sharedCache()
{
    // Built on the first call. Its storage path is the shared directory under the first user
    // Caches directory; caches.at(0) throws std::out_of_range if that list is empty.
    static ns::NoDestructor<ns::SandboxShared<WRDownloadCache>> shared([] {
        auto cache = std::make_shared<WRDownloadCache>();
        auto caches = ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Caches,
                                                            ns::SearchPathDomainMask::User, true);
        cache->setStoragePath(ns::path::appendingPathComponent(caches.at(0), kSharedDirectory));
        return cache;
    });
    return shared->get();
}

// Each cache starts with its own recursive mutex; setAccessLock can swap in one that is shared
// with other objects.
WRDownloadCache::WRDownloadCache() : m_accessLock(std::make_shared<std::recursive_mutex>()) {}

std::optional<std::string> WRDownloadCache::keyForURL(const ns::URL& url)
{
    std::string text = url.absoluteString();
    // Removing one trailing slash makes ".../dir/" and ".../dir" share an entry. A URL whose text
    // is only "/" therefore has no key.
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return cc::md5Hex(text, cc::HexCase::Upper);
}

const std::vector<std::string>& WRDownloadCache::fileExtensionsToHandleAsHTML()
{
    static ns::NoDestructor<std::vector<std::string>> extensions(
        std::vector<std::string>{"asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi"});
    return *extensions;
}

// With no response headers nothing forbids storing, so the answer is yes.
bool WRDownloadCache::serverAllowsResponseCachingForRequest(WRHTTPRequest& request)
{
    auto headers = request.responseHeaders();
    if (!headers)
        return true;
    // Each directive counts: "private, no-store" forbids storing as much as "no-store" does.
    if (hasDirective(wrhttp::headerValue(*headers, "Cache-Control"), {"no-cache", "no-store"}))
        return false;
    return !hasDirective(wrhttp::headerValue(*headers, "Pragma"), {"no-cache"});
}

// MARK: Settings

std::shared_ptr<std::recursive_mutex> WRDownloadCache::accessLock() const
{
    // m_lockGuard covers only reading and replacing the pointer. Callers take a copy of the
    // shared_ptr and then lock the mutex it points to, and that copy keeps the mutex alive even if
    // setAccessLock replaces it meanwhile.
    std::lock_guard guard(m_lockGuard);
    return m_accessLock;
}

void WRDownloadCache::setAccessLock(std::shared_ptr<std::recursive_mutex> lock)
{
    std::lock_guard guard(m_lockGuard);
    m_accessLock = std::move(lock);
}

std::optional<std::string> WRDownloadCache::storagePath() const
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    return m_storagePath;
}

void WRDownloadCache::setStoragePath(std::optional<std::string> path)
{
    auto lock = accessLock();
    std::unique_lock guard(*lock);
    // This runs while the old path is still set, so it is the old path's session store that gets
    // emptied.
    clearCachedResponsesForStoragePolicy(WRCacheStorageSession);
    m_storagePath = std::move(path);
    if (!m_storagePath)
        return;
    auto& files = ns::FileManager::defaultManager();
    // The root comes first, so it already exists when its two store subdirectories are made.
    for (const std::string& directory :
         {*m_storagePath, ns::path::appendingPathComponent(*m_storagePath, kSessionStore),
          ns::path::appendingPathComponent(*m_storagePath, kPermanentStore)}) {
        bool exists = false;
        if (isDirectory(directory, &exists))
            continue;
        if (exists) {
            guard.unlock();
            // If this throws, m_storagePath already holds the new path even though its directories
            // are incomplete.
            throw FileExistsAtCachePath(ns::format(
                "Cannot create a directory for the cache at '%@', because a file already exists",
                directory));
        }
        files.createDirectoryAtPath(directory, false);
        // Checked again after the call rather than relying on the call, so a failed creation shows
        // up as "not a directory".
        if (!isDirectory(directory, &exists)) {
            guard.unlock();
            throw FailedToCreateCacheDirectory(
                ns::format("Failed to create a directory for the cache at '%@'", directory));
        }
    }
    // Empties the new path's session store, so session entries left there earlier are not served.
    clearCachedResponsesForStoragePolicy(WRCacheStorageSession);
}

int32_t WRDownloadCache::defaultCachePolicy() const
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    return m_defaultCachePolicy;
}

void WRDownloadCache::setDefaultCachePolicy(int32_t policy)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    // Example: setting 0 stores the RevalidateWhenStale value; any other value is stored as given.
    m_defaultCachePolicy =
        policy == WRCachePolicyUseDefault ? WRCachePolicyRevalidateWhenStale : policy;
}

bool WRDownloadCache::shouldRespectCacheControlHeaders() const
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    return m_shouldRespectCacheControlHeaders;
}

void WRDownloadCache::setShouldRespectCacheControlHeaders(bool value)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    m_shouldRespectCacheControlHeaders = value;
}

// MARK: Paths

std::optional<std::string> WRDownloadCache::pathToCachedFile(const std::string& fileName)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    if (!m_storagePath)
        return std::nullopt;
    auto& files = ns::FileManager::defaultManager();
    for (const char* store : {kSessionStore, kPermanentStore}) {
        std::string path = ns::path::appendingPathComponent(
            ns::path::appendingPathComponent(*m_storagePath, store), fileName);
        if (files.fileExistsAtPath(path))
            return path;
    }
    return std::nullopt;
}

std::optional<std::string> WRDownloadCache::pathToCachedResponseDataForURL(const ns::URL& url)
{
    auto name = dataFileName(url);
    return name ? pathToCachedFile(*name) : std::nullopt;
}

std::optional<std::string> WRDownloadCache::pathToCachedResponseHeadersForURL(const ns::URL& url)
{
    auto name = headersFileName(url);
    return name ? pathToCachedFile(*name) : std::nullopt;
}

std::optional<std::string>
WRDownloadCache::pathToStoreFile(WRHTTPRequest& request, const std::optional<std::string>& fileName)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    if (!m_storagePath || !fileName)
        return std::nullopt;
    // Any storage policy other than session goes to the permanent store. There is no path when
    // storage is off or when the URL has no key.
    const char* store =
        request.cacheStoragePolicy() == WRCacheStorageSession ? kSessionStore : kPermanentStore;
    return ns::path::appendingPathComponent(ns::path::appendingPathComponent(*m_storagePath, store),
                                            *fileName);
}

std::optional<std::string>
WRDownloadCache::pathToStoreCachedResponseHeadersForRequest(WRHTTPRequest& request)
{
    auto url = request.url();
    return url ? pathToStoreFile(request, headersFileName(*url)) : std::nullopt;
}

std::optional<std::string>
WRDownloadCache::pathToStoreCachedResponseDataForRequest(WRHTTPRequest& request)
{
    auto url = request.url();
    return url ? pathToStoreFile(request, dataFileName(*url)) : std::nullopt;
}

std::optional<ns::Dictionary> WRDownloadCache::cachedResponseHeadersForURL(const ns::URL& url)
{
    auto path = pathToCachedResponseHeadersForURL(url);
    return path ? readHeaders(*path) : std::nullopt;
}

std::optional<ns::Data> WRDownloadCache::cachedResponseDataForURL(const ns::URL& url)
{
    auto path = pathToCachedResponseDataForURL(url);
    return path ? ns::FileManager::defaultManager().contentsAtPath(*path) : std::nullopt;
}

// MARK: Storing

std::optional<ns::Date> WRDownloadCache::expiryDateForRequest(WRHTTPRequest& request, double maxAge)
{
    return WRHTTPRequest::expiryDateForRequest(request, maxAge);
}

void WRDownloadCache::storeResponseForRequest(WRHTTPRequest& request, double maxAge)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    auto headers = request.responseHeaders();
    int32_t status = request.responseStatusCode();
    // The policy is a bit set, so the NoWrite bit stops storing whatever other bits come with it.
    if (request.error() || !headers || (request.cachePolicy() & WRCachePolicyNoWrite) ||
        std::find(std::begin(kStorableStatusCodes), std::end(kStorableStatusCodes), status) ==
            std::end(kStorableStatusCodes))
        return;
    if (m_shouldRespectCacheControlHeaders && !serverAllowsResponseCachingForRequest(request))
        return;
    auto headersPath = pathToStoreCachedResponseHeadersForRequest(request);
    auto dataPath = pathToStoreCachedResponseDataForRequest(request);
    if (!headersPath || !dataPath)
        return;

    // The edits go to a copy, so the request's own headers keep their Content-Encoding.
    ns::Dictionary stored = headers->copy();
    // The body is stored as the request delivers it: inflated.
    if (request.isResponseCompressed())
        removeHeader(stored, "Content-Encoding");
    // The expiry is stored as a number of seconds since 1970. When there is no expiry date the key
    // is left out, and while cache-control headers are respected such an entry is never current.
    if (auto expires = expiryDateForRequest(request, maxAge))
        stored.set(kExpiresHeader, expires->timeIntervalSince1970());
    stored.set(kStatusCodeHeader, static_cast<int64_t>(status));
    // The headers file is written before the body; an entry counts as present only when both files
    // exist.
    ns::PropertyListSerialization::writePropertyList(ns::Value(stored), *headersPath,
                                                     ns::PropertyListFormat::XML);

    auto& files = ns::FileManager::defaultManager();
    // A body held in memory is written out directly. Otherwise a body downloaded to a file is
    // copied over the old one; a download that already sits at the store path is left as it is.
    if (auto body = request.responseData()) {
        files.createFileAtPath(*dataPath, *body);
    } else {
        std::string downloaded = request.downloadDestinationPath();
        if (!downloaded.empty() && downloaded != *dataPath) {
            files.removeItemAtPath(*dataPath);
            files.copyItemAtPath(downloaded, *dataPath);
        }
    }
}

// Rewrites only the expiry of an existing headers file in the store the request's policy points
// to. Nothing happens if that file is missing or unreadable, or if no expiry can be computed.
void WRDownloadCache::updateExpiryForRequest(WRHTTPRequest& request, double maxAge)
{
    auto path = pathToStoreCachedResponseHeadersForRequest(request);
    if (!path)
        return;
    auto headers = readHeaders(*path);
    if (!headers)
        return;
    auto expires = expiryDateForRequest(request, maxAge);
    if (!expires)
        return;
    headers->set(kExpiresHeader, expires->timeIntervalSince1970());
    ns::PropertyListSerialization::writePropertyList(ns::Value(*headers), *path,
                                                     ns::PropertyListFormat::XML);
}

// MARK: Deciding

bool WRDownloadCache::isCachedDataCurrentForRequest(WRHTTPRequest& request)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    auto url = request.url();
    if (!m_storagePath || !url)
        return false;
    auto cached = cachedResponseHeadersForURL(*url);
    if (!cached || !pathToCachedResponseDataForURL(*url))
        return false;
    // A 304 from the server means the stored copy still stands, so the checks below are skipped.
    if (request.responseStatusCode() == 304)
        return true;
    // After a complete response, both Etag and Last-Modified must be present and equal to the
    // stored values; a response that lacks either counts as changed.
    if (auto headers = request.responseHeaders(); headers && request.isComplete()) {
        for (const char* name : {"Etag", "Last-Modified"}) {
            auto fresh = wrhttp::headerValue(*headers, name);
            if (!fresh || fresh != wrhttp::headerValue(*cached, name))
                return false;
        }
    }
    if (m_shouldRespectCacheControlHeaders) {
        ns::Value expires = (*cached)[kExpiresHeader];
        if (!expires.isNumber())
            return false;
        // Example: a stored expiry of 1000 and a current time of 1500 give -500, so the entry is
        // stale.
        if (ns::Date::fromTimeIntervalSince1970(expires.doubleValue())
                .timeIntervalSince(ns::Date::now()) < 0)
            return false;
    }
    return true;
}

bool WRDownloadCache::canUseCachedDataForRequest(WRHTTPRequest& request)
{
    int32_t policy = request.cachePolicy();
    // NoRead is tested first, so it outweighs every other bit.
    if (policy & WRCachePolicyNoRead)
        return false;
    // NeverLoad says yes without checking that an entry exists.
    if (policy & WRCachePolicyNeverLoad)
        return true;
    auto url = request.url();
    // From here on, both the headers file and the body file must exist.
    if (!url || !cachedResponseHeadersForURL(*url) || !pathToCachedResponseDataForURL(*url))
        return false;
    if (policy & WRCachePolicyPreferCache)
        return true;
    // FallBackToCache counts only once the request is complete.
    if (request.isComplete() && (policy & WRCachePolicyFallBackToCache))
        return true;
    // RevalidateWhenStale is tested before AlwaysRevalidate, so a policy that has both bits
    // follows this branch.
    if (policy & WRCachePolicyRevalidateWhenStale)
        return isCachedDataCurrentForRequest(request);
    if (policy & WRCachePolicyAlwaysRevalidate) {
        // Before a response arrives there is nothing to compare the entry against, so the answer
        // is no.
        if (!request.responseHeaders())
            return false;
        return isCachedDataCurrentForRequest(request);
    }
    return false;
}

// MARK: Removing

void WRDownloadCache::removeCachedDataForURL(const ns::URL& url)
{
    auto lock = accessLock();
    std::lock_guard guard(*lock);
    if (!m_storagePath)
        return;
    auto& files = ns::FileManager::defaultManager();
    // Each lookup returns the session copy first if there is one, so one call removes at most one
    // headers file and one body file.
    if (auto path = pathToCachedResponseHeadersForURL(url))
        files.removeItemAtPath(*path);
    if (auto path = pathToCachedResponseDataForURL(url))
        files.removeItemAtPath(*path);
}

void WRDownloadCache::removeCachedDataForRequest(WRHTTPRequest& request)
{
    if (auto url = request.url())
        removeCachedDataForURL(*url);
}

void WRDownloadCache::clearCachedResponsesForStoragePolicy(int32_t storagePolicy)
{
    auto lock = accessLock();
    std::unique_lock guard(*lock);
    if (!m_storagePath)
        return;
    std::string directory = ns::path::appendingPathComponent(
        *m_storagePath, storagePolicy == WRCacheStorageSession ? kSessionStore : kPermanentStore);
    bool exists = false;
    // A store that is missing, or that is a plain file, is left alone without an error.
    if (!isDirectory(directory, &exists))
        return;
    auto& files = ns::FileManager::defaultManager();
    auto names = files.contentsOfDirectoryAtPath(directory);
    if (!names) {
        guard.unlock();
        throw FailedToTraverseCacheDirectory(
            ns::format("Listing cache directory failed at path '%@'", directory));
    }
    for (const auto& name : *names) {
        // Removal stops at the first file that cannot be removed, and the files after it stay in
        // place.
        if (!files.removeItemAtPath(ns::path::appendingPathComponent(directory, name))) {
            guard.unlock();
            throw FailedToRemoveCacheFile(
                ns::format("Failed to remove cached data at path '%@'", directory));
        }
    }
}
