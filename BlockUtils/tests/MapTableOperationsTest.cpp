#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSMapTable+BlockUtils.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;
using bu::testing::expectNilBlockReported;
using bu::testing::Probe;
using bu::testing::raised;
using bu::testing::show;
using bu::testing::showItem;
using Item = ns::MapTable::Item;
using Options = ns::PointerFunctions;

namespace {

constexpr const char* kMapTableFile = "BlockUtils/Core/NSMapTable+BlockUtils";

std::string entry(const Item& key, const Item& object)
{
    return showItem(key) + "=" + showItem(object);
}

bool passes(const Item& object)
{
    return object.value().integerValue() >= 10;
}

bu::TableEntryTest testOf(Probe& probe)
{
    return [&probe](const Item& key, const Item& object) {
        probe.record(entry(key, object));
        return passes(object);
    };
}

// Passing objects plus one; nil for the others.
bu::TableEntryTransform transformOf(Probe& probe)
{
    return [&probe](const Item& key, const Item& object) -> Item {
        probe.record(entry(key, object));
        if (!passes(object))
            return {};
        return object.value().integerValue() + 1;
    };
}

using Entries = std::vector<std::pair<const char*, int>>;

// A table of text keys and numbers, both held strongly and compared by equality.
ns::MapTable tableOf(const Entries& entries)
{
    ns::MapTable table(Options::kStrongMemory, Options::kStrongMemory);
    for (const auto& [key, object] : entries)
        table.setObject(object, key);
    return table;
}

// The entries in the table's own walk order up to and including the first whose object passes
// (`until` true) or fails (`until` false), as the probe records them.
std::string walkUntil(const ns::MapTable& table, bool until)
{
    std::string seen;
    for (const Item& key : table.keys()) {
        Item object = table.objectForKey(key);
        seen += (seen.empty() ? "" : " ") + entry(key, object);
        if (passes(object) == until)
            break;
    }
    return seen;
}

// A key equal to every other probe key but distinct from it, for tables that compare keys by
// identity.
class Token : public ns::Object {
public:
    bool isEqual(const ns::Object& other) const override
    {
        return dynamic_cast<const Token*>(&other) != nullptr;
    }
    size_t hash() const override { return 7; }
};

} // namespace

// Each operation over an empty table, one entry that passes, and four entries of which two pass.
// The table's order is undefined: the walks that visit every entry are shown sorted, and the
// ones that stop must have walked the table's order up to the first pass (or failure), the
// match answering that entry's object.
TEST(MapTableOperations, each_operation_over_empty_single_and_several)
{
    enum class Walk { Whole, UntilPass, UntilFail };
    using Operation = std::function<std::string(ns::MapTable&, Probe&)>;
    struct Row {
        const char* selector;
        Operation run;
        Walk walk;
        const char* onEmpty;
        const char* onOne;
        const char* onSeveral; // alternatives separated by " or "
    };
    const Row rows[] = {
        {"bu_enumerateKeysAndObjectsUsingBlock:",
         [](ns::MapTable& t, Probe& p) {
             bu::bu_enumerateKeysAndObjectsUsingBlock(
                 t, [&](const Item& k, const Item& v, bool&) { p.record(entry(k, v)); });
             return std::string("-");
         },
         Walk::Whole, "-", "-", "-"},
        {"bu_each:",
         [](ns::MapTable& t, Probe& p) {
             bu::bu_each(t, [&](const Item& k, const Item& v) { p.record(entry(k, v)); });
             return std::string("-");
         },
         Walk::Whole, "-", "-", "-"},
        {"bu_match:",
         [](ns::MapTable& t, Probe& p) { return showItem(bu::bu_match(t, testOf(p))); },
         Walk::UntilPass, "nil", "20", "20 or 30"},
        {"bu_select:", [](ns::MapTable& t, Probe& p) { return show(bu::bu_select(t, testOf(p))); },
         Walk::Whole, "{}", "{a: 20}", "{b: 20, c: 30}"},
        {"bu_reject:", [](ns::MapTable& t, Probe& p) { return show(bu::bu_reject(t, testOf(p))); },
         Walk::Whole, "{}", "{}", "{a: 1, d: 4}"},
        {"bu_map:", [](ns::MapTable& t, Probe& p) { return show(bu::bu_map(t, transformOf(p))); },
         Walk::Whole, "{}", "{a: 21}", "{a: null, b: 21, c: 31, d: null}"},
        {"bu_any:", [](ns::MapTable& t, Probe& p) { return show(bu::bu_any(t, testOf(p))); },
         Walk::UntilPass, "NO", "YES", "YES"},
        {"bu_none:", [](ns::MapTable& t, Probe& p) { return show(bu::bu_none(t, testOf(p))); },
         Walk::UntilPass, "YES", "NO", "NO"},
        {"bu_all:", [](ns::MapTable& t, Probe& p) { return show(bu::bu_all(t, testOf(p))); },
         Walk::UntilFail, "YES", "YES", "NO"},
        {"bu_performSelect:",
         [](ns::MapTable& t, Probe& p) {
             bu::bu_performSelect(t, testOf(p));
             return show(t);
         },
         Walk::Whole, "{}", "{a: 20}", "{b: 20, c: 30}"},
        {"bu_performReject:",
         [](ns::MapTable& t, Probe& p) {
             bu::bu_performReject(t, testOf(p));
             return show(t);
         },
         Walk::Whole, "{}", "{}", "{a: 1, d: 4}"},
        // A nil result keeps the entry's object (where bu_map stores the null object).
        {"bu_performMap:",
         [](ns::MapTable& t, Probe& p) {
             bu::bu_performMap(t, transformOf(p));
             return show(t);
         },
         Walk::Whole, "{}", "{a: 21}", "{a: 1, b: 21, c: 31, d: 4}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        const std::pair<Entries, const char*> cases[] = {
            {{}, row.onEmpty},
            {{{"a", 20}}, row.onOne},
            {{{"a", 1}, {"b", 20}, {"c", 30}, {"d", 4}}, row.onSeveral}};
        for (const auto& [entries, expected] : cases) {
            ns::MapTable receiver = tableOf(entries);
            SCOPED_TRACE(show(receiver));
            const std::string walked =
                row.walk == Walk::Whole ? "" : walkUntil(receiver, row.walk == Walk::UntilPass);
            Probe probe;
            std::string result = row.run(receiver, probe);
            std::string alternatives = std::string(" or ") + expected + " or ";
            EXPECT_NE(alternatives.find(" or " + result + " or "), std::string::npos) << result;
            if (row.walk == Walk::Whole) {
                Probe all;
                for (const auto& [key, object] : entries)
                    all.record(entry(key, object));
                EXPECT_EQ(probe.seenInAnyOrder(), all.seenInAnyOrder());
            } else {
                EXPECT_EQ(probe.seen(), walked);
            }
            // The match answers the object of the entry its walk stopped at.
            if (std::string(row.selector) == "bu_match:" && !walked.empty()) {
                EXPECT_EQ(walked.substr(walked.rfind('=') + 1), result);
            }
        }
    }
}

// Every operation checks its block, the walker and bu_reject included; a handler that returns
// ends the operation and leaves the table as it was.
TEST(MapTableOperations, nil_block_is_reported_to_the_assertion_handler)
{
    const bu::TableEntryTest noTest;
    const bu::TableEntryTransform noTransform;
    struct Row {
        const char* selector;
        std::function<void(ns::MapTable&)> run;
    };
    const Row rows[] = {
        {"bu_enumerateKeysAndObjectsUsingBlock:",
         [](ns::MapTable& t) { bu::bu_enumerateKeysAndObjectsUsingBlock(t, {}); }},
        {"bu_each:", [](ns::MapTable& t) { bu::bu_each(t, {}); }},
        {"bu_match:", [&](ns::MapTable& t) { EXPECT_TRUE(bu::bu_match(t, noTest).isNone()); }},
        {"bu_select:", [&](ns::MapTable& t) { EXPECT_TRUE(bu::bu_select(t, noTest).empty()); }},
        {"bu_reject:", [&](ns::MapTable& t) { EXPECT_TRUE(bu::bu_reject(t, noTest).empty()); }},
        {"bu_map:", [&](ns::MapTable& t) { EXPECT_TRUE(bu::bu_map(t, noTransform).empty()); }},
        {"bu_match:", [&](ns::MapTable& t) { EXPECT_FALSE(bu::bu_any(t, noTest)); }},
        {"bu_match:", [&](ns::MapTable& t) { bu::bu_none(t, noTest); }},
        {"bu_all:", [&](ns::MapTable& t) { EXPECT_FALSE(bu::bu_all(t, noTest)); }},
        {"bu_performSelect:", [&](ns::MapTable& t) { bu::bu_performSelect(t, noTest); }},
        {"bu_performReject:", [&](ns::MapTable& t) { bu::bu_performReject(t, noTest); }},
        {"bu_performMap:", [&](ns::MapTable& t) { bu::bu_performMap(t, noTransform); }},
    };
    for (const Row& row : rows) {
        for (bool empty : {true, false}) {
            ns::MapTable table = empty ? tableOf({}) : tableOf({{"a", 1}, {"b", 20}});
            const std::string before = show(table);
            expectNilBlockReported([&] { row.run(table); }, row.selector, kMapTableFile, table);
            EXPECT_EQ(show(table), before);
        }
    }
    ns::MapTable table = tableOf({{"a", 1}});
    EXPECT_EQ(raised([&] { bu::bu_reject(table, noTest); }),
              std::string("NSInternalInconsistencyException: ") +
                  bu::testing::kNilBlockDescription);
}

// New tables hold their entries as the receiver does: same key and value functions, also when
// empty.
TEST(MapTableOperations, select_reject_and_map_keep_the_receivers_options)
{
    const Options::Options keyOptions = Options::kStrongMemory | Options::kObjectPointerPersonality;
    const Options::Options valueOptions = Options::kWeakMemory;
    auto object = std::make_shared<ns::Object>();
    for (bool empty : {true, false}) {
        ns::MapTable table(keyOptions, valueOptions);
        if (!empty)
            table.setObject(object, "key");
        auto keep = [](const Item&, const Item&) { return true; };
        const ns::MapTable results[] = {
            bu::bu_select(table, keep), bu::bu_reject(table, keep),
            bu::bu_map(table, [](const Item&, const Item& v) { return v; })};
        for (const ns::MapTable& result : results) {
            EXPECT_FALSE(result.isSameMapTable(table));
            EXPECT_EQ(result.keyPointerFunctions().options(), keyOptions);
            EXPECT_EQ(result.valuePointerFunctions().options(), valueOptions);
        }
        EXPECT_EQ(results[0].size(), empty ? 0u : 1u);
        EXPECT_EQ(results[1].size(), 0u);
        EXPECT_EQ(object.use_count(), 1) << "a weak table's result holds its objects weakly too";
    }
}

// A weakly held object that went away reaches the blocks as nil: a match on it answers nil, so
// bu_any answers NO even though the block accepted the entry.
TEST(MapTableOperations, a_value_gone_away_reaches_the_block_as_nil)
{
    ns::MapTable table(Options::kStrongMemory, Options::kWeakMemory);
    auto delegate = std::make_shared<ns::Object>();
    table.setObject(delegate, "delegate");
    delegate.reset();

    Probe probe;
    auto accept = [&](const Item& key, const Item& object) {
        probe.record(entry(key, object));
        return true;
    };
    EXPECT_TRUE(bu::bu_match(table, accept).isNone());
    EXPECT_FALSE(bu::bu_any(table, accept));
    EXPECT_TRUE(bu::bu_none(table, accept));
    bu::bu_enumerateKeysAndObjectsUsingBlock(
        table,
        [&](const Item& key, const Item& object, bool&) { probe.record(entry(key, object)); });
    EXPECT_EQ(probe.seen(), "delegate=nil delegate=nil delegate=nil delegate=nil");
}

TEST(MapTableOperations, the_walker_stops_after_the_call_that_sets_the_flag)
{
    ns::MapTable table = tableOf({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
    for (int stopAt : {1, 2, 5}) {
        int calls = 0;
        bu::bu_enumerateKeysAndObjectsUsingBlock(table, [&](const Item&, const Item&, bool& stop) {
            if (++calls == stopAt)
                stop = true;
        });
        EXPECT_EQ(calls, stopAt);
    }
}

// Keys that are equal but distinct stay two entries in a table that compares keys by identity:
// the results are written back under the very keys the table holds.
TEST(MapTableOperations, perform_map_writes_back_under_the_tables_own_keys)
{
    ns::MapTable table(Options::kStrongMemory | Options::kObjectPointerPersonality,
                       Options::kStrongMemory);
    auto first = std::make_shared<Token>();
    auto second = std::make_shared<Token>();
    table.setObject(1, first);
    table.setObject(2, second);
    bu::bu_performMap(
        table, [](const Item&, const Item& v) -> Item { return v.value().integerValue() * 10; });
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.objectForKey(first).value(), ns::Value(10));
    EXPECT_EQ(table.objectForKey(second).value(), ns::Value(20));
}

TEST(MapTableOperations, a_block_that_changes_the_table_meets_the_mutation_error)
{
    const std::function<void(ns::MapTable&)> operations[] = {
        [](ns::MapTable& t) {
            bu::bu_each(t, [&](const Item&, const Item&) { t.setObject(9, "z"); });
        },
        [](ns::MapTable& t) {
            bu::bu_performSelect(t, [&](const Item& k, const Item&) {
                t.removeObjectForKey(k);
                return true;
            });
        },
    };
    for (const auto& operation : operations) {
        ns::MapTable table = tableOf({{"a", 1}, {"b", 2}});
        EXPECT_EQ(raised([&] { operation(table); }).rfind("NSGenericException: ", 0), 0u);
    }
}
