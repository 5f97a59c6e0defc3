/*
 * Implements the table-driven engine behind every message class: each method walks the class's
 * Schema rows alongside the value span and the is-set bit word. write() and writeContainer() emit
 * the set fields in Thrift binary form, checking container elements through messageElement().
 * read() and readValue() match incoming ids and type codes against the table, build nested
 * messages with the schema's factory, and bound reservations by the bytes left. validate(),
 * description() and the keyed-coding pair reuse the same table, and decodeValue() rejects archived
 * objects that write() could not put out.
 */
#include "analytics/Thrift/TYTMessage.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <limits>
#include <mutex>

#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/Thrift/TYTActivateMsg.h"
#include "analytics/Thrift/TYTActiveUser.h"
#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTControlPolicy.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTError.h"
#include "analytics/Thrift/TYTEvent.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTInstantMsg.h"
#include "analytics/Thrift/TYTLatent.h"
#include "analytics/Thrift/TYTLocation.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTPropertyValue.h"
#include "analytics/Thrift/TYTProtocolException.h"
#include "analytics/Thrift/TYTProtocolUtil.h"
#include "analytics/Thrift/TYTResolution.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTSession.h"
#include "analytics/Thrift/TYTThriftRuntime.h"
#include "analytics/Thrift/TYTTraffic.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

using apache::thrift::protocol::TType;
using Kind = TYTMessage::Kind;

// Maps a kind to its wire type code. read() compares this code with the received byte, so I32 and
// Enumeration look alike on the wire, as do String and Binary.
TType typeCode(Kind kind)
{
    switch (kind) {
    case Kind::Bool: return apache::thrift::protocol::T_BOOL;
    case Kind::Double: return apache::thrift::protocol::T_DOUBLE;
    case Kind::I32:
    case Kind::Enumeration: return apache::thrift::protocol::T_I32;
    case Kind::I64: return apache::thrift::protocol::T_I64;
    case Kind::String:
    case Kind::Binary: return apache::thrift::protocol::T_STRING;
    case Kind::Struct: return apache::thrift::protocol::T_STRUCT;
    case Kind::Map: return apache::thrift::protocol::T_MAP;
    case Kind::List: return apache::thrift::protocol::T_LIST;
    }
    // Reached only for a value outside the enumeration.
    return apache::thrift::protocol::T_STOP;
}

// True for String, Binary, Struct, Map and List, the kinds whose value unset() drops.
bool isObjectKind(Kind kind)
{
    switch (kind) {
    case Kind::Bool:
    case Kind::Double:
    case Kind::I32:
    case Kind::Enumeration:
    case Kind::I64: return false;
    default: return true;
    }
}

bool isMessageOf(const ns::Value& value, const TYTMessage::Schema* schema)
{
    auto message = value.asObjectOf<TYTMessage>();
    // False for a non-object and for a message of any other class, since the schema is compared by
    // address.
    return message && &message->schema() == schema;
}

// The smallest number of bytes one container element takes on the wire: a map entry is a key
// (its 32-bit length at least) and a value (a struct's stop byte, or an i32); a list element a
// struct's stop byte.
uint32_t smallestElementSize(const TYTMessage::Field& field)
{
    // A list element is a nested struct, whose smallest encoding is its single stop byte.
    if (field.kind == Kind::List)
        return 1;
    // A 4-byte key length plus either a stop byte (5 in all) or an i32 (8 in all). For example, 40
    // unread bytes in an i32 map allow at most 5 entries.
    return field.nested ? 4 + 1 : 4 + 4;
}

// A container's count is the sender's claim: room is reserved only for as many elements as the
// bytes left could hold, so a count of 2^31 in a short reply costs nothing before the input runs
// out and the runtime raises.
size_t reservableCount(int32_t count, const TYTMessage::Field& field,
                       const tyt::runtime::Buffer& buffer)
{
    // Callers pass only positive counts, so the cast is exact. Example: a claimed 1000 list
    // elements with 12 bytes unread reserves 12; a map of messages with the same 12 bytes reserves
    // 2.
    return std::min<size_t>(static_cast<size_t>(count),
                            buffer.available_read() / smallestElementSize(field));
}

} // namespace

// Keeps a reference to the static schema and a span over the derived class's own array, which
// lives exactly as long as the message.
TYTMessage::TYTMessage(const Schema& schema, std::span<ns::Value> values)
    : m_schema(schema), m_values(values)
{
    // Ties the array length to the table's row count, so any index valid for the schema is valid
    // for m_values.
    assert(values.size() == schema.fields.size());
}

TYTMessage::~TYTMessage() = default;

// Registers each listed class under its class name, with a factory that upcasts the new message to
// ns::Object so the unarchiver can build it by name.
void TYTMessage::registerClassesForCoding()
{
    // call_once makes repeated or concurrent calls do the registration only once.
    static std::once_flag once;
    std::call_once(once, [] {
        const Schema* schemas[] = {
            &TYTIdSnapshot::kSchema,    &TYTIdJournal::kSchema,     &TYTIdTracking::kSchema,
            &TYTImprintValue::kSchema,  &TYTImprint::kSchema,       &TYTResponse::kSchema,
            &TYTAppInfo::kSchema,       &TYTResolution::kSchema,    &TYTTraffic::kSchema,
            &TYTDeviceInfo::kSchema,    &TYTClientStats::kSchema,   &TYTMiscInfo::kSchema,
            &TYTPage::kSchema,          &TYTError::kSchema,         &TYTUALogEntry::kSchema,
            &TYTSession::kSchema,       &TYTInstantMsg::kSchema,    &TYTEvent::kSchema,
            &TYTPropertyValue::kSchema, &TYTLocation::kSchema,      &TYTActivateMsg::kSchema,
            &TYTActiveUser::kSchema,    &TYTControlPolicy::kSchema, &TYTLatent::kSchema,
            &TYEnvelope::kSchema,
        };
        for (const Schema* schema : schemas) {
            auto make = schema->make;
            ns::registerCodingClass(
                schema->className, [make] { return std::static_pointer_cast<ns::Object>(make()); });
        }
    });
}

// Resets every value to absent and clears every flag. This is how initWithCoder discards the
// defaults a class constructor set.
void TYTMessage::clear()
{
    for (ns::Value& value : m_values)
        value = ns::Value();
    m_setFields = 0;
}

void TYTMessage::unset(size_t field)
{
    // field must be below 32, which FieldValues' static_assert and the class's index enumeration
    // ensure.
    m_setFields &= ~(uint32_t{1} << field);
    // An object is dropped; a number keeps its value (the getter still answers it).
    if (isObjectKind(m_schema.fields[field].kind))
        m_values[field] = ns::Value();
}

std::optional<std::string> TYTMessage::stringField(size_t field) const
{
    // A non-string value gives nullopt just as an absent one does.
    if (const std::string* text = m_values[field].ifString())
        return *text;
    return std::nullopt;
}

std::optional<ns::Data> TYTMessage::binaryField(size_t field) const
{
    if (const ns::Data* data = m_values[field].ifData())
        return *data;
    return std::nullopt;
}

std::shared_ptr<TYTMessage> TYTMessage::structField(size_t field) const
{
    // Null when the slot holds no message object.
    return m_values[field].asObjectOf<TYTMessage>();
}

std::optional<ns::Dictionary> TYTMessage::mapField(size_t field) const
{
    if (const ns::Dictionary* dictionary = m_values[field].ifDictionary())
        return *dictionary;
    return std::nullopt;
}

std::optional<ns::Array> TYTMessage::listField(size_t field) const
{
    if (const ns::Array* array = m_values[field].ifArray())
        return *array;
    return std::nullopt;
}

void TYTMessage::setStructField(size_t field, std::shared_ptr<TYTMessage> value)
{
    // A null pointer sets the flag with an absent value, as the optional setters do with nullopt.
    value ? set(field, std::static_pointer_cast<ns::Object>(std::move(value))) : set(field);
}

// MARK: Writing

void TYTMessage::write(TYTBinaryProtocol& protocol) const
{
    tyt::runtime::Protocol& out = protocol.impl().protocol;
    out.writeStructBegin(m_schema.structName);
    // Only the set fields are visited, lowest index (and so lowest id) first.
    for (uint32_t pending = m_setFields; pending != 0; pending &= pending - 1) {
        // countr_zero finds the lowest pending bit, and `pending &= pending - 1` then clears it.
        // With flags 0b101 the loop visits fields 0 and 2 and stops.
        auto i = static_cast<size_t>(std::countr_zero(pending));
        const ns::Value& value = m_values[i];
        // The check comes before writeFieldBegin, so a null object leaves no header without a
        // body.
        if (value.isAbsent())
            continue;
        const Field& field = m_schema.fields[i];
        // The header carries the table's id and the type code that read() later compares.
        out.writeFieldBegin(field.name, typeCode(field.kind), field.id);
        switch (field.kind) {
        case Kind::Bool: out.writeBool(value.boolValue()); break;
        case Kind::Double: out.writeDouble(value.doubleValue()); break;
        case Kind::I32:
        case Kind::Enumeration: out.writeI32(value.intValue()); break;
        case Kind::I64: out.writeI64(value.integerValue()); break;
        case Kind::String: out.writeString(value.asString()); break;
        // Binary goes through the runtime's string call, so its bytes are first copied into a
        // std::string.
        case Kind::Binary: out.writeBinary(std::string(value.asData().view())); break;
        case Kind::Struct:
        case Kind::Map:
        // These need the whole protocol object, because nested messages recurse into write().
        case Kind::List: writeContainer(field, value, protocol); break;
        }
        out.writeFieldEnd();
    }
    // The stop byte ends the struct; read() loops until it sees one.
    out.writeFieldStop();
    out.writeStructEnd();
}

// Dereferences field.nested unconditionally, so it is called only for maps with a nested class and
// for lists.
const TYTMessage& TYTMessage::messageElement(const Field& field, const ns::Value& element) const
{
    // Looked at through the stored pointer: writing a long list must not take and drop a
    // reference for every element. Its dynamic type is compared with the field's class (no
    // class derives from a message class), which is far cheaper than a cast per element.
    const ns::Object* object = element.isObject() ? element.asObject().get() : nullptr;
    // The type comparison is exact, so a null, a non-object or a message of another class all fall
    // through to the exception.
    if (object && typeid(*object) == *field.nested->type)
        return static_cast<const TYTMessage&>(*object);
    // Another kind of element is a programming error, raised as the platform raises a message
    // sent to an object that does not answer it.
    throw ns::Exception("NSInvalidArgumentException",
                        ns::format("%s.%s: %@ is not a %s", m_schema.structName, field.name,
                                   element, field.nested->className));
}

void TYTMessage::writeContainer(const Field& field, const ns::Value& value,
                                TYTBinaryProtocol& protocol) const
{
    tyt::runtime::Protocol& out = protocol.impl().protocol;
    switch (field.kind) {
    // A reference dynamic_cast raises std::bad_cast if the stored object is not a message.
    case Kind::Struct: dynamic_cast<const TYTMessage&>(*value.asObject()).write(protocol); break;
    case Kind::Map: {
        const ns::Dictionary& dictionary = value.asDictionary();
        // Keys are always strings. The value code is struct for a map of messages and i32
        // otherwise, and the count is cast to 32 bits.
        out.writeMapBegin(apache::thrift::protocol::T_STRING,
                          field.nested ? apache::thrift::protocol::T_STRUCT
                                       : apache::thrift::protocol::T_I32,
                          static_cast<uint32_t>(dictionary.size()));
        // Entries go out in the dictionary's iteration order.
        for (const auto& [key, element] : dictionary) {
            out.writeString(key);
            if (field.nested) {
                messageElement(field, element).write(protocol);
                continue;
            }
            // Bools pass as numbers. On any other value the key has already been written when this
            // raises, so the output holds a partial entry.
            if (!element.isNumber() && !element.isBool())
                throw ns::Exception("NSInvalidArgumentException",
                                    ns::format("%s.%s: %@ is not a number", m_schema.structName,
                                               field.name, element));
            // A number is sent as its 64-bit value cut to the low 32 bits.
            out.writeI32(static_cast<int32_t>(element.integerValue()));
        }
        out.writeMapEnd();
        break;
    }
    case Kind::List: {
        const ns::Array& array = value.asArray();
        // List elements are always messages, so the element code is struct whatever the field
        // table says.
        out.writeListBegin(apache::thrift::protocol::T_STRUCT, static_cast<uint32_t>(array.size()));
        for (const ns::Value& element : array)
            messageElement(field, element).write(protocol);
        out.writeListEnd();
        break;
    }
    default: break;
    }
}

// MARK: Reading

void TYTMessage::read(TYTBinaryProtocol& protocol)
{
    TYTBinaryProtocol::Impl& runtime = protocol.impl();
    tyt::runtime::Protocol& in = runtime.protocol;
    // No string can be longer than what is left of the input. Without the limit the runtime
    // makes room for a claimed length of up to 2 GiB before it finds the bytes missing.
    in.setStringSizeLimit(static_cast<int32_t>(std::clamp<uint32_t>(
        runtime.buffer->available_read(), 1, std::numeric_limits<int32_t>::max())));

    // Field headers are read byte by byte: a received type code need not be one the runtime's
    // type enumeration can hold.
    apache::thrift::protocol::TInputRecursionTracker tracker(in);
    // The binary protocol carries no struct name, so name is only a required argument.
    std::string name;
    in.readStructBegin(name);
    for (;;) {
        int8_t type = 0;
        // A zero byte ends the struct; any other byte is a type code, followed by a 16-bit id.
        in.readByte(type);
        if (type == apache::thrift::protocol::T_STOP)
            break;
        int16_t id = 0;
        in.readI16(id);
        // A linear search, because an id not in the table is normal and is simply skipped.
        auto field = std::find_if(m_schema.fields.begin(), m_schema.fields.end(),
                                  [id](const Field& candidate) { return candidate.id == id; });
        // A known id with the wrong type code is skipped like an unknown one, so bytes are never
        // misread as another kind. A repeated id overwrites the earlier value.
        if (field != m_schema.fields.end() && typeCode(field->kind) == type)
            set(static_cast<size_t>(field - m_schema.fields.begin()), readValue(*field, protocol));
        else
            TYTProtocolUtil::skipType(type, protocol);
        in.readFieldEnd();
    }
    in.readStructEnd();
}

// Reads one value as field.kind decides; the caller has already matched the wire code.
ns::Value TYTMessage::readValue(const Field& field, TYTBinaryProtocol& protocol)
{
    TYTBinaryProtocol::Impl& runtime = protocol.impl();
    tyt::runtime::Protocol& in = runtime.protocol;
    // Each nested message comes from the schema's factory and recurses into read(), whose own
    // recursion tracker bounds the depth.
    auto readMessage = [&] {
        std::shared_ptr<TYTMessage> message = field.nested->make();
        message->read(protocol);
        return message;
    };
    switch (field.kind) {
    case Kind::Bool: {
        bool value = false;
        in.readBool(value);
        return value;
    }
    case Kind::Double: {
        double value = 0;
        in.readDouble(value);
        return value;
    }
    case Kind::I32:
    case Kind::Enumeration: {
        int32_t value = 0;
        in.readI32(value);
        return value;
    }
    case Kind::I64: {
        int64_t value = 0;
        in.readI64(value);
        return value;
    }
    case Kind::String: {
        std::string value;
        in.readString(value);
        return value;
    }
    case Kind::Binary: {
        std::string value;
        in.readBinary(value);
        // Copied into ns::Data, the kind that binaryField and decodeValue look for.
        return ns::Data(value.data(), value.size());
    }
    case Kind::Struct: return readMessage();
    case Kind::Map: {
        // The header's key and value types are not checked: values are read as the field's
        // kind whatever the sender declared. A count of 0 or less reads as an empty map.
        int8_t keyType = 0;
        int8_t valueType = 0;
        int32_t count = 0;
        in.readByte(keyType);
        in.readByte(valueType);
        in.readI32(count);
        ns::Dictionary dictionary;
        if (count > 0)
            dictionary.reserve(reservableCount(count, field, *runtime.buffer));
        for (int32_t i = 0; i < count; ++i) {
            std::string key;
            in.readString(key);
            if (field.nested) {
                dictionary.set(std::move(key), readMessage());
            } else {
                int32_t number = 0;
                in.readI32(number);
                dictionary.set(std::move(key), number);
            }
        }
        in.readMapEnd();
        return dictionary;
    }
    case Kind::List: {
        // The element type byte is read and ignored: every element is read as a nested message.
        int8_t elementType = 0;
        int32_t count = 0;
        in.readByte(elementType);
        in.readI32(count);
        ns::Array array;
        if (count > 0)
            array.reserve(reservableCount(count, field, *runtime.buffer));
        for (int32_t i = 0; i < count; ++i)
            array.push_back(readMessage());
        in.readListEnd();
        return array;
    }
    }
    // Unreachable for a valid kind; gives an absent value.
    return ns::Value();
}

// MARK: Checking and printing

void TYTMessage::validate() const
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Field& field = m_schema.fields[i];
        // Only flags are checked, so a required object field set to null passes even though
        // write() leaves it out.
        if (field.required && !isSet(i))
            throw TYTProtocolException("TProtocolException",
                                       ns::format("Required field '%s' is not set.", field.name));
    }
}

std::string TYTMessage::className() const
{
    return m_schema.className;
}

std::string TYTMessage::description() const
{
    // Prints every field, set or not, so an unset number shows its stored value, 0 unless it was
    // set earlier.
    std::string text = m_schema.structName;
    text += '(';
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Field& field = m_schema.fields[i];
        const ns::Value& value = m_values[i];
        if (i > 0)
            text += ',';
        text += field.name;
        text += ':';
        switch (field.kind) {
        case Kind::Bool:
        case Kind::I32:
        // Bool is printed as a number through intValue.
        case Kind::Enumeration: text += ns::format("%i", value.intValue()); break;
        case Kind::I64: text += ns::format("%qi", value.integerValue()); break;
        case Kind::Double: text += ns::format("%f", value.doubleValue()); break;
        case Kind::String:
        // Strings and data are quoted. Nested values print through their own description via %@.
        case Kind::Binary: text += ns::format("\"%@\"", value); break;
        case Kind::Struct:
        case Kind::Map:
        case Kind::List: text += ns::format("%@", value); break;
        }
    }
    text += ')';
    return text;
}

// MARK: Keyed coding

void TYTMessage::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Field& field = m_schema.fields[i];
        const ns::Value& value = m_values[i];
        // Unset fields leave no key, so initWithCoder's containsValueForKey test keeps them unset
        // on restore; a field set to null is encoded as a null object.
        if (!isSet(i))
            continue;
        switch (field.kind) {
        case Kind::Bool: coder.encodeBool(value.boolValue(), field.name); break;
        case Kind::Double: coder.encodeDouble(value.doubleValue(), field.name); break;
        case Kind::I32: coder.encodeInt32(value.intValue(), field.name); break;
        // Enumeration uses the plain-int call and I32 the 32-bit one; decodeValue mirrors the same
        // choice per kind.
        case Kind::Enumeration: coder.encodeInt(value.intValue(), field.name); break;
        case Kind::I64: coder.encodeInt64(value.integerValue(), field.name); break;
        default: coder.encodeObject(value, field.name); break;
        }
    }
}

void TYTMessage::initWithCoder(ns::KeyedUnarchiver& coder)
{
    clear();
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Field& field = m_schema.fields[i];
        if (!coder.containsValueForKey(field.name))
            continue;
        std::optional<ns::Value> value = decodeValue(field, coder);
        // nullopt (a value of the wrong kind) leaves the field unset. An absent value from an
        // archived null sets the flag with no value, as a setter given nullopt does.
        if (value)
            set(i, std::move(*value));
    }
}

std::optional<ns::Value> TYTMessage::decodeValue(const Field& field,
                                                 ns::KeyedUnarchiver& coder) const
{
    // Number kinds are taken as the coder returns them; only object kinds are checked.
    switch (field.kind) {
    case Kind::Bool: return ns::Value(coder.decodeBoolForKey(field.name));
    case Kind::Double: return ns::Value(coder.decodeDoubleForKey(field.name));
    case Kind::I32: return ns::Value(coder.decodeInt32ForKey(field.name));
    case Kind::Enumeration: return ns::Value(coder.decodeIntForKey(field.name));
    case Kind::I64: return ns::Value(coder.decodeInt64ForKey(field.name));
    default: break;
    }
    // An object field may have been archived as null. Anything else must be what the field
    // holds, down to the elements of a container, or write() would later meet it.
    ns::Value value = coder.decodeObjectForKey(field.name);
    if (value.isNil())
        return ns::Value();
    bool fits = false;
    switch (field.kind) {
    case Kind::String: fits = value.isString(); break;
    case Kind::Binary: fits = value.isData(); break;
    case Kind::Struct: fits = isMessageOf(value, field.nested); break;
    case Kind::Map:
        fits = value.isDictionary() &&
               std::all_of(value.asDictionary().begin(), value.asDictionary().end(),
                           [&](const ns::Dictionary::Entry& entry) {
                               // A map without a nested class accepts any number, and write()
                               // later cuts it to 32 bits.
                               return field.nested ? isMessageOf(entry.second, field.nested)
                                                   : entry.second.isNumber();
                           });
        break;
    case Kind::List:
        fits = value.isArray() && std::all_of(value.asArray().begin(), value.asArray().end(),
                                              [&](const ns::Value& element) {
                                                  return isMessageOf(element, field.nested);
                                              });
        break;
    default: break;
    }
    // Example: a string archived under a list field's key, or an array holding one non-message,
    // gives nullopt.
    if (!fits)
        return std::nullopt;
    return value;
}
