#pragma once

// One attribute value of an event: a text or a number. Nothing enforces the choice: either, both or
// neither may be set. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTPropertyValue : private TYTMessage::FieldValues<2>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTPropertyValue();
    TYTPropertyValue(std::optional<std::string> string_value, int64_t long_value);

    std::optional<std::string> string_value() const { return stringField(kStringValue); }
    void setString_value(std::optional<std::string> string_value)
    {
        setStringField(kStringValue, std::move(string_value));
    }
    /// Sets the text from text the caller keeps (one copy, for builders).
    void assignString_value(std::string_view text) { assignStringField(kStringValue, text); }
    bool string_valueIsSet() const { return isSet(kStringValue); }
    void unsetString_value() { unset(kStringValue); }

    int64_t long_value() const { return i64Field(kLongValue); }
    void setLong_value(int64_t long_value) { setI64Field(kLongValue, long_value); }
    bool long_valueIsSet() const { return isSet(kLongValue); }
    void unsetLong_value() { unset(kLongValue); }

private:
    enum FieldIndex : size_t { kStringValue, kLongValue };
};
