/*
 * Tests the server-reply cache and its queue helpers. The cache stores each reply in user defaults
 * under its key and keeps an ordered key list, also stored, with the key saved longest ago at the
 * head. Saving a key again moves it to the tail, a save past kCapacity drops the head's reply, and
 * clearing a key frees its place. A changed or removed login token empties the whole cache. The
 * helpers read user defaults directly, so the tests check what was stored and not only what the
 * cache object reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/NSMutableArray+ZolCacheQueue.h"
#include "core/OneValueSettings.h"
#include "core/ZolServerCache.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "foundation/UserDefaults.h"

namespace {

// Keys differ only in the trailing number, so a test can name the nth saved key.
std::string keyNumber(int number)
{
    return ns::format("temperature_2014_%d", number);
}

// Each reply carries its number, so replies under different keys never compare equal.
ns::Value reply(int number)
{
    return ns::Data::fromString(ns::format("{\"status\":0,\"n\":%d}", number));
}

// Reads user defaults without going through the cache.
ns::Value stored(const std::string& key)
{
    return ns::UserDefaults::standardUserDefaults()->objectForKey(key);
}

// The stored key list; an absent list counts as empty.
ns::Array storedKeyList()
{
    return CacheArrayPersistence::getFromSystem().value().value_or(ns::Array());
}

// Fills the cache with `count` replies under keys 1 to count.
void fill(ZolServerCache& cache, int count)
{
    for (int number = 1; number <= count; ++number)
        cache.save(reply(number), keyNumber(number));
}

} // namespace

// enqueueOrPutItToEnd removes every equal entry and appends one. peek past the end throws while a
// negative index gives absent, and the helpers return absent on an empty list instead of throwing.
TEST(ZolCacheQueue, queue_operations_on_a_list)
{
    ns::Array list{"a", "b", "a", "c"};
    zolcachequeue::enqueueOrPutItToEnd(list, "a");
    EXPECT_EQ(list, (ns::Array{"b", "c", "a"})) << "every equal entry goes, one comes back last";
    EXPECT_EQ(zolcachequeue::peekHead(list), ns::Value("b"));
    EXPECT_EQ(zolcachequeue::peekTail(list), ns::Value("a"));
    EXPECT_EQ(zolcachequeue::peek(list, 1), ns::Value("c"));
    EXPECT_TRUE(zolcachequeue::peek(list, -1).isAbsent());
    EXPECT_THROW(zolcachequeue::peek(list, 3), ns::Exception);
    EXPECT_EQ(zolcachequeue::dequeue(list), ns::Value("b"));
    EXPECT_FALSE(zolcachequeue::empty(list));

    ns::Array none;
    EXPECT_TRUE(zolcachequeue::dequeue(none).isAbsent());
    EXPECT_TRUE(zolcachequeue::peekHead(none).isAbsent());
    EXPECT_TRUE(zolcachequeue::peekTail(none).isAbsent());
    EXPECT_TRUE(zolcachequeue::empty(none));
}

TEST(ZolServerCache, the_sixteenth_key_drops_the_reply_saved_longest_ago)
{
    auto cache = ZolServerCache::sharedCache();
    EXPECT_EQ(cache, ZolServerCache::sharedCache()) << "one cache";
    fill(*cache, 15);
    // Reading the first reply does not save it from being dropped.
    EXPECT_EQ(cache->retriveByKey(keyNumber(1)), reply(1));
    cache->save(reply(16), keyNumber(16));

    // Fifteen saves fill the cache; the sixteenth drops key 1 and leaves the size at kCapacity.
    EXPECT_EQ(cache->cacheIds().size(), ZolServerCache::kCapacity);
    EXPECT_TRUE(stored(keyNumber(1)).isAbsent()) << "the oldest reply is gone";
    EXPECT_EQ(cache->cacheIds().front(), ns::Value(keyNumber(2)));
    EXPECT_EQ(stored(keyNumber(16)), reply(16));
    EXPECT_EQ(storedKeyList(), cache->cacheIds()) << "the key list is stored with every save";

    // A restart reads the list and the replies back.
    ASSERT_TRUE(ns::UserDefaults::standardUserDefaults()->reload());
    // A separate instance, not the shared one, built from the stored list and replies.
    ZolServerCache restarted;
    EXPECT_EQ(restarted.cacheIds(), cache->cacheIds());
    EXPECT_EQ(restarted.retriveByKey(keyNumber(16)), reply(16));
}

TEST(ZolServerCache, saving_again_moves_the_key_to_the_end)
{
    ZolServerCache cache;
    fill(cache, 3);
    // Saving key 1 again replaces its reply and moves it from the head to the tail.
    cache.save(reply(7), keyNumber(1));
    EXPECT_EQ(cache.cacheIds(), (ns::Array{keyNumber(2), keyNumber(3), keyNumber(1)}));
    EXPECT_EQ(cache.retriveByKey(keyNumber(1)), reply(7));
}

TEST(ZolServerCache, clearing_a_key_frees_its_place)
{
    ZolServerCache cache;
    fill(cache, 15);
    cache.clearCacheForKey(keyNumber(5));
    EXPECT_TRUE(stored(keyNumber(5)).isAbsent());
    EXPECT_FALSE(cache.cacheIds().contains(keyNumber(5)));
    EXPECT_EQ(storedKeyList().size(), 14u);

    // After one key is cleared, fourteen entries remain, so the sixteenth save fits without
    // dropping anything.
    cache.save(reply(16), keyNumber(16));
    EXPECT_EQ(cache.cacheIds().size(), 15u);
    EXPECT_EQ(stored(keyNumber(1)), reply(1)) << "nothing else was dropped";
    for (const ns::Value& key : cache.cacheIds())
        EXPECT_FALSE(stored(key.asString()).isAbsent()) << key.asString();
}

TEST(ZolServerCache, clear_empties_the_cache)
{
    ZolServerCache cache;
    fill(cache, 4);
    // A user default the cache did not save, used to show that clear removes only its own keys.
    ns::UserDefaults::standardUserDefaults()->setObject("kept", "current_theme");
    cache.clear();
    EXPECT_TRUE(cache.cacheIds().empty());
    EXPECT_TRUE(storedKeyList().empty());
    for (int number = 1; number <= 4; ++number)
        EXPECT_TRUE(cache.retriveByKey(keyNumber(number)).isAbsent()) << number;
    EXPECT_EQ(stored("current_theme"), ns::Value("kept")) << "other user defaults stay";
}

TEST(ZolServerCache, a_new_or_removed_login_token_clears_the_cache)
{
    auto cache = ZolServerCache::sharedCache();
    auto token = BrimolaToken::getFromSystem();
    token.setValueAndSave("first-account");
    fill(*cache, 2);

    // Saving the same token value again keeps the cache; only a different value or removal clears
    // it.
    token.setValueAndSave("first-account");
    EXPECT_EQ(cache->cacheIds().size(), 2u) << "the same token keeps the cache";

    token.setValueAndSave("second-account");
    EXPECT_TRUE(cache->cacheIds().empty());
    EXPECT_TRUE(stored(keyNumber(1)).isAbsent());

    fill(*cache, 2);
    BrimolaToken::removeFromSystem();
    EXPECT_TRUE(cache->cacheIds().empty()) << "logging out clears it too";
    EXPECT_TRUE(stored(keyNumber(2)).isAbsent());
    EXPECT_FALSE(BrimolaToken::getFromSystem().value());
}
