/*
 * Checks and reads the `list` that bu_corresponds:withBlock: compares with. correspondsWith()
 * checks it once, then reads its count and its member at each index through these helpers, so
 * arrays and ordered sets are read the same way.
 */
#include "BlockUtils/Core/CollectionSupport.h"

#include "foundation/Exception.h"
#include "foundation/OrderedSet.h"

namespace blockutils::detail {

void checkIndexedCollection(const ns::Value& list)
{
    if (list.isNil() || list.isArray() || list.isOrderedSet())
        return;
    throw ns::Exception("NSInvalidArgumentException",
                        "bu_corresponds:withBlock: compares with an array or an ordered set, not " +
                            list.description());
}

size_t countOf(const ns::Value& list)
{
    if (const ns::Array* array = list.ifArray())
        return array->size();
    if (list.isOrderedSet())
        return list.asOrderedSet().size();
    // Nil, the one other kind that checkIndexedCollection lets through, reads as empty.
    return 0;
}

ns::Value memberAt(const ns::Value& list, size_t index)
{
    if (const ns::Array* array = list.ifArray())
        return array->at(index);
    return list.asOrderedSet()[index];
}

} // namespace blockutils::detail
