/*
 * Declares TYTSession's accessors: each field has a getter, setter, is-set test and unset that
 * forward to TYTMessage by slot number. The id is an optional string; times and duration are
 * int64_t. The two lists are untyped ns::Array values, and traffic is a shared_ptr to a nested
 * message.
 */
#pragma once

// One ended session: its id, start, end and duration in ms, its page views, its location fix and
// its traffic. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

// A forward declaration is enough here, because the header only names std::shared_ptr<TYTTraffic>
// and the .cpp defines the accessors that use the full type.
class TYTTraffic;

class TYTSession : private TYTMessage::FieldValues<7>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTSession();
    // The times and duration cannot be left out. The id and both lists may be std::nullopt, and
    // traffic may be a null pointer.
    TYTSession(std::optional<std::string> id, int64_t start_time, int64_t end_time,
               int64_t duration, std::optional<ns::Array> pages, std::optional<ns::Array> locations,
               std::shared_ptr<TYTTraffic> traffic);

    std::optional<std::string> id() const { return stringField(kId); }
    void setId(std::optional<std::string> id) { setStringField(kId, std::move(id)); }
    bool idIsSet() const { return isSet(kId); }
    void unsetId() { unset(kId); }

    int64_t start_time() const { return i64Field(kStartTime); }
    void setStart_time(int64_t start_time) { setI64Field(kStartTime, start_time); }
    bool start_timeIsSet() const { return isSet(kStartTime); }
    void unsetStart_time() { unset(kStartTime); }

    int64_t end_time() const { return i64Field(kEndTime); }
    void setEnd_time(int64_t end_time) { setI64Field(kEndTime, end_time); }
    bool end_timeIsSet() const { return isSet(kEndTime); }
    void unsetEnd_time() { unset(kEndTime); }

    int64_t duration() const { return i64Field(kDuration); }
    void setDuration(int64_t duration) { setI64Field(kDuration, duration); }
    bool durationIsSet() const { return isSet(kDuration); }
    void unsetDuration() { unset(kDuration); }

    /// TYTPage messages.
    std::optional<ns::Array> pages() const { return listField(kPages); }
    void setPages(std::optional<ns::Array> pages) { setListField(kPages, std::move(pages)); }
    bool pagesIsSet() const { return isSet(kPages); }
    void unsetPages() { unset(kPages); }

    /// TYTLocation messages.
    std::optional<ns::Array> locations() const { return listField(kLocations); }
    void setLocations(std::optional<ns::Array> locations)
    {
        setListField(kLocations, std::move(locations));
    }
    bool locationsIsSet() const { return isSet(kLocations); }
    void unsetLocations() { unset(kLocations); }

    std::shared_ptr<TYTTraffic> traffic() const;
    void setTraffic(std::shared_ptr<TYTTraffic> traffic);
    bool trafficIsSet() const { return isSet(kTraffic); }
    void unsetTraffic() { unset(kTraffic); }

private:
    // Slots 0 to 6 follow the .cpp's kFields row order (kId 0 is id 1, kTraffic 6 is id 7).
    // FieldValues<7> keeps the same count.
    enum FieldIndex : size_t { kId, kStartTime, kEndTime, kDuration, kPages, kLocations, kTraffic };
};
