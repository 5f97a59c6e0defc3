/*
 * Tests the shared cache of compiled patterns and subject buffers through the public regex calls,
 * then inspects rgx_regexCache, rgx_cacheSetOrder and the short and long buffer arrays directly
 * under the cache lock. SetUp empties the cache before each test, so slot positions and buffer
 * groups follow only from that test's calls. Helpers find the slots holding a pattern text with
 * given options, build patterns that hash to a chosen set, and report which buffer group holds a
 * subject. The tests cover reuse by content, least-recently-used replacement within a set,
 * usage-order words, failed compiles, the short/long buffer limit, flushes and concurrent use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <unicode/uregex.h>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "Libs/Regex/RegexCache.h"

using namespace regexlibadditions;

namespace {

// Reads or prepares the shared cache under its lock.
template <typename Work> auto underLock(Work&& work)
{
    RGXCacheLockScope lock;
    auto result = work();
    // Unlocks explicitly before the scope ends, because a scope left while still locked is
    // reported by the lock check and forcibly unlocked.
    lock.unlock();
    return result;
}

// The slots holding the pattern with the options.
std::vector<int> slotsHolding(std::string_view pattern, RGXRegexOptions options = 0)
{
    return underLock([&] {
        std::vector<int> slots;
        for (int number = 0; number < kRGXCacheSlots; ++number) {
            const RGXCachedRegex& slot = rgx_regexCache[number];
            // A slot counts only when it holds a pattern string and both the text and the options
            // are equal; an empty result means nothing is compiled for that pair.
            if (slot.regexString && *slot.regexString == pattern && slot.options == options)
                slots.push_back(number);
        }
        return slots;
    });
}

URegularExpression* handleOf(int slot)
{
    // Comparing handles shows whether a later call reused the compiled pattern or compiled it
    // again.
    return underLock([&] { return rgx_regexCache[slot].icu_regex; });
}

// Distinct patterns that all map to `set` (options 0).
std::vector<std::string> patternsOfSet(int set, size_t count)
{
    std::vector<std::string> patterns;
    // Tries "p0\d", "p1\d" and so on, keeping those whose hash lands in `set`, until `count` have
    // been found.
    for (int candidate = 0; patterns.size() < count; ++candidate) {
        std::string pattern = "p" + std::to_string(candidate) + "\\d";
        if (rgx_stringHash(pattern) % kRGXCacheSets == static_cast<uint64_t>(set))
            patterns.push_back(std::move(pattern));
    }
    return patterns;
}

enum class Group { None, Short, Long };

// None means neither buffer group holds a buffer with this exact text; the short group is searched
// first.
Group bufferGroupHolding(const std::string& subject)
{
    return underLock([&] {
        for (const RGXCharacterBuffer& buffer : rgx_shortBuffers) {
            if (buffer.string && *buffer.string == subject)
                return Group::Short;
        }
        for (const RGXCharacterBuffer& buffer : rgx_longBuffers) {
            if (buffer.string && *buffer.string == subject)
                return Group::Long;
        }
        return Group::None;
    });
}

class RegexCache : public ::testing::Test {
protected:
    // Starting empty makes the expected slot numbers and buffer groups independent of test order.
    void SetUp() override { clearStringCache(); }
};

} // namespace

TEST_F(RegexCache, equal_patterns_in_two_strings_compile_once)
{
    const std::string first = "(\\w+)@(\\w+)";
    const std::string second = first; // another object with the same text
    // Distinct storage proves the second lookup matches by content, not by pointer.
    ASSERT_NE(first.data(), second.data());

    EXPECT_EQ(captureCount(first), 2);
    const std::vector<int> slots = slotsHolding(first);
    ASSERT_EQ(slots.size(), 1u);
    URegularExpression* compiled = handleOf(slots[0]);

    EXPECT_EQ(captureCount(second), 2);
    EXPECT_TRUE(isMatchedByRegex("me@home", second));
    EXPECT_EQ(slotsHolding(first), slots);
    // An unchanged handle means the second string reused the compiled pattern.
    EXPECT_EQ(handleOf(slots[0]), compiled);

    // The same text with other options is another compiled pattern.
    EXPECT_EQ(captureCountForRegex(first, UREGEX_CASE_INSENSITIVE, nullptr), 2);
    // Other options give a separate slot, and the original slot stays as it was.
    EXPECT_EQ(slotsHolding(first, UREGEX_CASE_INSENSITIVE).size(), 1u);
    EXPECT_EQ(slotsHolding(first), slots);
}

TEST_F(RegexCache, a_full_set_replaces_its_least_recently_used_pattern)
{
    const int set = 5;
    // Resets the set's usage word so the fill order does not depend on earlier use of set 5.
    underLock([&] { return rgx_cacheSetOrder[set] = kRGXInitialUsageOrder; });
    const std::vector<std::string> patterns = patternsOfSet(set, 5);

    // An untouched set fills way 3 first, then 2, 1 and 0.
    for (int index = 0; index < 4; ++index) {
        EXPECT_TRUE(isRegexValid(patterns[index]));
        // Slots are numbered set * 4 + way: with set 5, pattern 0 lands in slot 23 and pattern 3
        // in slot 20.
        EXPECT_EQ(slotsHolding(patterns[index]), std::vector<int>{set * 4 + 3 - index});
    }
    // Using the first again makes the second the least recently used.
    EXPECT_TRUE(isRegexValid(patterns[0]));
    // Uses so far run way 3, 2, 1, 0, then 3 again, so way 2 (pattern 1) is least recently used
    // and pattern 4 takes slot 22.
    EXPECT_TRUE(isRegexValid(patterns[4]));
    EXPECT_EQ(slotsHolding(patterns[4]), std::vector<int>{set * 4 + 2});
    EXPECT_TRUE(slotsHolding(patterns[1]).empty());

    // The replaced pattern compiles again, in place of the next least recently used.
    EXPECT_TRUE(isRegexValid(patterns[1]));
    // The order is now 2, 3, 0, 1, 2 from the oldest, so way 1 (pattern 2) gives way and pattern 1
    // lands in slot 21.
    EXPECT_EQ(slotsHolding(patterns[1]), std::vector<int>{set * 4 + 1});
    EXPECT_TRUE(slotsHolding(patterns[2]).empty());
    EXPECT_EQ(slotsHolding(patterns[0]), std::vector<int>{set * 4 + 3});
}

TEST_F(RegexCache, usage_words_keep_the_exact_order_of_last_use)
{
    uint16_t order = kRGXInitialUsageOrder;
    // Untouched, way 3 is the first to be replaced.
    EXPECT_EQ(rgx_leastRecentlyUsed(order), 3);
    const int uses[] = {3, 2, 3, 1, 0};
    for (int member : uses)
        rgx_markUsed(order, member);
    // After uses 3, 2, 3, 1, 0 the order from the oldest is 2, 3, 1, 0, so 2 is least recently
    // used; using 2 leaves 3 the oldest.
    EXPECT_EQ(rgx_leastRecentlyUsed(order), 2);
    rgx_markUsed(order, 2);
    EXPECT_EQ(rgx_leastRecentlyUsed(order), 3);
}

TEST_F(RegexCache, failed_compiles_leave_no_slot)
{
    EXPECT_FALSE(isRegexValid("a(b"));
    EXPECT_TRUE(slotsHolding("a(b").empty());
}

TEST_F(RegexCache, subjects_below_2048_units_use_the_short_buffers)
{
    // Units, not bytes: 2045 CJK characters and one outside the BMP are 2047 units.
    std::string subject;
    // Each U+4E2D is one UTF-16 unit but three UTF-8 bytes, so the limit is counted in units.
    for (int index = 0; index < 2045; ++index)
        subject += "\u4e2d";
    subject += "\U0001F600";
    ASSERT_EQ(ns::text::utf16Length(subject), 2047u);
    EXPECT_EQ(rangeOfRegex(subject, "\U0001F600"), (ns::Range{2045, 2}));
    EXPECT_EQ(bufferGroupHolding(subject), Group::Short);

    // 2048 units, the first length that is not below the limit.
    const std::string longer = subject + "x";
    EXPECT_EQ(rangeOfRegex(longer, "x"), (ns::Range{2047, 1}));
    EXPECT_EQ(bufferGroupHolding(longer), Group::Long);
}

TEST_F(RegexCache, subjects_are_keyed_by_content)
{
    std::string subject = "order 17";
    EXPECT_TRUE(isMatchedByRegex(subject, "\\d+"));
    // Changed in place: same object, same address, same length.
    subject.replace(6, 2, "no");
    EXPECT_FALSE(isMatchedByRegex(subject, "\\d+"));
    EXPECT_EQ(rangeOfRegex(subject, "no"), (ns::Range{6, 2}));
}

TEST_F(RegexCache, flushes_forget_subjects_and_patterns)
{
    const std::string subject = "alpha beta";
    EXPECT_EQ(componentsMatchedByRegex(subject, "\\w+")->size(), 2u);
    EXPECT_EQ(bufferGroupHolding(subject), Group::Short);

    // The flush drops the buffer holding this text and every slot whose subject is set to it.
    flushCachedRegexData(subject);
    EXPECT_EQ(bufferGroupHolding(subject), Group::None);
    EXPECT_TRUE(underLock([&] {
        for (const RGXCachedRegex& slot : rgx_regexCache) {
            if (slot.setToString && *slot.setToString == subject)
                return false;
        }
        return true;
    }));
    // The pattern stays compiled; the next use sets the subject up again.
    EXPECT_EQ(slotsHolding("\\w+").size(), 1u);
    EXPECT_EQ(componentsMatchedByRegex(subject, "\\w+")->size(), 2u);

    // Clearing also drops compiled patterns, and the cache is usable right after.
    clearStringCache();
    EXPECT_TRUE(slotsHolding("\\w+").empty());
    EXPECT_EQ(bufferGroupHolding(subject), Group::None);
    EXPECT_EQ(captureCount("(\\w+)"), 1);
}

TEST_F(RegexCache, concurrent_use_from_many_threads)
{
    // Threads share patterns and subjects, walk with nested operations and flush meanwhile.
    const std::string longSubject = std::string(3000, 'a') + " 42 " + std::string(3000, 'b');
    // Failures are counted atomically inside the threads and checked once after the join.
    std::atomic<int> failures{0};
    auto check = [&](bool condition) {
        if (!condition)
            failures.fetch_add(1);
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&, thread] {
            const std::string own = "t" + std::to_string(thread) + "=v" + std::to_string(thread);
            for (int round = 0; round < 150; ++round) {
                // 3000 'a' and a space put "42" at 3001.
                check(rangeOfRegex(longSubject, "\\d+") == ns::Range{3001, 2});
                check(componentsSeparatedByRegex(own, "=") ==
                      std::vector<std::string>{"t" + std::to_string(thread),
                                               "v" + std::to_string(thread)});
                // In "t0=v0" the matches "t0" and "v0" become "0t" and "0v".
                check(stringByReplacingOccurrencesOfRegex(own, "(\\w)(\\d)", "$2$1") ==
                      std::to_string(thread) + "t=" + std::to_string(thread) + "v");
                int calls = 0;
                // Each match calls back into the cache while the walk is still running; "t0" and
                // "v0" each give one call.
                check(enumerateStringsMatchedByRegex(
                    own, "\\w+", [&](int64_t, const std::string* strings, const ns::Range*, bool*) {
                        ++calls;
                        check(isMatchedByRegex(strings[0], "\\d"));
                    }));
                check(calls == 2);
                // Thread 0 clears the whole cache and thread 1 flushes the long subject while the
                // other threads are using it.
                if (thread == 0 && round % 10 == 0)
                    clearStringCache();
                if (thread == 1 && round % 7 == 0)
                    flushCachedRegexData(longSubject);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
