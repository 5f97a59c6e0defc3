#pragma once

// The reply cache of the server client's cached posts: raw replies kept in the user defaults
// under keys the callers choose (the same namespace as every other user-defaults key, so a cache
// key must not equal one of them), at most kCapacity of them. The key list, the reply saved
// longest ago first, survives restarts under "CacheArrayPersistence"; a sixteenth save drops the
// oldest reply. Reading does not refresh an entry. clear() forgets every reply: the login token's
// setting calls it whenever the token changes or is removed, so that one account never sees
// another's cached replies. Main thread only, apart from sharedCache().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/Value.h"

class ZolServerCache {
public:
    /// Replies kept at most.
    static constexpr size_t kCapacity = 15;

    /// The process-wide cache, made on first use (safe from any thread).
    static std::shared_ptr<ZolServerCache> sharedCache();

    /// A cache on the stored key list (resetCachIdQueue).
    ZolServerCache();

    /// Reads the key list stored by CacheArrayPersistence again, or starts an empty one.
    void resetCachIdQueue();
    /// Stores the key list through CacheArrayPersistence.
    void saveCacheIdQueue();

    /// The value stored under the key, or absent; the key list is neither consulted nor changed.
    ns::Value retriveByKey(std::string_view key) const;
    /// Stores the reply under the key, moves the key to the end of the list, and drops the
    /// oldest replies while more than kCapacity keys are listed.
    void save(const ns::Value& reply, std::string_view byKey);
    /// Removes the reply stored under the key and the key from the list.
    void clearCacheForKey(std::string_view key);
    /// Removes every listed reply and empties the list.
    void clear();
    /// How many times clear() has run: a reply asked for before a clear (for the previous
    /// account) is not cached when it arrives after it.
    uint64_t generation() const { return m_generation; }

    /// The keys, the one saved longest ago first. The list is shared: changing it changes the
    /// cache's list (stored on the next save).
    const ns::Array& cacheIds() const { return m_cacheIds; }
    void setCacheIds(ns::Array cacheIds) { m_cacheIds = std::move(cacheIds); }

private:
    ns::Array m_cacheIds;
    uint64_t m_generation = 0;
};
