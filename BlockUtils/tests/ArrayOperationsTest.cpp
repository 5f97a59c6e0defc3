/*
 * Tests the block operations on arrays and their in-place forms on mutable arrays. A table runs
 * each operation over an empty, a single-element and a four-element array, and compares the result
 * together with the values the blocks saw, as a Probe records them. Further tests check how an
 * empty block is reported to the assertion handler, how bu_corresponds pairs up elements, that
 * in-place forms leave unchanged elements and untouched receivers alone, that changing the array
 * inside a block raises, and that bu_apply visits elements concurrently.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSArray+BlockUtils.h"
#include "BlockUtils/Core/NSMutableArray+BlockUtils.h"
#include "foundation/OrderedSet.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;
using bu::testing::Probe;
using bu::testing::raised;
using bu::testing::show;
using bu::testing::ThreadWitness;

namespace {

// The file names a failure report must carry: the in-place forms report under the mutable array
// category, all others under the array category.
constexpr const char* kArrayFile = "BlockUtils/Core/NSArray+BlockUtils";
constexpr const char* kMutableArrayFile = "BlockUtils/Core/NSMutableArray+BlockUtils";
// The exact description the report must give for an empty block.
constexpr const char* kNilBlock = "Invalid parameter not satisfying: block != nil";

// Runs one operation on `array` with the probe's blocks; answers what it returned (or what the
// receiver became, for the in-place forms).
using Operation = std::function<std::string(ns::Array& array, Probe& probe)>;

// Starting from nil, the first step adds the nil sum's integer value, read as 0. So {1,20,30,4}
// logs nil+1, 1+20, 21+30, 51+4 and ends at 55.
std::string reduceFromNil(ns::Array& array, Probe& probe)
{
    return show(
        bu::bu_reduce(array, ns::Value(), [&](const ns::Value& sum, const ns::Value& object) {
            probe.record(show(sum) + "+" + show(object));
            return ns::Value(sum.integerValue() + object.integerValue());
        }));
}

} // namespace

// Each operation over an empty array, one element that passes, and several elements of which
// two pass (the test accepts 10 and above; the transform adds 1 to those and answers nil for
// the others). Each cell reads "result | what the blocks saw".
TEST(ArrayOperations, each_operation_over_empty_single_and_several)
{
    // The probe accepts 10 and above, so on {1,20,30,4} only 20 and 30 pass.
    auto test = [](Probe& probe) {
        return [&probe](const ns::Value& v) { return probe.passes(v); };
    };
    auto transform = [](Probe& probe) {
        return [&probe](const ns::Value& v) { return probe.transform(v); };
    };
    struct Row {
        const char* selector;
        Operation run;
        const char* onEmpty;
        const char* onOne;
        const char* onSeveral;
    };
    // Each cell shows where an operation stops. bu_match and bu_any stop at 20, the first pass, so
    // they see "1 20". bu_all stops at 1, the first failure. bu_map keeps positions, with null for
    // refused elements. bu_reduceInteger gives 100+1+20+30+4 = 155; bu_reduceFloat gives 0.5+55 =
    // 55.5.
    const Row rows[] = {
        {"bu_each:",
         [](ns::Array& a, Probe& p) {
             bu::bu_each(a, [&](const ns::Value& v) { p.record(show(v)); });
             return std::string("-");
         },
         "- | ", "- | 20", "- | 1 20 30 4"},
        {"bu_match:", [&](ns::Array& a, Probe& p) { return show(bu::bu_match(a, test(p))); },
         "nil | ", "20 | 20", "20 | 1 20"},
        {"bu_select:", [&](ns::Array& a, Probe& p) { return show(bu::bu_select(a, test(p))); },
         "[] | ", "[20] | 20", "[20, 30] | 1 20 30 4"},
        {"bu_reject:", [&](ns::Array& a, Probe& p) { return show(bu::bu_reject(a, test(p))); },
         "[] | ", "[] | 20", "[1, 4] | 1 20 30 4"},
        {"bu_map:", [&](ns::Array& a, Probe& p) { return show(bu::bu_map(a, transform(p))); },
         "[] | ", "[21] | 20", "[null, 21, 31, null] | 1 20 30 4"},
        {"bu_reduce:withBlock:", reduceFromNil, "nil | ", "20 | nil+20",
         "55 | nil+1 1+20 21+30 51+4"},
        {"bu_reduceInteger:withBlock:",
         [](ns::Array& a, Probe& p) {
             return std::to_string(
                 bu::bu_reduceInteger(a, 100, [&](int64_t sum, const ns::Value& v) {
                     p.record(show(v));
                     return sum + v.integerValue();
                 }));
         },
         "100 | ", "120 | 20", "155 | 1 20 30 4"},
        {"bu_reduceFloat:withBlock:",
         [](ns::Array& a, Probe& p) {
             return show(bu::bu_reduceFloat(a, 0.5, [&](double sum, const ns::Value& v) {
                 p.record(show(v));
                 return sum + v.doubleValue();
             }));
         },
         "0.5 | ", "20.5 | 20", "55.5 | 1 20 30 4"},
        {"bu_any:", [&](ns::Array& a, Probe& p) { return show(bu::bu_any(a, test(p))); }, "NO | ",
         "YES | 20", "YES | 1 20"},
        {"bu_none:", [&](ns::Array& a, Probe& p) { return show(bu::bu_none(a, test(p))); },
         "YES | ", "NO | 20", "NO | 1 20"},
        {"bu_all:", [&](ns::Array& a, Probe& p) { return show(bu::bu_all(a, test(p))); }, "YES | ",
         "YES | 20", "NO | 1"},
        {"bu_performSelect:",
         [&](ns::Array& a, Probe& p) {
             bu::bu_performSelect(a, test(p));
             return show(a);
         },
         "[] | ", "[20] | 20", "[20, 30] | 1 20 30 4"},
        {"bu_performReject:",
         [&](ns::Array& a, Probe& p) {
             bu::bu_performReject(a, test(p));
             return show(a);
         },
         "[] | ", "[] | 20", "[1, 4] | 1 20 30 4"},
        {"bu_performMap:",
         [&](ns::Array& a, Probe& p) {
             bu::bu_performMap(a, transform(p));
             return show(a);
         },
         "[] | ", "[21] | 20", "[null, 21, 31, null] | 1 20 30 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        const std::pair<ns::Array, const char*> cases[] = {
            {ns::Array{}, row.onEmpty},
            {ns::Array{20}, row.onOne},
            {ns::Array{1, 20, 30, 4}, row.onSeveral}};
        for (const auto& [receiver, expected] : cases) {
            // Each run works on its own copy, so the in-place forms never change the table's
            // receivers shared by later rows.
            ns::Array array = receiver.copy();
            Probe probe;
            std::string result = row.run(array, probe);
            EXPECT_EQ(result + " | " + probe.seen(), expected);
        }
    }
}

// A nil block is reported before anything else, even for an empty array, naming the operation
// (bu_match: for the quantifiers that go through it), the category's file and the receiver; a
// handler that returns ends the operation with the receiver unchanged.
TEST(ArrayOperations, nil_block_is_reported_to_the_assertion_handler)
{
    // A default-constructed std::function is an empty block, which is the nil block under test.
    const bu::Test noTest;
    const bu::Transform noTransform;
    struct Row {
        const char* selector;
        const char* file;
        std::function<void(ns::Array&)> run;
    };
    const Row rows[] = {
        {"bu_each:", kArrayFile, [](ns::Array& a) { bu::bu_each(a, bu::Visitor()); }},
        {"bu_apply:", kArrayFile, [](ns::Array& a) { bu::bu_apply(a, bu::Visitor()); }},
        {"bu_match:", kArrayFile, [&](ns::Array& a) { bu::bu_match(a, noTest); }},
        {"bu_select:", kArrayFile, [&](ns::Array& a) { bu::bu_select(a, noTest); }},
        {"bu_reject:", kArrayFile, [&](ns::Array& a) { bu::bu_reject(a, noTest); }},
        {"bu_map:", kArrayFile, [&](ns::Array& a) { bu::bu_map(a, noTransform); }},
        {"bu_reduce:withBlock:", kArrayFile,
         [](ns::Array& a) { bu::bu_reduce(a, ns::Value(), bu::Reducer()); }},
        {"bu_reduceInteger:withBlock:", kArrayFile,
         [](ns::Array& a) { bu::bu_reduceInteger(a, 0, bu::IntegerReducer()); }},
        {"bu_reduceFloat:withBlock:", kArrayFile,
         [](ns::Array& a) { bu::bu_reduceFloat(a, 0, bu::FloatReducer()); }},
        {"bu_match:", kArrayFile, [&](ns::Array& a) { EXPECT_FALSE(bu::bu_any(a, noTest)); }},
        {"bu_match:", kArrayFile, [&](ns::Array& a) { bu::bu_none(a, noTest); }},
        {"bu_all:", kArrayFile, [&](ns::Array& a) { EXPECT_FALSE(bu::bu_all(a, noTest)); }},
        {"bu_corresponds:withBlock:", kArrayFile,
         [](ns::Array& a) { EXPECT_FALSE(bu::bu_corresponds(a, a, bu::PairTest())); }},
        {"bu_performSelect:", kMutableArrayFile,
         [&](ns::Array& a) { bu::bu_performSelect(a, noTest); }},
        {"bu_performReject:", kMutableArrayFile,
         [&](ns::Array& a) { bu::bu_performReject(a, noTest); }},
        {"bu_performMap:", kMutableArrayFile,
         [&](ns::Array& a) { bu::bu_performMap(a, noTransform); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        for (const ns::Array& receiver : {ns::Array{}, ns::Array{1, 20}}) {
            ns::Array array = receiver.copy();
            // Records failures while it exists. Exactly one failure is expected even for the empty
            // receiver, because the check runs before any element is read.
            bu::testing::RecordingAssertionHandler handler;
            row.run(array);
            ASSERT_EQ(handler.failures().size(), 1u);
            const auto& failure = handler.failures()[0];
            EXPECT_EQ(failure.selector, row.selector);
            EXPECT_EQ(failure.file, row.file);
            EXPECT_EQ(failure.description, kNilBlock);
            ASSERT_TRUE(failure.receiver.isArray());
            // The report carries the receiver itself, not a copy, and the receiver is left exactly
            // as it was.
            EXPECT_TRUE(failure.receiver.asArray().isSameArray(array));
            EXPECT_EQ(array, receiver);
        }
    }
    // The platform's own handler raises.
    ns::Array array{1};
    // With no recording handler in place, the platform's handler raises an
    // NSInternalInconsistencyException carrying the same description.
    EXPECT_EQ(raised([&] { bu::bu_performMap(array, noTransform); }),
              std::string("NSInternalInconsistencyException: ") + kNilBlock);
}

TEST(ArrayOperations, corresponds_compares_pairs_up_to_the_receivers_length)
{
    struct Row {
        const char* name;
        ns::Array receiver;
        ns::Value list;
        bool expected;
        const char* seen;
    };
    // The walk covers only the receiver's length. Three elements against two answer false without
    // calling the block for the third, while two against three are decided by their pairs. A nil
    // collection, or empty against empty, answers false with no calls.
    const Row rows[] = {
        {"three against two: no call for the third", ns::Array{1, 2, 3}, ns::Array{1, 2}, false,
         "1=1 2=2"},
        {"two against three: the pairs decide", ns::Array{1, 2}, ns::Array{1, 2, 3}, true,
         "1=1 2=2"},
        {"a refused pair ends the walk", ns::Array{1, 5, 3}, ns::Array{1, 2, 3}, false, "1=1 5=2"},
        {"an ordered set as the other collection", ns::Array{1, 2}, ns::OrderedSet{1, 2}, true,
         "1=1 2=2"},
        {"nil collection", ns::Array{1}, ns::Value(), false, ""},
        {"empty against empty", ns::Array{}, ns::Array{}, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Probe probe;
        bool result = bu::bu_corresponds(row.receiver, row.list,
                                         [&](const ns::Value& object, const ns::Value& other) {
                                             probe.record(show(object) + "=" + show(other));
                                             return object == other;
                                         });
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(probe.seen(), row.seen);
    }
    // A string as the other collection raises instead of answering.
    EXPECT_NE(raised([] {
                  bu::bu_corresponds(ns::Array{1}, "12",
                                     [](const ns::Value&, const ns::Value&) { return true; });
              }),
              "");
}

// The in-place transform keeps the element itself where the mapped value is equal to it; the
// filters leave the receiver alone when nothing is to be removed.
TEST(ArrayOperations, in_place_forms_keep_what_they_do_not_change)
{
    ns::Array inner{1, 2};
    ns::Array array{inner, "drop", 3};
    // An equal but distinct copy keeps the original element, as isSameArray shows; a string maps
    // to nil, stored as null; numbers are doubled.
    bu::bu_performMap(array, [](const ns::Value& v) -> ns::Value {
        if (v.isArray())
            return v.asArray().copy(); // equal, but another array
        if (v.isString())
            return ns::Value();
        return v.integerValue() * 2;
    });
    ASSERT_EQ(array.size(), 3u);
    EXPECT_TRUE(array[0].asArray().isSameArray(inner));
    EXPECT_TRUE(array[1].isNull());
    EXPECT_EQ(array[2], ns::Value(6));

    auto acceptAll = [](const ns::Value&) { return true; };
    // Selecting everything removes nothing: even an immutable array is not touched.
    ns::Array fixed = ns::Array{1, 2}.immutableCopy();
    EXPECT_EQ(raised([&] { bu::bu_performSelect(fixed, acceptAll); }), "");
    ns::Array kept{1, 2};
    bu::bu_performSelect(kept, acceptAll);
    EXPECT_EQ(kept, (ns::Array{1, 2}));
    // Rejecting every element empties the array.
    bu::bu_performReject(kept, acceptAll);
    EXPECT_TRUE(kept.empty());
}

// The block changes the array (growing it moves the elements, erasing frees one) and then reads
// the element it was given: it still reads that element, and the operation raises after the call.
TEST(ArrayOperations, a_block_that_changes_the_array_meets_the_mutation_error)
{
    // Adding 64 elements makes the array grow past its two elements, so the elements are moved
    // while the block still holds one.
    auto grow = [](ns::Array& a) {
        for (int i = 0; i < 64; ++i)
            a.push_back(i);
    };
    const std::function<void(ns::Array&, Probe&)> operations[] = {
        [&](ns::Array& a, Probe& p) {
            bu::bu_each(a, [&](const ns::Value& v) {
                grow(a);
                p.record(v.asString());
            });
        },
        [&](ns::Array& a, Probe& p) {
            bu::bu_match(a, [&](const ns::Value& v) {
                a.clear();
                p.record(v.asString());
                return false;
            });
        },
        [&](ns::Array& a, Probe& p) {
            bu::bu_performMap(a, [&](const ns::Value& v) {
                grow(a);
                p.record(v.asString());
                return v;
            });
        },
        [&](ns::Array& a, Probe& p) {
            bu::bu_reduce(a, ns::Value(), [&](const ns::Value&, const ns::Value& v) {
                a.erase(0);
                p.record(v.asString());
                return v;
            });
        },
    };
    for (const auto& operation : operations) {
        ns::Array array{std::string(40, 'a'), std::string(40, 'b')};
        Probe probe;
        // Each operation raises an NSGenericException. It does so only after the first block call
        // returns, so there is no second call.
        EXPECT_EQ(raised([&] { operation(array, probe); }).rfind("NSGenericException: ", 0), 0u);
        // The block read its element after changing the array and still saw the first 40-character
        // string intact.
        EXPECT_EQ(probe.seen(), std::string(40, 'a'));
    }
}

TEST(ArrayOperations, apply_visits_every_element_once_and_returns_after_the_last_call)
{
    ns::Array array;
    for (int i = 0; i < 2000; ++i)
        array.push_back(i);
    // Atomics are used because the block runs on several threads at once.
    std::atomic<int> calls{0};
    std::atomic<int64_t> sum{0};
    ThreadWitness witness;
    bu::bu_apply(array, [&](const ns::Value& v) {
        witness.arrive();
        sum += v.integerValue();
        // The release increment pairs with the acquire load below, so every call's writes are
        // visible once bu_apply has returned.
        calls.fetch_add(1, std::memory_order_release);
    });
    EXPECT_EQ(calls.load(std::memory_order_acquire), 2000);
    // 0 + 1 + ... + 1999 = 1999 * 2000 / 2 = 1999000, which confirms each element was visited
    // exactly once.
    EXPECT_EQ(sum.load(), 1999 * 2000 / 2);
    // The witness counts the distinct threads that ran the block; more than one shows the calls
    // ran concurrently.
    EXPECT_GT(witness.threads(), 1u) << "the calls run concurrently";
}
