#pragma once

// Makes the arrays and dictionaries of one value tree that is built in one go (the JSON reader
// uses it for each document). Their storage and element buffers are cut from a few large blocks
// instead of two heap allocations per container, and the blocks go back to the heap when the
// last container made here is gone. The containers are ordinary ns::Array and ns::Dictionary
// values in every other way: shared, mutable, safe to keep after the arena object is destroyed;
// one that grows past its first size moves its elements to the heap. The price is that a
// container kept alive keeps the whole tree's blocks alive.
//
// A ContainerArena is used by one thread at a time; the containers, as always, on any.

#include <cstddef>
#include <span>

#include "foundation/Value.h"

namespace ns {

namespace detail {
class Arena;
}

class ContainerArena {
public:
    ContainerArena() = default;
    ~ContainerArena();
    ContainerArena(const ContainerArena&) = delete;
    ContainerArena& operator=(const ContainerArena&) = delete;

    /// A new, empty array (dictionary) whose storage is cut from the arena.
    Array makeArray();
    Dictionary makeDictionary();

    /// Moves `values` to the end of `array`. An empty array made here gets a buffer of exactly
    /// that size from the arena; any other takes them as push_back would.
    void fill(Array& array, std::span<Value> values);
    /// Moves `entries` into `dictionary` in order, as set() would: a key that occurs again keeps
    /// its first place and takes the later value.
    void fill(Dictionary& dictionary, std::span<Dictionary::Entry> entries);

private:
    detail::Arena& arena();

    detail::Arena* m_arena = nullptr;
};

} // namespace ns
