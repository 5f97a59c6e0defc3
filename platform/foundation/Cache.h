#pragma once

// ns::Cache, the platform's memory cache: values kept under keys until limits push them out.
// A count limit and a total-cost limit (0: none) bound it; when a store goes over either, the
// oldest entries (by when they were stored) are evicted first. The delegate hears of every
// eviction, and of every removal, on the thread that caused it, after the entry has left the
// cache (so it may use the cache again). Storing an absent or null object stores nothing.
// Keys compare as values do (the platform's isEqual). Safe from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

class Cache;

class CacheDelegate {
public:
    virtual ~CacheDelegate() = default;
    /// `object` is leaving the cache (a limit was passed, or it was removed).
    virtual void willEvictObject(Cache& cache, const Value& object)
    {
        (void)cache;
        (void)object;
    }
};

class Cache : public Object, public std::enable_shared_from_this<Cache> {
public:
    Cache();
    ~Cache() override;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    /// The object stored under `key`; absent when there is none.
    Value objectForKey(const Value& key) const;
    /// Stores `object` under `key` with a cost of 0 (replacing what the key held).
    void setObject(const Value& object, const Value& key);
    /// Stores `object` under `key` with `cost`, then evicts the oldest entries while a limit is
    /// passed. An absent or null object, or an absent key, stores nothing.
    void setObject(const Value& object, const Value& key, uint64_t cost);
    void removeObjectForKey(const Value& key);
    void removeAllObjects();

    /// The most entries kept (0: no limit). Lowering it evicts at the next store.
    uint64_t countLimit() const;
    void setCountLimit(uint64_t limit);
    /// The most total cost kept (0: no limit).
    uint64_t totalCostLimit() const;
    void setTotalCostLimit(uint64_t limit);
    std::string name() const;
    void setName(std::string name);

    /// Assigns a C++ delegate. With the class runtime in the program it goes through the
    /// delegate setter of NSCache's method table (which may have been replaced), wrapped in an
    /// object that stands for it; without, it is stored directly.
    void setDelegate(std::weak_ptr<CacheDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<CacheDelegate> delegate() const;

    // For the class runtime.
    /// Stores the delegate that hears evictions (what NSCache's own delegate setter does).
    void storeDelegate(std::weak_ptr<CacheDelegate> delegate);
    using DelegateRouting = void (*)(Cache& cache, std::weak_ptr<CacheDelegate> delegate);
    /// How setDelegate() assigns a C++ delegate from now on (set once by the runtime).
    static void setDelegateRouting(DelegateRouting routing);

    std::string className() const override { return "NSCache"; }

private:
    struct Entry {
        Value key;
        Value object;
        uint64_t cost;
    };
    /// Evicts from the oldest end while a limit is passed; answers the evicted objects.
    std::vector<Value> trimLocked();
    void tellDelegate(const std::vector<Value>& evicted);

    mutable std::mutex m_mutex;
    // Oldest first. Caches hold few entries, and keys compare as values (numbers equal across
    // kinds, objects by isEqual), which rules out a hash by representation.
    std::vector<Entry> m_entries;
    uint64_t m_totalCost = 0;
    uint64_t m_countLimit = 0;
    uint64_t m_totalCostLimit = 0;
    std::string m_name;
    // Hears the evictions.
    std::weak_ptr<CacheDelegate> m_delegate;
    // What setDelegate() was last given.
    std::weak_ptr<CacheDelegate> m_assignedDelegate;
};

} // namespace ns
