#pragma once

// ns::URLCache keeps responses of URL loads, in memory and in files on disk, each part bounded
// by its capacity in bytes (the least recently used entries go first). URL connections store the
// answers of GET requests in the shared cache and answer from it as the request's cache policy
// says: UseProtocolCachePolicy (0) serves an entry still fresh by its headers (Cache-Control
// max-age, Expires, or a tenth of its age since Last-Modified), ReturnCacheDataElseLoad (2)
// serves any entry, ReturnCacheDataDontLoad (3) serves any entry or fails, and the reload
// policies (1, 4, 5) always load.
//
// The shared cache keeps its files in the sandbox's Caches directory ("URLCache"); files are
// written in the background and replaced atomically, so a store never waits for the disk and a
// crash never leaves a torn entry. All methods may be called from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

class Date;
class URLRequest;
class URLResponse;

/// Where a cached response may be kept, with the platform's values.
enum class URLCacheStoragePolicy : unsigned {
    Allowed = 0,
    AllowedInMemoryOnly = 1,
    NotAllowed = 2,
};

/// A response with its body, as a cache keeps it.
class CachedURLResponse : public Object {
public:
    CachedURLResponse(std::shared_ptr<const URLResponse> response, Data data,
                      Dictionary userInfo = Dictionary(),
                      URLCacheStoragePolicy storagePolicy = URLCacheStoragePolicy::Allowed);

    const std::shared_ptr<const URLResponse>& response() const { return m_response; }
    const Data& data() const { return m_data; }
    const Dictionary& userInfo() const { return m_userInfo; }
    URLCacheStoragePolicy storagePolicy() const { return m_storagePolicy; }

    std::string className() const override { return "NSCachedURLResponse"; }

private:
    std::shared_ptr<const URLResponse> m_response;
    Data m_data;
    Dictionary m_userInfo;
    URLCacheStoragePolicy m_storagePolicy;
};

class URLCache {
    struct Key {};

public:
    /// The capacities of the shared cache until they are changed.
    static constexpr uint64_t kDefaultMemoryCapacity = 512 * 1024;
    static constexpr uint64_t kDefaultDiskCapacity = 10 * 1024 * 1024;
    /// The folder of the shared cache's files in the Caches directory.
    static constexpr const char* kDefaultDiskPath = "URLCache";

    /// The cache URL connections use (one per sandbox, made on first use).
    static std::shared_ptr<URLCache> sharedURLCache();
    /// Makes `cache` the shared one (for the current sandbox).
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);
    /// A cache with these capacities, keeping its files in `diskPath` (relative to the Caches
    /// directory unless absolute; none keeps nothing on disk). Entries already in the folder
    /// are served (initWithMemoryCapacity:diskCapacity:diskPath:).
    static std::shared_ptr<URLCache> make(uint64_t memoryCapacity, uint64_t diskCapacity,
                                          std::optional<std::string> diskPath);
    URLCache(Key, uint64_t memoryCapacity, uint64_t diskCapacity,
             std::optional<std::string> diskPath);
    ~URLCache();
    URLCache(const URLCache&) = delete;
    URLCache& operator=(const URLCache&) = delete;

    /// The response kept for the request's URL, or none.
    std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
    /// The same, also telling whether the entry may be used without asking the server again.
    std::shared_ptr<const CachedURLResponse> cachedResponseForRequest(const URLRequest& request,
                                                                      bool* isFresh);
    /// Keeps `response` for the request's URL, replacing what was kept; a response larger than
    /// a capacity is not kept in that part.
    void storeCachedResponse(std::shared_ptr<const CachedURLResponse> response,
                             const URLRequest& forRequest);
    void removeCachedResponseForRequest(const URLRequest& request);
    void removeAllCachedResponses();

    uint64_t memoryCapacity() const;
    /// Changes the capacity; entries beyond it go at once.
    void setMemoryCapacity(uint64_t capacity);
    uint64_t diskCapacity() const;
    void setDiskCapacity(uint64_t capacity);
    uint64_t currentMemoryUsage() const;
    uint64_t currentDiskUsage() const;

    /// Waits until every file the caches have been given is on disk (tests, and before a cache
    /// is made on a folder another one writes).
    static void waitForPendingWrites();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace ns
