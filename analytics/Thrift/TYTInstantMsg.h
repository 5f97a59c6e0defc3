/*
 * Declares the typed accessors of a four-field message. Each getter, setter, is-set test and
 * unsetter passes its FieldIndex to TYTMessage, which keeps the values in the FieldValues<4> array
 * this class derives from.
 */
#pragma once

// The events and errors recorded in one session. Written, read, printed and archived as TYTMessage
// tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTInstantMsg : private TYTMessage::FieldValues<4>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTInstantMsg();
    TYTInstantMsg(std::optional<std::string> id, std::optional<ns::Array> errors,
                  std::optional<ns::Array> events, std::optional<ns::Array> game_events);

    // Gives nullopt both when id is unset and when it is set to null; idIsSet tells the two apart.
    std::optional<std::string> id() const { return stringField(kId); }
    void setId(std::optional<std::string> id) { setStringField(kId, std::move(id)); }
    bool idIsSet() const { return isSet(kId); }
    void unsetId() { unset(kId); }

    /// TYTError messages.
    std::optional<ns::Array> errors() const { return listField(kErrors); }
    void setErrors(std::optional<ns::Array> errors) { setListField(kErrors, std::move(errors)); }
    bool errorsIsSet() const { return isSet(kErrors); }
    // Unsetting a list field also drops its array, so errors() then gives nullopt.
    void unsetErrors() { unset(kErrors); }

    /// TYTEvent messages.
    std::optional<ns::Array> events() const { return listField(kEvents); }
    void setEvents(std::optional<ns::Array> events) { setListField(kEvents, std::move(events)); }
    bool eventsIsSet() const { return isSet(kEvents); }
    void unsetEvents() { unset(kEvents); }

    /// TYTEvent messages.
    std::optional<ns::Array> game_events() const { return listField(kGameEvents); }
    void setGame_events(std::optional<ns::Array> game_events)
    {
        setListField(kGameEvents, std::move(game_events));
    }
    bool game_eventsIsSet() const { return isSet(kGameEvents); }
    void unsetGame_events() { unset(kGameEvents); }

private:
    // The order must match the rows of this class's field table, because one index picks both the
    // stored value and the table row that says how to write it.
    enum FieldIndex : size_t { kId, kErrors, kEvents, kGameEvents };
};
