#pragma once

// An instant in time: seconds since 1970-01-01 00:00:00 UTC as a double. Calendar arithmetic
// (days, months, midnights) lives in ns::Calendar; this type is only the instant.

#include <compare>

namespace ns {

class Date {
public:
    /// Seconds between 1970-01-01 and the platform's reference date 2001-01-01 (UTC).
    static constexpr double kTimeIntervalBetween1970AndReferenceDate = 978307200.0;

    /// The epoch, 1970-01-01 00:00:00 UTC.
    constexpr Date() = default;
    static constexpr Date fromTimeIntervalSince1970(double seconds) { return Date(seconds); }
    static constexpr Date fromTimeIntervalSinceReferenceDate(double seconds)
    {
        return Date(seconds + kTimeIntervalBetween1970AndReferenceDate);
    }
    /// The present moment from the process's clock service (manual in tests).
    static Date now();
    /// Far future and far past, as the platform gives them (year 4001 and year 1 at midnight UTC).
    static constexpr Date distantFuture() { return Date(64092211200.0); }
    static constexpr Date distantPast() { return Date(-62135769600.0); }

    constexpr double timeIntervalSince1970() const { return m_seconds; }
    constexpr double timeIntervalSinceReferenceDate() const
    {
        return m_seconds - kTimeIntervalBetween1970AndReferenceDate;
    }
    constexpr double timeIntervalSince(const Date& other) const
    {
        return m_seconds - other.m_seconds;
    }
    /// Seconds from now to this date (negative when it is past).
    double timeIntervalSinceNow() const;
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    constexpr bool operator==(const Date&) const = default;
    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}
    double m_seconds = 0;
};

} // namespace ns
