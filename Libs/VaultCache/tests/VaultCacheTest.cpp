/*
 * Tests VaultCache on a directory under the temporary directory: round trips of each kind of
 * value, entries stored without a time-out, expiry, the delayed saving of the index file, rejected
 * keys and the order of writes. Files are written in the background, so checks poll with
 * runMainLoopUntil. Where time matters, ManualClock moves the clock by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libs/VaultCache/VaultCache.h"
#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "testmain/Testing.h"

using ns::testing::runMainLoopUntil;

namespace {

class VaultCacheTest : public ::testing::Test {
protected:
    // Each value's file is named by its key, directly in the directory.
    std::string path(const std::string& name) const { return m_directory + "/" + name; }
    std::string content(const std::string& name) const
    {
        auto data = ns::FileManager::defaultManager().contentsAtPath(path(name));
        return data ? data->toString() : "<none>";
    }
    // Waits for the background write of a value.
    bool written(const std::string& name, const std::string& expected)
    {
        // True once the file holds `expected`.
        return runMainLoopUntil([&] { return content(name) == expected; });
    }
    // The keys of the index file as saved.
    std::vector<std::string> savedKeys() const
    {
        std::vector<std::string> keys;
        // The saved index is a property list whose top-level dictionary is keyed by cache key.
        auto index = ns::PropertyListSerialization::propertyListWithContentsOfFile(
            path(VaultCache::kIndexFileName));
        if (index && index->isDictionary()) {
            for (const auto& [key, value] : index->asDictionary())
                keys.push_back(key);
        }
        return keys;
    }
    bool saved(const std::string& key) const
    {
        auto keys = savedKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    std::string m_directory = ns::temporaryDirectory() + "vault";
};

cg::ImageRef smallImage(double scale)
{
    // 4 by 2 pixels: at scale 2 the image measures 2 wide, as the expiry test checks.
    auto context = cg::Context::bitmapContext(4, 2, true);
    context->setFillColor(cg::Color::rgb(1, 0, 0));
    context->fillRect({0, 0, 4, 2});
    return cg::Image::withBitmap(context->makeBitmap(), scale);
}

} // namespace

TEST_F(VaultCacheTest, values_round_trip_and_lookups_see_a_store_at_once)
{
    // The clock stands still, so the expiry equals now plus 86400 exactly.
    ns::testing::ManualClock clock;
    VaultCache cache(m_directory);
    // One day.
    EXPECT_EQ(cache.defaultTimeoutInterval(), 86400);
    cache.setString("héllo", "text");
    // The expiry is there the moment the call returns; the file follows.
    EXPECT_EQ(cache.dateForKey("text"), ns::Date::now().addingTimeInterval(86400));
    ASSERT_TRUE(written("text", "héllo"));
    EXPECT_TRUE(cache.hasCacheForKey("text"));
    EXPECT_EQ(cache.stringForKey("text"), "héllo");

    ns::Dictionary plist{{"a", 1}, {"b", ns::Array{"x"}}};
    cache.setPlist(plist, "plist", 60);
    cache.setObject(ns::Array{"o", 2}, "object");
    cache.setData(ns::Data::fromString("raw"), "raw");
    // Both lookups are polled before the values are read back.
    ASSERT_TRUE(runMainLoopUntil([&] { return cache.hasCacheForKey("object"); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return cache.hasCacheForKey("plist"); }));
    ns::Value readPlist = cache.plistForKey("plist");
    EXPECT_EQ(readPlist, ns::Value(plist));
    // A plist is read back immutable.
    EXPECT_FALSE(readPlist.asDictionary().isMutable());
    EXPECT_EQ(cache.objectForKey("object"), ns::Value(ns::Array{"o", 2}));
    ASSERT_TRUE(written("raw", "raw"));
    EXPECT_EQ(cache.dataForKey("raw")->toString(), "raw");
    auto keys = cache.allKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"object", "plist", "raw", "text"}));

    cache.removeCacheForKey("raw");
    // The index forgets the key at once; the file goes later.
    EXPECT_FALSE(cache.dateForKey("raw"));
    ASSERT_TRUE(written("raw", "<none>"));
}

TEST_F(VaultCacheTest, a_zero_time_out_writes_without_indexing_and_clearing_keeps_it)
{
    VaultCache cache(m_directory);
    // A time-out of 0 writes the file but makes no index entry, so every lookup reports it absent,
    // and clearCache, which removes indexed files only, leaves it on disk.
    cache.setData(ns::Data::fromString("loose"), "loose", 0);
    cache.setData(ns::Data::fromString("kept"), "kept");
    ASSERT_TRUE(written("loose", "loose"));
    ASSERT_TRUE(written("kept", "kept"));
    EXPECT_FALSE(cache.hasCacheForKey("loose"));
    EXPECT_FALSE(cache.dataForKey("loose"));
    EXPECT_FALSE(cache.dateForKey("loose"));

    cache.clearCache();
    EXPECT_TRUE(cache.allKeys().empty());
    EXPECT_EQ(content("kept"), "<none>");
    EXPECT_EQ(content("loose"), "loose");
}

TEST_F(VaultCacheTest, expired_values_read_as_absent_and_go_at_the_next_opening)
{
    ns::testing::ManualClock clock;
    {
        VaultCache cache(m_directory);
        cache.setData(ns::Data::fromString("short"), "short", 10);
        cache.setData(ns::Data::fromString("long"), "long", 1000);
        cache.setImage(smallImage(2), "picture", 10);
        ASSERT_TRUE(written("short", "short"));
        ASSERT_TRUE(written("long", "long"));
        ASSERT_TRUE(runMainLoopUntil([&] { return cache.hasCacheForKey("picture"); }));
        // 11 seconds on: past the 10-second entries, well within the 1000-second one.
        clock.advance(11);
        ASSERT_TRUE(runMainLoopUntil([&] { return saved("short") && saved("long"); }));
        EXPECT_FALSE(cache.hasCacheForKey("short"));
        EXPECT_FALSE(cache.dataForKey("short"));
        // An expired entry keeps its date until the cache is opened again.
        EXPECT_TRUE(cache.dateForKey("short"));
        EXPECT_TRUE(cache.hasCacheForKey("long"));
        // An image is read from its file whatever the index says.
        auto image = cache.imageForKey("picture");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size().width, 2);
        // The same expired key gives no data even though imageForKey still reads it.
        EXPECT_FALSE(cache.dataForKey("picture"));
    }
    // Opening prunes expired entries: the short file is gone, the long one stays.
    VaultCache reopened(m_directory);
    EXPECT_EQ(content("short"), "<none>");
    EXPECT_EQ(content("long"), "long");
    EXPECT_FALSE(reopened.dateForKey("short"));
    EXPECT_TRUE(reopened.hasCacheForKey("long"));
}

TEST_F(VaultCacheTest, the_index_file_follows_within_half_a_second)
{
    ns::testing::ManualClock clock;
    VaultCache cache(m_directory);
    cache.setData(ns::Data::fromString("1"), "first");
    cache.setData(ns::Data::fromString("2"), "second");
    ASSERT_TRUE(written("second", "2"));
    // The index is saved 0.5 s after a change: nothing at 0.4 s, both keys by 0.5 s.
    clock.advance(0.4);
    EXPECT_FALSE(saved("first"));
    clock.advance(0.1);
    // One save writes both changes.
    ASSERT_TRUE(runMainLoopUntil([&] { return saved("first") && saved("second"); }));

    // A cache let go of before its save came due saves on its way out.
    {
        VaultCache parting(m_directory);
        parting.setData(ns::Data::fromString("3"), "third");
    }
    EXPECT_TRUE(saved("third"));
}

TEST_F(VaultCacheTest, keys_that_are_not_plain_file_names_are_ignored)
{
    VaultCache cache(m_directory);
    cache.setData(ns::Data::fromString("ok"), "ok");
    ASSERT_TRUE(written("ok", "ok"));
    // The index file's own name, a path out of the directory, a separator, the two dot entries and
    // the empty key: every call with these leaves no trace.
    for (const char* key : {"VaultCache.plist", "../escape", "a/b", ".", "..", ""}) {
        SCOPED_TRACE(key);
        cache.setData(ns::Data::fromString("bad"), key);
        cache.setString("bad", key);
        cache.copyFilePath(path("ok"), key);
        cache.setCacheTimeoutInterval(100, key);
        cache.removeCacheForKey(key);
        EXPECT_FALSE(cache.dateForKey(key));
        EXPECT_FALSE(cache.hasCacheForKey(key));
    }
    // A store after those shows every earlier one has run.
    cache.setData(ns::Data::fromString("last"), "ok");
    ASSERT_TRUE(written("ok", "last"));
    EXPECT_EQ(content("../escape"), "<none>");
    // Nothing landed beside the cache directory either.
    EXPECT_EQ(ns::FileManager::defaultManager().contentsAtPath(ns::temporaryDirectory() + "escape"),
              std::nullopt);
    EXPECT_EQ(cache.allKeys(), std::vector<std::string>{"ok"});
}

TEST_F(VaultCacheTest, the_later_of_two_stores_wins_and_a_copy_replaces_the_value)
{
    VaultCache cache(m_directory);
    for (int round = 0; round < 20; ++round) {
        // 256 KiB of one letter, followed at once by a short value for the same key: the last
        // round leaves "small19", so the writes land in call order.
        std::string big(256 * 1024, static_cast<char>('a' + round % 26));
        cache.setData(ns::Data::fromString(big), "k");
        cache.setData(ns::Data::fromString("small" + std::to_string(round)), "k");
    }
    ASSERT_TRUE(written("k", "small19"));

    std::string source = ns::temporaryDirectory() + "source";
    ASSERT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(source, ns::Data::fromString("new")));
    // Copying a file over a key replaces its value, here with a 50-second time-out.
    cache.copyFilePath(source, "k", 50);
    ASSERT_TRUE(written("k", "new"));
    EXPECT_EQ(cache.dataForKey("k")->toString(), "new");
}
