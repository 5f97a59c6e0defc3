/*
 * Table-driven gtest checks of the ns::Dictionary block operations. Each operation runs over an
 * empty, a one-entry and a four-entry dictionary, and a Probe records which entries its blocks
 * saw. A second table passes empty blocks to every operation and expects a nil-block report naming
 * a selector and a source file, with the dictionary left unchanged. Further tests check which
 * results are mutable, that the in-place map keeps identical objects, that a block which changes
 * the dictionary meets an NSGenericException after its call, and that the concurrent forms call
 * each of 2000 entries once, across more than one thread.
 */
#include <atomic>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSDictionary+BlockUtils.h"
#include "BlockUtils/Core/NSMutableDictionary+BlockUtils.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;
using bu::testing::expectNilBlockReported;
using bu::testing::Probe;
using bu::testing::raised;
using bu::testing::show;
using bu::testing::ThreadWitness;

namespace {

// The source paths the nil-block reports must name; the in-place operations report from the
// mutable dictionary's file, the others from the plain one.
constexpr const char* kDictionaryFile = "BlockUtils/Core/NSDictionary+BlockUtils";
constexpr const char* kMutableDictionaryFile = "BlockUtils/Core/NSMutableDictionary+BlockUtils";

// What the probe's blocks record for an entry.
std::string entry(const std::string& key, const ns::Value& object)
{
    return key + "=" + show(object);
}

bu::EntryTest testOf(Probe& probe)
{
    // Passes objects of 10 and above, so 1 and 4 fail and 20 and 30 pass. The probe is captured by
    // reference, so it must outlive the returned block.
    return [&probe](const std::string& key, const ns::Value& object) {
        probe.record(entry(key, object));
        return object.integerValue() >= 10;
    };
}

// Passing objects plus one; nil for the others.
bu::EntryTransform transformOf(Probe& probe)
{
    // A passing object maps to itself plus one (20 gives 21); a failing one maps to an absent
    // value, which the map results show as null.
    return [&probe](const std::string& key, const ns::Value& object) {
        probe.record(entry(key, object));
        return object.integerValue() >= 10 ? ns::Value(object.integerValue() + 1) : ns::Value();
    };
}

} // namespace

// Each operation over an empty dictionary, one entry that passes, and four entries of which two
// pass (objects of 10 and above). Each cell reads "result | what the blocks saw"; the in-place
// forms show what the receiver became. The concurrent filters' calls are shown sorted.
TEST(DictionaryOperations, each_operation_over_empty_single_and_several)
{
    using Operation = std::function<std::string(ns::Dictionary&, Probe&)>;
    struct Row {
        const char* selector;
        Operation run;
        const char* onEmpty;
        const char* onOne;
        const char* onSeveral;
        // Set for the in-place filters, whose block calls may arrive in any order; their probe
        // record is compared sorted rather than in call order.
        bool concurrent = false;
    };
    // The cells show that match, any and none stop at the first passing entry (a=1 fails, b=20
    // passes, so c and d are never seen), that all stops at the first failing one (a=1), and that
    // each, select, reject and map visit all four entries in key order.
    const Row rows[] = {
        {"bu_each:",
         [](ns::Dictionary& d, Probe& p) {
             bu::bu_each(d,
                         [&](const std::string& k, const ns::Value& v) { p.record(entry(k, v)); });
             // bu_each returns nothing, so its result column is the placeholder "-".
             return std::string("-");
         },
         "- | ", "- | a=20", "- | a=1 b=20 c=30 d=4"},
        {"bu_match:", [](ns::Dictionary& d, Probe& p) { return show(bu::bu_match(d, testOf(p))); },
         "nil | ", "20 | a=20", "20 | a=1 b=20"},
        {"bu_select:",
         [](ns::Dictionary& d, Probe& p) { return show(bu::bu_select(d, testOf(p))); }, "{} | ",
         "{a: 20} | a=20", "{b: 20, c: 30} | a=1 b=20 c=30 d=4"},
        {"bu_reject:",
         [](ns::Dictionary& d, Probe& p) { return show(bu::bu_reject(d, testOf(p))); }, "{} | ",
         "{} | a=20", "{a: 1, d: 4} | a=1 b=20 c=30 d=4"},
        {"bu_map:", [](ns::Dictionary& d, Probe& p) { return show(bu::bu_map(d, transformOf(p))); },
         "{} | ", "{a: 21} | a=20", "{a: null, b: 21, c: 31, d: null} | a=1 b=20 c=30 d=4"},
        {"bu_any:", [](ns::Dictionary& d, Probe& p) { return show(bu::bu_any(d, testOf(p))); },
         "NO | ", "YES | a=20", "YES | a=1 b=20"},
        {"bu_none:", [](ns::Dictionary& d, Probe& p) { return show(bu::bu_none(d, testOf(p))); },
         "YES | ", "NO | a=20", "NO | a=1 b=20"},
        {"bu_all:", [](ns::Dictionary& d, Probe& p) { return show(bu::bu_all(d, testOf(p))); },
         "YES | ", "YES | a=20", "NO | a=1"},
        {"bu_performSelect:",
         [](ns::Dictionary& d, Probe& p) {
             // Filters the receiver itself, so the result shown is the receiver afterwards, for
             // example {b: 20, c: 30} from the four entries.
             bu::bu_performSelect(d, testOf(p));
             return show(d);
         },
         "{} | ", "{a: 20} | a=20", "{b: 20, c: 30} | a=1 b=20 c=30 d=4", true},
        {"bu_performReject:",
         [](ns::Dictionary& d, Probe& p) {
             bu::bu_performReject(d, testOf(p));
             return show(d);
         },
         "{} | ", "{} | a=20", "{a: 1, d: 4} | a=1 b=20 c=30 d=4", true},
        {"bu_performMap:",
         [](ns::Dictionary& d, Probe& p) {
             // The in-place map keeps the failing keys with null values instead of removing them,
             // as the four-entry cell shows.
             bu::bu_performMap(d, transformOf(p));
             return show(d);
         },
         "{} | ", "{a: 21} | a=20", "{a: null, b: 21, c: 31, d: null} | a=1 b=20 c=30 d=4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        const std::pair<ns::Dictionary, const char*> cases[] = {
            {ns::Dictionary{}, row.onEmpty},
            {ns::Dictionary{{"a", 20}}, row.onOne},
            {ns::Dictionary{{"a", 1}, {"b", 20}, {"c", 30}, {"d", 4}}, row.onSeveral}};
        for (const auto& [receiver, expected] : cases) {
            // Each case runs on a copy, so the in-place rows cannot alter the table's receivers
            // for later rows.
            ns::Dictionary dictionary = receiver.copy();
            Probe probe;
            std::string result = row.run(dictionary, probe);
            // Concurrent rows compare the sorted record, because their thread interleaving is not
            // fixed.
            EXPECT_EQ(result + " | " + (row.concurrent ? probe.seenInAnyOrder() : probe.seen()),
                      expected);
        }
    }
}

TEST(DictionaryOperations, nil_block_is_reported_to_the_assertion_handler)
{
    // Default-constructed and so empty; each row passes one of these, or an empty EntryVisitor.
    const bu::EntryTest noTest;
    const bu::EntryTransform noTransform;
    struct Row {
        const char* selector;
        const char* file;
        std::function<void(ns::Dictionary&)> run;
    };
    // The bu_any: and bu_none: rows expect the report to name bu_match:, not their own selectors.
    // With a nil block, bu_match must still answer absent, and bu_any and bu_all must answer NO.
    const Row rows[] = {
        {"bu_each:", kDictionaryFile,
         [](ns::Dictionary& d) { bu::bu_each(d, bu::EntryVisitor()); }},
        {"bu_apply:", kDictionaryFile,
         [](ns::Dictionary& d) { bu::bu_apply(d, bu::EntryVisitor()); }},
        {"bu_match:", kDictionaryFile,
         [&](ns::Dictionary& d) { EXPECT_TRUE(bu::bu_match(d, noTest).isAbsent()); }},
        {"bu_select:", kDictionaryFile, [&](ns::Dictionary& d) { bu::bu_select(d, noTest); }},
        {"bu_reject:", kDictionaryFile, [&](ns::Dictionary& d) { bu::bu_reject(d, noTest); }},
        {"bu_map:", kDictionaryFile, [&](ns::Dictionary& d) { bu::bu_map(d, noTransform); }},
        {"bu_match:", kDictionaryFile,
         [&](ns::Dictionary& d) { EXPECT_FALSE(bu::bu_any(d, noTest)); }},
        {"bu_match:", kDictionaryFile, [&](ns::Dictionary& d) { bu::bu_none(d, noTest); }},
        {"bu_all:", kDictionaryFile,
         [&](ns::Dictionary& d) { EXPECT_FALSE(bu::bu_all(d, noTest)); }},
        {"bu_performSelect:", kMutableDictionaryFile,
         [&](ns::Dictionary& d) { bu::bu_performSelect(d, noTest); }},
        {"bu_performReject:", kMutableDictionaryFile,
         [&](ns::Dictionary& d) { bu::bu_performReject(d, noTest); }},
        {"bu_performMap:", kMutableDictionaryFile,
         [&](ns::Dictionary& d) { bu::bu_performMap(d, noTransform); }},
    };
    for (const Row& row : rows) {
        // Both an empty and a one-entry receiver, so the report cannot depend on there being an
        // entry to visit.
        for (const ns::Dictionary& receiver : {ns::Dictionary{}, ns::Dictionary{{"a", 1}}}) {
            ns::Dictionary dictionary = receiver.copy();
            expectNilBlockReported([&] { row.run(dictionary); }, row.selector, row.file,
                                   dictionary);
            // Even when the report raised, the receiver must equal its original.
            EXPECT_EQ(dictionary, receiver);
        }
    }
    ns::Dictionary dictionary{{"a", 1}};
    // raised formats a thrown exception as "name: reason"; with the default handler in place, the
    // nil test throws NSInternalInconsistencyException.
    EXPECT_EQ(raised([&] { bu::bu_performSelect(dictionary, noTest); }),
              std::string("NSInternalInconsistencyException: ") +
                  bu::testing::kNilBlockDescription);
}

// The filters answer immutable dictionaries, the map the mutable one it filled; the in-place
// transform keeps the object itself where the mapped value is equal to it.
TEST(DictionaryOperations, results_and_kept_objects)
{
    // Keeps every entry, so only the type of each result is being checked.
    auto any = [](const std::string&, const ns::Value&) { return true; };
    ns::Dictionary source{{"list", ns::Array{1, 2}}, {"n", 2}};
    EXPECT_FALSE(bu::bu_select(source, any).isMutable());
    EXPECT_FALSE(bu::bu_reject(source, any).isMutable());
    EXPECT_TRUE(
        bu::bu_map(source, [](const std::string&, const ns::Value& v) { return v; }).isMutable());

    // Holds the original array so that its identity can be compared after the map.
    ns::Array list = source["list"].asArray();
    bu::bu_performMap(source, [](const std::string&, const ns::Value& v) -> ns::Value {
        // The array maps to an equal copy, so the receiver keeps the original array object; 2 maps
        // to 20, which is not equal, so that entry is replaced.
        return v.isArray() ? ns::Value(v.asArray().copy()) : ns::Value(v.integerValue() * 10);
    });
    EXPECT_TRUE(source["list"].asArray().isSameArray(list));
    EXPECT_EQ(source["n"], ns::Value(20));
}

// The block changes the dictionary and then reads the entry it was given: it still reads it, and
// the operation raises after the call.
TEST(DictionaryOperations, a_block_that_changes_the_dictionary_meets_the_mutation_error)
{
    // Clears the dictionary and refills it with 64 new keys, so the entry being visited is gone
    // while the block is still running.
    auto churn = [](ns::Dictionary& d) {
        d.clear();
        for (int i = 0; i < 64; ++i)
            d.set("k" + std::to_string(i), i);
    };
    const std::function<void(ns::Dictionary&, Probe&)> operations[] = {
        [&](ns::Dictionary& d, Probe& p) {
            bu::bu_each(d, [&](const std::string& k, const ns::Value& v) {
                churn(d);
                p.record(k + "=" + v.asString());
            });
        },
        [&](ns::Dictionary& d, Probe& p) {
            bu::bu_select(d, [&](const std::string& k, const ns::Value& v) {
                churn(d);
                p.record(k + "=" + v.asString());
                return true;
            });
        },
        [&](ns::Dictionary& d, Probe& p) {
            bu::bu_performMap(d, [&](const std::string& k, const ns::Value& v) {
                churn(d);
                p.record(k + "=" + v.asString());
                return v;
            });
        },
    };
    // A 40-character key and object; the block reads both after the churn, so the visited entry
    // must stay alive through the call.
    const std::string key(40, 'k');
    const std::string object(40, 'o');
    for (const auto& operation : operations) {
        ns::Dictionary dictionary{{key, object}, {"other", "x"}};
        Probe probe;
        // Only the exception name's prefix is checked, not its reason.
        EXPECT_EQ(raised([&] { operation(dictionary, probe); }).rfind("NSGenericException: ", 0),
                  0u);
        // Only the long key was visited: "kkk…" sorts before "other", and the operation raised
        // after that first call.
        EXPECT_EQ(probe.seen(), key + "=" + object);
    }
}

TEST(DictionaryOperations, concurrent_forms_call_every_entry_once_and_return_after_the_last)
{
    ns::Dictionary dictionary;
    // 2000 entries holding the objects 0 to 1999, enough work to spread across worker threads.
    for (int i = 0; i < 2000; ++i)
        dictionary.set("k" + std::to_string(i), i);

    std::atomic<int> calls{0};
    std::atomic<int64_t> sum{0};
    ThreadWitness applied;
    // bu_apply returns only after its last call, so the counters read below are final; the release
    // and acquire pair makes the writes visible here.
    bu::bu_apply(dictionary, [&](const std::string&, const ns::Value& v) {
        applied.arrive();
        sum += v.integerValue();
        calls.fetch_add(1, std::memory_order_release);
    });
    EXPECT_EQ(calls.load(std::memory_order_acquire), 2000);
    // 0 + 1 + … + 1999 = 1999 × 2000 / 2 = 1999000, which holds only if each object was added
    // exactly once.
    EXPECT_EQ(sum.load(), 1999 * 2000 / 2);
    // ThreadWitness counts the distinct threads that called arrive.
    EXPECT_GT(applied.threads(), 1u) << "the calls run concurrently";

    // The tests run concurrently; the removal follows on the calling thread.
    std::atomic<int> tests{0};
    ThreadWitness rejected;
    // Rejects the odd objects, leaving the 1000 even ones.
    bu::bu_performReject(dictionary, [&](const std::string&, const ns::Value& v) {
        rejected.arrive();
        tests.fetch_add(1, std::memory_order_relaxed);
        return v.integerValue() % 2 == 1;
    });
    EXPECT_EQ(tests.load(), 2000);
    EXPECT_GT(rejected.threads(), 1u);
    ASSERT_EQ(dictionary.size(), 1000u);
    bool onlyEven = true;
    for (const auto& [key, object] : dictionary)
        onlyEven = onlyEven && object.integerValue() % 2 == 0;
    EXPECT_TRUE(onlyEven);

    // Selecting keeps the passing half of what is left, tested concurrently as well.
    ThreadWitness selected;
    // Of the 1000 even objects, only multiples of 4 pass (0, 4, …, 1996), which leaves 500.
    bu::bu_performSelect(dictionary, [&](const std::string&, const ns::Value& v) {
        selected.arrive();
        return v.integerValue() % 4 == 0;
    });
    EXPECT_GT(selected.threads(), 1u);
    EXPECT_EQ(dictionary.size(), 500u);
}
