#pragma once

// One period recorded by the app's legacy version, as its local store (DBService) gives it: the
// row's id, the period's first day, the cycle length and the period length in days. An empty one
// (no start date, every number 0) stands for a row that does not exist.

#include <cstdint>
#include <optional>

#include "foundation/Date.h"

class NSMenstruation {
public:
    /// The row's id.
    int64_t mid() const { return m_mid; }
    void setMid(int64_t mid) { m_mid = mid; }
    /// The period's first day, 00:00 local time; none when the row's text is not a date.
    std::optional<ns::Date> startDate() const { return m_startDate; }
    void setStartDate(std::optional<ns::Date> startDate) { m_startDate = startDate; }
    /// Cycle length in days.
    int64_t length() const { return m_length; }
    void setLength(int64_t length) { m_length = length; }
    /// Period length in days.
    int64_t period() const { return m_period; }
    void setPeriod(int64_t period) { m_period = period; }

    /// startDate plus period calendar days, at the same time of day; none without a start date.
    std::optional<ns::Date> endDate() const;

private:
    int64_t m_mid = 0;
    std::optional<ns::Date> m_startDate;
    int64_t m_length = 0;
    int64_t m_period = 0;
};
