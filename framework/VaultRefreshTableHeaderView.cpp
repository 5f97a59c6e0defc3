/*
 * Runs a pull-to-refresh header above a scroll view's content. The owner forwards the scroll
 * view's events. DidScroll switches between Normal and Pulling by how far the content is pulled,
 * DidEndDragging starts loading past the trigger distance and tells the delegate, and
 * DataSourceDidFinishedLoading closes the inset and returns to Normal. setState drives the labels,
 * arrow and spinner from m_state, while m_isLoading blocks new triggers until loading is reported
 * finished.
 */
#include "framework/VaultRefreshTableHeaderView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Format.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/ScrollView.h"

namespace {

using namespace pullrefresh;

// Status texts and last-update formats, each passed through pullText before it is shown; the
// formats take the count as a long.
const char* const kPullingText = "释放立即刷新...";
const char* const kNormalText = "下拉刷新...";
const char* const kLoadingText = "正在加载...";
const char* const kMinutesFormat = "上次更新时间: %ld 分钟前";
const char* const kHoursFormat = "上次更新时间: %ld 小时前";
const char* const kDaysFormat = "上次更新时间: %ld 天前";

constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerDay = 86400;
// Distances from the header's bottom edge.
constexpr double kLastUpdatedTop = 30;
// The status label sits higher when a last-update line shows under it: in a 65-point header its
// top is 17 with a date and 27 without.
constexpr double kStatusTopWithDate = 48;
constexpr double kStatusTopWithoutDate = 38;
constexpr double kArrowTop = 65;
constexpr double kSpinnerTop = 38;
constexpr double kLabelHeight = 20;

} // namespace

VaultRefreshTableHeaderView::VaultRefreshTableHeaderView(const ui::Rect& frame) : ui::View(frame)
{
    double width = frame.size.width;
    double height = frame.size.height;
    setAutoresizingMask(ui::kAutoresizingFlexibleWidth);

    m_lastUpdatedLabel = makeLabel(ui::Rect(0, height - kLastUpdatedTop, width, kLabelHeight),
                                   ui::Font::systemFont(12));
    addSubview(m_lastUpdatedLabel);
    m_statusLabel = makeLabel(ui::Rect(0, height - kStatusTopWithDate, width, kLabelHeight),
                              ui::Font::boldSystemFont(13));
    addSubview(m_statusLabel);
    m_arrowImage = makeArrowLayer(ui::Rect(25, height - kArrowTop, 30, 55));
    layer()->addSublayer(m_arrowImage);
    m_activityView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    m_activityView->setFrame(ui::Rect(25, height - kSpinnerTop, 20, 20));
    addSubview(m_activityView);

    // No delegate is set yet, so the last-update text starts empty and the status label takes its
    // lower position.
    setState(PullState::Normal);
    setBackgroundColor(std::nullopt, std::nullopt, nullptr);
}

void VaultRefreshTableHeaderView::setBackgroundColor(std::optional<ui::Color> backgroundColor,
                                                     std::optional<ui::Color> textColor,
                                                     ui::ImageRef arrowImage)
{
    ui::View::setBackgroundColor(backgroundColorOrDefault(backgroundColor));
    ui::Color text = textColorOrDefault(textColor);
    applyTextColor(*m_lastUpdatedLabel, text);
    applyTextColor(*m_statusLabel, text);
    m_arrowImage->setContents(arrowImageOrDefault(arrowImage));
}

void VaultRefreshTableHeaderView::setState(PullState state)
{
    switch (state) {
    case PullState::Pulling:
        m_statusLabel->setText(pullText(kPullingText));
        turnArrow(*m_arrowImage, true, true);
        break;
    case PullState::Normal:
        // The arrow turns back with animation only when leaving Pulling.
        if (m_state == PullState::Pulling)
            turnArrow(*m_arrowImage, false, true);
        m_statusLabel->setText(pullText(kNormalText));
        m_activityView->stopAnimating();
        m_arrowImage->setHidden(false);
        turnArrow(*m_arrowImage, false, false);
        refreshLastUpdatedDate();
        break;
    case PullState::Loading:
        m_statusLabel->setText(pullText(kLoadingText));
        m_activityView->startAnimating();
        m_arrowImage->setHidden(true);
        break;
    }
    // The state is stored after the switch so the Normal case can still see the previous one.
    m_state = state;
}

void VaultRefreshTableHeaderView::refreshLastUpdatedDate()
{
    std::optional<ns::Date> date;
    if (auto delegate = m_delegate.lock())
        date = delegate->vaultRefreshTableHeaderDataSourceLastUpdated(*this);
    if (date) {
        // A past date gives a negative interval: 90 minutes ago is -5400, which is not above -3600
        // but is above -86400, so the hours format shows trunc(5400 / 3600) = 1.
        double interval = date->timeIntervalSinceNow();
        double ago = -interval;
        const char* format = kDaysFormat;
        double unit = kSecondsPerDay;
        if (interval > -kSecondsPerHour) {
            format = kMinutesFormat;
            unit = kSecondsPerMinute;
        } else if (interval > -kSecondsPerDay) {
            format = kHoursFormat;
            unit = kSecondsPerHour;
        }
        auto count = static_cast<long>(std::trunc(ago / unit));
        m_lastUpdatedLabel->setText(ns::format(pullText(format), count));
    } else {
        m_lastUpdatedLabel->setText(std::string());
    }
    double height = frame().size.height;
    // The status label is laid out again on each call, since the date text may have appeared or
    // gone.
    double top = m_lastUpdatedLabel->text().empty() ? kStatusTopWithoutDate : kStatusTopWithDate;
    m_statusLabel->setFrame(ui::Rect(0, height - top, frame().size.width, kLabelHeight));
}

void VaultRefreshTableHeaderView::vaultRefreshScrollViewDidScroll(ui::ScrollView& scrollView)
{
    double y = scrollView.contentOffset().y;
    ui::EdgeInsets insets = scrollView.contentInset();
    if (m_state == PullState::Loading) {
        // Open while the user scrolls over it, closing as the content scrolls over the top.
        insets.top = std::min(std::max(-y, 0.0), kLoadingInset);
        scrollView.setContentInset(insets);
    } else if (scrollView.isDragging()) {
        // Pulling back inside the arm distance, while still past the top, disarms; pulling past it
        // arms; neither happens while loading.
        if (m_state == PullState::Pulling && y > -kArmDistance && y < 0 && !m_isLoading)
            setState(PullState::Normal);
        else if (m_state == PullState::Normal && y < -kArmDistance && !m_isLoading)
            setState(PullState::Pulling);
        // Outside loading, any leftover top inset is cleared during a drag.
        if (insets.top != 0) {
            insets.top = 0;
            scrollView.setContentInset(insets);
        }
    }
}

void VaultRefreshTableHeaderView::vaultRefreshScrollViewWillBeginDragging(ui::ScrollView&)
{
    refreshLastUpdatedDate();
}

void VaultRefreshTableHeaderView::vaultRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    // Letting go short of the trigger distance, or during a load, does nothing, so only one
    // refresh runs at a time.
    if (scrollView.contentOffset().y > -kTriggerDistance || m_isLoading)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->vaultRefreshTableHeaderDidTriggerRefresh(*this);
    startAnimatingWithScrollView(scrollView);
}

void VaultRefreshTableHeaderView::startAnimatingWithScrollView(ui::ScrollView& scrollView)
{
    // Set first, so no further release can trigger until DataSourceDidFinishedLoading clears it.
    m_isLoading = true;
    setState(PullState::Loading);
    ui::View::animateWithDuration(kOpenInsetDuration, [&scrollView] {
        ui::EdgeInsets insets = scrollView.contentInset();
        insets.top = kLoadingInset;
        scrollView.setContentInset(insets);
    });
    ui::Point offset = scrollView.contentOffset();
    // Only a list resting exactly at its top is scrolled, with animation, to reveal the header.
    if (offset.y == 0)
        scrollView.setContentOffset(ui::Point{offset.x, -kRevealOffset}, true);
}

void VaultRefreshTableHeaderView::vaultRefreshScrollViewDataSourceDidFinishedLoading(
    ui::ScrollView& scrollView)
{
    // Cleared before the inset closes so the next pull can arm; setState(Normal) then refreshes
    // the last-update text.
    m_isLoading = false;
    ui::View::animateWithDuration(kCloseInsetDuration, [&scrollView] {
        ui::EdgeInsets insets = scrollView.contentInset();
        insets.top = 0;
        scrollView.setContentInset(insets);
        settleOffset(scrollView);
    });
    setState(PullState::Normal);
}
