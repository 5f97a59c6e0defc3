/*
 * Wraps ICU time zones: a TimeZone shares an immutable icu::TimeZone with its copies and keeps the
 * identifier it was made from. A zone is either found by name or built as a fixed-offset
 * SimpleTimeZone. The process-wide default is read lazily from the host under a mutex; it can be
 * replaced or reset, and ScopedDefault restores the previous one. Offset and abbreviation queries
 * convert a Date to ICU milliseconds, and fall back to the raw offset when the instant is not
 * finite or ICU reports an error.
 */
#include "foundation/TimeZone.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>

namespace ns {

namespace {

// The platform refuses fixed offsets beyond 18 hours.
constexpr int kMaxSecondsFromGMT = 18 * 3600;
// ICU names a zone it does not know "Etc/Unknown" instead of failing.
constexpr std::string_view kUnknownZoneName = "Etc/Unknown";

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string fixedOffsetName(int seconds)
{
    // Formats whole hours and minutes of the magnitude and drops leftover seconds: 19800 gives
    // "GMT+0530", and -3600 gives "GMT-0100".
    if (seconds == 0)
        return "GMT";
    int magnitude = std::abs(seconds);
    char name[16];
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return name;
}

// An empty optional means not read yet: defaultTimeZone() fills it and resetDefault() empties it
// again.
struct DefaultZone {
    std::mutex mutex;
    std::optional<TimeZone> zone;
};

DefaultZone& defaultZone()
{
    static DefaultZone instance;
    return instance;
}

} // namespace

TimeZone::TimeZone(std::shared_ptr<const icu::TimeZone> zone, std::string name)
    : m_zone(std::move(zone)), m_name(std::move(name))
{}

std::optional<TimeZone> TimeZone::named(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())))));
    icu::UnicodeString id;
    if (!zone || toUtf8(zone->getID(id)) == kUnknownZoneName)
        return std::nullopt;
    // The stored name is the caller's text, not ICU's canonical ID, so operator== compares names
    // as they were given.
    return TimeZone(std::move(zone), std::string(name));
}

std::optional<TimeZone> TimeZone::forSecondsFromGMT(int seconds)
{
    // The range is inclusive: ±64800 seconds are accepted, and 64801 is refused.
    if (seconds < -kMaxSecondsFromGMT || seconds > kMaxSecondsFromGMT)
        return std::nullopt;
    std::string name = fixedOffsetName(seconds);
    // SimpleTimeZone takes milliseconds; 18 hours is 64,800,000 ms, well inside int.
    auto zone = std::make_shared<const icu::SimpleTimeZone>(seconds * 1000,
                                                            icu::UnicodeString::fromUTF8(name));
    return TimeZone(std::move(zone), std::move(name));
}

TimeZone TimeZone::gmt()
{
    // Offset 0 is always in range, so the optional is always filled.
    return *forSecondsFromGMT(0);
}

TimeZone TimeZone::defaultTimeZone()
{
    auto& state = defaultZone();
    std::lock_guard lock(state.mutex);
    // Read from the host once and cached until resetDefault(); a missing, empty or unknown host ID
    // falls back to GMT.
    if (!state.zone) {
        // ICU reads TZ first, then the system's /etc/localtime.
        std::shared_ptr<const icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        std::string name = host ? toUtf8(host->getID(id)) : std::string();
        if (host && name != kUnknownZoneName && !name.empty())
            state.zone = TimeZone(std::move(host), std::move(name));
        else
            state.zone = gmt();
    }
    return *state.zone;
}

void TimeZone::setDefault(const TimeZone& zone)
{
    auto& state = defaultZone();
    std::lock_guard lock(state.mutex);
    state.zone = zone;
}

void TimeZone::resetDefault()
{
    auto& state = defaultZone();
    std::lock_guard lock(state.mutex);
    state.zone.reset();
}

// The old default is captured before it is replaced, which may force the first host read. Nested
// scopes therefore unwind in reverse order.
TimeZone::ScopedDefault::ScopedDefault(const TimeZone& zone) : m_previous(defaultTimeZone())
{
    setDefault(zone);
}

TimeZone::ScopedDefault::~ScopedDefault()
{
    setDefault(m_previous);
}

int TimeZone::secondsFromGMT(Date date) const
{
    double seconds = date.timeIntervalSince1970();
    // ICU cannot take a NaN or infinite instant, so the standard offset without daylight saving is
    // returned.
    if (!std::isfinite(seconds))
        return m_zone->getRawOffset() / 1000;
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false argument tells ICU the milliseconds are UTC, not local wall time.
    m_zone->getOffset(seconds * 1000.0, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return m_zone->getRawOffset() / 1000;
    // Both parts are in milliseconds: a raw offset of -18000000 with a DST offset of 3600000 gives
    // -14400.
    return (rawOffset + dstOffset) / 1000;
}

int TimeZone::secondsFromGMT() const
{
    return secondsFromGMT(Date::now());
}

std::string TimeZone::abbreviation(Date date) const
{
    double seconds = date.timeIntervalSince1970();
    bool daylight = false;
    if (std::isfinite(seconds)) {
        int32_t rawOffset = 0;
        int32_t dstOffset = 0;
        UErrorCode status = U_ZERO_ERROR;
        m_zone->getOffset(seconds * 1000.0, false, rawOffset, dstOffset, status);
        daylight = U_SUCCESS(status) && dstOffset != 0;
    }
    icu::UnicodeString name;
    // The flag picks the daylight-saving short name. The US locale keeps names in English whatever
    // the process locale is.
    m_zone->getDisplayName(daylight, icu::TimeZone::SHORT, icu::Locale::getUS(), name);
    return toUtf8(name);
}

std::string TimeZone::abbreviation() const
{
    return abbreviation(Date::now());
}

bool TimeZone::operator==(const TimeZone& other) const
{
    // The ICU rules are compared as well, so two zones sharing a name but built with different
    // rules differ.
    return m_name == other.m_name && *m_zone == *other.m_zone;
}

} // namespace ns
