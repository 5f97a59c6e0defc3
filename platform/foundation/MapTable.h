#pragma once

// ns::MapTable maps keys to values with the memory and equality rules of its two
// PointerFunctions: strong, weak or copied values, object equality or pointer identity, raw
// pointers with size and description functions. A value held weakly that goes away leaves its
// key in the table answering none. It is a Value kind and, like the platform's, always mutable
// and compared by identity; its order is undefined.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/FunctionRef.h"
#include "foundation/PointerFunctions.h"
#include "foundation/Value.h"

namespace ns {

namespace detail {
struct MapTableStorage;
}

class MapTable {
public:
    /// A key or a value of the table: a Value, a raw pointer, or none.
    class Item {
    public:
        Item() = default;
        Item(std::nullptr_t) {}
        /// Anything a Value is made from (texts, numbers, containers, objects); other pointers
        /// than texts are raw pointers, not Booleans.
        template <typename T>
        requires(std::is_constructible_v<Value, T&&> && !std::is_same_v<std::decay_t<T>, Item> &&
                 (!std::is_pointer_v<std::decay_t<T>> ||
                  std::is_same_v<std::decay_t<T>, const char*> ||
                  std::is_same_v<std::decay_t<T>, char*>)) Item(T&& value)
            : m_value(std::forward<T>(value))
        {}
        /// A raw pointer (an opaque key, a structure to copy in).
        Item(const void* pointer) : m_pointer(pointer), m_isPointer(pointer != nullptr) {}

        bool isNone() const { return !m_isPointer && m_value.isAbsent(); }
        explicit operator bool() const { return !isNone(); }
        bool isPointer() const { return m_isPointer; }
        /// The Value; absent for a pointer or none.
        const Value& value() const { return m_value; }
        /// The raw pointer; nullptr for a Value or none.
        const void* pointer() const { return m_pointer; }

    private:
        Value m_value;
        const void* m_pointer = nullptr;
        bool m_isPointer = false;
    };

    /// A table with the given functions for keys and values, room for `capacity` entries.
    MapTable(const PointerFunctions& keyFunctions, const PointerFunctions& valueFunctions,
             size_t capacity = 0);
    MapTable(PointerFunctions::Options keyOptions, PointerFunctions::Options valueOptions,
             size_t capacity = 0);

    PointerFunctions keyPointerFunctions() const;
    PointerFunctions valuePointerFunctions() const;

    /// Number of entries whose key is still there (a weakly held key that went away is not).
    size_t size() const;
    bool empty() const { return size() == 0; }
    /// The value for `key`; none when there is no entry or its weakly held value went away.
    Item objectForKey(const Item& key) const;
    /// Sets the value for `key`, replacing an earlier one; a none value removes the entry, a
    /// none key raises NSInvalidArgumentException.
    void setObject(const Item& object, const Item& key);
    void removeObjectForKey(const Item& key);
    void removeAllObjects();
    /// The keys, in the table's order.
    std::vector<Item> keys() const;
    /// Calls `block` with each key (the table's fast enumeration); changing the table inside
    /// raises NSGenericException.
    void enumerateKeys(FunctionRef<void(const Item& key, bool& stop)> block) const;

    /// "NSMapTable {" then one "key -> value" line an entry, by the description functions.
    std::string description() const;
    bool isSameMapTable(const MapTable& other) const { return m_storage == other.m_storage; }
    bool operator==(const MapTable& other) const { return isSameMapTable(other); }

private:
    friend class Value;
    explicit MapTable(std::shared_ptr<detail::MapTableStorage> storage);
    std::shared_ptr<detail::MapTableStorage> m_storage;
};

} // namespace ns
