#pragma once

// WRDownloadCache keeps HTTP responses on disk so that a request can be answered without the
// network, revalidated with a conditional request, or rescued when the network fails. An entry
// is two files named by the MD5 of the URL (upper-case hexadecimal): the response's headers as
// an XML property list (with its expiry and status code) and its body, in "SessionStore" (emptied
// with the library's session) or "PermanentStore" under the cache's storage path. Expiry does not
// delete anything: it only makes an entry not current.
//
// One recursive lock guards the cache's operations; requests on any thread share one cache.
// Directory failures raise the exceptions below, after the lock is released.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRCacheDelegate.h"
#include "foundation/Exception.h"

class FileExistsAtCachePath : public ns::Exception {
public:
    explicit FileExistsAtCachePath(std::string reason)
        : ns::Exception("FileExistsAtCachePath", std::move(reason))
    {}
};

class FailedToCreateCacheDirectory : public ns::Exception {
public:
    explicit FailedToCreateCacheDirectory(std::string reason)
        : ns::Exception("FailedToCreateCacheDirectory", std::move(reason))
    {}
};

class FailedToTraverseCacheDirectory : public ns::Exception {
public:
    explicit FailedToTraverseCacheDirectory(std::string reason)
        : ns::Exception("FailedToTraverseCacheDirectory", std::move(reason))
    {}
};

class FailedToRemoveCacheFile : public ns::Exception {
public:
    explicit FailedToRemoveCacheFile(std::string reason)
        : ns::Exception("FailedToRemoveCacheFile", std::move(reason))
    {}
};

class WRDownloadCache : public WRCacheDelegate {
public:
    /// The stored expiry (seconds since 1970) and status code among a stored entry's headers.
    static constexpr const char* kExpiresHeader = "X-WRHTTPRequest-Expires";
    static constexpr const char* kStatusCodeHeader = "X-WRHTTPRequest-Response-Status-Code";

    /// The process's cache, under "WRHTTPRequestCache" in the Caches directory of the current
    /// sandbox.
    static std::shared_ptr<WRDownloadCache> sharedCache();
    /// A cache without a storage path (it stores and finds nothing), default policy 4,
    /// obeying the server's caching headers.
    WRDownloadCache();

    /// The key of a URL: the MD5 of its text without one trailing "/", 32 upper-case
    /// hexadecimal digits; none for an empty URL.
    static std::optional<std::string> keyForURL(const ns::URL& url);
    /// Whether the response's "Cache-Control" and "Pragma" allow storing it: no directive
    /// "no-cache" or "no-store" (in any list, any case).
    static bool serverAllowsResponseCachingForRequest(WRHTTPRequest& request);
    /// Extensions whose bodies are stored as "html": "asp", "aspx", "jsp", "php", "rb", "py",
    /// "pl", "cgi".
    static const std::vector<std::string>& fileExtensionsToHandleAsHTML();

    std::optional<std::string> storagePath() const;
    /// Empties the old path's session store, takes the new path, makes its directories and
    /// empties its session store; none turns storage off. Raises FileExistsAtCachePath or
    /// FailedToCreateCacheDirectory when a directory cannot be had.
    void setStoragePath(std::optional<std::string> path);
    int32_t defaultCachePolicy() const override;
    /// 0 stands for the default: it is stored as 4.
    void setDefaultCachePolicy(int32_t policy);
    bool shouldRespectCacheControlHeaders() const;
    void setShouldRespectCacheControlHeaders(bool value);
    std::shared_ptr<std::recursive_mutex> accessLock() const;
    void setAccessLock(std::shared_ptr<std::recursive_mutex> lock);

    std::optional<ns::Date> expiryDateForRequest(WRHTTPRequest& request, double maxAge) override;
    void updateExpiryForRequest(WRHTTPRequest& request, double maxAge) override;
    bool canUseCachedDataForRequest(WRHTTPRequest& request) override;
    void removeCachedDataForRequest(WRHTTPRequest& request) override;
    bool isCachedDataCurrentForRequest(WRHTTPRequest& request) override;
    void storeResponseForRequest(WRHTTPRequest& request, double maxAge) override;
    void removeCachedDataForURL(const ns::URL& url) override;
    std::optional<ns::Dictionary> cachedResponseHeadersForURL(const ns::URL& url) override;
    std::optional<ns::Data> cachedResponseDataForURL(const ns::URL& url) override;
    std::optional<std::string> pathToCachedResponseDataForURL(const ns::URL& url) override;
    std::optional<std::string> pathToCachedResponseHeadersForURL(const ns::URL& url) override;
    std::optional<std::string>
    pathToStoreCachedResponseHeadersForRequest(WRHTTPRequest& request) override;
    std::optional<std::string>
    pathToStoreCachedResponseDataForRequest(WRHTTPRequest& request) override;
    /// Raises FailedToTraverseCacheDirectory or FailedToRemoveCacheFile when the store cannot
    /// be emptied.
    void clearCachedResponsesForStoragePolicy(int32_t storagePolicy) override;

private:
    /// The stored file of `fileName`: in "SessionStore" first, else in "PermanentStore".
    std::optional<std::string> pathToCachedFile(const std::string& fileName);
    std::optional<std::string> pathToStoreFile(WRHTTPRequest& request,
                                               const std::optional<std::string>& fileName);

    mutable std::mutex m_lockGuard; // guards m_accessLock itself
    std::shared_ptr<std::recursive_mutex> m_accessLock;
    std::optional<std::string> m_storagePath;
    int32_t m_defaultCachePolicy = WRCachePolicyRevalidateWhenStale;
    bool m_shouldRespectCacheControlHeaders = true;
};
