/*
 * Filters and maps a mutable ordered set in place. Select collects the failing indexes and removes
 * them in one call, and reject negates the test. Map records only the positions whose value
 * changes and replaces them together after the walk, so unchanged members are never touched.
 */
#include "BlockUtils/Core/NSMutableOrderedSet+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/IndexSet.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_performSelect(ns::OrderedSet& set, const Test& block)
{
    if (!checkBlock(block, "bu_performSelect:", set))
        return;
    ns::IndexSet failing = set.indexesOfObjectsPassingTest(
        [&](const ns::Value& object, size_t, bool&) { return !block(held(object)); });
    if (!failing.empty())
        set.removeObjectsAtIndexes(failing);
}

void bu_performReject(ns::OrderedSet& set, const Test& block)
{
    if (!checkBlock(block, "bu_performReject:", set))
        return;
    bu_performSelect(set, detail::negated(block));
}

void bu_performMap(ns::OrderedSet& set, const Transform& block)
{
    if (!checkBlock(block, "bu_performMap:", set))
        return;
    // changed and values grow together in ascending index order, so the n-th index pairs with the
    // n-th value; for example, {a, b, c} with only b mapped to x gives {1} and [x].
    ns::IndexSet changed;
    ns::Array values;
    values.reserve(set.size());
    set.enumerateObjects([&](const ns::Value& element, size_t index, bool&) {
        const ns::Value member = held(element);
        ns::Value value = block(member);
        if (value.isAbsent())
            value = ns::null;
        // An equal result adds to neither container, which keeps the two the same length.
        if (value == member)
            return;
        changed.add(index);
        values.push_back(std::move(value));
    });
    set.replaceObjectsAtIndexes(changed, values);
}

} // namespace blockutils
