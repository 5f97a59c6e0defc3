#pragma once

// What a month screen of the overdue-period review asks of the review (the interview form that
// holds its state): the months and limits it works against, and the answers it hands back.

#include <optional>

#include "foundation/Date.h"

class UpdateTooLateMonthControllerDelegate {
public:
    virtual ~UpdateTooLateMonthControllerDelegate() = default;

    virtual void setLastInputStartDate(std::optional<ns::Date> date) = 0;
    virtual void setLastMonthDate(std::optional<ns::Date> date) = 0;
    /// The month asked about is answered: step one month back.
    virtual void monthDataIsFilled() = 0;
    /// The first day of the month asked about.
    virtual std::optional<ns::Date> confirmingMonth() const = 0;
    virtual void setOneMonthIsForgotten(bool forgotten) = 0;
    virtual bool oneMonthIsForgotten() const = 0;
    virtual std::optional<ns::Date> startDateLimit() const = 0;
    virtual std::optional<ns::Date> endDateLimit() const = 0;
    virtual void setStartDateLimit(std::optional<ns::Date> date) = 0;
    virtual void setEndDateLimit(std::optional<ns::Date> date) = 0;
};
