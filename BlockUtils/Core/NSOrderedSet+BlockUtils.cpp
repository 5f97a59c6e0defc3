/*
 * Block-driven operations on ordered sets, each of which first runs detail::checkBlock and, if the
 * assertion handler returns, ends at once with an empty or initial result. Every member passes
 * through detail::held before the block sees it. bu_select and bu_reject keep the receiver's
 * mutability through likeReceiver, and bu_reject reuses bu_select with a negated block. bu_any and
 * bu_none are answered by bu_match, so their nil-block report carries the selector "bu_match:".
 */
#include "BlockUtils/Core/NSOrderedSet+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/IndexSet.h"
#include "foundation/Text.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

namespace {

// An ordered set of the receiver's kind: immutable for an immutable receiver.
ns::OrderedSet likeReceiver(const ns::OrderedSet& receiver, const ns::OrderedSet& members)
{
    // A mutable receiver gets the freshly built set as it is; any other gets an immutable copy.
    return receiver.isMutable() ? members : members.immutableCopy();
}

} // namespace

void bu_each(const ns::OrderedSet& set, const Visitor& block)
{
    // The check reports the caller's file and line through the defaults of checkBlock.
    if (!checkBlock(block, "bu_each:", set))
        return;
    set.enumerateObjects([&](const ns::Value& object, size_t, bool&) { block(held(object)); });
}

void bu_apply(const ns::OrderedSet& set, const Visitor& block)
{
    if (!checkBlock(block, "bu_apply:", set))
        return;
    // The block may run on several threads at once, so it must tolerate concurrent calls.
    set.enumerateObjects(ns::EnumerationOptions::Concurrent,
                         [&](const ns::Value& object, size_t, bool&) { block(held(object)); });
}

ns::Value bu_match(const ns::OrderedSet& set, const Test& block)
{
    if (!checkBlock(block, "bu_match:", set))
        return {};
    size_t index = set.indexOfObjectPassingTest(
        [&](const ns::Value& object, size_t, bool&) { return block(held(object)); });
    // kNotFound becomes an absent value, which bu_any and bu_none read as "none passed".
    return index == ns::kNotFound ? ns::Value() : set[index];
}

ns::OrderedSet bu_select(const ns::OrderedSet& set, const Test& block)
{
    if (!checkBlock(block, "bu_select:", set))
        return likeReceiver(set, ns::OrderedSet());
    // For (a, b, c, d) with b and d passing, passing is {1, 3} and the result is (b, d), in order.
    ns::IndexSet passing = set.indexesOfObjectsPassingTest(
        [&](const ns::Value& object, size_t, bool&) { return block(held(object)); });
    return likeReceiver(set, ns::OrderedSet(set.objectsAtIndexes(passing)));
}

ns::OrderedSet bu_reject(const ns::OrderedSet& set, const Test& block)
{
    // Checked here as well, so a nil block is reported as "bu_reject:"; the negated block then
    // passes bu_select's own check.
    if (!checkBlock(block, "bu_reject:", set))
        return likeReceiver(set, ns::OrderedSet());
    return bu_select(set, detail::negated(block));
}

ns::OrderedSet bu_map(const ns::OrderedSet& set, const Transform& block)
{
    ns::OrderedSet result;
    if (!checkBlock(block, "bu_map:", set))
        return result;
    // Only capacity: equal results merge, so mapping (1, 2, 3) with x % 2 gives (1, 0), the second
    // 1 keeping the first one's place.
    result.reserve(set.size());
    set.enumerateObjects([&](const ns::Value& object, size_t, bool&) {
        ns::Value mapped = block(held(object));
        // Every absent result is stored as the one null object, so several nils become a single
        // member.
        result.add(mapped.isAbsent() ? ns::Value(ns::null) : std::move(mapped));
    });
    return result;
}

ns::Value bu_reduce(const ns::OrderedSet& set, const ns::Value& initial, const Reducer& block)
{
    if (!checkBlock(block, "bu_reduce:withBlock:", set))
        return initial;
    // On an empty set the initial value comes back unchanged; summing (1, 2, 3) from 0 runs 1, 3,
    // 6.
    ns::Value sum = initial;
    set.enumerateObjects(
        [&](const ns::Value& object, size_t, bool&) { sum = block(sum, held(object)); });
    return sum;
}

bool bu_any(const ns::OrderedSet& set, const Test& block)
{
    return !bu_match(set, block).isAbsent();
}

bool bu_none(const ns::OrderedSet& set, const Test& block)
{
    return bu_match(set, block).isAbsent();
}

bool bu_all(const ns::OrderedSet& set, const Test& block)
{
    if (!checkBlock(block, "bu_all:", set))
        return false;
    bool result = true;
    // An empty set answers true, and the walk ends at the first member that fails.
    set.enumerateObjects([&](const ns::Value& object, size_t, bool& stop) {
        if (!block(held(object))) {
            result = false;
            stop = true;
        }
    });
    return result;
}

bool bu_corresponds(const ns::OrderedSet& set, const ns::Value& list, const PairTest& block)
{
    // Checked here so the report names "bu_corresponds:withBlock:"; the pairing itself is in
    // detail::correspondsWith.
    if (!checkBlock(block, "bu_corresponds:withBlock:", set))
        return false;
    return detail::correspondsWith(set, list, block);
}

} // namespace blockutils
