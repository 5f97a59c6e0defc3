#pragma once

// ns::Value is the universe of values that the system passes around: what JSON replies,
// property lists, user defaults, archives and notification user info hold. Arrays and
// dictionaries are reference types, shared and mutable as the platform's are: copying a Value
// (or an Array or Dictionary handle) gives another reference to the same container; call
// copy() for an independent one. Dictionaries keep insertion order, so form bodies and JSON
// output are deterministic.
//
// Sets, ordered sets, index sets and map tables are Value kinds too (foundation/Set.h,
// OrderedSet.h, IndexSet.h, MapTable.h). Collections are mutable, except those made by
// immutableCopy() and the results documented as immutable (objectsAtIndexes, ...); map tables
// always are. Every one walks its members with a block (enumerateObjects and its relatives), and
// changing a collection inside its own walk raises NSGenericException.
//
// Reading follows the platform's two habits: the strict is…/as… family (as… throws
// ns::Exception "NSInvalidArgumentException" on a value of another kind), and the lenient
// accessors (integerValue, stringValue, ...) that answer 0 or "" for an absent or null value and
// convert between numbers and texts as the platform's number and string classes do.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Decimal.h"
#include "foundation/Enumeration.h"
#include "foundation/Object.h"

namespace ns {

class Value;
class Array;
class Dictionary;
class ContainerArena;
class Set;
class OrderedSet;
class IndexSet;
class MapTable;

/// The platform's null object, a value in its own right (distinct from an absent value).
struct Null {
    bool operator==(const Null&) const = default;
};
inline constexpr Null null{};

namespace detail {
struct ArrayStorage;
struct DictionaryStorage;
struct SetStorage;
struct OrderedSetStorage;
struct IndexSetStorage;
struct MapTableStorage;

/// Raises NSInvalidArgumentException "-[`className` `method`]: mutating method sent to
/// immutable object".
[[noreturn]] void raiseMutatingImmutable(const char* className, const char* method);
} // namespace detail

/// A shared, mutable, ordered list of values.
class Array {
public:
    using iterator = Value*;
    using const_iterator = const Value*;

    /// A new, empty array.
    Array();
    Array(std::initializer_list<Value> values);
    explicit Array(std::vector<Value> values);

    size_t size() const;
    bool empty() const;
    const Value& operator[](size_t index) const;
    Value& operator[](size_t index);
    /// Bounds-checked access; throws NSRangeException past the end.
    const Value& at(size_t index) const;
    const Value& front() const;
    const Value& back() const;

    void push_back(Value value);
    void insert(size_t index, Value value);
    void erase(size_t index);
    void clear();
    void reserve(size_t capacity);
    /// Index of the first value equal to `value`, or npos.
    size_t indexOf(const Value& value) const;
    bool contains(const Value& value) const { return indexOf(value) != npos; }
    static constexpr size_t npos = static_cast<size_t>(-1);

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    /// The elements in place (their number is fixed; push_back and erase change it).
    std::span<Value> items();
    std::span<const Value> items() const;

    /// Replaces the whole content with that of `other` (setArray).
    void setArray(const Array& other);
    /// Removes the elements at `indexes` in one step; an index past the end raises
    /// NSRangeException and changes nothing.
    void removeObjectsAtIndexes(const IndexSet& indexes);

    using Visitor = FunctionRef<void(const Value& object, size_t index, bool& stop)>;
    using Test = FunctionRef<bool(const Value& object, size_t index, bool& stop)>;
    /// Calls `block` with each element and its index, in index order unless `options` ask
    /// otherwise.
    void enumerateObjects(Visitor block) const;
    void enumerateObjects(EnumerationOptions options, Visitor block) const;
    /// The index of the first element that passes `test`, or kNotFound.
    size_t indexOfObjectPassingTest(Test test) const;
    size_t indexOfObjectPassingTest(EnumerationOptions options, Test test) const;
    /// The indexes of every element that passes `test`.
    IndexSet indexesOfObjectsPassingTest(Test test) const;
    IndexSet indexesOfObjectsPassingTest(EnumerationOptions options, Test test) const;
    /// The elements at `indexes`, ascending, as a new immutable array; an index past the end
    /// raises NSRangeException.
    Array objectsAtIndexes(const IndexSet& indexes) const;

    /// A new array holding the same elements (the elements themselves are shared).
    Array copy() const;
    Array mutableCopy() const { return copy(); }
    /// A new array with the same elements that may not be changed: its mutating methods raise
    /// NSInvalidArgumentException (writes through operator[] or items() are not checked).
    Array immutableCopy() const;
    bool isMutable() const;
    /// Whether both handles refer to the same array.
    bool isSameArray(const Array& other) const { return m_storage == other.m_storage; }
    /// Deep value equality.
    bool operator==(const Array& other) const;

private:
    friend class Value;
    friend class ContainerArena;
    explicit Array(std::shared_ptr<detail::ArrayStorage> storage) : m_storage(std::move(storage)) {}
    std::shared_ptr<detail::ArrayStorage> m_storage;
};

/// A shared, mutable dictionary with text keys that keeps insertion order.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = const Entry*;

    /// A new, empty dictionary.
    Dictionary();
    Dictionary(std::initializer_list<Entry> entries);

    size_t size() const;
    bool empty() const;
    /// The value for `key`, or nullptr.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    /// The value for `key`, or an absent value.
    Value get(std::string_view key) const;
    Value operator[](std::string_view key) const;

    /// Sets `key` to `value`; a key already present keeps its place. An absent value removes
    /// the key, as setting no value does on the platform.
    void set(std::string key, Value value);
    /// Removes `key`; answers whether it was present.
    bool remove(std::string_view key);
    void clear();
    void reserve(size_t capacity);

    /// Replaces the whole content with that of `other` (setDictionary).
    void setDictionary(const Dictionary& other);
    /// Removes every key of `keys` (texts; other values match no key).
    void removeObjectsForKeys(const Array& keys);
    /// A new immutable dictionary of objects[i] under keys[i]; the counts must match, the keys
    /// be texts and no object absent (NSInvalidArgumentException).
    static Dictionary dictionaryWithObjects(const Array& objects, const Array& keys);

    std::vector<std::string> keys() const;
    std::vector<Value> values() const;
    const_iterator begin() const;
    const_iterator end() const;

    using Visitor = FunctionRef<void(const std::string& key, const Value& object, bool& stop)>;
    using Test = FunctionRef<bool(const std::string& key, const Value& object, bool& stop)>;
    /// Calls `block` with each entry, in the dictionary's order.
    void enumerateKeysAndObjects(Visitor block) const;
    void enumerateKeysAndObjects(EnumerationOptions options, Visitor block) const;
    /// The keys (as text values) of the entries that pass `test`.
    Set keysOfEntriesPassingTest(Test test) const;
    Set keysOfEntriesPassingTest(EnumerationOptions options, Test test) const;
    /// The object for each key of `keys` in order, `notFoundMarker` where there is none.
    Array objectsForKeys(const Array& keys, const Value& notFoundMarker) const;

    Dictionary copy() const;
    Dictionary mutableCopy() const { return copy(); }
    /// A new dictionary with the same entries that may not be changed: its mutating methods
    /// raise NSInvalidArgumentException (writes through find() are not checked).
    Dictionary immutableCopy() const;
    bool isMutable() const;
    bool isSameDictionary(const Dictionary& other) const { return m_storage == other.m_storage; }
    /// Deep value equality, independent of order.
    bool operator==(const Dictionary& other) const;

private:
    friend class Value;
    friend class ContainerArena;
    explicit Dictionary(std::shared_ptr<detail::DictionaryStorage> storage)
        : m_storage(std::move(storage))
    {}
    std::shared_ptr<detail::DictionaryStorage> m_storage;
};

class Value {
public:
    enum class Kind : uint8_t {
        Absent,
        Null,
        Bool,
        Int,
        UInt,
        Float,
        Double,
        Decimal,
        String,
        Data,
        Date,
        Array,
        Dictionary,
        Object,
        Set,
        OrderedSet,
        IndexSet,
        MapTable,
    };

    /// An absent value (the platform's nil).
    Value() = default;
    Value(Null) : m_kind(Kind::Null) {}
    Value(bool value) : m_kind(Kind::Bool) { m_payload.boolean = value; }
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool>) Value(T value)
        : m_kind(Kind::Int)
    {
        m_payload.integer = static_cast<int64_t>(value);
    }
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
        Value(T value)
        : m_kind(Kind::UInt)
    {
        m_payload.unsignedInteger = static_cast<uint64_t>(value);
    }
    Value(float value) : m_kind(Kind::Float) { m_payload.single = value; }
    Value(double value) : m_kind(Kind::Double) { m_payload.real = value; }
    Value(Decimal value) : m_kind(Kind::Decimal) { std::construct_at(&m_payload.decimal, value); }
    Value(const char* text) : m_kind(Kind::String) { std::construct_at(&m_payload.string, text); }
    Value(std::string text) : m_kind(Kind::String)
    {
        std::construct_at(&m_payload.string, std::move(text));
    }
    Value(std::string_view text) : m_kind(Kind::String)
    {
        std::construct_at(&m_payload.string, text);
    }
    Value(Data data) : m_kind(Kind::Data) { std::construct_at(&m_payload.data, std::move(data)); }
    Value(Date date) : m_kind(Kind::Date) { std::construct_at(&m_payload.date, date); }
    Value(const Array& array) : m_kind(Kind::Array) { std::construct_at(&m_payload.array, array); }
    Value(Array&& array) : m_kind(Kind::Array)
    {
        std::construct_at(&m_payload.array, std::move(array));
    }
    Value(const Dictionary& dictionary) : m_kind(Kind::Dictionary)
    {
        std::construct_at(&m_payload.dictionary, dictionary);
    }
    Value(Dictionary&& dictionary) : m_kind(Kind::Dictionary)
    {
        std::construct_at(&m_payload.dictionary, std::move(dictionary));
    }
    Value(std::shared_ptr<Object> object);
    template <typename T>
    requires std::is_base_of_v<Object, T> Value(std::shared_ptr<T> object)
        : Value(std::static_pointer_cast<Object>(std::move(object)))
    {}
    Value(const Set& set);
    Value(const OrderedSet& orderedSet);
    Value(const IndexSet& indexSet);
    Value(const MapTable& mapTable);

    Value(const Value& other) { copyFrom(other); }
    Value(Value&& other) noexcept { moveFrom(other); }
    Value& operator=(const Value& other)
    {
        // Copied first: `other` may live inside a container that only this value keeps alive.
        if (this != &other) {
            Value copy(other);
            destroy();
            moveFrom(copy);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            Value moved(std::move(other));
            destroy();
            moveFrom(moved);
        }
        return *this;
    }
    ~Value() { destroy(); }

    Kind kind() const { return m_kind; }
    bool isAbsent() const { return kind() == Kind::Absent; }
    /// True for every value but an absent one (the null object is a value).
    explicit operator bool() const { return !isAbsent(); }
    bool isNull() const { return kind() == Kind::Null; }
    /// Absent or the null object: "no value" in the lenient sense.
    bool isNil() const { return isAbsent() || isNull(); }
    bool isBool() const { return kind() == Kind::Bool; }
    /// A signed or unsigned integer (not a Boolean).
    bool isInteger() const { return kind() == Kind::Int || kind() == Kind::UInt; }
    /// Any number except Booleans: integers, floats, doubles, decimals.
    bool isNumber() const;
    bool isFloatingPoint() const { return kind() == Kind::Float || kind() == Kind::Double; }
    bool isDecimal() const { return kind() == Kind::Decimal; }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isSet() const { return kind() == Kind::Set; }
    bool isOrderedSet() const { return kind() == Kind::OrderedSet; }
    bool isIndexSet() const { return kind() == Kind::IndexSet; }
    bool isMapTable() const { return kind() == Kind::MapTable; }

    // Strict access: throws NSInvalidArgumentException when the kind differs.
    bool asBool() const;
    int64_t asInt64() const;   // Int, or UInt within range
    uint64_t asUInt64() const; // UInt, or non-negative Int
    double asDouble() const;   // any number
    const Decimal& asDecimal() const;
    const std::string& asString() const;
    const Data& asData() const;
    Date asDate() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;
    const std::shared_ptr<Object>& asObject() const;
    // The other collections come back as handles sharing the stored collection.
    Set asSet() const;
    OrderedSet asOrderedSet() const;
    IndexSet asIndexSet() const;
    MapTable asMapTable() const;
    template <typename T> std::shared_ptr<T> asObjectOf() const
    {
        return isObject() ? std::dynamic_pointer_cast<T>(m_payload.object) : nullptr;
    }

    // Pointer access: nullptr when the kind differs.
    const std::string* ifString() const
    {
        return m_kind == Kind::String ? &m_payload.string : nullptr;
    }
    const Array* ifArray() const { return m_kind == Kind::Array ? &m_payload.array : nullptr; }
    const Dictionary* ifDictionary() const
    {
        return m_kind == Kind::Dictionary ? &m_payload.dictionary : nullptr;
    }
    const Data* ifData() const { return m_kind == Kind::Data ? &m_payload.data : nullptr; }
    const Date* ifDate() const { return m_kind == Kind::Date ? &m_payload.date : nullptr; }
    const Decimal* ifDecimal() const
    {
        return m_kind == Kind::Decimal ? &m_payload.decimal : nullptr;
    }

    // Lenient access, as the platform's number and string classes answer.
    /// Numbers truncate; texts parse their leading integer; Booleans are 0 or 1; else 0.
    int64_t integerValue() const;
    /// integerValue() truncated to 32 bits, as the platform's intValue is.
    int32_t intValue() const { return static_cast<int32_t>(integerValue()); }
    int64_t longLongValue() const { return integerValue(); }
    uint64_t unsignedLongLongValue() const;
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    /// Numbers: non-zero; texts: the platform's rule (leading "Y", "y", "T", "t" or a non-zero
    /// digit after optional white space, sign and zeros); else false.
    bool boolValue() const;
    /// Texts as they are; numbers and Booleans as their description; else "".
    std::string stringValue() const;
    /// The text "%@" shows: property-list style for containers, "<null>" for null, "(null)"
    /// when absent.
    std::string description() const;

    /// Element of an array or member of a dictionary, absent otherwise (lenient chaining).
    Value operator[](std::string_view key) const;
    Value operator[](size_t index) const;
    Value operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }

    /// The platform's isEqual: numbers compare by value across kinds, but a Boolean never equals
    /// an integer; containers compare deeply (map tables by identity); objects by their isEqual.
    bool operator==(const Value& other) const;
    /// A hash that agrees with ==: equal numbers of any kind hash alike; containers hash by
    /// their count; objects by their hash().
    size_t hash() const;
    /// The address that identifies an object or a shared container; nullptr for plain values
    /// (numbers, texts, data, dates), which have no identity of their own.
    const void* objectIdentity() const;

private:
    // One payload at a time, chosen by m_kind. Moving and destroying values is most of what
    // building and dropping a tree costs, so both are a switch here rather than a visit: plain
    // kinds are bytes, and a moved container or object leaves an absent value behind.
    union Payload {
        // Zeroed first, so that a plain payload is copied as fully defined bytes (and compilers
        // see that every member's bytes are).
        Payload() : raw{} {}
        ~Payload() {}
        std::byte raw[sizeof(std::string)];
        bool boolean;
        int64_t integer;
        uint64_t unsignedInteger;
        float single;
        double real;
        Decimal decimal;
        std::string string;
        Data data;
        Date date;
        Array array;
        Dictionary dictionary;
        std::shared_ptr<Object> object;
        std::shared_ptr<detail::SetStorage> set;
        std::shared_ptr<detail::OrderedSetStorage> orderedSet;
        std::shared_ptr<detail::IndexSetStorage> indexSet;
        std::shared_ptr<detail::MapTableStorage> mapTable;
    };
    static_assert(std::is_trivially_copyable_v<Decimal> && std::is_trivially_copyable_v<Date>);
    static_assert(sizeof(Payload) == sizeof(std::string));

    // The payload of kind T (T is the member's type, float for Float).
    template <typename T> const T& get() const;

    // Kinds whose payload is plain bytes: copied as they are, destroyed by nothing.
    static constexpr uint32_t kPlainKinds =
        1u << static_cast<unsigned>(Kind::Absent) | 1u << static_cast<unsigned>(Kind::Null) |
        1u << static_cast<unsigned>(Kind::Bool) | 1u << static_cast<unsigned>(Kind::Int) |
        1u << static_cast<unsigned>(Kind::UInt) | 1u << static_cast<unsigned>(Kind::Float) |
        1u << static_cast<unsigned>(Kind::Double) | 1u << static_cast<unsigned>(Kind::Decimal) |
        1u << static_cast<unsigned>(Kind::Date);
    static bool isPlain(Kind kind) { return (kPlainKinds >> static_cast<unsigned>(kind)) & 1u; }

    void copyFrom(const Value& other)
    {
        if (isPlain(other.m_kind))
            std::memcpy(static_cast<void*>(&m_payload), &other.m_payload, sizeof m_payload);
        else
            copyHandle(other);
        m_kind = other.m_kind;
    }
    void moveFrom(Value& other) noexcept
    {
        m_kind = other.m_kind;
        if (isPlain(other.m_kind))
            std::memcpy(static_cast<void*>(&m_payload), &other.m_payload, sizeof m_payload);
        else if (other.m_kind == Kind::String)
            std::construct_at(&m_payload.string, std::move(other.m_payload.string));
        else
            moveHandle(other);
    }
    void destroy() noexcept
    {
        if (!isPlain(m_kind))
            destroyHandle();
    }
    // The same for the other kinds: texts, data, containers and objects.
    void copyHandle(const Value& other);
    void moveHandle(Value& other) noexcept;
    void destroyHandle() noexcept;

    Payload m_payload;
    Kind m_kind = Kind::Absent;
};

/// Hashes values by Value::hash(), for hash tables keyed by values.
struct ValueHash {
    size_t operator()(const Value& value) const { return value.hash(); }
};

} // namespace ns
