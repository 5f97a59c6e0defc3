#pragma once

// ns::Set is an unordered collection of distinct values, by the platform's equality (numbers by
// value across kinds, containers deeply, objects by isEqual and hash). It is a Value kind,
// shared like arrays: copying a handle shares the set, copy() makes an independent one. Its
// order is that of its hash table: stable while the set is unchanged, otherwise undefined.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/Enumeration.h"
#include "foundation/Value.h"

namespace ns {

namespace detail {
struct SetStorage;
}

class Set {
public:
    using Visitor = FunctionRef<void(const Value& object, bool& stop)>;
    using Test = FunctionRef<bool(const Value& object, bool& stop)>;

    /// A new, empty, mutable set.
    Set();
    Set(std::initializer_list<Value> objects);
    /// The distinct values of `array` (setWithArray).
    explicit Set(const Array& array);

    size_t size() const;
    bool empty() const;
    bool contains(const Value& object) const;
    /// The member equal to `object`, or an absent value (member:).
    Value member(const Value& object) const;
    /// Some member, or an absent value when the set is empty.
    Value anyObject() const;
    /// The members in the set's order.
    Array allObjects() const;

    /// Adds `object` unless an equal member is there; an absent value raises
    /// NSInvalidArgumentException.
    void add(Value object);
    void remove(const Value& object);
    void removeAll();
    /// Makes the set hold exactly the members of `other`.
    void setSet(const Set& other);
    void reserve(size_t capacity);

    /// Calls `block` with each member.
    void enumerateObjects(Visitor block) const;
    void enumerateObjects(EnumerationOptions options, Visitor block) const;
    /// A new set of the members that pass `test`.
    Set objectsPassingTest(Test test) const;
    Set objectsPassingTest(EnumerationOptions options, Test test) const;

    /// Whether the set may be changed; immutableCopy() makes one that may not (its mutating
    /// methods raise NSInvalidArgumentException).
    bool isMutable() const;
    /// An independent, mutable copy (the members themselves are shared).
    Set copy() const;
    Set mutableCopy() const { return copy(); }
    Set immutableCopy() const;
    bool isSameSet(const Set& other) const { return m_storage == other.m_storage; }
    /// Same number of members, each member of one equal to a member of the other.
    bool operator==(const Set& other) const;

private:
    friend class Value;
    explicit Set(std::shared_ptr<detail::SetStorage> storage);
    std::shared_ptr<detail::SetStorage> m_storage;
};

} // namespace ns
