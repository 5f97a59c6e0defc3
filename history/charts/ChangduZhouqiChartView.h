#pragma once

// The cycle and period length chart: a fixed frame (grid every ten days, axis titles "持续天数"
// and "开始日期", a legend) around a horizontal scroll view whose content draws the bars
// (ZolChartScrollContentView), opened at its right end on the latest slots. The frame's day
// scale follows the longest cycle (at least 28 days), so bars and grid share one scale. Each
// change of data makes a fresh content. Made by class name ("ChangduZhouqiChartView") for the
// history's chart segment, and by the chart screen. Main thread only.

#include <memory>
#include <string>

#include "core/MenstruationService.h"
#include "history/ChangduZhouqiChartViewInterface.h"
#include "history/charts/ZolChartView2.h"

namespace ui {
class ScrollView;
} // namespace ui

class ZolChartScrollContentView;

class ChangduZhouqiChartView : public ZolChartView2, public ChangduZhouqiChartViewInterface {
    UI_CLASS(ChangduZhouqiChartView)

    /// The scroll view inside the margins, plot interval 15, plot width 20, and an empty
    /// content.
    explicit ChangduZhouqiChartView(const ui::Rect& frame = ui::Rect());

    /// The grid, the axis titles and the legend.
    void drawRect(const ui::Rect& rect) override;
    /// Keeps the scroll view inside the margins.
    void setFrame(const ui::Rect& frame) override;

    void setCycleChartData(const MenArray& cycles) override;
    void setPeriodChartData(const MenArray& cycles) override;
    void setTitle(const std::string& title) override { ZolChartView2::setTitle(title); }

    const MenArray& cycleChartData() const { return m_cycleChartData; }
    const MenArray& periodChartData() const { return m_periodChartData; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<ZolChartScrollContentView>& contentView() const { return m_contentView; }

    /// The grid's texts for a scale of `maxDays`: "", "10", "20", ... (maxDays / 10 of them),
    /// "".
    static std::vector<std::string> gridTexts(int64_t maxDays);

private:
    /// The scroll view inside the margins, with a content for its size.
    void placeScrollView();
    /// A new content of the slots' width (at least the scroll view's width + 1), scrolled to
    /// its right end.
    void rebuildContent();

    MenArray m_cycleChartData;
    MenArray m_periodChartData;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<ZolChartScrollContentView> m_contentView;
};
