#pragma once

// One event: its id, its attribute values by name, its duration, how often it happened and when.
// Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTEvent : private TYTMessage::FieldValues<5>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTEvent();
    TYTEvent(std::optional<std::string> name, std::optional<ns::Dictionary> properties,
             int64_t duration, int32_t acc, int64_t ts);

    std::optional<std::string> name() const { return stringField(kName); }
    void setName(std::optional<std::string> name) { setStringField(kName, std::move(name)); }
    /// Sets the name from text the caller keeps (one copy, for builders).
    void assignName(std::string_view name) { assignStringField(kName, name); }
    bool nameIsSet() const { return isSet(kName); }
    void unsetName() { unset(kName); }

    /// TYTPropertyValue messages by name.
    std::optional<ns::Dictionary> properties() const { return mapField(kProperties); }
    void setProperties(std::optional<ns::Dictionary> properties)
    {
        setMapField(kProperties, std::move(properties));
    }
    bool propertiesIsSet() const { return isSet(kProperties); }
    void unsetProperties() { unset(kProperties); }

    int64_t duration() const { return i64Field(kDuration); }
    void setDuration(int64_t duration) { setI64Field(kDuration, duration); }
    bool durationIsSet() const { return isSet(kDuration); }
    void unsetDuration() { unset(kDuration); }

    int32_t acc() const { return i32Field(kAcc); }
    void setAcc(int32_t acc) { setI32Field(kAcc, acc); }
    bool accIsSet() const { return isSet(kAcc); }
    void unsetAcc() { unset(kAcc); }

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

private:
    enum FieldIndex : size_t { kName, kProperties, kDuration, kAcc, kTs };
};
