#pragma once

// The base of the client's records: time stamp, kind, day and time of day at creation, and the
// session id stamped on the main thread. Records archive themselves for the cache file; two
// records are equal when they are of the same class and share their time stamp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class TYANBaseEvent : public ns::Object, public ns::Coding {
public:
    /// A plain record (as decoding starts from): no time stamp, no texts.
    TYANBaseEvent() = default;

    /// Stamps the record now: ts, date and time.
    void initStamp();

    /// A record time in seconds as whole milliseconds, truncated toward zero; NaN gives 0 and
    /// anything beyond 64 bits saturates.
    static int64_t milliseconds(double seconds);
    /// Whether `seconds` is finite and its milliseconds fit in 64 bits.
    static bool fitsInMilliseconds(double seconds);

    double ts() const { return m_ts; }
    void setTs(double ts) { m_ts = ts; }
    const std::optional<std::string>& type() const { return m_type; }
    void setType(std::optional<std::string> type) { m_type = std::move(type); }
    const std::optional<std::string>& date() const { return m_date; }
    void setDate(std::optional<std::string> date) { m_date = std::move(date); }
    const std::optional<std::string>& time() const { return m_time; }
    void setTime(std::optional<std::string> time) { m_time = std::move(time); }
    const std::optional<std::string>& session_id() const { return m_sessionID; }
    void setSession_id(std::optional<std::string> id) { m_sessionID = std::move(id); }
    bool sendingFlag() const { return m_sendingFlag; }
    void setSendingFlag(bool flag) { m_sendingFlag = flag; }

    /// "date", "time", and "session_id" when set.
    virtual ns::Dictionary attributes() const;
    /// The record's log line while logging is on; none for the base.
    virtual void outputTYLog() const {}

    bool isEqual(const ns::Object& other) const override;
    bool isEqualToEvent(const TYANBaseEvent& other) const;
    size_t hash() const override;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string className() const override { return "TYANBaseEvent"; }

protected:
    /// A text archived as an object, or nil.
    static ns::Value optionalValue(const std::optional<std::string>& text);
    static std::optional<std::string> optionalText(const ns::Value& value);

private:
    double m_ts = 0;
    std::optional<std::string> m_type;
    std::optional<std::string> m_date;
    std::optional<std::string> m_time;
    std::optional<std::string> m_sessionID;
    bool m_sendingFlag = false;
};
