/*
 * Checks the unordered-set block operations and their in-place mutable counterparts with row
 * tables like the ordered-set tests, adjusted for a set whose walk order is undefined. Each row
 * says whether its operation walks every member or stops at the first pass or failure. Whole walks
 * are compared without regard to order, stopping walks against walkUntil's replay of the set's own
 * order, and results may list alternatives. Further tests cover a missing block, how the maps
 * merge equal and nil results, a block that changes the set mid-walk, and bu_apply's concurrent
 * visiting.
 */
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSMutableSet+BlockUtils.h"
#include "BlockUtils/Core/NSSet+BlockUtils.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;
using bu::testing::expectNilBlockReported;
using bu::testing::Probe;
using bu::testing::raised;
using bu::testing::show;
using bu::testing::ThreadWitness;

namespace {

// Report file names: the read-only operations report from the set category, the perform operations
// from the mutable one.
constexpr const char* kSetFile = "BlockUtils/Core/NSSet+BlockUtils";
constexpr const char* kMutableSetFile = "BlockUtils/Core/NSMutableSet+BlockUtils";

// The pass rule walkUntil replays: 10 and above passes, so of 1, 20, 30 and 4 only 20 and 30 pass.
bool passes(const ns::Value& member)
{
    return member.integerValue() >= 10;
}

// Wraps the probe as a test block that records every member asked about; the probe must outlive
// the block.
bu::Test testOf(Probe& probe)
{
    return [&probe](const ns::Value& member) { return probe.passes(member); };
}

// Same wrapping for a transform block, recording each member handed to it.
bu::Transform transformOf(Probe& probe)
{
    return [&probe](const ns::Value& member) { return probe.transform(member); };
}

// The members in the set's own walk order up to and including the first that passes (`until`
// true) or fails (`until` false).
std::string walkUntil(const ns::Set& set, bool until)
{
    Probe walked;
    // allObjects gives the set's own order, taken as the order the operations walk; if it yields
    // 1, 20, 30, 4 with until true, the result is 1 20.
    for (const ns::Value& member : set.allObjects()) {
        walked.record(show(member));
        if (passes(member) == until)
            break;
    }
    return walked.seen();
}

} // namespace

// Each operation over an empty set, one member that passes, and four members of which two pass.
// The set's order is undefined: walks over every member are compared sorted, and the ones that
// stop must have walked the set's order up to the first pass (or failure).
TEST(SetOperations, each_operation_over_empty_single_and_several)
{
    // How a row's seen string is checked: Whole regardless of order, UntilPass and UntilFail
    // against walkUntil.
    enum class Walk { Whole, UntilPass, UntilFail };
    using Operation = std::function<std::string(ns::Set&, Probe&)>;
    struct Row {
        const char* selector;
        Operation run;
        Walk walk;
        const char* onEmpty;
        const char* onOne;
        const char* onSeveral; // alternatives separated by " or "
    };
    const Row rows[] = {
        {"bu_each:",
         [](ns::Set& s, Probe& p) {
             bu::bu_each(s, [&](const ns::Value& v) { p.record(show(v)); });
             return std::string("-");
         },
         Walk::Whole, "-", "-", "-"},
        {"bu_match:", [](ns::Set& s, Probe& p) { return show(bu::bu_match(s, testOf(p))); },
         Walk::UntilPass, "nil", "20", "20 or 30"},
        {"bu_select:", [](ns::Set& s, Probe& p) { return show(bu::bu_select(s, testOf(p))); },
         Walk::Whole, "{}", "{20}", "{20, 30}"},
        {"bu_reject:", [](ns::Set& s, Probe& p) { return show(bu::bu_reject(s, testOf(p))); },
         Walk::Whole, "{}", "{}", "{1, 4}"},
        {"bu_map:", [](ns::Set& s, Probe& p) { return show(bu::bu_map(s, transformOf(p))); },
         Walk::Whole, "{}", "{21}", "{21, 31, null}"},
        // From a nil start: the first call gets nil, and the fold treats it as the member.
        {"bu_reduce:withBlock:",
         [](ns::Set& s, Probe& p) {
             int starts = 0;
             ns::Value sum =
                 bu::bu_reduce(s, ns::Value(), [&](const ns::Value& sum, const ns::Value& v) {
                     p.record(show(v));
                     if (sum.isAbsent()) {
                         ++starts;
                         return v;
                     }
                     return ns::Value(sum.integerValue() + v.integerValue());
                 });
             // The suffix shows only when the nil start was met other than once: an empty set
             // never calls the block and gives nil from 0 starts, and a fold that handed nil twice
             // would show from 2 starts.
             return show(sum) + (starts == 1 ? "" : " from " + std::to_string(starts) + " starts");
         },
         Walk::Whole, "nil from 0 starts", "20", "55"},
        {"bu_any:", [](ns::Set& s, Probe& p) { return show(bu::bu_any(s, testOf(p))); },
         Walk::UntilPass, "NO", "YES", "YES"},
        {"bu_none:", [](ns::Set& s, Probe& p) { return show(bu::bu_none(s, testOf(p))); },
         Walk::UntilPass, "YES", "NO", "NO"},
        {"bu_all:", [](ns::Set& s, Probe& p) { return show(bu::bu_all(s, testOf(p))); },
         Walk::UntilFail, "YES", "YES", "NO"},
        {"bu_performSelect:",
         [](ns::Set& s, Probe& p) {
             bu::bu_performSelect(s, testOf(p));
             return show(s);
         },
         Walk::Whole, "{}", "{20}", "{20, 30}"},
        {"bu_performReject:",
         [](ns::Set& s, Probe& p) {
             bu::bu_performReject(s, testOf(p));
             return show(s);
         },
         Walk::Whole, "{}", "{}", "{1, 4}"},
        // Nil results are dropped (where bu_map adds one null object).
        {"bu_performMap:",
         [](ns::Set& s, Probe& p) {
             bu::bu_performMap(s, transformOf(p));
             return show(s);
         },
         Walk::Whole, "{}", "{21}", "{21, 31}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        const std::pair<std::vector<ns::Value>, const char*> cases[] = {
            {{}, row.onEmpty}, {{20}, row.onOne}, {{1, 20, 30, 4}, row.onSeveral}};
        for (const auto& [members, expected] : cases) {
            // Built from an array of the members, so the walk order is the set's own, not the
            // listing order.
            ns::Set set = ns::Set(ns::Array(members));
            SCOPED_TRACE(show(set));
            // Computed before the run from the same set, so it predicts the order the operation
            // will take.
            const std::string walked =
                row.walk == Walk::Whole ? "" : walkUntil(set, row.walk == Walk::UntilPass);
            Probe probe;
            std::string result = row.run(set, probe);
            // Padding both ends with the separator lets each alternative, first and last included,
            // match only whole: for 20 or 30, a result of 30 is found between separators, while 3
            // would not be.
            std::string alternatives = std::string(" or ") + expected + " or ";
            EXPECT_NE(alternatives.find(" or " + result + " or "), std::string::npos) << result;
            // Whole walks are compared regardless of order against the listed members.
            if (row.walk == Walk::Whole) {
                Probe all;
                for (const ns::Value& member : members)
                    all.record(show(member));
                EXPECT_EQ(probe.seenInAnyOrder(), all.seenInAnyOrder());
            } else {
                // Stopping walks must follow the set's order up to the deciding member and no
                // further.
                EXPECT_EQ(probe.seen(), walked);
            }
            // The match answers the last member walked, the first that passed; an empty set walks
            // nothing and skips this check.
            if (std::string(row.selector) == "bu_match:" && !walked.empty()) {
                EXPECT_EQ(walked.substr(walked.rfind(' ') + 1), result);
            }
        }
    }
}

TEST(SetOperations, nil_block_is_reported_to_the_assertion_handler)
{
    const bu::Test noTest;
    const bu::Transform noTransform;
    struct Row {
        const char* selector;
        const char* file;
        std::function<void(ns::Set&)> run;
    };
    const Row rows[] = {
        {"bu_each:", kSetFile, [](ns::Set& s) { bu::bu_each(s, bu::Visitor()); }},
        {"bu_apply:", kSetFile, [](ns::Set& s) { bu::bu_apply(s, bu::Visitor()); }},
        {"bu_match:", kSetFile,
         [&](ns::Set& s) { EXPECT_TRUE(bu::bu_match(s, noTest).isAbsent()); }},
        {"bu_select:", kSetFile, [&](ns::Set& s) { bu::bu_select(s, noTest); }},
        {"bu_reject:", kSetFile, [&](ns::Set& s) { bu::bu_reject(s, noTest); }},
        {"bu_map:", kSetFile, [&](ns::Set& s) { bu::bu_map(s, noTransform); }},
        {"bu_reduce:withBlock:", kSetFile,
         [](ns::Set& s) { EXPECT_EQ(bu::bu_reduce(s, 5, bu::Reducer()), ns::Value(5)); }},
        {"bu_match:", kSetFile, [&](ns::Set& s) { EXPECT_FALSE(bu::bu_any(s, noTest)); }},
        {"bu_match:", kSetFile, [&](ns::Set& s) { bu::bu_none(s, noTest); }},
        {"bu_all:", kSetFile, [&](ns::Set& s) { EXPECT_FALSE(bu::bu_all(s, noTest)); }},
        {"bu_performSelect:", kMutableSetFile,
         [&](ns::Set& s) { bu::bu_performSelect(s, noTest); }},
        {"bu_performReject:", kMutableSetFile,
         [&](ns::Set& s) { bu::bu_performReject(s, noTest); }},
        {"bu_performMap:", kMutableSetFile, [&](ns::Set& s) { bu::bu_performMap(s, noTransform); }},
    };
    for (const Row& row : rows) {
        // As for ordered sets, an empty and a two-member receiver, each left unchanged by the
        // report.
        for (const ns::Set& receiver : {ns::Set{}, ns::Set{1, 20}}) {
            ns::Set set = receiver.copy();
            expectNilBlockReported([&] { row.run(set); }, row.selector, row.file, set);
            EXPECT_EQ(set, receiver);
        }
    }
    // Outside the report helper the missing transform raises NSInternalInconsistencyException with
    // the shared nil-block description.
    ns::Set set{1};
    EXPECT_EQ(raised([&] { bu::bu_map(set, noTransform); }),
              std::string("NSInternalInconsistencyException: ") +
                  bu::testing::kNilBlockDescription);
}

// Equal results become one member, and every nil result together one null object; the in-place
// map drops nil results, so all nils leave the set empty.
TEST(SetOperations, map_collapses_equal_results_and_nils)
{
    // Three distinct strings, so any merging in a result comes from the transform's answers.
    const ns::Set three{"a", "b", "c"};
    struct Row {
        const char* name;
        bu::Transform transform;
        const char* mapped;
        const char* performed;
    };
    const Row rows[] = {
        {"the same object for all", [](const ns::Value&) { return ns::Value("same"); }, "{same}",
         "{same}"},
        {"nil for all", [](const ns::Value&) { return ns::Value(); }, "{null}", "{}"},
        {"nil for one", [](const ns::Value& v) { return v == ns::Value("b") ? ns::Value() : v; },
         "{a, c, null}", "{a, c}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ns::Set mapped = bu::bu_map(three, row.transform);
        EXPECT_EQ(show(mapped), row.mapped);
        // bu_map answers a mutable set even from a constant receiver.
        EXPECT_TRUE(mapped.isMutable());
        // A copy, so the constant receiver stays intact for the next row's bu_map.
        ns::Set set = three.copy();
        bu::bu_performMap(set, row.transform);
        EXPECT_EQ(show(set), row.performed);
    }
}

TEST(SetOperations, a_block_that_changes_the_set_meets_the_mutation_error)
{
    // Empties and refills the set with 64 integers while the walk is under way.
    auto churn = [](ns::Set& s) {
        s.removeAll();
        for (int i = 0; i < 64; ++i)
            s.add(i);
    };
    const std::function<void(ns::Set&, Probe&)> operations[] = {
        [&](ns::Set& s, Probe& p) {
            bu::bu_each(s, [&](const ns::Value& v) {
                churn(s);
                p.record(v.asString());
            });
        },
        [&](ns::Set& s, Probe& p) {
            // Answering false keeps bu_match walking, so the error comes when it goes on after the
            // change.
            bu::bu_match(s, [&](const ns::Value& v) {
                churn(s);
                p.record(v.asString());
                return false;
            });
        },
        [&](ns::Set& s, Probe& p) {
            bu::bu_performMap(s, [&](const ns::Value& v) {
                churn(s);
                p.record(v.asString());
                return v;
            });
        },
    };
    const std::string member(40, 'm');
    for (const auto& operation : operations) {
        // A single member, so the probe records it once and the raise must follow that first block
        // call.
        ns::Set set{member};
        Probe probe;
        // Only the prefix is checked, so any description after the exception name passes.
        EXPECT_EQ(raised([&] { operation(set, probe); }).rfind("NSGenericException: ", 0), 0u);
        EXPECT_EQ(probe.seen(), member);
    }
}

TEST(SetOperations, apply_visits_every_member_once_and_returns_after_the_last_call)
{
    ns::Set set;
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
    // the total.
    EXPECT_EQ(sum.load(), 1999 * 2000 / 2);
    // More than one distinct thread arriving shows the calls were spread across threads.
    EXPECT_GT(witness.threads(), 1u) << "the calls run concurrently";
}
