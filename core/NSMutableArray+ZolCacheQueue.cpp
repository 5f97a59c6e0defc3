/*
 * Queue helpers over an ns::Array that is kept as a key list. Appending moves a value to the back,
 * dequeue takes from the front, and the peeks read an entry without changing the list.
 */
#include "core/NSMutableArray+ZolCacheQueue.h"

#include "foundation/Exception.h"
#include "foundation/Format.h"

namespace zolcachequeue {

void enqueueOrPutItToEnd(ns::Array& list, const ns::Value& item)
{
    // Walks from the back so that erasing an entry never shifts an index still to be visited;
    // every equal entry goes, not only the first.
    for (size_t index = list.size(); index-- > 0;) {
        if (list[index] == item)
            list.erase(index);
    }
    list.push_back(item);
}

ns::Value dequeue(ns::Array& list)
{
    if (list.empty())
        return {};
    ns::Value first = list.front();
    list.erase(0);
    return first;
}

ns::Value peek(const ns::Array& list, int32_t index)
{
    if (index < 0 || list.empty())
        return {};
    if (static_cast<size_t>(index) >= list.size())
        throw ns::Exception("NSRangeException", ns::format("index %d beyond bounds [0 .. %zu]",
                                                           index, list.size() - 1));
    return list[static_cast<size_t>(index)];
}

ns::Value peekHead(const ns::Array& list)
{
    return peek(list, 0);
}

ns::Value peekTail(const ns::Array& list)
{
    return peek(list, static_cast<int32_t>(list.size()) - 1);
}

bool empty(const ns::Array& list)
{
    return list.empty();
}

} // namespace zolcachequeue
