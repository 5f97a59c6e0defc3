#pragma once

// A time zone: the rules that turn an instant into the wall-clock time of a place. Calendars and
// date formatters compute in one; the device's zone is the process-wide default below.
//
// The platform's system, local and default zones are one setting here: the device's zone, read
// from TZ (else the system's /etc/localtime) at first use, and replaced by tests with setDefault().
// Calendars and date formatters capture the default zone when they are created, as the
// platform's do: a later setDefault() changes the objects created after it, not the ones before.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

#include "foundation/Date.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace ns {

class TimeZone {
public:
    /// The zone with this identifier ("Asia/Shanghai", "America/New_York", "GMT"); none when
    /// the name is unknown.
    static std::optional<TimeZone> named(std::string_view name);
    /// A zone at a fixed offset from GMT, without daylight-saving rules, named "GMT+0800" ("GMT"
    /// for 0); none beyond 18 hours either way.
    static std::optional<TimeZone> forSecondsFromGMT(int seconds);
    /// Greenwich Mean Time, offset 0.
    static TimeZone gmt();

    /// The device's zone (the platform's system, local and default zone).
    static TimeZone defaultTimeZone();
    /// Makes the zone the device's zone for every calendar and formatter created afterwards.
    static void setDefault(const TimeZone& zone);
    /// Forgets a zone set with setDefault() and reads the device's zone again from TZ, else the
    /// system's setting.
    static void resetDefault();

    /// Sets the default zone for its lifetime and restores the one before when it ends.
    class ScopedDefault;

    /// The identifier: "Asia/Kolkata", or "GMT+0530" for a fixed offset.
    const std::string& name() const { return m_name; }
    /// Offset of the wall clock from GMT at the instant, daylight saving included.
    int secondsFromGMT(Date date) const;
    /// Offset from GMT at the present moment (Date::now()).
    int secondsFromGMT() const;
    /// Short name at the instant, as the platform gives it in English: "EST", "EDT", "GMT+8",
    /// "GMT+5:30".
    std::string abbreviation(Date date) const;
    /// Short name at the present moment.
    std::string abbreviation() const;

    /// Same identifier and same rules.
    bool operator==(const TimeZone& other) const;

private:
    friend class Calendar;
    friend class DateFormatter;

    TimeZone(std::shared_ptr<const icu::TimeZone> zone, std::string name);
    const icu::TimeZone& icuZone() const { return *m_zone; }

    std::shared_ptr<const icu::TimeZone> m_zone;
    std::string m_name;
};

class TimeZone::ScopedDefault {
public:
    explicit ScopedDefault(const TimeZone& zone);
    ~ScopedDefault();
    ScopedDefault(const ScopedDefault&) = delete;
    ScopedDefault& operator=(const ScopedDefault&) = delete;

private:
    TimeZone m_previous;
};

} // namespace ns
