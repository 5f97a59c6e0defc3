/*
 * The shared base of the cached analytics records. It stamps a record with the current time and
 * the day and time texts, and it serializes the common fields under "self.*" keys. Those keys must
 * match between encodeWithCoder and initWithCoder. It also gives equality and hashing by class and
 * time stamp.
 */
#include "analytics/TYANBaseEvent.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include "analytics/TYANUtil.h"
#include "foundation/Date.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

// 2^63 as a double: the first value past what int64_t holds.
constexpr double kInt64Bound = 9223372036854775808.0;

} // namespace

// Example: 1.5 seconds gives 1500, and -0.0019 seconds truncates to -1. Infinities saturate the
// same way values too large for 64 bits do.
int64_t TYANBaseEvent::milliseconds(double seconds)
{
    double value = std::trunc(seconds * 1000.0);
    if (std::isnan(value))
        return 0;
    if (value >= kInt64Bound)
        return std::numeric_limits<int64_t>::max();
    // -2^63 itself fits in int64_t, so only values strictly below it saturate to the minimum.
    if (value < -kInt64Bound)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

bool TYANBaseEvent::fitsInMilliseconds(double seconds)
{
    double value = std::trunc(seconds * 1000.0);
    // The same bounds as milliseconds(), so a true answer means that function returns the exact
    // truncated value without saturating.
    return std::isfinite(value) && value < kInt64Bound && value >= -kInt64Bound;
}

void TYANBaseEvent::initStamp()
{
    m_ts = ns::Date::now().timeIntervalSince1970();
    m_date = TYANUtil::dateString();
    m_time = TYANUtil::timeString();
}

ns::Dictionary TYANBaseEvent::attributes() const
{
    ns::Dictionary attributes;
    // Date and time are always present as keys, even when unset (as absent values). The session id
    // is added only when it has one.
    attributes.set("date", optionalValue(m_date));
    attributes.set("time", optionalValue(m_time));
    if (m_sessionID)
        attributes.set("session_id", *m_sessionID);
    return attributes;
}

bool TYANBaseEvent::isEqual(const ns::Object& other) const
{
    const auto* record = dynamic_cast<const TYANBaseEvent*>(&other);
    return record && isEqualToEvent(*record);
}

bool TYANBaseEvent::isEqualToEvent(const TYANBaseEvent& other) const
{
    // The exact dynamic type must match, so a TYANEvent and a TYANEkv with the same ts are never
    // equal.
    return typeid(*this) == typeid(other) && m_ts == other.m_ts;
}

size_t TYANBaseEvent::hash() const
{
    // Hashes the whole seconds of ts, matching equality, since equal records share ts. Zero,
    // negative and very large stamps all hash to 0.
    return m_ts > 0 && m_ts < kInt64Bound ? static_cast<size_t>(m_ts) : 0;
}

void TYANBaseEvent::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeBool(m_sendingFlag, "self.sendingFlag");
    coder.encodeDouble(m_ts, "self.ts");
    coder.encodeObject(optionalValue(m_type), "self.type");
    coder.encodeObject(optionalValue(m_date), "self.date");
    coder.encodeObject(optionalValue(m_time), "self.time");
    coder.encodeObject(optionalValue(m_sessionID), "self.session_id");
}

void TYANBaseEvent::initWithCoder(ns::KeyedUnarchiver& coder)
{
    m_sendingFlag = coder.decodeBoolForKey("self.sendingFlag");
    m_ts = coder.decodeDoubleForKey("self.ts");
    m_type = optionalText(coder.decodeObjectForKey("self.type"));
    m_date = optionalText(coder.decodeObjectForKey("self.date"));
    m_time = optionalText(coder.decodeObjectForKey("self.time"));
    m_sessionID = optionalText(coder.decodeObjectForKey("self.session_id"));
}

// An absent optional encodes as the absent value, which the archiver stores as nil.
ns::Value TYANBaseEvent::optionalValue(const std::optional<std::string>& text)
{
    return text ? ns::Value(*text) : ns::Value();
}

std::optional<std::string> TYANBaseEvent::optionalText(const ns::Value& value)
{
    // A decoded value that is not a text, including nil, becomes none.
    if (const std::string* text = value.ifString())
        return *text;
    return std::nullopt;
}
