#pragma once

// Helpers shared by the collection categories of the block utilities.

#include <cstddef>
#include <string>

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/Value.h"

namespace blockutils::detail {

/// A member as a block receives it. The collections' walks hand out references into their
/// storage, and a block that changes the collection would free what it was given before the walk
/// reports the change; each block therefore gets a copy of its own (a reference count for
/// containers and objects).
inline ns::Value held(const ns::Value& member)
{
    return member;
}
inline std::string held(const std::string& key)
{
    return key;
}

/// Raises NSInvalidArgumentException unless `list` is an array, an ordered set or nil, the
/// collections that `bu_corresponds:withBlock:` can compare with.
void checkIndexedCollection(const ns::Value& list);
/// The number of members of an array or ordered set; 0 for nil.
size_t countOf(const ns::Value& list);
/// The member at `index` of an array or ordered set (below countOf()).
ns::Value memberAt(const ns::Value& list, size_t index);

/// The pairwise comparison of an array or ordered set with `list`: true only when the receiver
/// is not empty, `list` is at least as long, and `block` accepts every pair up to the
/// receiver's length. The walk stops at the first refusal; `list`'s count is read again at each
/// member, since the block may change it.
template <class Ordered>
bool correspondsWith(const Ordered& receiver, const ns::Value& list, const PairTest& block)
{
    checkIndexedCollection(list);
    bool result = false;
    receiver.enumerateObjects([&](const ns::Value& object, size_t index, bool& stop) {
        result = index < countOf(list) && block(held(object), memberAt(list, index));
        if (!result)
            stop = true;
    });
    return result;
}

/// `test` with its answer negated (the reject forms of the filters).
template <class Block> Block negated(const Block& test)
{
    return [&test](const auto&... arguments) { return !test(arguments...); };
}

} // namespace blockutils::detail
