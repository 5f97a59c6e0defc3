/*
 * Map-table forms of the block operations, plus in-place filters and an in-place map. Every
 * operation walks the table through walk(), which enumerates the keys and looks up each object.
 * The copying operations build their results with emptyLike(), so the results keep the receiver's
 * key and value pointer functions. The in-place forms collect their changes during the walk and
 * apply them afterwards, since the table must not change while it is being enumerated.
 */
#include "BlockUtils/Core/NSMapTable+BlockUtils.h"

#include <utility>
#include <vector>

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"

namespace blockutils {

using Item = ns::MapTable::Item;
using detail::checkBlock;

namespace {

// The walk every operation shares: each key with its object as the table answers it now.
template <class Visit> void walk(const ns::MapTable& table, Visit&& visit)
{
    table.enumerateKeys([&](const Item& key, bool& stop) {
        // The object is looked up for each key because the enumeration yields only keys; `stop` is
        // passed through so that callers can end the walk.
        const Item object = table.objectForKey(key);
        visit(key, object, stop);
    });
}

ns::MapTable emptyLike(const ns::MapTable& table)
{
    // The receiver's size serves only as a capacity; the new table starts empty.
    return ns::MapTable(table.keyPointerFunctions(), table.valuePointerFunctions(), table.size());
}

} // namespace

void bu_enumerateKeysAndObjectsUsingBlock(const ns::MapTable& table, const TableEntryWalker& block)
{
    if (!checkBlock(block, "bu_enumerateKeysAndObjectsUsingBlock:", table))
        return;
    walk(table, block);
}

void bu_each(const ns::MapTable& table, const TableEntryVisitor& block)
{
    if (!checkBlock(block, "bu_each:", table))
        return;
    walk(table, [&](const Item& key, const Item& object, bool&) { block(key, object); });
}

Item bu_match(const ns::MapTable& table, const TableEntryTest& block)
{
    if (!checkBlock(block, "bu_match:", table))
        return {};
    Item match;
    walk(table, [&](const Item& key, const Item& object, bool& stop) {
        if (block(key, object)) {
            // The object, not the key, is the match; an Item left at its default means that
            // nothing matched, which bu_any and bu_none test with isNone().
            match = object;
            stop = true;
        }
    });
    return match;
}

ns::MapTable bu_select(const ns::MapTable& table, const TableEntryTest& block)
{
    ns::MapTable result = emptyLike(table);
    if (!checkBlock(block, "bu_select:", table))
        return result;
    walk(table, [&](const Item& key, const Item& object, bool&) {
        if (block(key, object))
            result.setObject(object, key);
    });
    return result;
}

ns::MapTable bu_reject(const ns::MapTable& table, const TableEntryTest& block)
{
    // Checked here so that a nil block is reported as bu_reject:; the negated wrapper always
    // passes bu_select's own check.
    if (!checkBlock(block, "bu_reject:", table))
        return emptyLike(table);
    return bu_select(table, detail::negated(block));
}

ns::MapTable bu_map(const ns::MapTable& table, const TableEntryTransform& block)
{
    ns::MapTable result = emptyLike(table);
    if (!checkBlock(block, "bu_map:", table))
        return result;
    walk(table, [&](const Item& key, const Item& object, bool&) {
        Item mapped = block(key, object);
        // A none answer is stored as the null object, so each key of the receiver appears in the
        // result.
        result.setObject(mapped.isNone() ? Item(ns::null) : std::move(mapped), key);
    });
    return result;
}

bool bu_any(const ns::MapTable& table, const TableEntryTest& block)
{
    return !bu_match(table, block).isNone();
}

bool bu_none(const ns::MapTable& table, const TableEntryTest& block)
{
    return bu_match(table, block).isNone();
}

bool bu_all(const ns::MapTable& table, const TableEntryTest& block)
{
    if (!checkBlock(block, "bu_all:", table))
        return false;
    bool result = true;
    walk(table, [&](const Item& key, const Item& object, bool& stop) {
        if (!block(key, object)) {
            result = false;
            stop = true;
        }
    });
    return result;
}

void bu_performSelect(ns::MapTable& table, const TableEntryTest& block)
{
    if (!checkBlock(block, "bu_performSelect:", table))
        return;
    std::vector<Item> failing;
    failing.reserve(table.size());
    walk(table, [&](const Item& key, const Item& object, bool&) {
        if (!block(key, object))
            failing.push_back(key);
    });
    // Removal waits until the walk is over; e.g. entries a, b and c with b failing leave a and c.
    for (const Item& key : failing)
        table.removeObjectForKey(key);
}

void bu_performReject(ns::MapTable& table, const TableEntryTest& block)
{
    if (!checkBlock(block, "bu_performReject:", table))
        return;
    // Negating the test makes bu_performSelect remove the entries that pass.
    bu_performSelect(table, detail::negated(block));
}

void bu_performMap(ns::MapTable& table, const TableEntryTransform& block)
{
    if (!checkBlock(block, "bu_performMap:", table))
        return;
    // The results are written back under the keys the table itself handed out: a copy of a key
    // would be another key to a table that compares keys by identity.
    std::vector<std::pair<Item, Item>> mapped;
    mapped.reserve(table.size());
    walk(table, [&](const Item& key, const Item& object, bool&) {
        Item value = block(key, object);
        // Unlike bu_map, a none answer here leaves the entry's old object in place instead of
        // storing the null object.
        if (!value.isNone())
            mapped.emplace_back(key, std::move(value));
    });
    for (const auto& [key, value] : mapped)
        table.setObject(value, key);
}

} // namespace blockutils
