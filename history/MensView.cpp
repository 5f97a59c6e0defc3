/*
 * Splits one bar into four coloured segments from a record's cycle length, period length and
 * ovulation dates. The segment boundaries are kept in pos so the row can line up with them.
 * reposWithMens is the only place that sizes the segments and chooses which ones show. grayBar and
 * colorBar only toggle visibility, so the order in which reposWithMens calls them decides the
 * result.
 */
#include "history/MensView.h"

#include <algorithm>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "framework/Skin.h"

namespace {

std::shared_ptr<ui::View> segment(const std::optional<ui::Color>& color)
{
    auto view = std::make_shared<ui::View>();
    if (color)
        view->setBackgroundColor(*color);
    return view;
}

int days(std::optional<ns::Date> from, std::optional<ns::Date> to)
{
    // A missing start date counts as 0 days.
    return from ? zol::daysBetweenDate_Zol(*from, to) : 0;
}

} // namespace

MensView::MensView(const ui::Rect& frame) : ui::View(frame)
{
    const auto skin = Skin::selected();
    m_bloodView = segment(skin ? skin->themeBloodColor() : std::nullopt);
    m_safeView1 = segment(skin ? skin->themeSafeColor() : std::nullopt);
    m_safeView2 = segment(skin ? skin->themeSafeColor() : std::nullopt);
    m_ovuView = segment(skin ? skin->themeOvuColor() : std::nullopt);
    addSubview(m_bloodView);
    addSubview(m_safeView1);
    addSubview(m_safeView2);
    addSubview(m_ovuView);
}

void MensView::grayBar()
{
    m_safeView1->setHidden(true);
    m_ovuView->setHidden(true);
    m_safeView2->setHidden(true);
}

void MensView::colorBar()
{
    m_bloodView->setHidden(false);
    m_safeView1->setHidden(false);
    m_ovuView->setHidden(false);
    m_safeView2->setHidden(false);
}

void MensView::reposWithMens(const MenstruationObject& mens)
{
    m_pos.clear();
    const int64_t cycle = mens.cycle().value_or(0);
    const int64_t period = mens.bloodDuration().value_or(0);
    const double height = frame().size.height;
    if (cycle != 0) {
        colorBar();
        m_dayCount = cycle;
    } else {
        // Without a cycle length, the period length becomes the scale, and calling colorBar then
        // grayBar leaves only the period segment showing.
        m_dayCount = period;
        colorBar();
        grayBar();
    }
    if (m_dayCount <= 0) {
        // No scale: a grey bar without segments, its boundaries at the bar's start.
        m_dayCount = 0;
        m_bloodView->setHidden(true);
        grayBar();
        setBackgroundColor(ui::Color::grayColor());
        // With no scale, every boundary sits at the bar's start and the end sits at 310: {10, 10,
        // 10, 10, 310}.
        m_pos = {kInset, kInset, kInset, kInset, kInset + static_cast<int32_t>(kBarWidth)};
        return;
    }
    setBackgroundColor(ui::Color::blackColor());
    // With a 30-day cycle a day is 10 points. A 5-day period, 10 days to ovulation and a 5-day
    // window give segments of 50, 100 and 50, and the last safe segment is 100 wide. pos then
    // becomes {10, 60, 160, 210, 310}.
    const double day = kBarWidth / static_cast<double>(m_dayCount);
    const double blood = std::max<double>(0, static_cast<double>(period) * day);
    const int a = days(mens.bloodEndDate(), mens.ovulationStartDate());
    // A zero or negative gap before ovulation gives the first safe segment no width, instead of a
    // negative one.
    const double safe1 = a > 0 ? a * day : 0;
    const int b = days(mens.ovulationStartDate(), mens.ovulationEndDate());
    const double ovu = std::max<double>(0, b * day);
    m_bloodView->setFrame(ui::Rect(0, 0, blood, height));
    m_safeView1->setFrame(ui::Rect(blood, 0, safe1, height));
    m_ovuView->setFrame(ui::Rect(blood + safe1, 0, ovu, height));
    const double safe2Left = blood + safe1 + ovu;
    m_safeView2->setFrame(
        ui::Rect(safe2Left, 0, std::max<double>(0, kBarWidth - safe2Left), height));
    // Each boundary is shifted by the 10-point inset and truncated to a whole point.
    m_pos = {kInset, static_cast<int32_t>(blood + kInset),
             static_cast<int32_t>(blood + safe1 + kInset), static_cast<int32_t>(safe2Left + kInset),
             kInset + static_cast<int32_t>(kBarWidth)};
}
