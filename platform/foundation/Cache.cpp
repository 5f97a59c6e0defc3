/*
 * Keeps key–object pairs in a vector ordered from oldest stored to newest, searched linearly by
 * key under one mutex. Each store appends, then trimLocked drops entries from the front until both
 * the count limit and the total-cost limit hold; a zero limit means no limit. Evicted and removed
 * objects are collected under the lock but handed to the delegate only after it is released, so a
 * delegate may call back into the cache. setDelegate records the assigned delegate, then either
 * stores it directly or passes it to a process-wide routing hook, which decides what storeDelegate
 * receives.
 */
#include "foundation/Cache.h"

#include <algorithm>
#include <atomic>

namespace ns {

Cache::Cache() = default;
Cache::~Cache() = default;

Value Cache::objectForKey(const Value& key) const
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& entry) { return entry.key == key; });
    return found == m_entries.end() ? Value() : found->object;
}

void Cache::setObject(const Value& object, const Value& key)
{
    setObject(object, key, 0);
}

void Cache::setObject(const Value& object, const Value& key, uint64_t cost)
{
    // Nil objects and absent keys are ignored without notice. A zero cost counts toward the count
    // limit only.
    if (object.isNil() || key.isAbsent())
        return;
    std::vector<Value> evicted;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const Entry& entry) { return entry.key == key; });
        if (found != m_entries.end()) {
            // A replaced object is not evicted: the caller put the new one in its place. The
            // entry counts as newly stored.
            m_totalCost -= found->cost;
            m_entries.erase(found);
        }
        m_entries.push_back(Entry{key, object, cost});
        m_totalCost += cost;
        // Trimming can evict the entry just stored. With totalCostLimit 10 and cost 15, it alone
        // exceeds the limit, so it is removed and reported.
        evicted = trimLocked();
    }
    tellDelegate(evicted);
}

void Cache::removeObjectForKey(const Value& key)
{
    std::vector<Value> evicted;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const Entry& entry) { return entry.key == key; });
        if (found == m_entries.end())
            return;
        // Removing an object by key is also reported to the delegate as an eviction.
        evicted.push_back(found->object);
        m_totalCost -= found->cost;
        m_entries.erase(found);
    }
    tellDelegate(evicted);
}

void Cache::removeAllObjects()
{
    std::vector<Value> evicted;
    {
        std::lock_guard lock(m_mutex);
        for (Entry& entry : m_entries)
            evicted.push_back(std::move(entry.object));
        m_entries.clear();
        m_totalCost = 0;
    }
    tellDelegate(evicted);
}

uint64_t Cache::countLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_countLimit;
}

void Cache::setCountLimit(uint64_t limit)
{
    std::lock_guard lock(m_mutex);
    m_countLimit = limit;
}

uint64_t Cache::totalCostLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_totalCostLimit;
}

void Cache::setTotalCostLimit(uint64_t limit)
{
    std::lock_guard lock(m_mutex);
    m_totalCostLimit = limit;
}

std::string Cache::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Cache::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

namespace {

// This hook is shared by every Cache. When it is null, setDelegate stores its argument directly;
// the acquire load pairs with the release store in setDelegateRouting.
std::atomic<Cache::DelegateRouting> g_delegateRouting{nullptr};

} // namespace

void Cache::setDelegate(std::weak_ptr<CacheDelegate> delegate)
{
    {
        std::lock_guard lock(m_mutex);
        m_assignedDelegate = delegate;
    }
    if (auto routing = g_delegateRouting.load(std::memory_order_acquire))
        routing(*this, std::move(delegate));
    else
        storeDelegate(std::move(delegate));
}

std::shared_ptr<CacheDelegate> Cache::delegate() const
{
    std::lock_guard lock(m_mutex);
    // This returns the assigned delegate, which, under routing, may differ from m_delegate, the
    // one that evictions are reported to.
    return m_assignedDelegate.lock();
}

void Cache::storeDelegate(std::weak_ptr<CacheDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void Cache::setDelegateRouting(DelegateRouting routing)
{
    g_delegateRouting.store(routing, std::memory_order_release);
}

std::vector<Value> Cache::trimLocked()
{
    // For example, with count limit 2 and 4 entries, oldest advances to 2 and the first two are
    // then erased in one call. Costs are subtracted as oldest advances, so m_totalCost matches the
    // entries that remain.
    size_t oldest = 0;
    while (oldest < m_entries.size() &&
           ((m_countLimit > 0 && m_entries.size() - oldest > m_countLimit) ||
            (m_totalCostLimit > 0 && m_totalCost > m_totalCostLimit))) {
        m_totalCost -= m_entries[oldest].cost;
        ++oldest;
    }
    std::vector<Value> evicted;
    for (size_t i = 0; i < oldest; ++i)
        evicted.push_back(std::move(m_entries[i].object));
    m_entries.erase(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(oldest));
    return evicted;
}

void Cache::tellDelegate(const std::vector<Value>& evicted)
{
    if (evicted.empty())
        return;
    std::shared_ptr<CacheDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        // Copying the shared_ptr under the lock keeps the delegate alive through the loop even if
        // it is replaced concurrently. An expired weak_ptr means the evictions go unreported.
        delegate = m_delegate.lock();
    }
    if (!delegate)
        return;
    for (const Value& object : evicted)
        delegate->willEvictObject(*this, object);
}

} // namespace ns
