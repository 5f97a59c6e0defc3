/*
 * Filters and maps a mutable set in place. Each builds a new set from the walk and installs it
 * with one setSet, and reject is select with the negated test.
 */
#include "BlockUtils/Core/NSMutableSet+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_performSelect(ns::Set& set, const Test& block)
{
    if (!checkBlock(block, "bu_performSelect:", set))
        return;
    // objectsPassingTest answers the passing members as a new set, which then becomes the whole
    // content.
    set.setSet(set.objectsPassingTest(
        [&](const ns::Value& object, bool&) { return block(held(object)); }));
}

void bu_performReject(ns::Set& set, const Test& block)
{
    if (!checkBlock(block, "bu_performReject:", set))
        return;
    bu_performSelect(set, detail::negated(block));
}

void bu_performMap(ns::Set& set, const Transform& block)
{
    if (!checkBlock(block, "bu_performMap:", set))
        return;
    ns::Set mapped;
    mapped.reserve(set.size());
    set.enumerateObjects([&](const ns::Value& object, bool&) {
        ns::Value value = block(held(object));
        // Unlike the other in-place maps, a nil result is dropped rather than stored as the null
        // object, and equal results collapse: {1, 2} mapped to 0 ends as {0}.
        if (!value.isAbsent())
            mapped.add(std::move(value));
    });
    set.setSet(mapped);
}

} // namespace blockutils
