// Containers cut from an arena behave as any others: they outlive the arena and each other, grow,
// shrink, copy and compare, and a dictionary filled in one go keeps set()'s rules.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/ContainerArena.h"
#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/Value.h"

namespace {

// An array of `count` values made in `arena`: 0, 1, 2, ...
ns::Array filledArray(ns::ContainerArena& arena, int count)
{
    std::vector<ns::Value> values;
    for (int i = 0; i < count; ++i)
        values.emplace_back(i);
    ns::Array array = arena.makeArray();
    arena.fill(array, values);
    return array;
}

std::vector<std::string> keysOf(const ns::Dictionary& dictionary)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary)
        keys.push_back(key);
    return keys;
}

TEST(ContainerArena, containers_outlive_the_arena_and_the_tree_around_them)
{
    ns::Array inner;
    ns::Dictionary leaf;
    {
        ns::ContainerArena arena;
        ns::Dictionary root = arena.makeDictionary();
        inner = filledArray(arena, 3);
        leaf = arena.makeDictionary();
        std::vector<ns::Dictionary::Entry> leafEntries{{"text", std::string(100, 'x')}};
        arena.fill(leaf, leafEntries);
        std::vector<ns::Dictionary::Entry> rootEntries{{"list", inner}, {"leaf", leaf}};
        arena.fill(root, rootEntries);
        inner = root["list"].asArray();
    }
    // The arena and the root are gone; what was kept still reads and changes, and growing past
    // the arena's buffer moves the elements.
    EXPECT_EQ(inner, (ns::Array{0, 1, 2}));
    for (int i = 3; i < 40; ++i)
        inner.push_back(i);
    inner.insert(0, "first");
    inner.erase(1);
    EXPECT_EQ(inner.size(), 40u);
    EXPECT_EQ(inner[0], ns::Value("first"));
    EXPECT_EQ(inner[39], ns::Value(39));
    EXPECT_EQ(leaf["text"].asString(), std::string(100, 'x'));
}

TEST(ContainerArena, arena_arrays_edit_copy_and_compare_like_heap_arrays)
{
    ns::ContainerArena arena;
    ns::Array made = filledArray(arena, 6);
    ns::Array plain{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(made, plain);

    ns::Array copy = made.copy();
    made.removeObjectsAtIndexes(ns::IndexSet::withRange(1, 2));
    EXPECT_EQ(made, (ns::Array{0, 3, 4, 5}));
    EXPECT_EQ(copy, plain);

    // Replacing an array's content with that of an array only it holds.
    ns::Array outer = arena.makeArray();
    std::vector<ns::Value> onlyChild{filledArray(arena, 2)};
    arena.fill(outer, onlyChild);
    outer.setArray(outer[0].asArray());
    EXPECT_EQ(outer, (ns::Array{0, 1}));

    made.clear();
    EXPECT_TRUE(made.empty());
    made.push_back(7);
    EXPECT_EQ(made, ns::Array{7});
}

TEST(ContainerArena, filled_dictionary_keeps_first_place_and_later_value_of_a_repeated_key)
{
    struct Case {
        int distinctKeys; // over 12 the dictionary is indexed
    };
    for (Case c : {Case{3}, Case{12}, Case{40}}) {
        SCOPED_TRACE(c.distinctKeys);
        std::vector<ns::Dictionary::Entry> entries;
        std::vector<std::string> expectedKeys;
        for (int i = 0; i < c.distinctKeys; ++i) {
            entries.emplace_back("key" + std::to_string(i), i);
            expectedKeys.push_back("key" + std::to_string(i));
        }
        entries.emplace_back("key1", "later");
        entries.emplace_back("gone", 1);
        entries.emplace_back("gone", ns::Value()); // an absent value removes the key

        ns::ContainerArena arena;
        ns::Dictionary dictionary = arena.makeDictionary();
        arena.fill(dictionary, entries);
        EXPECT_EQ(keysOf(dictionary), expectedKeys);
        EXPECT_EQ(dictionary["key1"], ns::Value("later"));
        for (int i = 0; i < c.distinctKeys; ++i) {
            if (i != 1) {
                EXPECT_EQ(dictionary["key" + std::to_string(i)], ns::Value(i));
            }
        }
        EXPECT_FALSE(dictionary.contains("gone"));

        // It stays a dictionary like any other: new keys are found, removed ones are not.
        for (int i = 0; i < 30; ++i)
            dictionary.set("more" + std::to_string(i), i);
        dictionary.remove("key0");
        EXPECT_EQ(dictionary["more29"], ns::Value(29));
        EXPECT_FALSE(dictionary.contains("key0"));
        EXPECT_EQ(dictionary.size(), static_cast<size_t>(c.distinctKeys - 1 + 30));
    }
}

TEST(ContainerArena, filling_a_container_not_made_empty_here_appends_or_refuses)
{
    ns::ContainerArena arena;
    ns::ContainerArena other;
    std::vector<ns::Value> values{1, 2};

    ns::Array heap{0};
    arena.fill(heap, values);
    EXPECT_EQ(heap, (ns::Array{0, 1, 2}));

    ns::Array elsewhere = other.makeArray();
    std::vector<ns::Value> more{3, 4};
    arena.fill(elsewhere, more);
    EXPECT_EQ(elsewhere, (ns::Array{3, 4}));

    ns::Dictionary fixed = ns::Dictionary{{"a", 1}}.immutableCopy();
    std::vector<ns::Dictionary::Entry> entries{{"b", 2}};
    EXPECT_THROW(arena.fill(fixed, entries), ns::Exception);
    EXPECT_EQ(fixed.size(), 1u);
}

TEST(ContainerArena, last_container_may_go_on_another_thread)
{
    // Large arrays take blocks of their own; trees are built and dropped again and again, so
    // freed blocks come back from the cache while other threads let go of theirs.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int round = 0; round < 20; ++round) {
                ns::Array kept;
                {
                    ns::ContainerArena arena;
                    kept = filledArray(arena, round % 2 ? 20000 : 50);
                }
                std::thread([kept = std::move(kept), t] {
                    EXPECT_EQ(kept[kept.size() - 1], ns::Value(static_cast<int>(kept.size()) - 1))
                        << t;
                }).join();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
