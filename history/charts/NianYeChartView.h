#pragma once

// The cervical-mucus chart of the record screen: a month of days over five grade rows ("干",
// "粘稠状", "奶油色状", "蛋清状", "稀薄"), each recorded day a white dot on its grade's row.
// Main thread only.

#include <vector>

#include "foundation/Date.h"
#include "history/charts/SymptomChartView2.h"

class NianYeChartView : public SymptomChartView2 {
    UI_CLASS(NianYeChartView)

    static constexpr double kDotDiameter = 10;

    /// Margins 60, 10, 40, 15.
    explicit NianYeChartView(const ui::Rect& frame = ui::Rect());

    /// The grade rows and a dot per record.
    void drawCustomViewByContext(cg::Context& context) override;

    /// The days recorded.
    const std::vector<ns::Date>& nianYeDateArray() const { return m_nianYeDateArray; }
    void setNianYeDateArray(std::vector<ns::Date> dates);
    /// The grade (1 to 5) of the day at the same index.
    const std::vector<double>& nianYeArray() const { return m_nianYeArray; }
    void setNianYeArray(std::vector<double> grades);

private:
    std::vector<ns::Date> m_nianYeDateArray;
    std::vector<double> m_nianYeArray;
};
