#pragma once

// ns::IndexSet is a set of unsigned 64-bit indexes kept as sorted, disjoint ranges, so that a
// run of consecutive indexes costs one range. It is a Value kind, shared like the other
// collections: copying a handle shares the set, copy() makes an independent one. kNotFound (the
// largest signed 64-bit integer) and everything above it can never be a member: adding it raises
// NSRangeException.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Enumeration.h"
#include "foundation/Text.h"
#include "foundation/Value.h"

namespace ns {

namespace detail {
struct IndexSetStorage;
}

class IndexSet {
public:
    /// A run of indexes: location, location + 1, ..., location + length - 1.
    struct IndexRange {
        uint64_t location = 0;
        uint64_t length = 0;
        bool operator==(const IndexRange&) const = default;
    };
    using IndexTest = FunctionRef<bool(uint64_t index, bool& stop)>;

    /// A new, empty, mutable index set.
    IndexSet();
    IndexSet(std::initializer_list<uint64_t> indexes);
    /// The set of the indexes of `range`.
    static IndexSet withRange(uint64_t location, uint64_t length);

    /// Number of indexes (not of ranges).
    uint64_t count() const;
    bool empty() const;
    bool contains(uint64_t index) const;
    /// The lowest index, or kNotFound when empty.
    uint64_t firstIndex() const;
    /// The highest index, or kNotFound when empty.
    uint64_t lastIndex() const;
    /// The ranges, ascending, neither overlapping nor touching.
    std::vector<IndexRange> ranges() const;
    /// The indexes in ascending order.
    std::vector<uint64_t> indexes() const;

    /// Adds `index`; kNotFound or above raises NSRangeException.
    void add(uint64_t index);
    void addRange(uint64_t location, uint64_t length);
    /// Adds every index of `other` (addIndexes).
    void add(const IndexSet& other);
    void remove(uint64_t index);
    void removeRange(uint64_t location, uint64_t length);
    /// Removes every index of `other` (removeIndexes).
    void remove(const IndexSet& other);
    void removeAll();

    /// Calls `block` with each index, ascending unless `options` ask otherwise.
    void enumerateIndexes(FunctionRef<void(uint64_t index, bool& stop)> block) const;
    void enumerateIndexes(EnumerationOptions options,
                          FunctionRef<void(uint64_t index, bool& stop)> block) const;
    /// The lowest index that passes `test`, or kNotFound.
    uint64_t indexPassingTest(IndexTest test) const;
    uint64_t indexPassingTest(EnumerationOptions options, IndexTest test) const;
    /// Every index that passes `test`.
    IndexSet indexesPassingTest(IndexTest test) const;
    IndexSet indexesPassingTest(EnumerationOptions options, IndexTest test) const;

    /// Whether the set may be changed; immutableCopy() makes one that may not (its mutating
    /// methods raise NSInvalidArgumentException).
    bool isMutable() const;
    /// An independent, mutable copy.
    IndexSet copy() const;
    IndexSet mutableCopy() const { return copy(); }
    IndexSet immutableCopy() const;
    bool isSameIndexSet(const IndexSet& other) const { return m_storage == other.m_storage; }
    bool operator==(const IndexSet& other) const;
    /// "(5-7 9)": the ranges, a single index alone.
    std::string description() const;

private:
    friend class Value;
    explicit IndexSet(std::shared_ptr<detail::IndexSetStorage> storage);
    std::shared_ptr<detail::IndexSetStorage> m_storage;
};

} // namespace ns
