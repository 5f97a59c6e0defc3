/*
 * Each Set handle points to a shared SetStorage, which holds a hash set of Values, a mutation
 * counter and an immutable flag. The mutating methods check the flag first and raise on an
 * immutable set; add and remove bump the counter only when membership really changed, while
 * removeAll and setSet bump it whenever they go through. Enumeration takes a snapshot of member
 * pointers and compares the counter after each visit, so that a change made by the visitor raises.
 * copy() gives new storage, and immutableCopy() flags that storage.
 */
#include "foundation/Set.h"

#include <mutex>
#include <unordered_set>
#include <vector>

#include "foundation/Exception.h"

namespace ns {

namespace detail {

struct SetStorage {
    std::unordered_set<Value, ValueHash> members;
    // Compared by walkMembers before and after each visit.
    uint64_t mutations = 0;
    // Set only by immutableCopy and never cleared. add, remove, removeAll and setSet check it;
    // reserve does not.
    bool immutable = false;
};

} // namespace detail

namespace {

void checkMutable(const detail::SetStorage& storage, const char* method)
{
    if (storage.immutable)
        detail::raiseMutatingImmutable("NSSet", method);
}

// Calls `visit(member, stop)` for each member as `options` ask, raising the mutation exception
// when the set changed under a call.
template <typename Visit>
void walkMembers(const std::shared_ptr<detail::SetStorage>& storage, EnumerationOptions options,
                 Visit&& visit)
{
    // Pointers give the members positions, so that detail::walk can address them by index, which a
    // hash set cannot do.
    std::vector<const Value*> members;
    members.reserve(storage->members.size());
    for (const auto& member : storage->members)
        members.push_back(&member);
    // A visitor that adds an already present member leaves the counter alone, so it does not
    // raise.
    const uint64_t expected = storage->mutations;
    detail::walk(members.size(), options, [&](size_t position, bool& stop) {
        visit(*members[position], stop);
        if (storage->mutations != expected)
            detail::raiseMutatedWhileEnumerated("NSMutableSet", storage.get());
    });
}

} // namespace

Set::Set() : m_storage(std::make_shared<detail::SetStorage>()) {}

Set::Set(std::initializer_list<Value> objects) : Set()
{
    for (const auto& object : objects)
        add(object);
}

Set::Set(const Array& array) : Set()
{
    // Only a hint: duplicates in the array leave fewer members than reserved.
    m_storage->members.reserve(array.size());
    for (const auto& object : array)
        add(object);
}

Set::Set(std::shared_ptr<detail::SetStorage> storage) : m_storage(std::move(storage)) {}

size_t Set::size() const
{
    return m_storage->members.size();
}

bool Set::empty() const
{
    return m_storage->members.empty();
}

bool Set::contains(const Value& object) const
{
    return m_storage->members.count(object) != 0;
}

Value Set::member(const Value& object) const
{
    auto found = m_storage->members.find(object);
    return found == m_storage->members.end() ? Value() : *found;
}

Value Set::anyObject() const
{
    return empty() ? Value() : *m_storage->members.begin();
}

Array Set::allObjects() const
{
    Array result;
    result.reserve(size());
    for (const auto& member : m_storage->members)
        result.push_back(member);
    return result;
}

void Set::add(Value object)
{
    checkMutable(*m_storage, "addObject:");
    if (object.isAbsent())
        throw Exception("NSInvalidArgumentException",
                        "-[NSMutableSet addObject:]: object cannot be nil");
    // An equal member already present stays in place; the new value is dropped and the counter is
    // not bumped.
    if (m_storage->members.insert(std::move(object)).second)
        ++m_storage->mutations;
}

void Set::remove(const Value& object)
{
    checkMutable(*m_storage, "removeObject:");
    if (m_storage->members.erase(object) != 0)
        ++m_storage->mutations;
}

void Set::removeAll()
{
    checkMutable(*m_storage, "removeAllObjects");
    m_storage->members.clear();
    // Bumped even when the set was already empty.
    ++m_storage->mutations;
}

void Set::setSet(const Set& other)
{
    checkMutable(*m_storage, "setSet:");
    // Assigning a set's own storage to itself changes nothing and counts no mutation.
    if (other.m_storage == m_storage)
        return;
    m_storage->members = other.m_storage->members;
    ++m_storage->mutations;
}

void Set::reserve(size_t capacity)
{
    m_storage->members.reserve(capacity);
}

void Set::enumerateObjects(Visitor block) const
{
    enumerateObjects(EnumerationOptions::None, block);
}

void Set::enumerateObjects(EnumerationOptions options, Visitor block) const
{
    walkMembers(m_storage, options, block);
}

Set Set::objectsPassingTest(Test test) const
{
    return objectsPassingTest(EnumerationOptions::None, test);
}

Set Set::objectsPassingTest(EnumerationOptions options, Test test) const
{
    Set result;
    std::mutex mutex;
    walkMembers(m_storage, options, [&](const Value& member, bool& stop) {
        if (!test(member, stop))
            return;
        std::lock_guard lock(mutex);
        // The lock keeps the result's table safe in case walk calls the block from more than one
        // thread.
        result.m_storage->members.insert(member);
    });
    return result;
}

bool Set::isMutable() const
{
    return !m_storage->immutable;
}

Set Set::copy() const
{
    auto storage = std::make_shared<detail::SetStorage>();
    // The new storage starts mutable even when this set is immutable.
    storage->members = m_storage->members;
    return Set(std::move(storage));
}

Set Set::immutableCopy() const
{
    Set result = copy();
    result.m_storage->immutable = true;
    return result;
}

bool Set::operator==(const Set& other) const
{
    if (m_storage == other.m_storage)
        return true;
    // Because members are distinct, equal sizes together with each member being contained in the
    // other prove equality.
    if (size() != other.size())
        return false;
    for (const auto& member : m_storage->members) {
        if (!other.contains(member))
            return false;
    }
    return true;
}

} // namespace ns
