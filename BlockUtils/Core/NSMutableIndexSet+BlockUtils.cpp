/*
 * Filters and maps a mutable index set in place. Tests and transforms collect into a separate set
 * first, and the receiver changes only after the walk, by one remove or by clearing and refilling.
 * Reject is select with the negated test.
 */
#include "BlockUtils/Core/NSMutableIndexSet+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/Text.h"

namespace blockutils {

using detail::checkBlock;

void bu_performSelect(ns::IndexSet& indexes, const IndexTest& block)
{
    if (!checkBlock(block, "bu_performSelect:", indexes))
        return;
    ns::IndexSet failing =
        indexes.indexesPassingTest([&](uint64_t index, bool&) { return !block(index); });
    if (!failing.empty())
        indexes.remove(failing);
}

void bu_performReject(ns::IndexSet& indexes, const IndexTest& block)
{
    if (!checkBlock(block, "bu_performReject:", indexes))
        return;
    bu_performSelect(indexes, detail::negated(block));
}

void bu_performMap(ns::IndexSet& indexes, const IndexTransform& block)
{
    if (!checkBlock(block, "bu_performMap:", indexes))
        return;
    // Built apart from the receiver, so results that coincide collapse: {3, 5} with a block
    // answering 0 for both ends as {0}.
    ns::IndexSet mapped;
    indexes.enumerateIndexes([&](uint64_t index, bool&) {
        // kNotFound is how a block says "no index"; adding it would raise.
        uint64_t result = block(index);
        if (result != ns::kNotFound)
            mapped.add(result);
    });
    // Cleared only after every block has run, so a raising block leaves the set untouched.
    indexes.removeAll();
    indexes.add(mapped);
}

} // namespace blockutils
