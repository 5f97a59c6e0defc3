/*
 * Defines the Event schema and the five-argument constructor, which calls every setter in field
 * order.
 */
#include "analytics/Thrift/TYTEvent.h"

#include "analytics/Thrift/TYTPropertyValue.h"

namespace {

using Kind = TYTMessage::Kind;

// properties is a map whose values use TYTPropertyValue's schema. name, properties and ts carry a
// true flag, while duration and acc carry a false one.
constexpr TYTMessage::Field kFields[] = {
    {1, "name", Kind::String, true},
    {2, "properties", Kind::Map, true, &TYTPropertyValue::kSchema},
    {3, "duration", Kind::I64, false},
    {4, "acc", Kind::I32, false},
    {5, "ts", Kind::I64, true},
};

} // namespace

constinit const TYTMessage::Schema TYTEvent::kSchema{"Event", "TYTEvent", &makeMessage<TYTEvent>,
                                                     kFields, &typeid(TYTEvent)};

TYTEvent::TYTEvent() : TYTMessage(kSchema, m_fieldValues) {}

// duration, acc and ts are plain numbers, so each one is set here even when it is 0.
TYTEvent::TYTEvent(std::optional<std::string> name, std::optional<ns::Dictionary> properties,
                   int64_t duration, int32_t acc, int64_t ts)
    : TYTMessage(kSchema, m_fieldValues)
{
    setName(std::move(name));
    setProperties(std::move(properties));
    setDuration(duration);
    setAcc(acc);
    setTs(ts);
}
