/*
 * Gives TYTImprintValue its field table and schema, from which TYTMessage writes, reads, checks,
 * prints and archives it; both constructors hand the base this schema and the class's own value
 * array.
 */
#include "analytics/Thrift/TYTImprintValue.h"

namespace {

using Kind = TYTMessage::Kind;

// Rows are in index order. ts and guid are required, so validate() raises when either is clear.
constexpr TYTMessage::Field kFields[] = {
    {1, "value", Kind::String, false},
    {2, "ts", Kind::I64, true},
    {3, "guid", Kind::String, true},
};

} // namespace

constinit const TYTMessage::Schema TYTImprintValue::kSchema{"ImprintValue", "TYTImprintValue",
                                                            &makeMessage<TYTImprintValue>, kFields,
                                                            &typeid(TYTImprintValue)};

TYTImprintValue::TYTImprintValue() : TYTMessage(kSchema, m_fieldValues) {}

TYTImprintValue::TYTImprintValue(std::optional<std::string> value, int64_t ts,
                                 std::optional<std::string> guid)
    : TYTMessage(kSchema, m_fieldValues)
{
    setValue(std::move(value));
    setTs(ts);
    setGuid(std::move(guid));
}
