/*
 * Defines TYTPropertyValue's field table, schema and constructors. Both rows are flagged false, so
 * neither the text nor the number is demanded.
 */
#include "analytics/Thrift/TYTPropertyValue.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "string_value", Kind::String, false},
    {2, "long_value", Kind::I64, false},
};

} // namespace

constinit const TYTMessage::Schema TYTPropertyValue::kSchema{"PropertyValue", "TYTPropertyValue",
                                                             &makeMessage<TYTPropertyValue>,
                                                             kFields, &typeid(TYTPropertyValue)};

TYTPropertyValue::TYTPropertyValue() : TYTMessage(kSchema, m_fieldValues) {}

// long_value has no empty form here, so this constructor always hands a number to setLong_value,
// even when only the text is meant.
TYTPropertyValue::TYTPropertyValue(std::optional<std::string> string_value, int64_t long_value)
    : TYTMessage(kSchema, m_fieldValues)
{
    setString_value(std::move(string_value));
    setLong_value(long_value);
}
