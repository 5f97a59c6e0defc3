/*
 * Gives TYTInstantMsg its schema, whose nested schemas make TYTMessage build TYTError and TYTEvent
 * messages for list elements on reading, and check each element's class on writing.
 */
#include "analytics/Thrift/TYTInstantMsg.h"

#include "analytics/Thrift/TYTError.h"
#include "analytics/Thrift/TYTEvent.h"

namespace {

using Kind = TYTMessage::Kind;

// Only id is required. The two event lists share TYTEvent as their element class.
constexpr TYTMessage::Field kFields[] = {
    {1, "id", Kind::String, true},
    {2, "errors", Kind::List, false, &TYTError::kSchema},
    {3, "events", Kind::List, false, &TYTEvent::kSchema},
    {4, "game_events", Kind::List, false, &TYTEvent::kSchema},
};

} // namespace

constinit const TYTMessage::Schema TYTInstantMsg::kSchema{
    "InstantMsg", "TYTInstantMsg", &makeMessage<TYTInstantMsg>, kFields, &typeid(TYTInstantMsg)};

TYTInstantMsg::TYTInstantMsg() : TYTMessage(kSchema, m_fieldValues) {}

// Each setter flags its field even for nullopt, so all four come out set.
TYTInstantMsg::TYTInstantMsg(std::optional<std::string> id, std::optional<ns::Array> errors,
                             std::optional<ns::Array> events, std::optional<ns::Array> game_events)
    : TYTMessage(kSchema, m_fieldValues)
{
    setId(std::move(id));
    setErrors(std::move(errors));
    setEvents(std::move(events));
    setGame_events(std::move(game_events));
}
