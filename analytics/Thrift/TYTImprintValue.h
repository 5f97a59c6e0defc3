#pragma once

// One setting of the imprint: its value (none tells the client to remove the setting) with the
// service's time stamp and identifier of it. Written, read, printed and archived as TYTMessage
// tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTImprintValue : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTImprintValue();
    TYTImprintValue(std::optional<std::string> value, int64_t ts, std::optional<std::string> guid);

    std::optional<std::string> value() const { return stringField(kValue); }
    void setValue(std::optional<std::string> value) { setStringField(kValue, std::move(value)); }
    bool valueIsSet() const { return isSet(kValue); }
    void unsetValue() { unset(kValue); }

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

    std::optional<std::string> guid() const { return stringField(kGuid); }
    void setGuid(std::optional<std::string> guid) { setStringField(kGuid, std::move(guid)); }
    bool guidIsSet() const { return isSet(kGuid); }
    void unsetGuid() { unset(kGuid); }

private:
    enum FieldIndex : size_t { kValue, kTs, kGuid };
};
