// Sets, ordered sets, index sets and map tables: membership by the platform's equality, the
// range bookkeeping of index sets, the memory and equality options of map tables, and
// immutable copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/MapTable.h"
#include "foundation/OrderedSet.h"
#include "foundation/Set.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

using ns::Array;
using ns::IndexSet;
using ns::MapTable;
using ns::OrderedSet;
using ns::PointerFunctions;
using ns::Set;
using ns::Value;

namespace {

// The name of the exception `action` raises, or "" when it raises none.
template <typename Action> std::string raisedName(Action&& action)
{
    // An exception that is not an ns::Exception escapes the helper and fails the test.
    try {
        action();
    } catch (const ns::Exception& exception) {
        return exception.name();
    }
    return "";
}

// Turns location and length pairs into ranges that compare directly with IndexSet::ranges().
std::vector<IndexSet::IndexRange>
rangesOf(std::initializer_list<std::pair<uint64_t, uint64_t>> spans)
{
    std::vector<IndexSet::IndexRange> ranges;
    for (auto [location, length] : spans)
        ranges.push_back({location, length});
    return ranges;
}

} // namespace

TEST(IndexSet, keeps_runs_of_indexes_as_ranges_and_splits_them_on_removal)
{
    IndexSet indexes;
    // Added out of order: 5, 6 and 7 merge into one range of length 3, and 9 stays alone, so four
    // indexes sit in two ranges.
    for (uint64_t index : {9, 5, 7, 6})
        indexes.add(index);
    EXPECT_EQ(indexes.ranges(), rangesOf({{5, 3}, {9, 1}}));
    EXPECT_EQ(indexes.count(), 4u);
    EXPECT_EQ(indexes.description(), "[number of indexes: 4 (in 2 ranges), indexes: (5-7 9)]");

    // Removing 6 splits 5-7 into two single-index ranges.
    indexes.remove(6);
    EXPECT_EQ(indexes.ranges(), rangesOf({{5, 1}, {7, 1}, {9, 1}}));
    EXPECT_FALSE(indexes.contains(6));
    EXPECT_TRUE(indexes.contains(7));

    // A range bridging two runs joins them; one touching a run extends it.
    indexes.addRange(6, 3);
    EXPECT_EQ(indexes.ranges(), rangesOf({{5, 5}}));
    // Removing 0 through 6 trims 5-9 to the range that starts at 7 with length 3.
    indexes.removeRange(0, 7);
    EXPECT_EQ(indexes.ranges(), rangesOf({{7, 3}}));
    EXPECT_EQ(indexes.firstIndex(), 7u);
    EXPECT_EQ(indexes.lastIndex(), 9u);
    // An empty set answers kNotFound for its first index.
    EXPECT_EQ(IndexSet().firstIndex(), ns::kNotFound);
}

TEST(IndexSet, refuses_not_found_and_beyond_and_immutable_copies_refuse_changes)
{
    IndexSet indexes{1, 2};
    // kNotFound - 1 is accepted, while kNotFound, UINT64_MAX and a two-index range starting at
    // kNotFound - 1 are refused.
    EXPECT_EQ(raisedName([&] { indexes.add(ns::kNotFound); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { indexes.addRange(ns::kNotFound - 1, 2); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { indexes.add(UINT64_MAX); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { indexes.add(ns::kNotFound - 1); }), "");
    EXPECT_EQ(indexes.ranges(), rangesOf({{1, 2}, {ns::kNotFound - 1, 1}}));

    // The immutable copy refuses changes but compares equal to its source. mutableCopy gives an
    // independent set, so clearing it leaves frozen with three indexes.
    IndexSet frozen = indexes.immutableCopy();
    EXPECT_FALSE(frozen.isMutable());
    EXPECT_EQ(raisedName([&] { frozen.add(5); }), "NSInvalidArgumentException");
    EXPECT_EQ(frozen, indexes);
    IndexSet thawed = frozen.mutableCopy();
    thawed.removeAll();
    EXPECT_TRUE(thawed.empty());
    EXPECT_EQ(frozen.count(), 3u);
}

TEST(Set, holds_each_value_once_by_the_platforms_equality)
{
    auto home = std::make_shared<ns::URL>(*ns::URL::URLWithString("https://example.com/a"));
    auto sameHome = std::make_shared<ns::URL>(*ns::URL::URLWithString("https://example.com/a"));
    Set set{1, 1.0, true, "a", home, sameHome, Array{1, 2}, Array{1, 2}};
    // 1 and 1.0 are one number; true is not a number; the two URLs are equal; so are the arrays.
    EXPECT_EQ(set.size(), 5u);
    // An unsigned 1 and a Decimal 1 also match the stored number.
    EXPECT_TRUE(set.contains(Value(1u)));
    EXPECT_TRUE(set.contains(ns::Decimal::fromInt64(1)));
    EXPECT_FALSE(set.contains(Value(2)));
    // member(sameHome) answers home, so the first equal instance added is the one kept.
    EXPECT_EQ(set.member(sameHome).asObject(), home) << "member: answers the stored instance";
    // An absent Value cannot be added.
    EXPECT_EQ(raisedName([&] { set.add(Value()); }), "NSInvalidArgumentException");

    Set other = Set(set.allObjects());
    EXPECT_EQ(Value(other), Value(set));
    other.remove("a");
    EXPECT_NE(Value(other), Value(set));
    // setSet makes the sets equal, yet they stay distinct objects, so isSameSet is false.
    set.setSet(other);
    EXPECT_EQ(set, other);
    EXPECT_FALSE(set.isSameSet(other));

    Value asValue = set;
    EXPECT_TRUE(asValue.isSet());
    asValue.asSet().add("shared");
    EXPECT_TRUE(set.contains("shared")) << "a Value shares the set, as with arrays";
}

TEST(OrderedSet, keeps_first_appearances_and_never_duplicates_on_replace)
{
    // Duplicates keep their first position, so the second a is dropped.
    OrderedSet ordered(Array{"a", "b", "a", "c"});
    EXPECT_EQ(ordered.array(), (Array{"a", "b", "c"}));
    EXPECT_EQ(ordered.indexOf("c"), 2u);
    EXPECT_EQ(ordered.indexOf("z"), ns::kNotFound);

    // Replacing with a value already stored at another index changes nothing. A new value replaces
    // a, which is then no longer found.
    ordered.replace(0, "c");
    EXPECT_EQ(ordered.array(), (Array{"a", "b", "c"})) << "\"c\" is already at index 2";
    ordered.replace(0, "z");
    EXPECT_EQ(ordered.array(), (Array{"z", "b", "c"}));
    EXPECT_EQ(ordered.indexOf("a"), ns::kNotFound);

    // Indexes 0 and 2 receive x and y, in that order.
    ordered.replaceObjectsAtIndexes(IndexSet{0, 2}, Array{"x", "y"});
    EXPECT_EQ(ordered.array(), (Array{"x", "b", "y"}));
    EXPECT_EQ(ordered.objectsAtIndexes(IndexSet{0, 2}), (Array{"x", "y"}));
    ordered.removeObjectsAtIndexes(IndexSet{0, 1});
    EXPECT_EQ(ordered.array(), (Array{"y"}));
    EXPECT_EQ(ordered.indexOf("y"), 0u) << "indexes follow a removal";

    // Fewer replacement objects than indexes is refused. Index 1 is out of range for a one-element
    // set, and the refused removal leaves the size at 1.
    EXPECT_EQ(raisedName([&] { ordered.replaceObjectsAtIndexes(IndexSet{0}, Array{}); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] {
                  ordered.removeObjectsAtIndexes(IndexSet{0, 1});
              }),
              "NSRangeException");
    EXPECT_EQ(ordered.size(), 1u) << "a refused removal removes nothing";
    EXPECT_EQ(raisedName([&] { (void)ordered[1]; }), "NSRangeException");

    OrderedSet frozen = ordered.immutableCopy();
    EXPECT_EQ(raisedName([&] { frozen.add("q"); }), "NSInvalidArgumentException");
    // Even copy() of an immutable ordered set gives a mutable one.
    EXPECT_TRUE(frozen.copy().isMutable());
}

TEST(Array, immutable_copies_refuse_changes_and_objects_at_indexes_are_immutable)
{
    Array list{"a", "b", "c"};
    // objectsAtIndexes answers an immutable array even from a mutable source, and index 3 of a
    // three-element array is out of range.
    Array picked = list.objectsAtIndexes(IndexSet{0, 2});
    EXPECT_EQ(picked, (Array{"a", "c"}));
    EXPECT_FALSE(picked.isMutable());
    EXPECT_EQ(raisedName([&] { picked.push_back("d"); }), "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] { (void)list.objectsAtIndexes(IndexSet{3}); }), "NSRangeException");
    EXPECT_TRUE(list.isMutable());

    // The immutable dictionary copy refuses set and keeps its original value.
    ns::Dictionary frozen = ns::Dictionary{{"k", 1}}.immutableCopy();
    EXPECT_EQ(raisedName([&] { frozen.set("k", 2); }), "NSInvalidArgumentException");
    EXPECT_EQ(frozen["k"].integerValue(), 1);
}

TEST(MapTable, weak_value_goes_away_with_its_last_owner_and_leaves_its_key)
{
    // Keys are held strongly and values weakly. The table takes no ownership of owner, so its
    // use_count stays 1.
    MapTable table(PointerFunctions::kStrongMemory, PointerFunctions::kWeakMemory);
    auto owner = std::make_shared<ns::Object>();
    table.setObject(owner, "delegate");
    table.setObject("kept", "name");
    EXPECT_EQ(table.objectForKey("delegate").value().asObject(), owner);
    EXPECT_EQ(owner.use_count(), 1) << "the table does not own the value";

    // Dropping the last owner empties the value, but its key stays listed beside name. The keys
    // are sorted before comparing so the assertion does not depend on table order.
    owner.reset();
    EXPECT_TRUE(table.objectForKey("delegate").isNone());
    EXPECT_EQ(table.objectForKey("name").value(), Value("kept"));
    std::vector<std::string> keys;
    for (const auto& key : table.keys())
        keys.push_back(key.value().asString());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"delegate", "name"}));

    // A weakly held key that goes away takes its entry with it.
    MapTable byObject(PointerFunctions::kWeakMemory, PointerFunctions::kStrongMemory);
    auto key = std::make_shared<ns::Object>();
    byObject.setObject("value", key);
    EXPECT_EQ(byObject.size(), 1u);
    // Releasing the key object alone brings the size to 0, with no call on the table.
    key.reset();
    EXPECT_EQ(byObject.size(), 0u);
    EXPECT_TRUE(byObject.keys().empty());
}

TEST(MapTable, opaque_keys_compare_by_pointer_or_by_their_equality_function)
{
    // 258: opaque memory, opaque personality; 0: values held strongly.
    MapTable table(258, 0, 1);
    // first and second hold equal ints at different addresses, and with no equality function keys
    // match only by address.
    int first = 7, second = 7;
    table.setObject("first", &first);
    EXPECT_EQ(table.objectForKey(&first).value(), Value("first"));
    EXPECT_TRUE(table.objectForKey(&second).isNone()) << "equal contents, other pointer";
    EXPECT_EQ(table.keyPointerFunctions().options(), 258u);
    EXPECT_EQ(table.valuePointerFunctions().options(), 0u);

    // With an equality and a description function, as a selector-keyed table sets them.
    PointerFunctions keys(258);
    // With equality and a hash on the pointed-to int, &second finds the entry stored under &first,
    // and the description function renders that key as key7.
    keys.setIsEqualFunction([](const void* a, const void* b, PointerFunctions::SizeFunction) {
        return *static_cast<const int*>(a) == *static_cast<const int*>(b);
    });
    keys.setHashFunction([](const void* item, PointerFunctions::SizeFunction) {
        return static_cast<size_t>(*static_cast<const int*>(item));
    });
    keys.setDescriptionFunction(
        [](const void* item) { return "key" + std::to_string(*static_cast<const int*>(item)); });
    MapTable byContents(keys, PointerFunctions(0));
    byContents.setObject("found", &first);
    EXPECT_EQ(byContents.objectForKey(&second).value(), Value("found"));
    EXPECT_EQ(byContents.description(), "NSMapTable {\nkey7 -> found\n}");
    EXPECT_TRUE(byContents.keyPointerFunctions().isEqualFunction() != nullptr);
}

TEST(MapTable, copy_in_values_are_copied_by_their_size_function_and_keys_are_not_retained)
{
    // Two fixed-size char arrays, so copying sizeof(Record) bytes captures both names.
    struct Record {
        char setter[24];
        char getter[24];
    };
    // 514: object-pointer personality, opaque memory; 66563: copy-in, structure personality,
    // allocated memory.
    PointerFunctions values(66563);
    values.setSizeFunction([](const void*) { return sizeof(Record); });
    values.setDescriptionFunction([](const void* item) {
        const auto* record = static_cast<const Record*>(item);
        return std::string("(setter: ") + record->setter + ", getter: " + record->getter + ")";
    });
    MapTable table(PointerFunctions(514), values, 0);

    auto protocol = std::make_shared<ns::URL>(*ns::URL::URLWithString("proto:Delegate"));
    auto equalProtocol = std::make_shared<ns::URL>(*ns::URL::URLWithString("proto:Delegate"));
    Record record{"setDelegate:", "delegate"};
    table.setObject(static_cast<const void*>(&record), protocol);
    // Changing the caller's record after storing shows the table kept its own copy, which still
    // reads setDelegate:.
    std::strcpy(record.setter, "changed");

    EXPECT_EQ(protocol.use_count(), 1) << "opaque memory does not retain the key";
    const auto* stored = static_cast<const Record*>(table.objectForKey(protocol).pointer());
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &record);
    EXPECT_STREQ(stored->setter, "setDelegate:");
    EXPECT_STREQ(stored->getter, "delegate");
    // equalProtocol equals protocol by value but is another object, and these keys match only by
    // identity.
    EXPECT_TRUE(table.objectForKey(equalProtocol).isNone()) << "keys compare by identity";
    EXPECT_NE(table.description().find("-> (setter: setDelegate:, getter: delegate)"),
              std::string::npos);

    // Removing by the same key object empties the table.
    table.removeObjectForKey(protocol);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(raisedName([] { PointerFunctions(7); }), "NSInvalidArgumentException");
}
