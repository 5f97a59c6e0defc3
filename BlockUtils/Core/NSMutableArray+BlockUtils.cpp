/*
 * Filters and maps a mutable array in place. The tests and transforms only collect indexes or
 * build a copy, and the array itself changes once at the end, by one removal or one setArray.
 * Reject runs select with the negated test.
 */
#include "BlockUtils/Core/NSMutableArray+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/IndexSet.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_performSelect(ns::Array& array, const Test& block)
{
    if (!checkBlock(block, "bu_performSelect:", array))
        return;
    // The indexes where the negated test is true are the ones the caller's block rejects; for
    // example, [1,2,3] with an "is odd" test gives {1}.
    ns::IndexSet failing = array.indexesOfObjectsPassingTest(
        [&](const ns::Value& object, size_t, bool&) { return !block(held(object)); });
    if (!failing.empty())
        array.removeObjectsAtIndexes(failing);
}

void bu_performReject(ns::Array& array, const Test& block)
{
    if (!checkBlock(block, "bu_performReject:", array))
        return;
    bu_performSelect(array, detail::negated(block));
}

void bu_performMap(ns::Array& array, const Transform& block)
{
    if (!checkBlock(block, "bu_performMap:", array))
        return;
    // Replacements go into this copy and not into the array being walked, so the walk never meets
    // a change.
    ns::Array mapped = array.mutableCopy();
    array.enumerateObjects([&](const ns::Value& element, size_t index, bool&) {
        const ns::Value object = held(element);
        ns::Value value = block(object);
        if (value.isAbsent())
            value = ns::null;
        // An equal result leaves the original element in place rather than the new, equal value.
        if (!(value == object))
            mapped[index] = std::move(value);
    });
    array.setArray(mapped);
}

} // namespace blockutils
