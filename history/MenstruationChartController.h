#pragma once

// The history chart screen ("历史数据"): every past cycle's length and period length as the
// scrolling length chart (ChangduZhouqiChartView), with the last two cycles judged in words under
// it. Each opening asks the server for both lists at once and draws the chart when both are in,
// whichever comes last; on the day of registration the stored current cycle stands in for both
// without a request. The home screen presents it by class name ("MenstruationChartController"),
// in a navigation controller; its back button dismisses it. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "core/MenstruationService.h"
#include "foundation/Value.h"
#include "framework/ZolViewController.h"

namespace ui {
class Label;
} // namespace ui

class ChangduZhouqiChartView;

class MenstruationChartController : public ZolViewController {
    UI_CLASS(MenstruationChartController)

    static constexpr const char* kCycleLengthPath = "/menstruation/get_history_cycle_length/";
    static constexpr const char* kPeriodLengthPath = "/menstruation/get_history_period_length/";
    static constexpr const char* kFailedText = "网络出错、联网失败，无法下载最新月经数据";

    MenstruationChartController();
    explicit MenstruationChartController(std::optional<std::string> nibName);

    /// Title, back button, an empty chart, then the stored cycle (day of registration) or the
    /// two requests.
    void viewDidLoad() override;
    void viewDidUnload() override;
    /// Dismisses the screen.
    void backToPreScreen() override;

    /// Sends both length requests at once.
    void requestServer();
    /// Rebuild one list from an accepted reply's "date_and_length" rows, in reply order.
    void getCycleData(const ns::Dictionary& reply);
    void getPeriodData(const ns::Dictionary& reply);
    /// refreshChart once both lists hold rows.
    void refreshChartWhenDataIsReady();
    /// A fresh chart of both lists and the overview under it.
    void refreshChart();

    /// The judgements of the last two entries of each list (oldest first); empty for a list of
    /// fewer than two.
    static std::string cycleOverviewBymenstruations(const MenArray& cycles);
    static std::string changduOverviewBymenstruations(const MenArray& periods);
    /// Per period, in order: {"X_VAL": index, "Y_VAL": period length, "Date_VAL": "M/d"}.
    ns::Array generateChangduTableData() const;

    const MenArray& cycleChartData() const { return m_cycleChartData; }
    const MenArray& periodChartData() const { return m_periodChartData; }
    const std::shared_ptr<ChangduZhouqiChartView>& chartView() const { return m_chartView; }
    std::shared_ptr<ui::Label> overviewLabel() const { return m_overviewLabel.lock(); }
    void setOverviewLabel(const std::shared_ptr<ui::Label>& label) { m_overviewLabel = label; }
    /// How many times the chart was drawn from data since the screen loaded.
    int chartRefreshes() const { return m_chartRefreshes; }

private:
    std::shared_ptr<MenstruationChartController> self() const;
    /// A new chart of the lists in place of the shown one.
    void placeChart();

    MenArray m_cycleChartData;
    MenArray m_periodChartData;
    std::shared_ptr<ChangduZhouqiChartView> m_chartView;
    std::weak_ptr<ui::Label> m_overviewLabel;
    int m_chartRefreshes = 0;
};
