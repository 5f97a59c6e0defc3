/*
 * Exercises Cache eviction by count and by total cost, the delegate notice for each eviction or
 * removal, the rules for null objects and keys, and use from four threads at once. EvictionLog is
 * the shared delegate. It records each evicted object as a string, together with the thread the
 * notice came on, and reads back from the cache during the notice. Tests read the log only after
 * the storing threads have joined.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Cache.h"

using ns::Cache;
using ns::Value;

namespace {

// Records each eviction with the thread it came on; looks into the cache while told, which
// must not deadlock.
class EvictionLog : public ns::CacheDelegate {
public:
    // The mutex matters in the four-thread test, where notices can arrive at the same time from
    // different storing threads.
    void willEvictObject(Cache& cache, const Value& object) override
    {
        std::lock_guard lock(mutex);
        evicted.push_back(object.stringValue());
        threads.push_back(std::this_thread::get_id());
        (void)cache.objectForKey(object);
    }

    std::mutex mutex;
    std::vector<std::string> evicted;
    std::vector<std::thread::id> threads;
};

} // namespace

TEST(Cache, a_count_limit_evicts_the_oldest_and_tells_the_delegate_on_the_storing_thread)
{
    auto cache = std::make_shared<Cache>();
    auto log = std::make_shared<EvictionLog>();
    cache->setDelegate(log);
    cache->setCountLimit(2);
    cache->setObject("first", "a");
    cache->setObject("second", "b");
    EXPECT_TRUE(log->evicted.empty());

    // The third store runs on another thread and is joined before the log is read; the notice is
    // expected on that thread, not on the test's own.
    std::thread([&] { cache->setObject("third", "c"); }).join();
    ASSERT_EQ(log->evicted, std::vector<std::string>{"first"});
    EXPECT_NE(log->threads[0], std::this_thread::get_id());
    EXPECT_TRUE(cache->objectForKey("a").isAbsent());
    EXPECT_EQ(cache->objectForKey("b"), Value("second"));
    EXPECT_EQ(cache->objectForKey("c"), Value("third"));

    // Storing under a key again makes that entry the newest; the replaced object is not
    // reported as evicted.
    cache->setObject("second again", "b");
    cache->setObject("fourth", "d");
    EXPECT_EQ(log->evicted, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(cache->objectForKey("b"), Value("second again"));

    // Explicit removals report to the delegate as well, and the missing key reports nothing, so
    // the log gains exactly "second again" and "fourth".
    cache->removeObjectForKey("b");
    cache->removeObjectForKey("missing");
    cache->removeAllObjects();
    EXPECT_EQ(log->evicted, (std::vector<std::string>{"first", "third", "second again", "fourth"}));
    EXPECT_TRUE(cache->objectForKey("d").isAbsent());
}

TEST(Cache, a_cost_limit_evicts_oldest_first_until_the_total_fits)
{
    auto cache = std::make_shared<Cache>();
    auto log = std::make_shared<EvictionLog>();
    cache->setDelegate(log);
    cache->setTotalCostLimit(10);
    cache->setObject("a", "a", 4);
    cache->setObject("b", "b", 4);
    cache->setObject("c", "c", 2);
    EXPECT_TRUE(log->evicted.empty());
    // 4 + 4 + 2 + 7 = 17, which is over 10. Evicting a leaves 13 and evicting b leaves 9, which
    // fits, so c stays.
    cache->setObject("d", "d", 7); // 17: a and b must go
    EXPECT_EQ(log->evicted, (std::vector<std::string>{"a", "b"}));
    // 2 + 7 + 11 = 20. Evicting c and d still leaves 11, over 10, so the new object is evicted and
    // reported too.
    cache->setObject("huge", "e", 11); // alone over the limit: nothing stays
    EXPECT_EQ(log->evicted, (std::vector<std::string>{"a", "b", "c", "d", "huge"}));
    EXPECT_TRUE(cache->objectForKey("e").isAbsent());
}

TEST(Cache, nothing_is_stored_for_a_null_object_or_without_a_key)
{
    Cache cache;
    // Neither an absent Value nor Null is stored as an object, and an absent Value is refused as a
    // key.
    cache.setObject(Value(), "k");
    cache.setObject(Value(ns::Null()), "k");
    cache.setObject("value", Value());
    EXPECT_TRUE(cache.objectForKey("k").isAbsent());
    cache.setObject("kept", "k");
    // Storing an absent object over an existing entry is ignored; it does not remove the entry.
    cache.setObject(Value(), "k");
    EXPECT_EQ(cache.objectForKey("k"), Value("kept"));
    // Keys compare as values do: the number 1 and 1.0 are one key.
    cache.setObject("one", Value(1));
    EXPECT_EQ(cache.objectForKey(Value(1.0)), Value("one"));
}

TEST(Cache, four_threads_at_once_keep_the_limit_and_account_for_every_object)
{
    auto cache = std::make_shared<Cache>();
    auto log = std::make_shared<EvictionLog>();
    cache->setDelegate(log);
    cache->setCountLimit(8);
    constexpr int kThreads = 4;
    constexpr int kStores = 500;
    std::atomic<int> removed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread stores its own keys and reads the other thread's key with the same number.
        // On every fiftieth store it sets the limit to its current value and removes the key it
        // just stored.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kStores; ++i) {
                std::string key = std::to_string(t) + "-" + std::to_string(i);
                cache->setObject(key, key);
                (void)cache->objectForKey(std::to_string((t + 1) % kThreads) + "-" +
                                          std::to_string(i));
                if (i % 50 == 49) {
                    cache->setCountLimit(cache->countLimit());
                    removed += 1;
                    // Other threads' stores may already have evicted this key; that removal then
                    // reports nothing, which the final sum depends on.
                    cache->removeObjectForKey(key);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    int remaining = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kStores; ++i) {
            std::string key = std::to_string(t) + "-" + std::to_string(i);
            if (!cache->objectForKey(key).isAbsent())
                ++remaining;
        }
    }
    // The count limit of 8 still holds once every thread has ended.
    EXPECT_LE(remaining, 8);
    // Every stored object either is still there or was reported once (a removal of a key that
    // was already evicted reports nothing).
    EXPECT_EQ(int(log->evicted.size()) + remaining, kThreads * kStores);
    // removed counts attempted removals: 10 per thread and 40 in all, which is 4 * 500 / 50.
    EXPECT_LE(removed.load(), kThreads * kStores / 50);
}
