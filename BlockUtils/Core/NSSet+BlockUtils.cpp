/*
 * Block-driven operations on unordered sets, in the same shape as the ordered-set ones: each runs
 * detail::checkBlock first and, if the assertion handler returns, ends with an empty or initial
 * result. Walks follow the set's own enumeration order, so which member counts as "first" follows
 * that order. Members pass through detail::held before the block sees them, and bu_any and bu_none
 * are answered by bu_match.
 */
#include "BlockUtils/Core/NSSet+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_each(const ns::Set& set, const Visitor& block)
{
    if (!checkBlock(block, "bu_each:", set))
        return;
    set.enumerateObjects([&](const ns::Value& object, bool&) { block(held(object)); });
}

void bu_apply(const ns::Set& set, const Visitor& block)
{
    if (!checkBlock(block, "bu_apply:", set))
        return;
    // Concurrent enumeration: the block must tolerate being called from several threads at once.
    set.enumerateObjects(ns::EnumerationOptions::Concurrent,
                         [&](const ns::Value& object, bool&) { block(held(object)); });
}

ns::Value bu_match(const ns::Set& set, const Test& block)
{
    if (!checkBlock(block, "bu_match:", set))
        return {};
    // There is no index to search by, so the walk keeps the first passing member and stops.
    ns::Value match;
    set.enumerateObjects([&](const ns::Value& object, bool& stop) {
        const ns::Value member = held(object);
        if (block(member)) {
            match = member;
            stop = true;
        }
    });
    return match;
}

ns::Set bu_select(const ns::Set& set, const Test& block)
{
    // A nil block yields an empty set rather than an absent one.
    if (!checkBlock(block, "bu_select:", set))
        return {};
    return set.objectsPassingTest(
        [&](const ns::Value& object, bool&) { return block(held(object)); });
}

ns::Set bu_reject(const ns::Set& set, const Test& block)
{
    if (!checkBlock(block, "bu_reject:", set))
        return {};
    // The test is negated inline, so the report names "bu_reject:" and no second check runs.
    return set.objectsPassingTest(
        [&](const ns::Value& object, bool&) { return !block(held(object)); });
}

ns::Set bu_map(const ns::Set& set, const Transform& block)
{
    ns::Set result;
    if (!checkBlock(block, "bu_map:", set))
        return result;
    result.reserve(set.size());
    set.enumerateObjects([&](const ns::Value& object, bool&) {
        ns::Value mapped = block(held(object));
        // Equal results collapse into one member, and every absent result becomes the single null
        // object; mapping {1, 2, 3} with x % 2 yields two members.
        result.add(mapped.isAbsent() ? ns::Value(ns::null) : std::move(mapped));
    });
    return result;
}

ns::Value bu_reduce(const ns::Set& set, const ns::Value& initial, const Reducer& block)
{
    if (!checkBlock(block, "bu_reduce:withBlock:", set))
        return initial;
    // An empty set returns the initial value unchanged.
    ns::Value sum = initial;
    set.enumerateObjects([&](const ns::Value& object, bool&) { sum = block(sum, held(object)); });
    return sum;
}

bool bu_any(const ns::Set& set, const Test& block)
{
    // A nil block makes bu_match answer absent, so bu_any is false and bu_none true.
    return !bu_match(set, block).isAbsent();
}

bool bu_none(const ns::Set& set, const Test& block)
{
    return bu_match(set, block).isAbsent();
}

bool bu_all(const ns::Set& set, const Test& block)
{
    if (!checkBlock(block, "bu_all:", set))
        return false;
    bool result = true;
    // An empty set answers true; the first failing member ends the walk.
    set.enumerateObjects([&](const ns::Value& object, bool& stop) {
        if (!block(held(object))) {
            result = false;
            stop = true;
        }
    });
    return result;
}

} // namespace blockutils
