/*
 * Index-set forms of the block operations, walking indexes in ascending order through the set's
 * own enumeration. Each checks its block first and, for a nil one, answers the operation's empty
 * form: nothing, kNotFound, nil, an empty array or false. The filters and bu_map pass their result
 * through unlessEmpty, so an empty outcome comes back as nil.
 */
#include "BlockUtils/Core/NSIndexSet+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/Text.h"

namespace blockutils {

using detail::checkBlock;

namespace {

// Turns an empty index set into nil, e.g. when a filter passes no index.
std::optional<ns::IndexSet> unlessEmpty(ns::IndexSet indexes)
{
    if (indexes.empty())
        return std::nullopt;
    return indexes;
}

} // namespace

void bu_each(const ns::IndexSet& indexes, const IndexVisitor& block)
{
    if (!checkBlock(block, "bu_each:", indexes))
        return;
    indexes.enumerateIndexes([&](uint64_t index, bool&) { block(index); });
}

void bu_apply(const ns::IndexSet& indexes, const IndexVisitor& block)
{
    if (!checkBlock(block, "bu_apply:", indexes))
        return;
    indexes.enumerateIndexes(ns::EnumerationOptions::Concurrent,
                             [&](uint64_t index, bool&) { block(index); });
}

uint64_t bu_match(const ns::IndexSet& indexes, const IndexTest& block)
{
    if (!checkBlock(block, "bu_match:", indexes))
        return ns::kNotFound;
    // indexPassingTest answers the lowest passing index, or kNotFound, which is the value bu_any
    // and bu_none compare against.
    return indexes.indexPassingTest([&](uint64_t index, bool&) { return block(index); });
}

std::optional<ns::IndexSet> bu_select(const ns::IndexSet& indexes, const IndexTest& block)
{
    if (!checkBlock(block, "bu_select:", indexes))
        return std::nullopt;
    return unlessEmpty(
        indexes.indexesPassingTest([&](uint64_t index, bool&) { return block(index); }));
}

std::optional<ns::IndexSet> bu_reject(const ns::IndexSet& indexes, const IndexTest& block)
{
    if (!checkBlock(block, "bu_reject:", indexes))
        return std::nullopt;
    // Checked here too so that a nil block is reported under bu_reject:'s name; the negated
    // wrapper is never empty.
    return bu_select(indexes, detail::negated(block));
}

std::optional<ns::IndexSet> bu_map(const ns::IndexSet& indexes, const IndexTransform& block)
{
    if (!checkBlock(block, "bu_map:", indexes))
        return std::nullopt;
    ns::IndexSet mapped;
    // Distinct indexes may map to the same result; e.g. index / 2 over {2, 3} gives just {1}, so
    // the result can hold fewer indexes than the receiver.
    indexes.enumerateIndexes([&](uint64_t index, bool&) {
        // kNotFound is how a block says "no index"; adding it would raise.
        uint64_t result = block(index);
        if (result != ns::kNotFound)
            mapped.add(result);
    });
    return unlessEmpty(mapped);
}

ns::Array bu_mapIndex(const ns::IndexSet& indexes, const IndexObjectTransform& block)
{
    ns::Array result;
    if (!checkBlock(block, "bu_mapIndex:", indexes))
        return result;
    // One slot per index, since each index yields exactly one element.
    result.reserve(static_cast<size_t>(indexes.count()));
    indexes.enumerateIndexes([&](uint64_t index, bool&) {
        ns::Value mapped = block(index);
        result.push_back(mapped.isAbsent() ? ns::Value(ns::null) : std::move(mapped));
    });
    return result;
}

bool bu_any(const ns::IndexSet& indexes, const IndexTest& block)
{
    return bu_match(indexes, block) != ns::kNotFound;
}

bool bu_none(const ns::IndexSet& indexes, const IndexTest& block)
{
    return bu_match(indexes, block) == ns::kNotFound;
}

bool bu_all(const ns::IndexSet& indexes, const IndexTest& block)
{
    if (!checkBlock(block, "bu_all:", indexes))
        return false;
    bool result = true;
    indexes.enumerateIndexes([&](uint64_t index, bool& stop) {
        if (!block(index)) {
            result = false;
            stop = true;
        }
    });
    return result;
}

} // namespace blockutils
