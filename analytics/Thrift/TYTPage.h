#pragma once

// One page view of a session: the page's name and the time spent on it in ms. Written, read,
// printed and archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTPage : private TYTMessage::FieldValues<2>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTPage();
    TYTPage(std::optional<std::string> page_name, int64_t duration);

    std::optional<std::string> page_name() const { return stringField(kPageName); }
    void setPage_name(std::optional<std::string> page_name)
    {
        setStringField(kPageName, std::move(page_name));
    }
    bool page_nameIsSet() const { return isSet(kPageName); }
    void unsetPage_name() { unset(kPageName); }

    int64_t duration() const { return i64Field(kDuration); }
    void setDuration(int64_t duration) { setI64Field(kDuration, duration); }
    bool durationIsSet() const { return isSet(kDuration); }
    void unsetDuration() { unset(kDuration); }

private:
    enum FieldIndex : size_t { kPageName, kDuration };
};
