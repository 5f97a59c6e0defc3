/*
 * Implements Value, a tagged union holding a number, Boolean, text, data, date or a handle to a
 * container or Object, together with the Array and Dictionary containers it can hold. Array and
 * Dictionary keep their elements in storage reached through a shared_ptr, and Value's set, ordered
 * set, index set and map table members share their container's storage. Every mutating container
 * method first checks the storage's immutable flag, then raises its mutations counter. The
 * enumeration helpers compare that counter after each visit and raise if the container changed
 * during the walk. Value's handle members are built and torn down by copyHandle, moveHandle and
 * destroyHandle according to m_kind, while equality, hashing and the nested indented descriptions
 * all dispatch on that kind.
 */
#include "foundation/Value.h"

#include <atomic>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>

#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/MapTable.h"
#include "foundation/OrderedSet.h"
#include "foundation/Set.h"
#include "foundation/Text.h"
#include "foundation/ValueStorage.h"

namespace ns {

namespace {

// Raises NSInvalidArgumentException naming the wanted kind and the value's description; being
// [[noreturn]] lets the as... accessors end on this call without a return.
[[noreturn]] void throwKind(const char* wanted, const Value& value)
{
    throw Exception("NSInvalidArgumentException",
                    std::string("value is not ") + wanted + ": " + value.description());
}

// NaN and the infinities are spelled out; every other value uses to_chars' shortest round-trip
// form, so 0.1 prints as "0.1" and not as its full binary expansion.
std::string formatDouble(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A text is shown bare in descriptions when it is a plain word, quoted otherwise.
bool needsQuotes(const std::string& text)
{
    // An empty text is quoted so that it still shows as "" rather than vanishing from the
    // description.
    if (text.empty())
        return true;
    for (unsigned char c : text) {
        // Bytes at or above 0x80, which are parts of multibyte UTF-8 characters, count as word
        // characters: "path/to.file" stays bare, while "a-b" or "a b" gets quoted.
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c >= 0x80))
            return true;
    }
    return false;
}

// Escapes only the quote, the backslash, newline and tab; every other character, control
// characters included, is copied unchanged between the quotes.
std::string quoteForDescription(const std::string& text)
{
    if (!needsQuotes(text))
        return text;
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string dateDescription(Date date)
{
    // Flooring moves a fractional time to the earlier whole second, so -0.5 seconds becomes -1 and
    // prints as 1969-12-31 23:59:59 +0000.
    double seconds = std::floor(date.timeIntervalSince1970());
    char buffer[64];
    // A date read from outside can lie past any year the calendar numbers (or be no number at
    // all): such a date is written as its interval, not converted out of range.
    constexpr double kTimeLimit = 0x1p62;
    // A NaN interval fails both comparisons, so it takes the fallback branch like an out-of-range
    // one.
    bool inRange = seconds >= -kTimeLimit && seconds <= kTimeLimit;
    std::time_t time = inRange ? static_cast<std::time_t>(seconds) : 0;
    std::tm parts{};
    // gmtime_r can still fail inside the range when the year does not fit in std::tm; the fallback
    // prints the unfloored interval with %g.
    if (!inRange || !gmtime_r(&time, &parts)) {
        std::snprintf(buffer, sizeof buffer, "%g seconds from 1970-01-01 00:00:00 +0000",
                      date.timeIntervalSince1970());
        return buffer;
    }
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return buffer;
}

// Writes two lowercase hex digits per byte, with a space before every fourth byte after the first:
// bytes 01 02 03 04 05 give "<01020304 05>", and empty data gives "<>".
std::string dataDescription(const Data& data)
{
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < data.length(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += ' ';
        out += hex[data.bytes()[i] >> 4];
        out += hex[data.bytes()[i] & 0xF];
    }
    out += '>';
    return out;
}

void describe(const Value& value, int indent, std::string& out);

// Each nesting level adds four spaces.
void appendIndent(std::string& out, int indent)
{
    out.append(static_cast<size_t>(indent) * 4, ' ');
}

// Writes each member of a container on its own line at indent + 1 and the closing bracket at
// indent, recursing for nested containers. A string is quoted only when nested (indent > 0), so
// the array [1, "a b"] becomes "(\n    1,\n    \"a b\"\n)" while a top-level string stays bare.
void describe(const Value& value, int indent, std::string& out)
{
    switch (value.kind()) {
    case Value::Kind::Array: {
        const Array& array = value.asArray();
        out += "(\n";
        for (size_t i = 0; i < array.size(); ++i) {
            appendIndent(out, indent + 1);
            describe(array[i], indent + 1, out);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        appendIndent(out, indent);
        out += ')';
        break;
    }
    case Value::Kind::Dictionary: {
        out += "{\n";
        // Entries come out in storage order, and each one, the last included, ends with ";".
        for (const auto& [key, member] : value.asDictionary()) {
            appendIndent(out, indent + 1);
            out += quoteForDescription(key);
            out += " = ";
            describe(member, indent + 1, out);
            out += ";\n";
        }
        appendIndent(out, indent);
        out += '}';
        break;
    }
    case Value::Kind::Set:
    case Value::Kind::OrderedSet: {
        // A set is listed through allObjects and an ordered set through its array; both print
        // between "{(" and ")}".
        Array members = value.isSet() ? value.asSet().allObjects() : value.asOrderedSet().array();
        out += "{(\n";
        for (size_t i = 0; i < members.size(); ++i) {
            appendIndent(out, indent + 1);
            describe(members[i], indent + 1, out);
            out += i + 1 < members.size() ? ",\n" : "\n";
        }
        appendIndent(out, indent);
        out += ")}";
        break;
    }
    case Value::Kind::String:
        out += indent > 0 ? quoteForDescription(value.asString()) : value.asString();
        break;
    // Scalars, dates, data, objects, index sets and map tables fall back to their own one-line
    // description.
    default: out += value.description();
    }
}

// Compares two numbers of any kinds. If either is a Decimal, both become Decimals, Float and
// Double going through doubleValue. Otherwise, if either is floating, both are compared as
// doubles, so Int 9007199254740993 equals Double 9007199254740992.0 after rounding. Two integers
// are compared exactly.
bool numbersEqual(const Value& a, const Value& b)
{
    using Kind = Value::Kind;
    Kind ka = a.kind(), kb = b.kind();
    if (ka == Kind::Decimal || kb == Kind::Decimal) {
        auto toDecimal = [](const Value& v) {
            switch (v.kind()) {
            case Kind::Decimal: return v.asDecimal();
            case Kind::Int: return Decimal::fromInt64(v.asInt64());
            case Kind::UInt: return Decimal::fromUInt64(v.asUInt64());
            default: return Decimal::fromDouble(v.doubleValue());
            }
        };
        return toDecimal(a) == toDecimal(b);
    }
    if (ka == Kind::Float || ka == Kind::Double || kb == Kind::Float || kb == Kind::Double)
        return a.doubleValue() == b.doubleValue();
    // Both integers: compare exactly across signedness.
    if (ka == kb)
        return ka == Kind::Int ? a.asInt64() == b.asInt64() : a.asUInt64() == b.asUInt64();
    // With one Int and one UInt, a negative signed value equals no unsigned one: Int -1 and UInt
    // 18446744073709551615 differ here, though a plain cast would make them equal.
    const Value& signedOne = ka == Kind::Int ? a : b;
    const Value& unsignedOne = ka == Kind::Int ? b : a;
    int64_t s = signedOne.asInt64();
    return s >= 0 && static_cast<uint64_t>(s) == unsignedOne.asUInt64();
}

size_t hashDouble(double value)
{
    // +0 and -0 are equal and must hash alike.
    if (value == 0)
        return 0;
    // Any other double hashes by its bit pattern, so values that compare equal as doubles get the
    // same hash.
    return std::hash<uint64_t>{}(std::bit_cast<uint64_t>(value));
}

// The check runs before any mutations counter bump, so a call rejected on an immutable container
// leaves that counter unchanged.
template <typename Storage>
void checkMutable(const Storage& storage, const char* className, const char* method)
{
    if (storage.immutable)
        detail::raiseMutatingImmutable(className, method);
}

// Raises NSRangeException when `indexes` reach past an array of `count` elements.
void checkIndexes(const IndexSet& indexes, size_t count)
{
    // An empty index set passes for any count, zero included. Otherwise only the last index is
    // tested: with count 3 and indexes {1, 5}, the message reads "index 5 beyond bounds [0 .. 2]",
    // and a count of 0 prints "[0 .. -1]".
    if (indexes.empty() || indexes.lastIndex() < count)
        return;
    throw Exception("NSRangeException", "index " + std::to_string(indexes.lastIndex()) +
                                            " beyond bounds [0 .. " +
                                            std::to_string(static_cast<int64_t>(count) - 1) + "]");
}

} // namespace

namespace detail {

// The message names the call in the "-[Class method]" form, with the class and method given by the
// caller.
void raiseMutatingImmutable(const char* className, const char* method)
{
    throw Exception("NSInvalidArgumentException",
                    std::string("-[") + className + " " + method +
                        "]: mutating method sent to immutable object");
}

} // namespace detail

// MARK: Array

Array::Array() : m_storage(std::make_shared<detail::ArrayStorage>()) {}
// Delegates to Array() first so the elements land in fresh storage.
Array::Array(std::initializer_list<Value> values) : Array()
{
    m_storage->items.assign(values.begin(), values.size());
}
// The vector is taken by value, so its elements can be moved into storage instead of copied.
Array::Array(std::vector<Value> values) : Array()
{
    auto& items = m_storage->items;
    items.reserve(values.size());
    for (Value& value : values)
        items.emplace_back(std::move(value));
}

size_t Array::size() const
{
    return m_storage->items.size();
}
bool Array::empty() const
{
    return m_storage->items.empty();
}
// Unchecked; an index at or past size() is not caught here, unlike at().
const Value& Array::operator[](size_t index) const
{
    return m_storage->items[index];
}
Value& Array::operator[](size_t index)
{
    return m_storage->items[index];
}
// An empty array gives the bound text "[0 .. -1]", because size() - 1 is taken as signed.
const Value& Array::at(size_t index) const
{
    if (index >= size()) {
        throw Exception("NSRangeException",
                        "index " + std::to_string(index) + " beyond bounds [0 .. " +
                            std::to_string(static_cast<int64_t>(size()) - 1) + "]");
    }
    return m_storage->items[index];
}
// Routed through at() so an empty array raises NSRangeException.
const Value& Array::front() const
{
    return at(0);
}
// On an empty array, size() - 1 wraps to the largest size_t, fails at()'s bound and raises instead
// of reading.
const Value& Array::back() const
{
    return at(size() - 1);
}
// Each mutator follows the same order: immutability check, counter bump, then the change the
// enumeration helpers test for.
void Array::push_back(Value value)
{
    checkMutable(*m_storage, "NSArray", "addObject:");
    ++m_storage->mutations;
    m_storage->items.emplace_back(std::move(value));
}
// index == size() appends. The counter is raised before the range check, so an out-of-range call
// still advances it before it throws.
void Array::insert(size_t index, Value value)
{
    checkMutable(*m_storage, "NSArray", "insertObject:atIndex:");
    ++m_storage->mutations;
    if (index > size())
        throw Exception("NSRangeException", "index " + std::to_string(index) + " beyond bounds");
    m_storage->items.insert(index, std::move(value));
}
void Array::erase(size_t index)
{
    checkMutable(*m_storage, "NSArray", "removeObjectAtIndex:");
    ++m_storage->mutations;
    if (index >= size())
        throw Exception("NSRangeException", "index " + std::to_string(index) + " beyond bounds");
    m_storage->items.erase(index);
}
void Array::clear()
{
    checkMutable(*m_storage, "NSArray", "removeAllObjects");
    ++m_storage->mutations;
    m_storage->items.clear();
}
// Only changes capacity, so it neither checks the immutable flag nor raises the counter.
void Array::reserve(size_t capacity)
{
    m_storage->items.reserve(capacity);
}
// A linear scan with Value's ==, so Int 1 is found by Double 1.0; returns npos when nothing
// matches.
size_t Array::indexOf(const Value& value) const
{
    for (size_t i = 0; i < size(); ++i) {
        if (m_storage->items[i] == value)
            return i;
    }
    return npos;
}
// Writes through these iterators, or through items(), do not go through checkMutable or raise the
// mutations counter.
Array::iterator Array::begin()
{
    return m_storage->items.begin();
}
Array::iterator Array::end()
{
    return m_storage->items.end();
}
Array::const_iterator Array::begin() const
{
    return m_storage->items.begin();
}
Array::const_iterator Array::end() const
{
    return m_storage->items.end();
}
std::span<Value> Array::items()
{
    return {m_storage->items.begin(), m_storage->items.size()};
}
std::span<const Value> Array::items() const
{
    return {m_storage->items.begin(), m_storage->items.size()};
}
// The copy gets new storage, so later inserts or removals on either array leave the other's
// element list as it was.
Array Array::copy() const
{
    Array result;
    result.m_storage->items.assign(m_storage->items.begin(), m_storage->items.size());
    return result;
}
// Only the new storage is flagged immutable; the source keeps its own flag.
Array Array::immutableCopy() const
{
    Array result = copy();
    result.m_storage->immutable = true;
    return result;
}
bool Array::isMutable() const
{
    return !m_storage->immutable;
}
// Passing the array itself returns after the counter bump and leaves the elements as they are.
void Array::setArray(const Array& other)
{
    checkMutable(*m_storage, "NSArray", "setArray:");
    ++m_storage->mutations;
    if (other.m_storage == m_storage)
        return;
    // Held while this array's old elements go: `other` may be one of them.
    std::shared_ptr<detail::ArrayStorage> source = other.m_storage;
    m_storage->items.assign(source->items.begin(), source->items.size());
}
// The whole index set is validated before anything is removed, so an out-of-range index leaves the
// array untouched. The survivors are compacted in order: [a, b, c, d] with {1, 3} keeps a and c
// and truncates to 2. An empty set returns without a counter bump.
void Array::removeObjectsAtIndexes(const IndexSet& indexes)
{
    checkMutable(*m_storage, "NSArray", "removeObjectsAtIndexes:");
    auto& items = m_storage->items;
    checkIndexes(indexes, items.size());
    if (indexes.empty())
        return;
    ++m_storage->mutations;
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!indexes.contains(i))
            items[kept++] = std::move(items[i]);
    }
    items.truncate(kept);
}

namespace {

// Calls `visit(element, index, stop)` as `options` ask, raising the mutation exception when the
// array changed under a call.
template <typename Visit>
void walkArray(const std::shared_ptr<detail::ArrayStorage>& storage, EnumerationOptions options,
               Visit&& visit)
{
    // The counter and the count are taken once, before the walk, as the baseline every visit is
    // checked against.
    const uint64_t expected = storage->mutations;
    const size_t count = storage->items.size();
    // The check runs after each visit returns, so the visit that made the change completes first;
    // an exception thrown by visit itself passes through unchanged.
    detail::walk(count, options, [&](size_t index, bool& stop) {
        visit(storage->items[index], index, stop);
        if (storage->mutations != expected || storage->items.size() != count)
            detail::raiseMutatedWhileEnumerated("NSMutableArray", storage.get());
    });
}

} // namespace

// Walks with no options; the block gets each element, its index and a stop flag.
void Array::enumerateObjects(Visitor block) const
{
    walkArray(m_storage, EnumerationOptions::None, block);
}
void Array::enumerateObjects(EnumerationOptions options, Visitor block) const
{
    walkArray(m_storage, options, block);
}
size_t Array::indexOfObjectPassingTest(Test test) const
{
    return indexOfObjectPassingTest(EnumerationOptions::None, test);
}
size_t Array::indexOfObjectPassingTest(EnumerationOptions options, Test test) const
{
    // A concurrent walk may see several passes before it stops; the lowest index wins.
    std::atomic<size_t> found{kNotFound};
    // The block's own stop request is kept when the test fails, since test receives the same flag.
    walkArray(m_storage, options, [&](const Value& element, size_t index, bool& stop) {
        if (!test(element, index, stop))
            return;
        size_t current = found.load();
        // Lowers found only while index is smaller: a failed exchange reloads current, and the
        // loop ends once found is at or below index. If passes come in at 7, then 3, then 5, the
        // result is 3, and kNotFound remains when nothing passes.
        while (index < current && !found.compare_exchange_weak(current, index)) {
        }
        stop = true;
    });
    return found.load();
}
IndexSet Array::indexesOfObjectsPassingTest(Test test) const
{
    return indexesOfObjectsPassingTest(EnumerationOptions::None, test);
}
// Several walk calls may run at once under the concurrent options, so the mutex serialises
// additions to the shared result.
IndexSet Array::indexesOfObjectsPassingTest(EnumerationOptions options, Test test) const
{
    IndexSet result;
    std::mutex mutex;
    walkArray(m_storage, options, [&](const Value& element, size_t index, bool& stop) {
        if (!test(element, index, stop))
            return;
        std::lock_guard lock(mutex);
        result.add(index);
    });
    return result;
}
// Copies elements range by range in ascending index order, so ranges {0-1, 4} yield elements 0, 1
// and 4, and returns them as an immutable array.
Array Array::objectsAtIndexes(const IndexSet& indexes) const
{
    const auto& items = m_storage->items;
    checkIndexes(indexes, items.size());
    Array result;
    result.reserve(static_cast<size_t>(indexes.count()));
    for (const auto& range : indexes.ranges()) {
        for (uint64_t i = 0; i < range.length; ++i)
            result.m_storage->items.emplace_back(items[range.location + i]);
    }
    result.m_storage->immutable = true;
    return result;
}
bool Array::operator==(const Array& other) const
{
    // Equal when both share storage; otherwise the elements are compared pairwise with Value's ==,
    // so Int 1 matches Double 1.0.
    return m_storage == other.m_storage || m_storage->items == other.m_storage->items;
}

// MARK: Dictionary

Dictionary::Dictionary() : m_storage(std::make_shared<detail::DictionaryStorage>()) {}
// Goes through set(), so a repeated key keeps its last value and an absent value removes the key.
Dictionary::Dictionary(std::initializer_list<Entry> entries) : Dictionary()
{
    for (const auto& entry : entries)
        set(entry.first, entry.second);
}
size_t Dictionary::size() const
{
    return m_storage->entries.size();
}
bool Dictionary::empty() const
{
    return m_storage->entries.empty();
}
// The pointer points into the entry list; a later set that appends, or a remove, can move entries
// and leave it dangling.
const Value* Dictionary::find(std::string_view key) const
{
    size_t position = m_storage->position(key);
    return position == detail::DictionaryStorage::npos ? nullptr
                                                       : &m_storage->entries[position].second;
}
Value* Dictionary::find(std::string_view key)
{
    size_t position = m_storage->position(key);
    return position == detail::DictionaryStorage::npos ? nullptr
                                                       : &m_storage->entries[position].second;
}
// A missing key yields an absent Value, not an exception.
Value Dictionary::get(std::string_view key) const
{
    const Value* value = find(key);
    return value ? *value : Value();
}
Value Dictionary::operator[](std::string_view key) const
{
    return get(key);
}
// An absent value turns into a removal, so the dictionary never stores an absent value. An
// existing key is overwritten in place and keeps its position; a new key is appended and
// registered through didAppend. Both paths raise the counter.
void Dictionary::set(std::string key, Value value)
{
    if (value.isAbsent()) {
        remove(key);
        return;
    }
    checkMutable(*m_storage, "NSDictionary", "setObject:forKey:");
    auto& storage = *m_storage;
    ++storage.mutations;
    size_t position = storage.position(key);
    if (position != detail::DictionaryStorage::npos) {
        storage.entries[position].second = std::move(value);
        return;
    }
    storage.entries.emplace_back(std::move(key), std::move(value));
    storage.didAppend();
}
// A missing key returns false with no counter bump. erase shifts every later entry down one
// position, so the slot table, when one exists, is rebuilt to match.
bool Dictionary::remove(std::string_view key)
{
    checkMutable(*m_storage, "NSDictionary", "removeObjectForKey:");
    auto& storage = *m_storage;
    size_t position = storage.position(key);
    if (position == detail::DictionaryStorage::npos)
        return false;
    ++storage.mutations;
    storage.entries.erase(position);
    if (!storage.slots.empty())
        storage.rebuildIndex();
    return true;
}
void Dictionary::clear()
{
    checkMutable(*m_storage, "NSDictionary", "removeAllObjects");
    ++m_storage->mutations;
    m_storage->entries.clear();
    m_storage->slots.clear();
}
void Dictionary::reserve(size_t capacity)
{
    m_storage->entries.reserve(capacity);
}
// Keys and values come back in entry order: first insertion order, since overwriting a key keeps
// its slot.
std::vector<std::string> Dictionary::keys() const
{
    std::vector<std::string> keys;
    keys.reserve(size());
    for (const auto& entry : m_storage->entries)
        keys.push_back(entry.first);
    return keys;
}
std::vector<Value> Dictionary::values() const
{
    std::vector<Value> values;
    values.reserve(size());
    for (const auto& entry : m_storage->entries)
        values.push_back(entry.second);
    return values;
}
Dictionary::const_iterator Dictionary::begin() const
{
    return m_storage->entries.begin();
}
Dictionary::const_iterator Dictionary::end() const
{
    return m_storage->entries.end();
}
// The slot table is copied along with the entries, so the copy needs no index rebuild and shares
// no storage with the source.
Dictionary Dictionary::copy() const
{
    Dictionary result;
    result.m_storage->entries.assign(m_storage->entries.begin(), m_storage->entries.size());
    result.m_storage->slots.assign(m_storage->slots.begin(), m_storage->slots.size());
    return result;
}
Dictionary Dictionary::immutableCopy() const
{
    Dictionary result = copy();
    result.m_storage->immutable = true;
    return result;
}
bool Dictionary::isMutable() const
{
    return !m_storage->immutable;
}
// As in Array::setArray, passing the dictionary itself only raises the counter.
void Dictionary::setDictionary(const Dictionary& other)
{
    checkMutable(*m_storage, "NSDictionary", "setDictionary:");
    ++m_storage->mutations;
    if (other.m_storage == m_storage)
        return;
    // Held while this dictionary's old entries go: `other` may be one of their values.
    std::shared_ptr<detail::DictionaryStorage> source = other.m_storage;
    m_storage->entries.assign(source->entries.begin(), source->entries.size());
    m_storage->slots.assign(source->slots.begin(), source->slots.size());
}
// The immutability check comes first, so an immutable dictionary raises even for an empty key
// list. Keys that are not text, and keys not present, are skipped.
void Dictionary::removeObjectsForKeys(const Array& keys)
{
    checkMutable(*m_storage, "NSDictionary", "removeObjectsForKeys:");
    for (const auto& key : keys) {
        if (const std::string* text = key.ifString())
            remove(*text);
    }
}
// Pairs objects[i] with keys[i], rejecting unequal counts, a key that is not a text, or an absent
// object. For example, key 5 at entry 2 gives "entry 2 has a key that is not a text: 5". A
// repeated key keeps its last object, and the result is immutable.
Dictionary Dictionary::dictionaryWithObjects(const Array& objects, const Array& keys)
{
    if (objects.size() != keys.size()) {
        throw Exception("NSInvalidArgumentException",
                        "+[NSDictionary dictionaryWithObjects:forKeys:]: count of objects (" +
                            std::to_string(objects.size()) + ") differs from count of keys (" +
                            std::to_string(keys.size()) + ")");
    }
    Dictionary result;
    result.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string* key = keys[i].ifString();
        if (!key || objects[i].isAbsent()) {
            throw Exception(
                "NSInvalidArgumentException",
                "+[NSDictionary dictionaryWithObjects:forKeys:]: entry " + std::to_string(i) +
                    " has " +
                    (key ? "no object" : "a key that is not a text: " + keys[i].description()));
        }
        result.set(*key, objects[i]);
    }
    result.m_storage->immutable = true;
    return result;
}

namespace {

template <typename Visit>
void walkDictionary(const std::shared_ptr<detail::DictionaryStorage>& storage,
                    EnumerationOptions options, Visit&& visit)
{
    // Same baseline-and-recheck pattern as walkArray, over the entries in storage order.
    const uint64_t expected = storage->mutations;
    const size_t count = storage->entries.size();
    detail::walk(count, options, [&](size_t position, bool& stop) {
        const auto& entry = storage->entries[position];
        visit(entry.first, entry.second, stop);
        if (storage->mutations != expected || storage->entries.size() != count)
            detail::raiseMutatedWhileEnumerated("NSMutableDictionary", storage.get());
    });
}

} // namespace

void Dictionary::enumerateKeysAndObjects(Visitor block) const
{
    walkDictionary(m_storage, EnumerationOptions::None, block);
}
void Dictionary::enumerateKeysAndObjects(EnumerationOptions options, Visitor block) const
{
    walkDictionary(m_storage, options, block);
}
Set Dictionary::keysOfEntriesPassingTest(Test test) const
{
    return keysOfEntriesPassingTest(EnumerationOptions::None, test);
}
// Collects matching keys into a Set; the mutex protects it when concurrent options call the test
// from several threads.
Set Dictionary::keysOfEntriesPassingTest(EnumerationOptions options, Test test) const
{
    Set result;
    std::mutex mutex;
    walkDictionary(m_storage, options,
                   [&](const std::string& key, const Value& object, bool& stop) {
                       if (!test(key, object, stop))
                           return;
                       std::lock_guard lock(mutex);
                       result.add(key);
                   });
    return result;
}
// Produces one result per key, in key order; a key that is not a text, or is not present,
// contributes notFoundMarker.
Array Dictionary::objectsForKeys(const Array& keys, const Value& notFoundMarker) const
{
    Array result;
    result.reserve(keys.size());
    for (const auto& key : keys) {
        const std::string* text = key.ifString();
        const Value* object = text ? find(*text) : nullptr;
        result.push_back(object ? *object : notFoundMarker);
    }
    return result;
}
// Order does not matter: after a size check, each of this dictionary's keys must be in the other
// with a value equal under Value's ==.
bool Dictionary::operator==(const Dictionary& other) const
{
    if (m_storage == other.m_storage)
        return true;
    if (size() != other.size())
        return false;
    for (const auto& [key, value] : m_storage->entries) {
        const Value* theirs = other.find(key);
        if (!theirs || !(*theirs == value))
            return false;
    }
    return true;
}

// MARK: Value

template <typename T> const T& Value::get() const
{
    // Returns the union member matching T without looking at m_kind; callers check the kind first.
    // Any T not listed falls through to mapTable.
    if constexpr (std::is_same_v<T, bool>)
        return m_payload.boolean;
    else if constexpr (std::is_same_v<T, int64_t>)
        return m_payload.integer;
    else if constexpr (std::is_same_v<T, uint64_t>)
        return m_payload.unsignedInteger;
    else if constexpr (std::is_same_v<T, float>)
        return m_payload.single;
    else if constexpr (std::is_same_v<T, double>)
        return m_payload.real;
    else if constexpr (std::is_same_v<T, Decimal>)
        return m_payload.decimal;
    else if constexpr (std::is_same_v<T, std::string>)
        return m_payload.string;
    else if constexpr (std::is_same_v<T, Data>)
        return m_payload.data;
    else if constexpr (std::is_same_v<T, Date>)
        return m_payload.date;
    else if constexpr (std::is_same_v<T, Array>)
        return m_payload.array;
    else if constexpr (std::is_same_v<T, Dictionary>)
        return m_payload.dictionary;
    else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>)
        return m_payload.object;
    else if constexpr (std::is_same_v<T, std::shared_ptr<detail::SetStorage>>)
        return m_payload.set;
    else if constexpr (std::is_same_v<T, std::shared_ptr<detail::OrderedSetStorage>>)
        return m_payload.orderedSet;
    else if constexpr (std::is_same_v<T, std::shared_ptr<detail::IndexSetStorage>>)
        return m_payload.indexSet;
    else
        return m_payload.mapTable;
}

// Copy-constructs the handle member that matches other's kind into this payload, which must hold
// no live member yet. Scalar kinds have nothing to construct here, and m_kind is not set.
void Value::copyHandle(const Value& other)
{
    switch (other.m_kind) {
    case Kind::String: std::construct_at(&m_payload.string, other.m_payload.string); break;
    case Kind::Data: std::construct_at(&m_payload.data, other.m_payload.data); break;
    case Kind::Array: std::construct_at(&m_payload.array, other.m_payload.array); break;
    case Kind::Dictionary:
        std::construct_at(&m_payload.dictionary, other.m_payload.dictionary);
        break;
    case Kind::Object: std::construct_at(&m_payload.object, other.m_payload.object); break;
    case Kind::Set: std::construct_at(&m_payload.set, other.m_payload.set); break;
    case Kind::OrderedSet:
        std::construct_at(&m_payload.orderedSet, other.m_payload.orderedSet);
        break;
    case Kind::IndexSet: std::construct_at(&m_payload.indexSet, other.m_payload.indexSet); break;
    case Kind::MapTable: std::construct_at(&m_payload.mapTable, other.m_payload.mapTable); break;
    default: break;
    }
}

namespace {

// A moved handle is empty and needs no destructor, so the value it came from simply becomes
// absent.
template <typename Handle> void moveHandleOut(Handle& mine, Handle& theirs)
{
    std::construct_at(&mine, std::move(theirs));
}

} // namespace

// String and Data return early, so other keeps their kind and its moved-from member, which its
// destructor still destroys. Handle kinds mark other Absent instead.
void Value::moveHandle(Value& other) noexcept
{
    switch (other.m_kind) {
    case Kind::String:
        std::construct_at(&m_payload.string, std::move(other.m_payload.string));
        return;
    case Kind::Data: std::construct_at(&m_payload.data, std::move(other.m_payload.data)); return;
    case Kind::Array: moveHandleOut(m_payload.array, other.m_payload.array); break;
    case Kind::Dictionary: moveHandleOut(m_payload.dictionary, other.m_payload.dictionary); break;
    case Kind::Object: moveHandleOut(m_payload.object, other.m_payload.object); break;
    case Kind::Set: moveHandleOut(m_payload.set, other.m_payload.set); break;
    case Kind::OrderedSet: moveHandleOut(m_payload.orderedSet, other.m_payload.orderedSet); break;
    case Kind::IndexSet: moveHandleOut(m_payload.indexSet, other.m_payload.indexSet); break;
    case Kind::MapTable: moveHandleOut(m_payload.mapTable, other.m_payload.mapTable); break;
    default: return;
    }
    other.m_kind = Kind::Absent;
}

// Ends the lifetime of the active handle member but leaves m_kind unchanged; the caller resets it
// or builds a new member.
void Value::destroyHandle() noexcept
{
    switch (m_kind) {
    case Kind::String: std::destroy_at(&m_payload.string); break;
    case Kind::Data: std::destroy_at(&m_payload.data); break;
    case Kind::Array: std::destroy_at(&m_payload.array); break;
    case Kind::Dictionary: std::destroy_at(&m_payload.dictionary); break;
    case Kind::Object: std::destroy_at(&m_payload.object); break;
    case Kind::Set: std::destroy_at(&m_payload.set); break;
    case Kind::OrderedSet: std::destroy_at(&m_payload.orderedSet); break;
    case Kind::IndexSet: std::destroy_at(&m_payload.indexSet); break;
    case Kind::MapTable: std::destroy_at(&m_payload.mapTable); break;
    default: break;
    }
}

Value::Value(std::shared_ptr<Object> object)
{
    // A null pointer builds no payload, and m_kind keeps its default.
    if (object) {
        std::construct_at(&m_payload.object, std::move(object));
        m_kind = Kind::Object;
    }
}
// The Value shares the set's storage, so changes made through either are seen by the other; the
// three constructors below do the same.
Value::Value(const Set& set) : m_kind(Kind::Set)
{
    std::construct_at(&m_payload.set, set.m_storage);
}
Value::Value(const OrderedSet& orderedSet) : m_kind(Kind::OrderedSet)
{
    std::construct_at(&m_payload.orderedSet, orderedSet.m_storage);
}
Value::Value(const IndexSet& indexSet) : m_kind(Kind::IndexSet)
{
    std::construct_at(&m_payload.indexSet, indexSet.m_storage);
}
Value::Value(const MapTable& mapTable) : m_kind(Kind::MapTable)
{
    std::construct_at(&m_payload.mapTable, mapTable.m_storage);
}

// Bool is not a number here, which keeps true apart from Int 1 in ==.
bool Value::isNumber() const
{
    switch (kind()) {
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
    case Kind::Double:
    case Kind::Decimal: return true;
    default: return false;
    }
}

bool Value::asBool() const
{
    if (!isBool())
        throwKind("a Boolean", *this);
    return get<bool>();
}

// Accepts a UInt only up to the int64_t maximum: UInt 2^63 raises, as do floating and Decimal
// values.
int64_t Value::asInt64() const
{
    if (kind() == Kind::Int)
        return get<int64_t>();
    if (kind() == Kind::UInt) {
        uint64_t value = get<uint64_t>();
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int64_t>(value);
    }
    throwKind("a signed 64-bit integer", *this);
}

// A negative Int raises rather than wrapping.
uint64_t Value::asUInt64() const
{
    if (kind() == Kind::UInt)
        return get<uint64_t>();
    if (kind() == Kind::Int && get<int64_t>() >= 0)
        return static_cast<uint64_t>(get<int64_t>());
    throwKind("an unsigned 64-bit integer", *this);
}

// Any numeric kind is accepted and converted through doubleValue; Bool and text raise.
double Value::asDouble() const
{
    if (!isNumber())
        throwKind("a number", *this);
    return doubleValue();
}

const Decimal& Value::asDecimal() const
{
    if (!isDecimal())
        throwKind("a decimal number", *this);
    return get<Decimal>();
}

const std::string& Value::asString() const
{
    if (!isString())
        throwKind("a string", *this);
    return get<std::string>();
}

const Data& Value::asData() const
{
    if (!isData())
        throwKind("data", *this);
    return get<Data>();
}

Date Value::asDate() const
{
    if (!isDate())
        throwKind("a date", *this);
    return get<Date>();
}

const Array& Value::asArray() const
{
    if (!isArray())
        throwKind("an array", *this);
    return get<Array>();
}

const Dictionary& Value::asDictionary() const
{
    if (!isDictionary())
        throwKind("a dictionary", *this);
    return get<Dictionary>();
}

const std::shared_ptr<Object>& Value::asObject() const
{
    if (!isObject())
        throwKind("an object", *this);
    return get<std::shared_ptr<Object>>();
}

// Returns a Set that shares this value's storage, not a copy.
Set Value::asSet() const
{
    if (!isSet())
        throwKind("a set", *this);
    return Set(get<std::shared_ptr<detail::SetStorage>>());
}

OrderedSet Value::asOrderedSet() const
{
    if (!isOrderedSet())
        throwKind("an ordered set", *this);
    return OrderedSet(get<std::shared_ptr<detail::OrderedSetStorage>>());
}

IndexSet Value::asIndexSet() const
{
    if (!isIndexSet())
        throwKind("an index set", *this);
    return IndexSet(get<std::shared_ptr<detail::IndexSetStorage>>());
}

MapTable Value::asMapTable() const
{
    if (!isMapTable())
        throwKind("a map table", *this);
    return MapTable(get<std::shared_ptr<detail::MapTableStorage>>());
}

// The lenient conversion: it never raises. A UInt above the int64_t maximum wraps through the
// cast, so 2^63 becomes the int64_t minimum.
int64_t Value::integerValue() const
{
    switch (kind()) {
    case Kind::Bool: return get<bool>() ? 1 : 0;
    case Kind::Int: return get<int64_t>();
    case Kind::UInt: return static_cast<int64_t>(get<uint64_t>());
    case Kind::Float:
    case Kind::Double: {
        // NaN gives 0, values at or beyond the int64_t limits clamp to them, and everything else
        // truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        double value = doubleValue();
        if (std::isnan(value))
            return 0;
        if (value >= 9.2233720368547758e18)
            return std::numeric_limits<int64_t>::max();
        if (value <= -9.2233720368547758e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(value);
    }
    case Kind::Decimal: return get<Decimal>().toInt64();
    case Kind::String: return text::integerValue(get<std::string>());
    default: return 0;
    }
}

// Only UInt and Decimal convert directly. Everything else goes through integerValue and a cast, so
// Int -1 yields 18446744073709551615 and Double 1e20 clamps to the int64_t maximum first.
uint64_t Value::unsignedLongLongValue() const
{
    switch (kind()) {
    case Kind::UInt: return get<uint64_t>();
    case Kind::Decimal: return get<Decimal>().toUInt64();
    default: return static_cast<uint64_t>(integerValue());
    }
}

// Text is parsed by text::doubleValue; kinds that are not numeric give 0.
double Value::doubleValue() const
{
    switch (kind()) {
    case Kind::Bool: return get<bool>() ? 1.0 : 0.0;
    case Kind::Int: return static_cast<double>(get<int64_t>());
    case Kind::UInt: return static_cast<double>(get<uint64_t>());
    case Kind::Float: return static_cast<double>(get<float>());
    case Kind::Double: return get<double>();
    case Kind::Decimal: return get<Decimal>().toDouble();
    case Kind::String: return text::doubleValue(get<std::string>());
    default: return 0;
    }
}

// Floating values are true whenever they are nonzero, so 0.5 is true and so is NaN, since NaN !=
// 0.
bool Value::boolValue() const
{
    switch (kind()) {
    case Kind::Bool: return get<bool>();
    case Kind::Int:
    case Kind::UInt: return integerValue() != 0;
    case Kind::Float:
    case Kind::Double:
    case Kind::Decimal: return doubleValue() != 0;
    case Kind::String: return text::boolValue(get<std::string>());
    default: return false;
    }
}

// Absent and Null give an empty text, text comes back raw, and every other kind uses
// description().
std::string Value::stringValue() const
{
    switch (kind()) {
    case Kind::Absent:
    case Kind::Null: return "";
    case Kind::String: return get<std::string>();
    default: return description();
    }
}

std::string Value::description() const
{
    switch (kind()) {
    case Kind::Absent: return "(null)";
    case Kind::Null: return "<null>";
    case Kind::Bool: return get<bool>() ? "1" : "0";
    case Kind::Int: return std::to_string(get<int64_t>());
    case Kind::UInt: return std::to_string(get<uint64_t>());
    // Formats the float itself rather than its widened double, so 0.1f prints "0.1" instead of the
    // longer double digits.
    case Kind::Float: {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, get<float>());
        return std::string(buffer, result.ptr);
    }
    case Kind::Double: return formatDouble(get<double>());
    case Kind::Decimal: return get<Decimal>().toString();
    // A top-level text is returned unquoted; quoting happens only for members nested inside
    // containers.
    case Kind::String: return get<std::string>();
    case Kind::Data: return dataDescription(get<Data>());
    case Kind::Date: return dateDescription(get<Date>());
    case Kind::Array:
    case Kind::Dictionary: {
        std::string out;
        describe(*this, 0, out);
        return out;
    }
    case Kind::Object: return get<std::shared_ptr<Object>>()->description();
    case Kind::Set:
    case Kind::OrderedSet: {
        std::string out;
        describe(*this, 0, out);
        return out;
    }
    case Kind::IndexSet: return "<NSIndexSet>" + asIndexSet().description();
    case Kind::MapTable: return asMapTable().description();
    }
    return "";
}

// Lenient lookups: a value that is not a dictionary, or a missing key, gives an absent Value.
Value Value::operator[](std::string_view key) const
{
    if (const Dictionary* dictionary = ifDictionary())
        return dictionary->get(key);
    return Value();
}

Value Value::operator[](size_t index) const
{
    // An index past the end, or a value that is not an array, gives an absent Value instead of
    // raising.
    if (const Array* array = ifArray())
        return index < array->size() ? (*array)[index] : Value();
    return Value();
}

bool Value::operator==(const Value& other) const
{
    // Numbers are compared before kinds, so Int 1, Double 1.0 and the matching Decimal are all
    // equal.
    if (isNumber() && other.isNumber())
        return numbersEqual(*this, other);
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Object: {
        const auto& mine = get<std::shared_ptr<Object>>();
        const auto& theirs = other.get<std::shared_ptr<Object>>();
        // Identical pointers are equal without calling isEqual; otherwise the Object decides.
        return mine == theirs || mine->isEqual(*theirs);
    }
    case Kind::Set: return asSet() == other.asSet();
    case Kind::OrderedSet: return asOrderedSet() == other.asOrderedSet();
    case Kind::IndexSet: return asIndexSet() == other.asIndexSet();
    case Kind::Absent:
    // Two Absent values are equal and two Null values are equal, but Absent never equals Null
    // because the kinds differ.
    case Kind::Null: return true;
    case Kind::Bool: return get<bool>() == other.get<bool>();
    case Kind::String: return get<std::string>() == other.get<std::string>();
    case Kind::Data: return get<Data>() == other.get<Data>();
    case Kind::Date: return get<Date>() == other.get<Date>();
    case Kind::Array: return get<Array>() == other.get<Array>();
    case Kind::Dictionary: return get<Dictionary>() == other.get<Dictionary>();
    case Kind::MapTable:
        // Map tables are equal only when they share storage.
        return get<std::shared_ptr<detail::MapTableStorage>>() ==
               other.get<std::shared_ptr<detail::MapTableStorage>>();
    default: return false; // numbers were compared above
    }
}

size_t Value::hash() const
{
    switch (kind()) {
    // Null and each Boolean get fixed constants, so they hash apart from each other and from
    // Absent's 0.
    case Kind::Absent: return 0;
    case Kind::Null: return 0x9e3779b9u;
    case Kind::Bool: return get<bool>() ? 0x51ed270bu : 0x2545f491u;
    // Numbers equal across kinds compare as doubles or as exact integers that convert to the
    // same double, so the double is what they hash by.
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
    case Kind::Double:
    // Int 1, Double 1.0 and a Decimal 1 all hash through 1.0, matching ==.
    case Kind::Decimal: return hashDouble(doubleValue());
    case Kind::String: return std::hash<std::string>{}(get<std::string>());
    case Kind::Data: {
        const Data& data = get<Data>();
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(data.bytes()), data.length()));
    }
    // Dates hash through the same double routine, so equal intervals give equal hashes.
    case Kind::Date: return hashDouble(get<Date>().timeIntervalSince1970());
    // Containers compare deeply but change: their count is the one hash that stays cheap.
    case Kind::Array: return get<Array>().size();
    case Kind::Dictionary: return get<Dictionary>().size();
    case Kind::Set: return asSet().size();
    case Kind::OrderedSet: return asOrderedSet().size();
    case Kind::IndexSet: return static_cast<size_t>(asIndexSet().count());
    case Kind::Object: return get<std::shared_ptr<Object>>()->hash();
    // Hashes the storage address, matching map-table equality, which compares storage identity.
    case Kind::MapTable: return std::hash<const void*>{}(objectIdentity());
    }
    return 0;
}

// Gives the storage or Object address for handle kinds, so two Values sharing a container report
// the same identity; scalars give nullptr.
const void* Value::objectIdentity() const
{
    switch (kind()) {
    case Kind::Array: return get<Array>().m_storage.get();
    case Kind::Dictionary: return get<Dictionary>().m_storage.get();
    case Kind::Object: return get<std::shared_ptr<Object>>().get();
    case Kind::Set: return get<std::shared_ptr<detail::SetStorage>>().get();
    case Kind::OrderedSet: return get<std::shared_ptr<detail::OrderedSetStorage>>().get();
    case Kind::IndexSet: return get<std::shared_ptr<detail::IndexSetStorage>>().get();
    case Kind::MapTable: return get<std::shared_ptr<detail::MapTableStorage>>().get();
    default: return nullptr;
    }
}

// MARK: Object

size_t Object::hash() const
{
    // Hashes by address, so distinct Object instances usually hash apart.
    return std::hash<const void*>{}(this);
}

std::string Object::description() const
{
    char buffer[64];
    // Prints "<ClassName: pointer>"; snprintf cuts the result at 63 characters if the class name
    // is long.
    std::snprintf(buffer, sizeof buffer, "<%s: %p>", className().c_str(),
                  static_cast<const void*>(this));
    return buffer;
}

} // namespace ns
