/*
 * Implements the ordered set over a shared storage record: a vector of members in order plus a
 * hash table from each member to its index, which every mutator keeps in step. Appends add one
 * table entry; inserts and removals in the middle rebuild the whole table. Each mutator checks the
 * immutable flag first, then its arguments, then bumps a mutation counter. The enumeration helpers
 * compare that counter after each visit and raise when the block changed the set. Copying a handle
 * shares the storage; copy() and immutableCopy() make a new one.
 */
#include "foundation/OrderedSet.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/Text.h"

namespace ns {

namespace detail {

// The members in order, and each member's index for constant-time lookup. Appending keeps the
// index table current; any change in the middle rebuilds it (the vector moves its tail anyway).
struct OrderedSetStorage {
    // Members in order; each one has exactly one matching key in positions.
    std::vector<Value> items;
    // Maps each member to its index in items, so it must be rebuilt after any change that shifts
    // indexes.
    std::unordered_map<Value, size_t, ValueHash> positions;
    // Bumped by every mutator that changes the set, and compared by walkItems after each visit to
    // catch changes made during enumeration.
    uint64_t mutations = 0;
    // Set only by immutableCopy(); checkMutable raises when it is true.
    bool immutable = false;

    // Rebuilds the table from scratch in O(n): after inserting b at index 1 in [a, c], the table
    // holds a→0, b→1, c→2.
    void reindex()
    {
        positions.clear();
        positions.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            positions.emplace(items[i], i);
    }
};

} // namespace detail

namespace {

void checkMutable(const detail::OrderedSetStorage& storage, const char* method)
{
    if (storage.immutable)
        detail::raiseMutatingImmutable("NSOrderedSet", method);
}

// The count is printed minus one in signed form, so an empty set reads [0 .. -1] instead of
// wrapping to a huge unsigned number.
[[noreturn]] void raiseBeyondBounds(const char* method, size_t index, size_t count)
{
    throw Exception("NSRangeException", std::string("-[NSOrderedSet ") + method + "]: index " +
                                            std::to_string(index) + " beyond bounds [0 .. " +
                                            std::to_string(static_cast<int64_t>(count) - 1) + "]");
}

// Only the largest index needs checking, since every other index in the set is smaller; an empty
// index set always passes.
void checkIndexes(const char* method, const IndexSet& indexes, size_t count)
{
    if (!indexes.empty() && indexes.lastIndex() >= count)
        raiseBeyondBounds(method, static_cast<size_t>(indexes.lastIndex()), count);
}

// Absent values can't be members, so every method that stores a value rejects them here.
void checkObject(const Value& object, const char* method)
{
    if (object.isAbsent()) {
        throw Exception("NSInvalidArgumentException",
                        std::string("-[NSMutableOrderedSet ") + method + "]: object cannot be nil");
    }
}

template <typename Visit>
void walkItems(const std::shared_ptr<detail::OrderedSetStorage>& storage,
               EnumerationOptions options, Visit&& visit)
{
    // Counter snapshot taken before the walk; a visit that adds, removes or replaces a member
    // raises right after that visit returns.
    const uint64_t expected = storage->mutations;
    detail::walk(storage->items.size(), options, [&](size_t index, bool& stop) {
        visit(storage->items[index], index, stop);
        if (storage->mutations != expected)
            detail::raiseMutatedWhileEnumerated("NSMutableOrderedSet", storage.get());
    });
}

} // namespace

OrderedSet::OrderedSet() : m_storage(std::make_shared<detail::OrderedSetStorage>()) {}

// Goes through add(), so a value listed twice is kept once, at its first position.
OrderedSet::OrderedSet(std::initializer_list<Value> objects) : OrderedSet()
{
    for (const auto& object : objects)
        add(object);
}

// Example: [x, y, x] gives [x, y]; reserve sizes both containers for the whole array even when
// duplicates leave the set smaller.
OrderedSet::OrderedSet(const Array& array) : OrderedSet()
{
    reserve(array.size());
    for (const auto& object : array)
        add(object);
}

// Adopts the given storage without copying it; used by copy() and by Value, a friend.
OrderedSet::OrderedSet(std::shared_ptr<detail::OrderedSetStorage> storage)
    : m_storage(std::move(storage))
{}

size_t OrderedSet::size() const
{
    return m_storage->items.size();
}

bool OrderedSet::empty() const
{
    return m_storage->items.empty();
}

const Value& OrderedSet::operator[](size_t index) const
{
    if (index >= size())
        raiseBeyondBounds("objectAtIndex:", index, size());
    return m_storage->items[index];
}

bool OrderedSet::contains(const Value& object) const
{
    // Constant-time lookup through the index table rather than a scan of items.
    return m_storage->positions.count(object) != 0;
}

size_t OrderedSet::indexOf(const Value& object) const
{
    auto found = m_storage->positions.find(object);
    return found == m_storage->positions.end() ? kNotFound : found->second;
}

Array OrderedSet::array() const
{
    return Array(m_storage->items);
}

Array OrderedSet::objectsAtIndexes(const IndexSet& indexes) const
{
    // Every index is bounds-checked before any member is read, so an out-of-range index raises
    // before a partial result is built.
    checkIndexes("objectsAtIndexes:", indexes, size());
    Array result;
    result.reserve(static_cast<size_t>(indexes.count()));
    indexes.enumerateIndexes(
        [&](uint64_t index, bool&) { result.push_back(m_storage->items[index]); });
    return result.immutableCopy();
}

void OrderedSet::add(Value object)
{
    insert(std::move(object), size());
}

void OrderedSet::insert(Value object, size_t index)
{
    // Order of checks: mutability, absent value, bounds (index may equal size, which appends),
    // then duplicates; a duplicate leaves both the set and its mutation counter untouched.
    checkMutable(*m_storage, "insertObject:atIndex:");
    checkObject(object, "insertObject:atIndex:");
    auto& storage = *m_storage;
    if (index > storage.items.size())
        raiseBeyondBounds("insertObject:atIndex:", index, storage.items.size() + 1);
    if (storage.positions.count(object) != 0)
        return;
    ++storage.mutations;
    // Appending shifts no other member, so the table only needs the new key.
    if (index == storage.items.size()) {
        storage.positions.emplace(object, index);
        storage.items.push_back(std::move(object));
        return;
    }
    storage.items.insert(storage.items.begin() + static_cast<std::ptrdiff_t>(index),
                         std::move(object));
    storage.reindex();
}

// Example with [a, b, c]: replace(0, c) does nothing because c is at 2; replace(1, b) goes ahead,
// since the equal member is the one being replaced.
void OrderedSet::replace(size_t index, Value object)
{
    checkMutable(*m_storage, "replaceObjectAtIndex:withObject:");
    checkObject(object, "replaceObjectAtIndex:withObject:");
    auto& storage = *m_storage;
    if (index >= storage.items.size())
        raiseBeyondBounds("replaceObjectAtIndex:withObject:", index, storage.items.size());
    auto found = storage.positions.find(object);
    if (found != storage.positions.end() && found->second != index)
        return;
    ++storage.mutations;
    // The old member's key goes first so that, when the new value equals it, the emplace below
    // re-adds it instead of finding the key already there.
    storage.positions.erase(storage.items[index]);
    storage.positions.emplace(object, index);
    storage.items[index] = std::move(object);
}

void OrderedSet::removeAt(size_t index)
{
    checkMutable(*m_storage, "removeObjectAtIndex:");
    auto& storage = *m_storage;
    if (index >= storage.items.size())
        raiseBeyondBounds("removeObjectAtIndex:", index, storage.items.size());
    ++storage.mutations;
    storage.items.erase(storage.items.begin() + static_cast<std::ptrdiff_t>(index));
    storage.reindex();
}

void OrderedSet::remove(const Value& object)
{
    // A non-member returns before removeAt, so in that case no mutability check runs.
    size_t index = indexOf(object);
    if (index != kNotFound)
        removeAt(index);
}

void OrderedSet::removeAll()
{
    checkMutable(*m_storage, "removeAllObjects");
    ++m_storage->mutations;
    m_storage->items.clear();
    m_storage->positions.clear();
}

// Example: [a, b, c, d] with indexes {1, 3} keeps [a, c]; one pass and one reindex however many
// indexes are removed.
void OrderedSet::removeObjectsAtIndexes(const IndexSet& indexes)
{
    checkMutable(*m_storage, "removeObjectsAtIndexes:");
    auto& storage = *m_storage;
    checkIndexes("removeObjectsAtIndexes:", indexes, storage.items.size());
    if (indexes.empty())
        return;
    ++storage.mutations;
    std::vector<Value> kept;
    kept.reserve(storage.items.size() - static_cast<size_t>(indexes.count()));
    for (size_t i = 0; i < storage.items.size(); ++i) {
        if (!indexes.contains(i))
            kept.push_back(std::move(storage.items[i]));
    }
    storage.items.swap(kept);
    storage.reindex();
}

void OrderedSet::replaceObjectsAtIndexes(const IndexSet& indexes, const Array& objects)
{
    checkMutable(*m_storage, "replaceObjectsAtIndexes:withObjects:");
    checkIndexes("replaceObjectsAtIndexes:withObjects:", indexes, size());
    if (indexes.count() != objects.size()) {
        throw Exception("NSInvalidArgumentException",
                        "-[NSMutableOrderedSet replaceObjectsAtIndexes:withObjects:]: count of " +
                            std::to_string(indexes.count()) + " indexes differs from count of " +
                            std::to_string(objects.size()) + " objects");
    }
    // Every object is checked before the first replace, so an absent value anywhere leaves the set
    // unchanged; a value already a member at another index is skipped by replace while the others
    // still go in.
    for (const auto& object : objects)
        checkObject(object, "replaceObjectsAtIndexes:withObjects:");
    size_t k = 0;
    for (uint64_t index : indexes.indexes())
        replace(static_cast<size_t>(index), objects[k++]);
}

void OrderedSet::reserve(size_t capacity)
{
    m_storage->items.reserve(capacity);
    m_storage->positions.reserve(capacity);
}

void OrderedSet::enumerateObjects(Visitor block) const
{
    enumerateObjects(EnumerationOptions::None, block);
}

void OrderedSet::enumerateObjects(EnumerationOptions options, Visitor block) const
{
    walkItems(m_storage, options, block);
}

size_t OrderedSet::indexOfObjectPassingTest(Test test) const
{
    return indexOfObjectPassingTest(EnumerationOptions::None, test);
}

size_t OrderedSet::indexOfObjectPassingTest(EnumerationOptions options, Test test) const
{
    // Under concurrent options several visits can match; the compare-exchange loop keeps the
    // smallest index, so matches found at 5 and then 2 leave 2.
    std::atomic<size_t> found{kNotFound};
    walkItems(m_storage, options, [&](const Value& object, size_t index, bool& stop) {
        if (!test(object, index, stop))
            return;
        size_t current = found.load();
        while (index < current && !found.compare_exchange_weak(current, index)) {
        }
        // Setting stop asks the walk to end once a match has been recorded.
        stop = true;
    });
    return found.load();
}

IndexSet OrderedSet::indexesOfObjectsPassingTest(Test test) const
{
    return indexesOfObjectsPassingTest(EnumerationOptions::None, test);
}

IndexSet OrderedSet::indexesOfObjectsPassingTest(EnumerationOptions options, Test test) const
{
    IndexSet result;
    // Guards result against visits that run at the same time under concurrent options.
    std::mutex mutex;
    walkItems(m_storage, options, [&](const Value& object, size_t index, bool& stop) {
        if (!test(object, index, stop))
            return;
        std::lock_guard lock(mutex);
        result.add(index);
    });
    return result;
}

bool OrderedSet::isMutable() const
{
    return !m_storage->immutable;
}

OrderedSet OrderedSet::copy() const
{
    // The new storage starts mutable with a zero counter; the table is copied rather than rebuilt,
    // since the indexes are the same.
    auto storage = std::make_shared<detail::OrderedSetStorage>();
    storage->items = m_storage->items;
    storage->positions = m_storage->positions;
    return OrderedSet(std::move(storage));
}

OrderedSet OrderedSet::immutableCopy() const
{
    OrderedSet result = copy();
    result.m_storage->immutable = true;
    return result;
}

bool OrderedSet::operator==(const OrderedSet& other) const
{
    // Sharing the same storage means equal at once; otherwise members are compared in order, and
    // the index tables, being derived from them, are not compared.
    return m_storage == other.m_storage || m_storage->items == other.m_storage->items;
}

} // namespace ns
