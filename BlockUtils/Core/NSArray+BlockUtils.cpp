/*
 * Array forms of the block operations. Each checks its block with checkBlock before touching the
 * array, and on a nil block returns the operation's empty answer: nothing, absent, an empty array,
 * `initial` or false. Walks go through the array's own enumeration, and held() copies each element
 * before the block sees it. bu_any and bu_none are built on bu_match, and bu_reject on bu_select
 * with the test negated.
 */
#include "BlockUtils/Core/NSArray+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/IndexSet.h"
#include "foundation/Text.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_each(const ns::Array& array, const Visitor& block)
{
    if (!checkBlock(block, "bu_each:", array))
        return;
    array.enumerateObjects([&](const ns::Value& object, size_t, bool&) { block(held(object)); });
}

void bu_apply(const ns::Array& array, const Visitor& block)
{
    if (!checkBlock(block, "bu_apply:", array))
        return;
    array.enumerateObjects(ns::EnumerationOptions::Concurrent,
                           [&](const ns::Value& object, size_t, bool&) { block(held(object)); });
}

ns::Value bu_match(const ns::Array& array, const Test& block)
{
    if (!checkBlock(block, "bu_match:", array))
        return {};
    size_t index = array.indexOfObjectPassingTest(
        [&](const ns::Value& object, size_t, bool&) { return block(held(object)); });
    // indexOfObjectPassingTest stops at the first pass and answers kNotFound when none passes;
    // e.g. for [1, 4, 6] and an even test, index 1 gives 4.
    return index == ns::kNotFound ? ns::Value() : array[index];
}

ns::Array bu_select(const ns::Array& array, const Test& block)
{
    if (!checkBlock(block, "bu_select:", array))
        return ns::Array().immutableCopy();
    ns::IndexSet passing = array.indexesOfObjectsPassingTest(
        [&](const ns::Value& object, size_t, bool&) { return block(held(object)); });
    return array.objectsAtIndexes(passing);
}

ns::Array bu_reject(const ns::Array& array, const Test& block)
{
    if (!checkBlock(block, "bu_reject:", array))
        return ns::Array().immutableCopy();
    // The block is checked here as well as in bu_select so that a nil block is reported under
    // bu_reject:'s name; the negated wrapper is never empty, so bu_select's own check passes.
    return bu_select(array, detail::negated(block));
}

ns::Array bu_map(const ns::Array& array, const Transform& block)
{
    ns::Array result;
    if (!checkBlock(block, "bu_map:", array))
        return result;
    result.reserve(array.size());
    array.enumerateObjects([&](const ns::Value& object, size_t, bool&) {
        ns::Value mapped = block(held(object));
        // Storing the null object for an absent answer keeps the result's indexes aligned with the
        // array's; e.g. a block answering nil for the second of three elements still yields three
        // members.
        result.push_back(mapped.isAbsent() ? ns::Value(ns::null) : std::move(mapped));
    });
    return result;
}

ns::Value bu_reduce(const ns::Array& array, const ns::Value& initial, const Reducer& block)
{
    if (!checkBlock(block, "bu_reduce:withBlock:", array))
        return initial;
    ns::Value sum = initial;
    array.enumerateObjects(
        [&](const ns::Value& object, size_t, bool&) { sum = block(sum, held(object)); });
    return sum;
}

int64_t bu_reduceInteger(const ns::Array& array, int64_t initial, const IntegerReducer& block)
{
    if (!checkBlock(block, "bu_reduceInteger:withBlock:", array))
        return initial;
    int64_t sum = initial;
    array.enumerateObjects(
        [&](const ns::Value& object, size_t, bool&) { sum = block(sum, held(object)); });
    return sum;
}

double bu_reduceFloat(const ns::Array& array, double initial, const FloatReducer& block)
{
    if (!checkBlock(block, "bu_reduceFloat:withBlock:", array))
        return initial;
    double sum = initial;
    array.enumerateObjects(
        [&](const ns::Value& object, size_t, bool&) { sum = block(sum, held(object)); });
    return sum;
}

bool bu_any(const ns::Array& array, const Test& block)
{
    // A nil block makes bu_match answer absent, so bu_any then answers false and bu_none true.
    return !bu_match(array, block).isAbsent();
}

bool bu_none(const ns::Array& array, const Test& block)
{
    return bu_match(array, block).isAbsent();
}

bool bu_all(const ns::Array& array, const Test& block)
{
    if (!checkBlock(block, "bu_all:", array))
        return false;
    bool result = true;
    array.enumerateObjects([&](const ns::Value& object, size_t, bool& stop) {
        if (!block(held(object))) {
            result = false;
            stop = true;
        }
    });
    // Starts true, so an empty array answers true.
    return result;
}

bool bu_corresponds(const ns::Array& array, const ns::Value& list, const PairTest& block)
{
    if (!checkBlock(block, "bu_corresponds:withBlock:", array))
        return false;
    return detail::correspondsWith(array, list, block);
}

} // namespace blockutils
