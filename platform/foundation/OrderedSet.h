#pragma once

// ns::OrderedSet holds distinct values (by the platform's equality) in an order, with indexes
// like an array. It is a Value kind, shared like arrays: copying a handle shares the set,
// copy() makes an independent one. Index arguments past the end raise NSRangeException.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/Enumeration.h"
#include "foundation/Value.h"

namespace ns {

class IndexSet;

namespace detail {
struct OrderedSetStorage;
}

class OrderedSet {
public:
    using Visitor = FunctionRef<void(const Value& object, size_t index, bool& stop)>;
    using Test = FunctionRef<bool(const Value& object, size_t index, bool& stop)>;

    /// A new, empty, mutable ordered set.
    OrderedSet();
    OrderedSet(std::initializer_list<Value> objects);
    /// The values of `array` in order, each kept at its first appearance (orderedSetWithArray).
    explicit OrderedSet(const Array& array);

    size_t size() const;
    bool empty() const;
    /// The member at `index`; past the end raises NSRangeException.
    const Value& operator[](size_t index) const;
    const Value& at(size_t index) const { return (*this)[index]; }
    bool contains(const Value& object) const;
    /// The index of the member equal to `object`, or kNotFound.
    size_t indexOf(const Value& object) const;
    /// The members in order, as a new array.
    Array array() const;
    /// The members at `indexes`, in ascending index order, as a new immutable array.
    Array objectsAtIndexes(const IndexSet& indexes) const;

    /// Appends `object` unless an equal member is there (absent raises
    /// NSInvalidArgumentException).
    void add(Value object);
    /// Inserts `object` at `index` unless an equal member is there.
    void insert(Value object, size_t index);
    /// Puts `object` at `index`. When an equal object is a member at another index the set
    /// stays as it is, since a value can be in it only once.
    void replace(size_t index, Value object);
    void removeAt(size_t index);
    void remove(const Value& object);
    void removeAll();
    /// Removes the members at `indexes` in one step.
    void removeObjectsAtIndexes(const IndexSet& indexes);
    /// Puts objects[k] at the k-th index of `indexes` (ascending), each as replace() does; the
    /// counts must match (NSInvalidArgumentException).
    void replaceObjectsAtIndexes(const IndexSet& indexes, const Array& objects);
    void reserve(size_t capacity);

    /// Calls `block` with each member and its index, in index order unless `options` ask
    /// otherwise.
    void enumerateObjects(Visitor block) const;
    void enumerateObjects(EnumerationOptions options, Visitor block) const;
    /// The index of the first member that passes `test`, or kNotFound.
    size_t indexOfObjectPassingTest(Test test) const;
    size_t indexOfObjectPassingTest(EnumerationOptions options, Test test) const;
    /// The indexes of every member that passes `test`.
    IndexSet indexesOfObjectsPassingTest(Test test) const;
    IndexSet indexesOfObjectsPassingTest(EnumerationOptions options, Test test) const;

    /// Whether the set may be changed; immutableCopy() makes one that may not (its mutating
    /// methods raise NSInvalidArgumentException).
    bool isMutable() const;
    /// An independent, mutable copy (the members themselves are shared).
    OrderedSet copy() const;
    OrderedSet mutableCopy() const { return copy(); }
    OrderedSet immutableCopy() const;
    bool isSameOrderedSet(const OrderedSet& other) const { return m_storage == other.m_storage; }
    /// The same members in the same order.
    bool operator==(const OrderedSet& other) const;

private:
    friend class Value;
    explicit OrderedSet(std::shared_ptr<detail::OrderedSetStorage> storage);
    std::shared_ptr<detail::OrderedSetStorage> m_storage;
};

} // namespace ns
