/*
 * Describes the box classes and implements boxing. box wraps any non-object Value in a BoxedValue
 * and unbox reverses it; className picks the platform class name from the value's kind, which is
 * the name classOf looks up. EncodedValue keeps a byte copy together with its encoding text,
 * compares both, and hashes only the bytes. Every class in the table gets the same copyWithZone:,
 * which duplicates arrays and dictionaries and returns self for anything else.
 */
#include "runtime/BoxedValue.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "runtime/ClassDefinition.h"

namespace rt {

namespace {

// The box classes: one C++ type under several names, so each names its superclass itself.
const bool kBoxClasses = [] {
    // Each pair names a class and its superclass. Classes are made from descriptions on first
    // lookup, which makes the superclass first, so the order of this table does not matter.
    const std::pair<const char*, const char*> names[] = {
        {"NSString", "NSObject"},     {"NSValue", "NSObject"},
        {"NSNumber", "NSValue"},      {"NSDecimalNumber", "NSNumber"},
        {"NSData", "NSObject"},       {"NSDate", "NSObject"},
        {"NSArray", "NSObject"},      {"NSMutableArray", "NSArray"},
        {"NSDictionary", "NSObject"}, {"NSMutableDictionary", "NSDictionary"},
        {"NSNull", "NSObject"},
    };
    for (auto [name, superclass] : names) {
        ClassOptions options;
        options.superclass = superclass;
        describeWithoutType(name, options, [](Class& cls) {
            // Builders run on the Class being made, so each name in the table receives its own
            // copy of this method.
            ClassBuilder<ns::Object>(cls).method("copyWithZone:", [](const Id& self, void*) -> Id {
                if (auto* box = dynamic_cast<BoxedValue*>(self.get())) {
                    const ns::Value& value = box->value();
                    // Containers are shared and mutable: a copy is a new container.
                    if (value.isArray())
                        return std::make_shared<BoxedValue>(value.asArray().copy());
                    if (value.isDictionary())
                        return std::make_shared<BoxedValue>(value.asDictionary().copy());
                }
                // Texts, numbers, data and dates are immutable, as is an encoded value.
                return self;
            });
        });
    }
    return true;
}();

} // namespace

Id BoxedValue::box(const ns::Value& value)
{
    // box(absent) gives null and unbox(null) gives absent, so absence survives a round trip.
    if (value.isAbsent())
        return nullptr;
    // An object passes through unwrapped, so box never puts a box inside a box.
    if (value.isObject())
        return value.asObject();
    return std::make_shared<BoxedValue>(value);
}

ns::Value BoxedValue::unbox(const Id& object)
{
    if (!object)
        return ns::Value();
    // A box answers its stored value; any other object becomes Value(object), so it can later be
    // boxed back to the same object.
    if (auto* box = dynamic_cast<const BoxedValue*>(object.get()))
        return box->m_value;
    return ns::Value(object);
}

std::string BoxedValue::className() const
{
    using Kind = ns::Value::Kind;
    // classOf looks up the class by this name. Arrays and dictionaries report the mutable classes,
    // whose copyWithZone: makes a new container.
    switch (m_value.kind()) {
    case Kind::Null: return "NSNull";
    case Kind::Bool:
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
    case Kind::Double: return "NSNumber";
    case Kind::Decimal: return "NSDecimalNumber";
    case Kind::String: return "NSString";
    case Kind::Data: return "NSData";
    case Kind::Date: return "NSDate";
    case Kind::Array: return "NSMutableArray";
    case Kind::Dictionary: return "NSMutableDictionary";
    case Kind::Set: return "NSMutableSet";
    case Kind::OrderedSet: return "NSMutableOrderedSet";
    case Kind::IndexSet: return "NSMutableIndexSet";
    case Kind::MapTable: return "NSMapTable";
    case Kind::Absent:
    // A BoxedValue built directly around an absent or object value reports NSObject.
    case Kind::Object: break;
    }
    return "NSObject";
}

bool BoxedValue::isEqual(const ns::Object& other) const
{
    auto* box = dynamic_cast<const BoxedValue*>(&other);
    // Both sides must be boxes: a box never equals a non-box object, even one standing for the
    // same value.
    return box && box->m_value == m_value;
}

EncodedValue::EncodedValue(const void* bytes, size_t size, std::string encoding)
    : m_bytes(static_cast<const unsigned char*>(bytes),
              static_cast<const unsigned char*>(bytes) + size),
      m_encoding(std::move(encoding))
{}

void EncodedValue::getValue(void* buffer) const
{
    // With zero bytes the memcpy is skipped and the buffer is left untouched.
    if (!m_bytes.empty())
        std::memcpy(buffer, m_bytes.data(), m_bytes.size());
}

std::string EncodedValue::description() const
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "<";
    // Writes two hex digits per byte with a space after every fourth byte; for example, bytes 01
    // 02 03 04 05 print as "<01020304 05>".
    for (size_t index = 0; index < m_bytes.size(); ++index) {
        if (index && index % 4 == 0)
            text += ' ';
        text += kDigits[m_bytes[index] >> 4];
        text += kDigits[m_bytes[index] & 15];
    }
    return text + ">";
}

bool EncodedValue::isEqual(const ns::Object& other) const
{
    auto* value = dynamic_cast<const EncodedValue*>(&other);
    return value && value->m_bytes == m_bytes && value->m_encoding == m_encoding;
}

size_t EncodedValue::hash() const
{
    // The hash covers only the bytes, not the encoding. Values that are equal by isEqual have the
    // same bytes, so their hashes agree.
    return std::hash<std::string_view>{}(std::string_view(
        reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()));
}

} // namespace rt
