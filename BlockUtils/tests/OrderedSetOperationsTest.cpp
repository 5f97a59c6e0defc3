/*
 * Checks the ordered-set block operations and their in-place mutable counterparts, mostly through
 * row tables. Each row runs one operation on a fresh copy of a receiver with a fresh Probe. The
 * result and the probe's record of what the blocks saw are joined into one "result | seen" string
 * and compared, so both the answer and the exact visiting order and stopping point are pinned.
 * Further tests cover a missing block, the kind and order of results, the in-place map keeping
 * equal members, how corresponds pairs members, a block that changes the set mid-walk, and
 * bu_apply's concurrent visiting.
 */
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSMutableOrderedSet+BlockUtils.h"
#include "BlockUtils/Core/NSOrderedSet+BlockUtils.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;
using bu::testing::expectNilBlockReported;
using bu::testing::Probe;
using bu::testing::raised;
using bu::testing::show;
using bu::testing::ThreadWitness;

namespace {

// The file names the nil-block report must carry: the read-only operations report from the
// ordered-set category, the three perform operations from the mutable one.
constexpr const char* kOrderedSetFile = "BlockUtils/Core/NSOrderedSet+BlockUtils";
constexpr const char* kMutableOrderedSetFile = "BlockUtils/Core/NSMutableOrderedSet+BlockUtils";

// Wraps the probe as a test block so every member the operation asks about is recorded; the block
// holds the probe by reference, so the probe must outlive every call.
bu::Test testOf(Probe& probe)
{
    return [&probe](const ns::Value& member) { return probe.passes(member); };
}

// Same wrapping for a transform block, so each member handed to the transform shows up in the
// probe's seen string.
bu::Transform transformOf(Probe& probe)
{
    return [&probe](const ns::Value& member) { return probe.transform(member); };
}

} // namespace

// Each operation over an empty ordered set, one member that passes, and four members of which
// two pass (the test accepts 10 and above; the transform adds 1 to those and answers nil for the
// others). Each cell reads "result | what the blocks saw".
TEST(OrderedSetOperations, each_operation_over_empty_single_and_several)
{
    using Operation = std::function<std::string(ns::OrderedSet&, Probe&)>;
    struct Row {
        const char* selector;
        Operation run;
        const char* onEmpty;
        const char* onOne;
        const char* onSeveral;
    };
    const Row rows[] = {
        {"bu_each:",
         [](ns::OrderedSet& s, Probe& p) {
             // bu_each has no result, so the row returns a fixed dash and only the recorded visits
             // tell the cases apart.
             bu::bu_each(s, [&](const ns::Value& v) { p.record(show(v)); });
             return std::string("-");
         },
         "- | ", "- | 20", "- | 1 20 30 4"},
        {"bu_match:", [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_match(s, testOf(p))); },
         "nil | ", "20 | 20", "20 | 1 20"},
        {"bu_select:",
         [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_select(s, testOf(p))); }, "<> | ",
         "<20> | 20", "<20, 30> | 1 20 30 4"},
        {"bu_reject:",
         [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_reject(s, testOf(p))); }, "<> | ",
         "<> | 20", "<1, 4> | 1 20 30 4"},
        // The two nil results become one null object, at the first one's position.
        {"bu_map:", [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_map(s, transformOf(p))); },
         "<> | ", "<21> | 20", "<null, 21, 31> | 1 20 30 4"},
        {"bu_reduce:withBlock:",
         [](ns::OrderedSet& s, Probe& p) {
             return show(
                 bu::bu_reduce(s, ns::Value(), [&](const ns::Value& sum, const ns::Value& v) {
                     // Records each step as sum+member, so the seen string shows the fold's order
                     // and what each call received.
                     p.record(show(sum) + "+" + show(v));
                     // A nil sum counts as zero here, as the expected trace shows: nil+1 gives 1,
                     // then 1+20=21, 21+30=51 and 51+4=55.
                     return ns::Value(sum.integerValue() + v.integerValue());
                 }));
         },
         "nil | ", "20 | nil+20", "55 | nil+1 1+20 21+30 51+4"},
        {"bu_any:", [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_any(s, testOf(p))); },
         "NO | ", "YES | 20", "YES | 1 20"},
        {"bu_none:", [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_none(s, testOf(p))); },
         "YES | ", "NO | 20", "NO | 1 20"},
        {"bu_all:", [](ns::OrderedSet& s, Probe& p) { return show(bu::bu_all(s, testOf(p))); },
         "YES | ", "YES | 20", "NO | 1"},
        {"bu_corresponds:withBlock:",
         [](ns::OrderedSet& s, Probe& p) {
             // The list is fixed at 1, 20, 30, 4, so only the four-member receiver matches it pair
             // for pair; the single member 20 fails against 1 at the first pair, and the empty
             // receiver answers NO without a call.
             return show(bu::bu_corresponds(s, ns::Array{1, 20, 30, 4},
                                            [&](const ns::Value& v, const ns::Value& other) {
                                                p.record(show(v) + "=" + show(other));
                                                return v == other;
                                            }));
         },
         "NO | ", "NO | 20=1", "YES | 1=1 20=20 30=30 4=4"},
        {"bu_performSelect:",
         [](ns::OrderedSet& s, Probe& p) {
             // The in-place filters answer nothing, so the row shows the receiver itself after the
             // change.
             bu::bu_performSelect(s, testOf(p));
             return show(s);
         },
         "<> | ", "<20> | 20", "<20, 30> | 1 20 30 4"},
        {"bu_performReject:",
         [](ns::OrderedSet& s, Probe& p) {
             bu::bu_performReject(s, testOf(p));
             return show(s);
         },
         "<> | ", "<> | 20", "<1, 4> | 1 20 30 4"},
        // The null object replaces the first member; the second nil result finds it already a
        // member elsewhere, and that position stays as it was.
        {"bu_performMap:",
         [](ns::OrderedSet& s, Probe& p) {
             bu::bu_performMap(s, transformOf(p));
             return show(s);
         },
         "<> | ", "<21> | 20", "<null, 21, 31, 4> | 1 20 30 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        // Rebuilt for every row, each case pairing a receiver size with that row's expected cell.
        const std::pair<ns::OrderedSet, const char*> cases[] = {
            {ns::OrderedSet{}, row.onEmpty},
            {ns::OrderedSet{20}, row.onOne},
            {ns::OrderedSet{1, 20, 30, 4}, row.onSeveral}};
        for (const auto& [receiver, expected] : cases) {
            // Works on a copy so the in-place operations never touch the case's receiver and every
            // run starts from the listed members.
            ns::OrderedSet set = receiver.copy();
            // A fresh probe per case keeps one run's visits out of the next case's seen string.
            Probe probe;
            std::string result = row.run(set, probe);
            // Joining result and visits means a right answer reached by visiting extra or wrong
            // members still fails.
            EXPECT_EQ(result + " | " + probe.seen(), expected);
        }
    }
}

TEST(OrderedSetOperations, nil_block_is_reported_to_the_assertion_handler)
{
    // Default-constructed blocks hold no callable; each row hands one to its operation.
    const bu::Test noTest;
    const bu::Transform noTransform;
    struct Row {
        const char* selector;
        const char* file;
        std::function<void(ns::OrderedSet&)> run;
    };
    const Row rows[] = {
        {"bu_each:", kOrderedSetFile, [](ns::OrderedSet& s) { bu::bu_each(s, bu::Visitor()); }},
        {"bu_apply:", kOrderedSetFile, [](ns::OrderedSet& s) { bu::bu_apply(s, bu::Visitor()); }},
        {"bu_match:", kOrderedSetFile,
         [&](ns::OrderedSet& s) { EXPECT_TRUE(bu::bu_match(s, noTest).isAbsent()); }},
        {"bu_select:", kOrderedSetFile, [&](ns::OrderedSet& s) { bu::bu_select(s, noTest); }},
        {"bu_reject:", kOrderedSetFile, [&](ns::OrderedSet& s) { bu::bu_reject(s, noTest); }},
        {"bu_map:", kOrderedSetFile, [&](ns::OrderedSet& s) { bu::bu_map(s, noTransform); }},
        {"bu_reduce:withBlock:", kOrderedSetFile,
         [](ns::OrderedSet& s) { bu::bu_reduce(s, ns::Value(), bu::Reducer()); }},
        {"bu_match:", kOrderedSetFile,
         [&](ns::OrderedSet& s) { EXPECT_FALSE(bu::bu_any(s, noTest)); }},
        {"bu_match:", kOrderedSetFile, [&](ns::OrderedSet& s) { bu::bu_none(s, noTest); }},
        {"bu_all:", kOrderedSetFile,
         [&](ns::OrderedSet& s) { EXPECT_FALSE(bu::bu_all(s, noTest)); }},
        {"bu_corresponds:withBlock:", kOrderedSetFile,
         [](ns::OrderedSet& s) { EXPECT_FALSE(bu::bu_corresponds(s, s, bu::PairTest())); }},
        {"bu_performSelect:", kMutableOrderedSetFile,
         [&](ns::OrderedSet& s) { bu::bu_performSelect(s, noTest); }},
        {"bu_performReject:", kMutableOrderedSetFile,
         [&](ns::OrderedSet& s) { bu::bu_performReject(s, noTest); }},
        {"bu_performMap:", kMutableOrderedSetFile,
         [&](ns::OrderedSet& s) { bu::bu_performMap(s, noTransform); }},
    };
    for (const Row& row : rows) {
        // An empty and a two-member receiver are both tried, so the report must come even when
        // there is no member to visit.
        for (const ns::OrderedSet& receiver : {ns::OrderedSet{}, ns::OrderedSet{1, 20}}) {
            ns::OrderedSet set = receiver.copy();
            // Passes the selector and category file the report must name, with the receiver it
            // must carry.
            expectNilBlockReported([&] { row.run(set); }, row.selector, row.file, set);
            // The receiver must come out unchanged, so no in-place operation may alter members
            // when its block is missing.
            EXPECT_EQ(set, receiver);
        }
    }
    // Called directly rather than through expectNilBlockReported, the report reaches the caller as
    // a raised NSInternalInconsistencyException carrying the shared nil-block description.
    ns::OrderedSet set{1};
    EXPECT_EQ(raised([&] { bu::bu_select(set, noTest); }),
              std::string("NSInternalInconsistencyException: ") +
                  bu::testing::kNilBlockDescription);
}

// The filters answer an ordered set of the receiver's own kind, mutable for a mutable receiver,
// and empty rather than nil when nothing is left; the map answers a mutable one where a repeated
// result appears once, at its first position.
TEST(OrderedSetOperations, results_keep_the_receivers_kind_and_the_first_position)
{
    // Fixed-answer tests: none removes every member and all keeps every member, so each filter is
    // tried at both extremes.
    auto none = [](const ns::Value&) { return false; };
    auto all = [](const ns::Value&) { return true; };
    // A mutable receiver, an immutable copy with the same members, and an empty one.
    for (const ns::OrderedSet& receiver :
         {ns::OrderedSet{1, 2}, ns::OrderedSet{1, 2}.immutableCopy(), ns::OrderedSet{}}) {
        SCOPED_TRACE(receiver.isMutable() ? "mutable" : "immutable");
        // Selecting with all keeps every member, yet the result must still be a new ordered set,
        // not the receiver handed back.
        for (const ns::OrderedSet& result :
             {bu::bu_select(receiver, none), bu::bu_reject(receiver, all),
              bu::bu_select(receiver, all)}) {
            EXPECT_EQ(result.isMutable(), receiver.isMutable());
            EXPECT_FALSE(result.isSameOrderedSet(receiver));
        }
        // Filtering everything away answers an empty ordered set, not an absent value.
        EXPECT_TRUE(bu::bu_select(receiver, none).empty());
        // The map result is mutable whatever the receiver's kind.
        EXPECT_TRUE(bu::bu_map(receiver, [](const ns::Value& v) { return v; }).isMutable());
    }

    // Answers for members 1, 2 and 3 in call order; the counter relies on the map calling the
    // transform once per member, front to back.
    const char* answers[] = {"A", "B", "A"};
    size_t call = 0;
    ns::OrderedSet mapped = bu::bu_map(
        ns::OrderedSet{1, 2, 3}, [&](const ns::Value&) { return ns::Value(answers[call++]); });
    // The third answer A repeats the first, so A keeps position 0 and the result has only two
    // members.
    EXPECT_EQ(show(mapped), "<A, B>");
}

// The in-place map puts the mapped values at the changed positions in one replacement and keeps
// the very member where the mapped value is equal to it.
TEST(OrderedSetOperations, perform_map_keeps_equal_members_themselves)
{
    // Kept aside so the test can check that this very array object stays in the set.
    ns::Array inner{1, 2};
    ns::OrderedSet set{inner, 5, "drop"};
    // The array maps to an equal copy, 5 to 10, and the string to nil, which becomes the null
    // object.
    bu::bu_performMap(set, [](const ns::Value& v) -> ns::Value {
        if (v.isArray())
            return v.asArray().copy();
        if (v.isString())
            return ns::Value();
        return v.integerValue() * 2;
    });
    EXPECT_EQ(show(set), "<[1, 2], 10, null>");
    // Identity, not equality: the copy was equal to the member, so the member itself was kept.
    EXPECT_TRUE(set[0].asArray().isSameArray(inner));
}

TEST(OrderedSetOperations, corresponds_compares_pairs_up_to_the_receivers_length)
{
    struct Row {
        const char* name;
        ns::OrderedSet receiver;
        ns::Value list;
        bool expected;
        const char* seen;
    };
    // A list shorter than the receiver answers NO without calling the block for the unmatched
    // member, a longer one is compared only up to the receiver's length, and a nil list or an
    // empty receiver answers NO with no call.
    const Row rows[] = {
        {"three against two: no call for the third", ns::OrderedSet{1, 2, 3}, ns::Array{1, 2},
         false, "1=1 2=2"},
        {"two against three: the pairs decide", ns::OrderedSet{1, 2}, ns::OrderedSet{1, 2, 3}, true,
         "1=1 2=2"},
        {"nil collection", ns::OrderedSet{1}, ns::Value(), false, ""},
        {"empty against empty", ns::OrderedSet{}, ns::OrderedSet{}, false, ""},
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
}

TEST(OrderedSetOperations, a_block_that_changes_the_set_meets_the_mutation_error)
{
    // Empties the set and refills it with 64 integers, so its contents change while the walk is
    // under way.
    auto churn = [](ns::OrderedSet& s) {
        s.removeAll();
        for (int i = 0; i < 64; ++i)
            s.add(i);
    };
    const std::function<void(ns::OrderedSet&, Probe&)> operations[] = {
        [&](ns::OrderedSet& s, Probe& p) {
            bu::bu_each(s, [&](const ns::Value& v) {
                churn(s);
                // Recording after churn shows the block returned normally, so the error is raised
                // by the operation when it resumes the walk, not by the change itself.
                p.record(v.asString());
            });
        },
        [&](ns::OrderedSet& s, Probe& p) {
            bu::bu_select(s, [&](const ns::Value& v) {
                churn(s);
                p.record(v.asString());
                return true;
            });
        },
        [&](ns::OrderedSet& s, Probe& p) {
            bu::bu_performMap(s, [&](const ns::Value& v) {
                churn(s);
                p.record(v.asString());
                return v;
            });
        },
    };
    // The first member of each set, and the only one the probe may ever record.
    const std::string member(40, 'm');
    for (const auto& operation : operations) {
        ns::OrderedSet set{member, "other"};
        Probe probe;
        // rfind at position 0 tests the prefix only, so any description after the exception name
        // is accepted.
        EXPECT_EQ(raised([&] { operation(set, probe); }).rfind("NSGenericException: ", 0), 0u);
        // Exactly one block call happened: the walk goes no further after the change.
        EXPECT_EQ(probe.seen(), member);
    }
}

TEST(OrderedSetOperations, apply_visits_every_member_once_and_returns_after_the_last_call)
{
    ns::OrderedSet set;
    for (int i = 0; i < 2000; ++i)
        set.add(i);
    // Atomics because bu_apply may call the block from several threads at once.
    std::atomic<int> calls{0};
    std::atomic<int64_t> sum{0};
    ThreadWitness witness;
    bu::bu_apply(set, [&](const ns::Value& v) {
        witness.arrive();
        sum += v.integerValue();
        calls.fetch_add(1, std::memory_order_release);
    });
    // A count of 2000 read once bu_apply has returned shows it waited for every call.
    EXPECT_EQ(calls.load(std::memory_order_acquire), 2000);
    // Members 0 through 1999 sum to 1999000, so a member visited twice in place of another changes
    // the total even when the count matches.
    EXPECT_EQ(sum.load(), 1999 * 2000 / 2);
    // The witness counts distinct threads that arrived; more than one shows the calls were spread
    // across threads.
    EXPECT_GT(witness.threads(), 1u) << "the calls run concurrently";
}
