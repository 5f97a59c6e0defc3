/*
 * Table-driven tests of the blockutils index set operations. In most tests each row pairs a
 * selector name with a lambda that runs one operation, and a Probe records, as text, every index
 * the block is handed. The first test copies each receiver, runs the row and compares "result |
 * indexes seen" with the expected cell. The other tests pass empty blocks and check the assertion
 * report and the unchanged receiver, map transforms that collapse results or return NSNotFound,
 * changes to the set made from inside a block, and bu_apply running its calls concurrently.
 */
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSIndexSet+BlockUtils.h"
#include "BlockUtils/Core/NSMutableIndexSet+BlockUtils.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;
using bu::testing::expectNilBlockReported;
using bu::testing::Probe;
using bu::testing::raised;
using bu::testing::show;
using bu::testing::ThreadWitness;

namespace {

// The file name expected in the nil-block report for operations that return a new value; the
// perform variants, which change the receiver, report under the mutable file below.
constexpr const char* kIndexSetFile = "BlockUtils/Core/NSIndexSet+BlockUtils";
constexpr const char* kMutableIndexSetFile = "BlockUtils/Core/NSMutableIndexSet+BlockUtils";

// Records each index and passes those of 10 and above, so over {1, 4, 20, 30} only 20 and 30 pass.
// The lambda holds the probe by reference, so the returned test must not outlive it.
bu::IndexTest testOf(Probe& probe)
{
    return [&probe](uint64_t index) {
        probe.record(std::to_string(index));
        return index >= 10;
    };
}

// Passing indexes plus one; NSNotFound for the others.
bu::IndexTransform transformOf(Probe& probe)
{
    return [&probe](uint64_t index) {
        probe.record(std::to_string(index));
        // Both branches are uint64_t, so the lambda has one return type; for example 20 gives 21
        // and 4 gives NSNotFound.
        return index >= 10 ? index + 1 : uint64_t(ns::kNotFound);
    };
}

// Lets bu_match's no-match result read as "NSNotFound" in the expected cells.
std::string showIndex(uint64_t index)
{
    return index == ns::kNotFound ? "NSNotFound" : std::to_string(index);
}

// An empty optional is what bu_select, bu_reject and bu_map return when nothing is kept (the empty
// set, or bu_reject over {20}), and it prints as "nil", not "()".
std::string showIndexes(const std::optional<ns::IndexSet>& indexes)
{
    return indexes ? show(*indexes) : "nil";
}

} // namespace

// Each operation over an empty index set, one index that passes, and four indexes of which two
// pass (10 and above), walked in ascending order. Each cell reads "result | what the blocks saw".
TEST(IndexSetOperations, each_operation_over_empty_single_and_several)
{
    using Operation = std::function<std::string(ns::IndexSet&, Probe&)>;
    struct Row {
        const char* selector;
        Operation run;
        const char* onEmpty;
        const char* onOne;
        const char* onSeveral;
    };
    // The seen column shows which operations stop early: bu_match, bu_any and bu_none stop at 20,
    // the first pass, and bu_all stops at 1, the first failure. bu_mapIndex keeps one slot per
    // index, with null for a null result. The perform variants leave an empty set, printed "()",
    // where the copying operations give nil.
    const Row rows[] = {
        {"bu_each:",
         [](ns::IndexSet& s, Probe& p) {
             bu::bu_each(s, [&](uint64_t i) { p.record(std::to_string(i)); });
             return std::string("-");
         },
         "- | ", "- | 20", "- | 1 4 20 30"},
        {"bu_match:",
         [](ns::IndexSet& s, Probe& p) { return showIndex(bu::bu_match(s, testOf(p))); },
         "NSNotFound | ", "20 | 20", "20 | 1 4 20"},
        {"bu_select:",
         [](ns::IndexSet& s, Probe& p) { return showIndexes(bu::bu_select(s, testOf(p))); },
         "nil | ", "(20) | 20", "(20 30) | 1 4 20 30"},
        {"bu_reject:",
         [](ns::IndexSet& s, Probe& p) { return showIndexes(bu::bu_reject(s, testOf(p))); },
         "nil | ", "nil | 20", "(1 4) | 1 4 20 30"},
        {"bu_map:",
         [](ns::IndexSet& s, Probe& p) { return showIndexes(bu::bu_map(s, transformOf(p))); },
         "nil | ", "(21) | 20", "(21 31) | 1 4 20 30"},
        {"bu_mapIndex:",
         [](ns::IndexSet& s, Probe& p) {
             return show(bu::bu_mapIndex(s, [&](uint64_t i) {
                 p.record(std::to_string(i));
                 return i >= 10 ? ns::Value(i + 1) : ns::Value();
             }));
         },
         "[] | ", "[21] | 20", "[null, null, 21, 31] | 1 4 20 30"},
        {"bu_any:", [](ns::IndexSet& s, Probe& p) { return show(bu::bu_any(s, testOf(p))); },
         "NO | ", "YES | 20", "YES | 1 4 20"},
        {"bu_none:", [](ns::IndexSet& s, Probe& p) { return show(bu::bu_none(s, testOf(p))); },
         "YES | ", "NO | 20", "NO | 1 4 20"},
        {"bu_all:", [](ns::IndexSet& s, Probe& p) { return show(bu::bu_all(s, testOf(p))); },
         "YES | ", "YES | 20", "NO | 1"},
        {"bu_performSelect:",
         [](ns::IndexSet& s, Probe& p) {
             bu::bu_performSelect(s, testOf(p));
             return show(s);
         },
         "() | ", "(20) | 20", "(20 30) | 1 4 20 30"},
        {"bu_performReject:",
         [](ns::IndexSet& s, Probe& p) {
             bu::bu_performReject(s, testOf(p));
             return show(s);
         },
         "() | ", "() | 20", "(1 4) | 1 4 20 30"},
        {"bu_performMap:",
         [](ns::IndexSet& s, Probe& p) {
             bu::bu_performMap(s, transformOf(p));
             return show(s);
         },
         "() | ", "(21) | 20", "(21 31) | 1 4 20 30"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        // The several-index receiver is built out of order, yet the probe sees "1 4 20 30", so the
        // walk follows ascending index order, not insertion order.
        const std::pair<ns::IndexSet, const char*> cases[] = {
            {ns::IndexSet{}, row.onEmpty},
            {ns::IndexSet{20}, row.onOne},
            {ns::IndexSet{1, 20, 30, 4}, row.onSeveral}};
        for (const auto& [receiver, expected] : cases) {
            // A fresh copy and probe for each run, because the perform rows change the set in
            // place and would otherwise leave the case receiver changed for the next row.
            ns::IndexSet indexes = receiver.copy();
            Probe probe;
            std::string result = row.run(indexes, probe);
            // For bu_each the result is only "-", so its cells check nothing but the indexes
            // visited.
            EXPECT_EQ(result + " | " + probe.seen(), expected);
        }
    }
}

TEST(IndexSetOperations, nil_block_is_reported_to_the_assertion_handler)
{
    // Default-constructed std::function objects are empty and play the part of a nil block.
    const bu::IndexTest noTest;
    const bu::IndexTransform noTransform;
    struct Row {
        const char* selector;
        const char* file;
        std::function<void(ns::IndexSet&)> run;
    };
    // The bu_any and bu_none rows expect the report to name "bu_match:".
    const Row rows[] = {
        {"bu_each:", kIndexSetFile, [](ns::IndexSet& s) { bu::bu_each(s, bu::IndexVisitor()); }},
        {"bu_apply:", kIndexSetFile, [](ns::IndexSet& s) { bu::bu_apply(s, bu::IndexVisitor()); }},
        {"bu_match:", kIndexSetFile,
         [&](ns::IndexSet& s) { EXPECT_EQ(bu::bu_match(s, noTest), ns::kNotFound); }},
        {"bu_select:", kIndexSetFile,
         [&](ns::IndexSet& s) { EXPECT_FALSE(bu::bu_select(s, noTest)); }},
        {"bu_reject:", kIndexSetFile,
         [&](ns::IndexSet& s) { EXPECT_FALSE(bu::bu_reject(s, noTest)); }},
        {"bu_map:", kIndexSetFile,
         [&](ns::IndexSet& s) { EXPECT_FALSE(bu::bu_map(s, noTransform)); }},
        {"bu_mapIndex:", kIndexSetFile,
         [](ns::IndexSet& s) { bu::bu_mapIndex(s, bu::IndexObjectTransform()); }},
        {"bu_match:", kIndexSetFile, [&](ns::IndexSet& s) { EXPECT_FALSE(bu::bu_any(s, noTest)); }},
        {"bu_match:", kIndexSetFile, [&](ns::IndexSet& s) { bu::bu_none(s, noTest); }},
        {"bu_all:", kIndexSetFile, [&](ns::IndexSet& s) { EXPECT_FALSE(bu::bu_all(s, noTest)); }},
        {"bu_performSelect:", kMutableIndexSetFile,
         [&](ns::IndexSet& s) { bu::bu_performSelect(s, noTest); }},
        {"bu_performReject:", kMutableIndexSetFile,
         [&](ns::IndexSet& s) { bu::bu_performReject(s, noTest); }},
        {"bu_performMap:", kMutableIndexSetFile,
         [&](ns::IndexSet& s) { bu::bu_performMap(s, noTransform); }},
    };
    for (const Row& row : rows) {
        // The empty receiver is included so the block check is shown to happen even when no block
        // would ever be called.
        for (const ns::IndexSet& receiver : {ns::IndexSet{}, ns::IndexSet{1, 20}}) {
            ns::IndexSet indexes = receiver.copy();
            expectNilBlockReported([&] { row.run(indexes); }, row.selector, row.file, indexes);
            // Once the assertion handler returns, the operation must have ended without touching
            // the receiver.
            EXPECT_EQ(indexes, receiver);
        }
    }
    // Without a returning handler, raised gives the exception as "name: reason", here the internal
    // inconsistency with the shared nil-block description.
    ns::IndexSet indexes{1};
    EXPECT_EQ(raised([&] { bu::bu_performMap(indexes, noTransform); }),
              std::string("NSInternalInconsistencyException: ") +
                  bu::testing::kNilBlockDescription);
}

// The index transforms: equal results become one index, and NSNotFound, which no index set can
// hold, is left out rather than raising.
TEST(IndexSetOperations, map_and_perform_map_collect_the_mapped_indexes)
{
    struct Row {
        const char* name;
        bu::IndexTransform transform;
        const char* expected;
    };
    // Over {1, 2, 3}: adding 10 gives (11 12 13); always 5 collapses three results into (5);
    // NSNotFound for 2 keeps 1×7=7 and 3×7=21; and always NSNotFound leaves nothing, so bu_map
    // answers nil.
    const Row rows[] = {
        {"adds 10", [](uint64_t i) { return i + 10; }, "(11 12 13)"},
        {"always 5", [](uint64_t) { return uint64_t(5); }, "(5)"},
        {"NSNotFound for 2", [](uint64_t i) { return i == 2 ? uint64_t(ns::kNotFound) : i * 7; },
         "(7 21)"},
        {"always NSNotFound", [](uint64_t) { return uint64_t(ns::kNotFound); }, "nil"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ns::IndexSet source{1, 2, 3};
        std::optional<ns::IndexSet> mapped;
        EXPECT_EQ(raised([&] { mapped = bu::bu_map(source, row.transform); }), "");
        EXPECT_EQ(showIndexes(mapped), row.expected);
        // Whenever bu_map returns a set, that set is mutable.
        EXPECT_TRUE(!mapped || mapped->isMutable());

        ns::IndexSet indexes = source.copy();
        EXPECT_EQ(raised([&] { bu::bu_performMap(indexes, row.transform); }), "");
        // bu_performMap empties the receiver where bu_map returns nil, so the nil row expects
        // "()".
        EXPECT_EQ(show(indexes), std::string(row.expected) == "nil" ? "()" : row.expected);
    }
}

TEST(IndexSetOperations, a_block_that_changes_the_index_set_meets_the_mutation_error)
{
    // One block adds an index during bu_each; the other removes the index being mapped during
    // bu_performMap.
    const std::function<void(ns::IndexSet&)> operations[] = {
        [](ns::IndexSet& s) { bu::bu_each(s, [&](uint64_t) { s.add(99); }); },
        [](ns::IndexSet& s) {
            bu::bu_performMap(s, [&](uint64_t i) {
                s.remove(i);
                return i;
            });
        },
    };
    for (const auto& operation : operations) {
        ns::IndexSet indexes{1, 2, 3};
        // rfind with position 0 checks only for the prefix, so the reason text may vary.
        EXPECT_EQ(raised([&] { operation(indexes); }).rfind("NSGenericException: ", 0), 0u);
    }
}

TEST(IndexSetOperations, apply_visits_every_index_once_and_returns_after_the_last_call)
{
    // Indexes 0 through 1999: 2000 calls whose sum is 1999×2000/2 = 1999000.
    const ns::IndexSet indexes = ns::IndexSet::withRange(0, 2000);
    std::atomic<int> calls{0};
    std::atomic<uint64_t> sum{0};
    ThreadWitness witness;
    bu::bu_apply(indexes, [&](uint64_t index) {
        witness.arrive();
        sum += index;
        // The release increment pairs with the acquire load below, so a count of 2000, read once
        // bu_apply returns, shows that every call finished before it returned.
        calls.fetch_add(1, std::memory_order_release);
    });
    EXPECT_EQ(calls.load(std::memory_order_acquire), 2000);
    EXPECT_EQ(sum.load(), 1999u * 2000 / 2);
    // ThreadWitness counts the distinct threads that called arrive, so more than one means the
    // calls were spread over threads.
    EXPECT_GT(witness.threads(), 1u) << "the calls run concurrently";
}
