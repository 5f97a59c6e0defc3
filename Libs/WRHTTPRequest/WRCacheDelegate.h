#pragma once

// WRCacheDelegate is what a request asks of its download cache: the default policy, whether it
// may be answered from stored data, where stored headers and bodies are, and to store its
// response. WRDownloadCache is the library's implementation; a request holds its cache weakly.

#include <cstdint>
#include <optional>
#include <string>

namespace ns {
class Data;
class Date;
class Dictionary;
class URL;
} // namespace ns

class WRHTTPRequest;

/// Cache policy flags (a request's cachePolicy, a cache's defaultCachePolicy), combined by OR.
enum WRCachePolicy : int32_t {
    /// The cache's default policy, taken when the request starts.
    WRCachePolicyUseDefault = 0,
    /// Stored data is never used.
    WRCachePolicyNoRead = 1,
    /// The response is not stored.
    WRCachePolicyNoWrite = 2,
    /// Stored data while current; else ask with conditional headers and use it on a 304.
    WRCachePolicyRevalidateWhenStale = 4,
    /// Always ask with conditional headers; use stored data once the reply shows it current.
    WRCachePolicyAlwaysRevalidate = 8,
    /// Stored data whenever there is some, current or not.
    WRCachePolicyPreferCache = 16,
    /// Never the network: stored data, or no data and no error.
    WRCachePolicyNeverLoad = 32,
    /// A failed request is answered from stored data when there is some.
    WRCachePolicyFallBackToCache = 64,
};

/// Where a response is stored (a request's cacheStoragePolicy).
enum WRCacheStoragePolicy : int32_t {
    /// Emptied when a storage path is set and when the library's session is cleared.
    WRCacheStorageSession = 0,
    /// Kept until cleared or removed (any non-zero value).
    WRCacheStoragePermanent = 1,
};

class WRCacheDelegate {
public:
    virtual ~WRCacheDelegate() = default;

    virtual int32_t defaultCachePolicy() const = 0;
    /// When the request's response stops being current (`maxAge` seconds when non-zero).
    virtual std::optional<ns::Date> expiryDateForRequest(WRHTTPRequest& request, double maxAge) = 0;
    /// Rewrites the stored expiry of the request's entry.
    virtual void updateExpiryForRequest(WRHTTPRequest& request, double maxAge) = 0;
    /// Whether the request may be answered from the cache now.
    virtual bool canUseCachedDataForRequest(WRHTTPRequest& request) = 0;
    virtual void removeCachedDataForRequest(WRHTTPRequest& request) = 0;
    virtual bool isCachedDataCurrentForRequest(WRHTTPRequest& request) = 0;
    /// Stores the finished request's response.
    virtual void storeResponseForRequest(WRHTTPRequest& request, double maxAge) = 0;
    virtual void removeCachedDataForURL(const ns::URL& url) = 0;
    virtual std::optional<ns::Dictionary> cachedResponseHeadersForURL(const ns::URL& url) = 0;
    virtual std::optional<ns::Data> cachedResponseDataForURL(const ns::URL& url) = 0;
    virtual std::optional<std::string> pathToCachedResponseDataForURL(const ns::URL& url) = 0;
    virtual std::optional<std::string> pathToCachedResponseHeadersForURL(const ns::URL& url) = 0;
    virtual std::optional<std::string>
    pathToStoreCachedResponseHeadersForRequest(WRHTTPRequest& request) = 0;
    virtual std::optional<std::string>
    pathToStoreCachedResponseDataForRequest(WRHTTPRequest& request) = 0;
    /// Empties the session store (0) or the permanent store (any other value).
    virtual void clearCachedResponsesForStoragePolicy(int32_t storagePolicy) = 0;
};
