#pragma once

// What a period detail screen of the overdue-period review asks of its month screen, which
// hands most of it on to the review.

#include <optional>

#include "foundation/Date.h"

class UpdateTooLateMonthDetailControllerDelegate {
public:
    virtual ~UpdateTooLateMonthDetailControllerDelegate() = default;

    /// The later of a month's two periods is known: ask for the earlier one against it.
    virtual void showSecondDetailScreenWithUpdatedStartDate(ns::Date startDate) = 0;
    virtual void monthDataIsFilled() = 0;
    virtual std::optional<ns::Date> confirmingMonth() const = 0;
    /// The start of the period just confirmed: the latest known one and the earliest entered.
    virtual void setLastInputStartDate(std::optional<ns::Date> date) = 0;
    virtual void setOneMonthIsForgotten(bool forgotten) = 0;
    virtual std::optional<ns::Date> startDateLimit() const = 0;
    virtual std::optional<ns::Date> endDateLimit() const = 0;
    virtual void setStartDateLimit(std::optional<ns::Date> date) = 0;
    virtual void setEndDateLimit(std::optional<ns::Date> date) = 0;
};
