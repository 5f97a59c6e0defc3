/*
 * Keeps the shared reply cache. Replies live in the standard user defaults under caller keys,
 * while m_cacheIds lists those keys oldest first and is written back through CacheArrayPersistence
 * after each change. save() moves its key to the end and evicts from the front beyond kCapacity;
 * clear() removes every listed reply and bumps the generation that cached posts check. The shared
 * instance sits in a mutex-guarded slot that tests reset between runs.
 */
#include "core/ZolServerCache.h"

#include <mutex>

#include "core/NSMutableArray+ZolCacheQueue.h"
#include "core/OneValueSettings.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/UserDefaults.h"

namespace {

struct SharedCacheSlot {
    // Guards only the pointer; the cache's own methods expect the main thread.
    std::mutex mutex;
    std::shared_ptr<ZolServerCache> cache;
};

SharedCacheSlot& sharedCacheSlot()
{
    // Never destroyed: a reply handled during exit may still reach the cache.
    static ns::NoDestructor<SharedCacheSlot> slot;
    return *slot;
}

// Each test has a sandbox of its own: the next test's cache must read its own key list.
[[maybe_unused]] const bool kResetRegistered = [] {
    ns::testing::registerPerTestReset([] {
        auto& slot = sharedCacheSlot();
        std::lock_guard lock(slot.mutex);
        slot.cache.reset();
    });
    return true;
}();

void removeStoredReply(const ns::Value& key)
{
    if (const std::string* text = key.ifString())
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey(*text);
}

} // namespace

std::shared_ptr<ZolServerCache> ZolServerCache::sharedCache()
{
    auto& slot = sharedCacheSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.cache)
        slot.cache = std::make_shared<ZolServerCache>();
    return slot.cache;
}

ZolServerCache::ZolServerCache()
{
    resetCachIdQueue();
}

void ZolServerCache::resetCachIdQueue()
{
    auto stored = CacheArrayPersistence::getFromSystem().value();
    if (stored) {
        m_cacheIds = stored->copy();
    } else {
        m_cacheIds = ns::Array();
        m_cacheIds.reserve(kCapacity);
    }
}

void ZolServerCache::saveCacheIdQueue()
{
    auto persistence = CacheArrayPersistence::getFromSystem();
    persistence.setValue(m_cacheIds.copy());
    persistence.saveToSystem();
}

ns::Value ZolServerCache::retriveByKey(std::string_view key) const
{
    return ns::UserDefaults::standardUserDefaults()->objectForKey(key);
}

void ZolServerCache::save(const ns::Value& reply, std::string_view byKey)
{
    ns::assertMainThread();
    zolcachequeue::enqueueOrPutItToEnd(m_cacheIds, std::string(byKey));
    // Example: with 15 keys listed, saving a new key makes 16, so the front key is dequeued and
    // its reply deleted. Saving a key that is already listed only moves it, and nothing is
    // evicted.
    while (m_cacheIds.size() > kCapacity)
        removeStoredReply(zolcachequeue::dequeue(m_cacheIds));
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(reply, byKey);
    defaults->synchronize();
    saveCacheIdQueue();
}

void ZolServerCache::clearCacheForKey(std::string_view key)
{
    ns::assertMainThread();
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(key);
    const ns::Value item{std::string(key)};
    // Walks backwards so that erasing an element does not skip the one after it; every copy of the
    // key is removed.
    for (size_t index = m_cacheIds.size(); index-- > 0;) {
        if (m_cacheIds[index] == item)
            m_cacheIds.erase(index);
    }
    defaults->synchronize();
    saveCacheIdQueue();
}

void ZolServerCache::clear()
{
    ns::assertMainThread();
    // Bumped even when nothing is stored, so a reply still in flight for the previous account is
    // dropped all the same.
    ++m_generation;
    // An empty cache stays untouched: logging in on a fresh install writes nothing here.
    if (m_cacheIds.empty())
        return;
    for (const ns::Value& key : m_cacheIds)
        removeStoredReply(key);
    m_cacheIds.clear();
    ns::UserDefaults::standardUserDefaults()->synchronize();
    saveCacheIdQueue();
}
