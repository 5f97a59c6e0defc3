#pragma once

// The intimacy chart of the record screen: a month of days with an intimacy icon on the
// "未保护" row for days without protection, and a condom or pill icon on the "保护" row for
// protected days. Only each date's day of the month counts. Main thread only.

#include <vector>

#include "foundation/Date.h"
#include "history/charts/SymptomChartView2.h"

class HasSexChartView : public SymptomChartView2 {
    UI_CLASS(HasSexChartView)

    /// Points between the base line and the "保护" row, and between the two rows.
    static constexpr double kRowHeight = 35;

    /// Margins 60, 10, 40, 15.
    explicit HasSexChartView(const ui::Rect& frame = ui::Rect());

    /// The two rows and the icons.
    void drawCustomViewByContext(cg::Context& context) override;

    /// Intimacy without protection.
    const std::vector<ns::Date>& hasSexDateArray() const { return m_hasSexDateArray; }
    void setHasSexDateArray(std::vector<ns::Date> dates);
    /// With a condom.
    const std::vector<ns::Date>& condomDateArray() const { return m_condomDateArray; }
    void setCondomDateArray(std::vector<ns::Date> dates);
    /// With the pill.
    const std::vector<ns::Date>& medicineDateArray() const { return m_medicineDateArray; }
    void setMedicineDateArray(std::vector<ns::Date> dates);

private:
    std::vector<ns::Date> m_hasSexDateArray;
    std::vector<ns::Date> m_condomDateArray;
    std::vector<ns::Date> m_medicineDateArray;
};
