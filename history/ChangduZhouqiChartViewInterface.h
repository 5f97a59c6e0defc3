#pragma once

// What the history screen gives the cycle and period length chart of its second segment. It
// makes the chart by class name ("ChangduZhouqiChartView", a view) and hands it the history
// oldest first, so that the newest period stands at the chart's right end. Main thread only.

#include <string>

#include "core/MenstruationService.h"

class ChangduZhouqiChartViewInterface {
public:
    virtual ~ChangduZhouqiChartViewInterface() = default;

    /// The cycles whose lengths the chart shows, oldest first.
    virtual void setCycleChartData(const MenArray& cycles) = 0;
    /// The cycles whose period lengths the chart shows, oldest first.
    virtual void setPeriodChartData(const MenArray& cycles) = 0;
    virtual void setTitle(const std::string& title) = 0;
};
