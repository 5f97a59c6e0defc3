/*
 * Describes TYTLatent's two required fields, latency as an i32 and interval as an i64, for
 * TYTMessage.
 */
#include "analytics/Thrift/TYTLatent.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "latency", Kind::I32, true},
    {2, "interval", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTLatent::kSchema{
    "Latent", "TYTLatent", &makeMessage<TYTLatent>, kFields, &typeid(TYTLatent)};

TYTLatent::TYTLatent() : TYTMessage(kSchema, m_fieldValues) {}

// Both setters flag their fields, so validate() passes.
TYTLatent::TYTLatent(int32_t latency, int64_t interval) : TYTMessage(kSchema, m_fieldValues)
{
    setLatency(latency);
    setInterval(interval);
}
