#pragma once

// The common behaviour of the log schema's messages (TYTResponse, TYTUALogEntry, ...) and the
// envelope TYEnvelope. Each class describes its fields in a table (id, name, kind, required,
// nested class) and adds typed accessors; this base does the rest from the table:
//
// - every field holds a value and an is-set flag; a new message has every flag clear, objects
//   null and numbers 0 (TYTClientStats sets its two counters);
// - write() puts out, in id order, each field whose flag is set and, for an object, whose value
//   is not null; required fields are not checked;
// - read() takes each field whose id and type code match, skips everything else, keeps the
//   fields the input lacks, and lets the runtime's exceptions for short or malformed input pass;
// - validate() raises TYTProtocolException for the first required field that is not set;
// - description() prints every field, set or not: "Resolution(height:480,width:320)";
// - keyed coding archives the set fields under their names and restores them.
//
// A field given null through its setter is set, but written as absent, so it comes back unset
// from the bytes. Unsetting an object field drops its value; a number keeps its value. Maps keep
// insertion order and hold messages (or, for an i32 map, numbers); lists hold messages.
// Messages are not safe for use from two threads at once.
//
// A message's field values live inside the message object itself: each class derives first
// from FieldValues<N> (N its number of fields), whose array this base then works on, so making
// a message is one allocation whatever its fields, and the is-set flags are one word.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "analytics/Thrift/TYTBase.h"
#include "foundation/Coding.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class TYTMessage : public ns::Object, public ns::Coding, public TYTBase {
public:
    /// A field's kind; each has its Thrift type code on the wire.
    enum class Kind : uint8_t {
        Bool,        // 2
        Double,      // 4
        I32,         // 8
        Enumeration, // 8, an i32 with the plain-integer keyed coding
        I64,         // 10
        String,      // 11
        Binary,      // 11
        Struct,      // 12
        Map,         // 13, string keys; message values, or i32 values when `nested` is null
        List,        // 15, message elements
    };

    struct Schema;

    /// One row of a class's field table.
    struct Field {
        int16_t id;
        const char* name;
        Kind kind;
        bool required;
        /// The class of a struct field, of a map's values or of a list's elements.
        const Schema* nested = nullptr;
    };

    /// A class's struct name, class name, factory, fields (in id order) and C++ type (what a
    /// container element is checked against before it is written).
    struct Schema {
        const char* structName;
        const char* className;
        std::shared_ptr<TYTMessage> (*make)();
        std::span<const Field> fields;
        const std::type_info* type;
    };

    /// The field values of a class with `N` fields. A class derives from it before TYTMessage,
    /// so that the values exist when the base is made.
    template <size_t N> struct FieldValues {
        static_assert(N <= 32, "the is-set flags are one 32-bit word");
        std::array<ns::Value, N> m_fieldValues;
    };

    template <class T> static std::shared_ptr<TYTMessage> makeMessage()
    {
        return std::make_shared<T>();
    }

    /// Makes every message class known to the keyed unarchiver; safe to call again, from any
    /// thread.
    static void registerClassesForCoding();

    ~TYTMessage() override;
    TYTMessage(const TYTMessage&) = delete;
    TYTMessage& operator=(const TYTMessage&) = delete;

    const Schema& schema() const { return m_schema; }

    void read(TYTBinaryProtocol& protocol) override;
    void write(TYTBinaryProtocol& protocol) const override;
    /// Raises TYTProtocolException "Required field 'x' is not set." for the first required
    /// field (in id order) whose flag is clear.
    void validate() const;

    std::string className() const override;
    std::string description() const override;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    /// Clears every field first (so no class default survives), then restores each field whose
    /// key the archive holds. A value of a kind the field cannot hold leaves it unset.
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

protected:
    /// `values` are the class's FieldValues, one for each field of `schema`.
    TYTMessage(const Schema& schema, std::span<ns::Value> values);

    bool isSet(size_t field) const { return (m_setFields >> field) & 1u; }
    void unset(size_t field);

    bool boolField(size_t field) const { return m_values[field].boolValue(); }
    double doubleField(size_t field) const { return m_values[field].doubleValue(); }
    int32_t i32Field(size_t field) const { return m_values[field].intValue(); }
    int64_t i64Field(size_t field) const { return m_values[field].integerValue(); }
    std::optional<std::string> stringField(size_t field) const;
    std::optional<ns::Data> binaryField(size_t field) const;
    std::shared_ptr<TYTMessage> structField(size_t field) const;
    template <class T> std::shared_ptr<T> structField(size_t field) const
    {
        return std::static_pointer_cast<T>(structField(field));
    }
    std::optional<ns::Dictionary> mapField(size_t field) const;
    std::optional<ns::Array> listField(size_t field) const;

    void setBoolField(size_t field, bool value) { set(field, value); }
    void setDoubleField(size_t field, double value) { set(field, value); }
    void setI32Field(size_t field, int32_t value) { set(field, value); }
    void setI64Field(size_t field, int64_t value) { set(field, value); }
    void setStringField(size_t field, std::optional<std::string>&& value)
    {
        value ? set(field, std::move(*value)) : set(field);
    }
    // Copies the text once, straight into the field.
    void assignStringField(size_t field, std::string_view value) { set(field, value); }
    void setBinaryField(size_t field, std::optional<ns::Data>&& value)
    {
        value ? set(field, std::move(*value)) : set(field);
    }
    void setStructField(size_t field, std::shared_ptr<TYTMessage> value);
    void setMapField(size_t field, std::optional<ns::Dictionary>&& value)
    {
        value ? set(field, std::move(*value)) : set(field);
    }
    void setListField(size_t field, std::optional<ns::Array>&& value)
    {
        value ? set(field, std::move(*value)) : set(field);
    }

private:
    // Makes the field's value from `args` in place (no argument: absent) and sets the flag. The
    // classes' setters take their values by value (and hand them on as rvalues), so the new value
    // is held before the old one goes and a field given its own value keeps it. A value is made
    // from a text, data, container, object or number without allocating, so nothing raises between
    // the two steps.
    template <class... Args> void set(size_t field, Args&&... args)
    {
        ns::Value& slot = m_values[field];
        std::destroy_at(&slot);
        std::construct_at(&slot, std::forward<Args>(args)...);
        m_setFields |= uint32_t{1} << field;
    }
    void clear();
    // A struct, map or list field's value.
    void writeContainer(const Field& field, const ns::Value& value,
                        TYTBinaryProtocol& protocol) const;
    // A map value or list element of a message field, as the message it must be.
    const TYTMessage& messageElement(const Field& field, const ns::Value& element) const;
    ns::Value readValue(const Field& field, TYTBinaryProtocol& protocol);
    std::optional<ns::Value> decodeValue(const Field& field, ns::KeyedUnarchiver& coder) const;

    const Schema& m_schema;
    // One value for each field; absent for a null object field and for a number never set
    // (which reads as 0).
    std::span<ns::Value> m_values;
    // Bit i: whether field i is set.
    uint32_t m_setFields = 0;
};
