/*
 * Keeps the chart's bars in a scroll view set between the side margins, while the view itself
 * draws the fixed parts: grid, axis titles and legend. Every data setter, and every change of the
 * scroll view's frame, throws away the old ZolChartScrollContentView and builds a new one from
 * both lists, scrolled to its right end. The grid's day scale comes from the cycle list alone, so
 * only cycle changes redraw the frame.
 */
#include "history/charts/ChangduZhouqiChartView.h"

#include <algorithm>
#include <utility>

#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Format.h"
#include "framework/Skin.h"
#include "history/charts/ZolChartScrollContentView.h"
#include "uikit/ScrollView.h"

namespace {

constexpr double kGridStep = 10;
constexpr double kAxisTitleLeft = 10;
constexpr double kDaysTitleTop = 25;

ui::Color axisTitleColor()
{
    return ui::Color::rgb(60 / 255.0, 60 / 255.0, 60 / 255.0);
}

} // namespace

ChangduZhouqiChartView::ChangduZhouqiChartView(const ui::Rect& frame) : ZolChartView2(frame)
{
    m_scrollView = std::make_shared<ui::ScrollView>();
    m_scrollView->setBackgroundColor(ui::Color::clearColor());
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    addSubview(m_scrollView);
    m_plotInterval = static_cast<float>(ZolChartScrollContentView::kPlotInterval);
    m_plotWidth = static_cast<float>(ZolChartScrollContentView::kPlotWidth);
    // No content exists yet, so this call always builds the first one.
    placeScrollView();
}

void ChangduZhouqiChartView::setFrame(const ui::Rect& frame)
{
    ZolChartView2::setFrame(frame);
    placeScrollView();
    setNeedsDisplay();
}

void ChangduZhouqiChartView::placeScrollView()
{
    const ui::Size size = frame().size;
    const ui::Rect wanted(m_leftMargin, 0, std::max(0.0, size.width - m_leftMargin - m_rightMargin),
                          size.height);
    // A setFrame that leaves the scroll view's frame unchanged keeps the current content and its
    // scroll position.
    if (m_contentView && m_scrollView->frame() == wanted)
        return;
    m_scrollView->setFrame(wanted);
    rebuildContent();
}

void ChangduZhouqiChartView::setCycleChartData(const MenArray& cycles)
{
    m_cycleChartData = cycles;
    rebuildContent();
    setNeedsDisplay();
}

void ChangduZhouqiChartView::setPeriodChartData(const MenArray& cycles)
{
    m_periodChartData = cycles;
    rebuildContent();
}

void ChangduZhouqiChartView::rebuildContent()
{
    if (m_contentView)
        m_contentView->removeFromSuperview();
    const ui::Size shown = m_scrollView->frame().size;
    m_contentView = std::make_shared<ZolChartScrollContentView>();
    m_contentView->setChartData(m_cycleChartData, m_periodChartData);
    // The width follows the period rows only: extra cycle rows are drawn past it.
    double width =
        ZolChartScrollContentView::kSlotWidth * static_cast<double>(m_periodChartData.size());
    // An empty period list gives width 0, so the content becomes the scroll view's width + 1 and
    // the offset below is 1.
    if (width < shown.width)
        width = shown.width + 1;
    m_contentView->setFrame(ui::Rect(0, 0, width, shown.height));
    m_scrollView->addSubview(m_contentView);
    m_scrollView->setContentSize(ui::Size{width, shown.height});
    // Offset width minus shown width puts the content's right end, where the latest slots are, in
    // view.
    m_scrollView->setContentOffset(ui::Point{width - shown.width, 0});
}

std::vector<std::string> ChangduZhouqiChartView::gridTexts(int64_t maxDays)
{
    std::vector<std::string> texts{""};
    // Integer division drops partial tens: maxDays 35 gives "", "10", "20", "30", "", five texts
    // in all.
    for (int64_t step = 1; step <= maxDays / 10; ++step)
        texts.push_back(ns::format("%d", static_cast<int>(step * 10)));
    texts.push_back("");
    return texts;
}

void ChangduZhouqiChartView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const ui::Size size = frame().size;
    // The scale is recomputed on each draw, so the grid, one line per kGridStep days, follows the
    // current cycle data.
    m_heightDiv = static_cast<float>(
        ZolChartScrollContentView::dayScale(size.height, m_bottomMargin, m_cycleChartData));
    drawHorizontalGridByTexts(gridTexts(ZolChartScrollContentView::maxDays(m_cycleChartData)),
                              kGridStep * m_heightDiv, *context);
    const ui::Font titleFont = ui::Font::boldSystemFont(12);
    drawText(zol::localize("持续天数"), titleFont, ui::Point{kAxisTitleLeft, kDaysTitleTop},
             *context, axisTitleColor());
    drawText(zol::localize("开始日期"), titleFont,
             ui::Point{kAxisTitleLeft, size.height - m_bottomMargin}, *context);
    // Without a selected skin, both legend colors are left empty.
    const auto skin = Skin::selected();
    drawLengendByColors({skin ? skin->themeSafeColor() : std::nullopt,
                         skin ? skin->themeBloodColor() : std::nullopt},
                        {zol::localize("周期天数"), zol::localize("行经天数")}, *context,
                        axisTitleColor());
}
