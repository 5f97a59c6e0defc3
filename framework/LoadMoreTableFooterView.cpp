/*
 * Drives a load-more footer from a scroll view's events. A pull past the end of the content arms
 * it (Pulling). Letting go far enough notifies the delegate and enters Loading, and the
 * finished-loading call returns it to Normal. While loading, the scroll view's bottom inset is
 * held open so the footer stays visible, and m_isLoading blocks both re-arming and a second
 * trigger until loading finishes. The distances and durations come from the pullrefresh constants.
 */
#include "framework/LoadMoreTableFooterView.h"

#include <algorithm>

#include "uikit/ActivityIndicatorView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/ScrollView.h"

namespace {

using namespace pullrefresh;

const char* const kPullingText = "释放加载更多...";
const char* const kNormalText = "上拉加载更多...";
const char* const kLoadingText = "正在加载...";

} // namespace

LoadMoreTableFooterView::LoadMoreTableFooterView(const ui::Rect& frame) : ui::View(frame)
{
    double width = frame.size.width;
    setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);

    m_statusLabel = makeLabel(ui::Rect(0, 20, width, 20), ui::Font::boldSystemFont(13));
    addSubview(m_statusLabel);
    m_arrowImage = makeArrowLayer(ui::Rect(25, 10, 30, 55));
    layer()->addSublayer(m_arrowImage);
    m_activityView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    m_activityView->setFrame(ui::Rect(25, 22, 20, 20));
    addSubview(m_activityView);

    // m_state already holds Normal here, so the Normal branch skips its from-Pulling arrow
    // animation.
    setState(PullState::Normal);
    // Only here does the arrow layer get its first contents: the defaults for all three.
    setBackgroundColor(std::nullopt, std::nullopt, nullptr);
}

void LoadMoreTableFooterView::setBackgroundColor(std::optional<ui::Color> backgroundColor,
                                                 std::optional<ui::Color> textColor,
                                                 ui::ImageRef arrowImage)
{
    ui::View::setBackgroundColor(backgroundColorOrDefault(backgroundColor));
    applyTextColor(*m_statusLabel, textColorOrDefault(textColor));
    m_arrowImage->setContents(arrowImageOrDefault(arrowImage));
}

void LoadMoreTableFooterView::setState(PullState state)
{
    switch (state) {
    case PullState::Pulling:
        m_statusLabel->setText(pullText(kPullingText));
        turnArrow(*m_arrowImage, false, true);
        break;
    case PullState::Normal:
        // m_state still holds the previous state until the end of setState, which lets this branch
        // tell a return from Pulling apart from other entries to Normal.
        if (m_state == PullState::Pulling)
            turnArrow(*m_arrowImage, true, true);
        m_statusLabel->setText(pullText(kNormalText));
        m_activityView->stopAnimating();
        m_arrowImage->setHidden(false);
        turnArrow(*m_arrowImage, true, false);
        break;
    case PullState::Loading:
        m_statusLabel->setText(pullText(kLoadingText));
        m_activityView->startAnimating();
        m_arrowImage->setHidden(true);
        break;
    }
    m_state = state;
}

double LoadMoreTableFooterView::scrollViewOffsetFromBottom(const ui::ScrollView& scrollView) const
{
    double content = scrollView.contentSize().height;
    double visible = std::min(scrollView.bounds().size.height, content);
    // Example: content 1000, bounds 500, offset 540 gives 1000 − (540 + 500) = −40, a 40-point
    // pull beyond the end; content 300 shorter than bounds 500 with offset 40 gives 300 − (40 +
    // 300) = −40 too.
    return content - (scrollView.contentOffset().y + visible);
}

double LoadMoreTableFooterView::visibleTableHeightDiffWithBoundsHeight(
    const ui::ScrollView& scrollView) const
{
    double height = scrollView.bounds().size.height;
    // Bounds 500 over content 300 gives a 200-point band; content 1000 gives 0.
    return height - std::min(height, scrollView.contentSize().height);
}

void LoadMoreTableFooterView::vaultRefreshScrollViewDidScroll(ui::ScrollView& scrollView)
{
    double fromBottom = scrollViewOffsetFromBottom(scrollView);
    ui::EdgeInsets insets = scrollView.contentInset();
    if (m_state == PullState::Loading) {
        // While loading, the bottom inset follows the pull, clamped between 0 and kLoadingInset,
        // plus the empty band; with no pull it closes to 0.
        double open = std::min(std::max(-fromBottom, 0.0), kLoadingInset);
        insets.bottom = open == 0 ? 0 : open + visibleTableHeightDiffWithBoundsHeight(scrollView);
        scrollView.setContentInset(insets);
    } else if (scrollView.isDragging()) {
        // Pulling drops back to Normal only while the pull lies between the arm distance and the
        // end; a pull past kArmDistance arms Normal.
        if (m_state == PullState::Pulling && fromBottom > -kArmDistance && fromBottom < 0 &&
            !m_isLoading)
            setState(PullState::Normal);
        else if (m_state == PullState::Normal && fromBottom < -kArmDistance && !m_isLoading)
            setState(PullState::Pulling);
        // Outside loading, a drag clears any leftover bottom inset.
        if (insets.bottom != 0) {
            insets.bottom = 0;
            scrollView.setContentInset(insets);
        }
    }
}

void LoadMoreTableFooterView::vaultRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    // Only a release pulled at least kTriggerDistance past the end, with no load running, starts a
    // load.
    if (scrollViewOffsetFromBottom(scrollView) > -kTriggerDistance || m_isLoading)
        return;
    // The delegate is held weakly; without one the footer still enters Loading.
    if (auto delegate = m_delegate.lock())
        delegate->loadMoreTableFooterDidTriggerLoadMore(*this);
    startAnimatingWithScrollView(scrollView);
}

void LoadMoreTableFooterView::startAnimatingWithScrollView(ui::ScrollView& scrollView)
{
    // m_isLoading is set before anything animates so that scroll events during the animation take
    // the loading branch.
    m_isLoading = true;
    setState(PullState::Loading);
    double band = visibleTableHeightDiffWithBoundsHeight(scrollView);
    ui::View::animateWithDuration(kOpenInsetDuration, [&scrollView, band] {
        ui::EdgeInsets insets = scrollView.contentInset();
        insets.bottom = kLoadingInset + band;
        scrollView.setContentInset(insets);
    });
    // A list resting exactly at its end is scrolled kRevealOffset further, animated, to show the
    // footer.
    if (scrollViewOffsetFromBottom(scrollView) == 0) {
        ui::Point offset = scrollView.contentOffset();
        scrollView.setContentOffset(ui::Point{offset.x, offset.y + kRevealOffset}, true);
    }
}

void LoadMoreTableFooterView::vaultRefreshScrollViewDataSourceDidFinishedLoading(
    ui::ScrollView& scrollView)
{
    m_isLoading = false;
    ui::View::animateWithDuration(kCloseInsetDuration, [&scrollView] {
        ui::EdgeInsets insets = scrollView.contentInset();
        insets.bottom = 0;
        scrollView.setContentInset(insets);
        settleOffset(scrollView);
    });
    // Because m_state is Loading here, setState's Normal branch stops the spinner and shows the
    // arrow without the from-Pulling animation.
    setState(PullState::Normal);
}
