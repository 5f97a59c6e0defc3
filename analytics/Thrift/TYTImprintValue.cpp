#include "analytics/Thrift/TYTImprintValue.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "value", Kind::String, false},
    {2, "ts", Kind::I64, true},
    {3, "guid", Kind::String, true},
};

} // namespace

constinit const TYTMessage::Schema TYTImprintValue::kSchema{"ImprintValue", "TYTImprintValue",
                                                            &makeMessage<TYTImprintValue>, kFields};

TYTImprintValue::TYTImprintValue() : TYTMessage(kSchema) {}

TYTImprintValue::TYTImprintValue(std::optional<std::string> value, int64_t ts,
                                 std::optional<std::string> guid)
    : TYTMessage(kSchema)
{
    setValue(std::move(value));
    setTs(ts);
    setGuid(std::move(guid));
}
