/*
 * Scrolls by moving the view's bounds origin, driven by its own pan recognizer and, once the zoom
 * range is non-empty, by a pinch recognizer. Pans go to handlePan, which offsets from where the
 * drag began and, on release, hands over to endDragging to spring back or settle on a page.
 * Pinches go to handlePinch, which scales through applyZoom. Animated calls set the final value at
 * once and only schedule the delegate's end callback; those callbacks hold weak pointers and do
 * nothing once the view is gone.
 */
#include "uikit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "uikit/AnimationScheduler.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/PinchGestureRecognizer.h"

namespace ui {

ScrollView::ScrollView(const Rect& frame) : View(frame)
{
    // Without clipping, content outside the bounds would draw past the visible window.
    setClipsToBounds(true);
    m_pan = std::make_shared<PanGestureRecognizer>();
    // The recognizer reaches this view through its own (cleared) view pointer, never a copy.
    m_pan->addAction([](GestureRecognizer& recognizer) {
        if (auto view = std::dynamic_pointer_cast<ScrollView>(recognizer.view()))
            view->handlePan();
    });
    addGestureRecognizer(m_pan);
}

void ScrollView::setContentOffset(Point offset)
{
    Rect b = bounds();
    // An unchanged offset returns early, so setting the same offset fires no didScroll and no
    // delegate call.
    if (b.origin == offset)
        return;
    // The offset is the bounds origin, so an offset of (0, 50) shows content from y 50 at the
    // view's top.
    setBounds(Rect(offset, b.size));
    setNeedsLayout();
    didScroll();
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    setContentOffset(offset);
    if (!animated)
        return;
    // The pointer is weak so that a pending callback does not keep the view alive.
    std::weak_ptr<View> weak = sharedView();
    AnimationScheduler::schedule(kScrollAnimationDuration, [weak] {
        auto view = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!view)
            return;
        if (auto delegate = view->m_delegate.lock())
            delegate->scrollViewDidEndScrollingAnimation(*view);
    });
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    // The insets are only stored; they take effect the next time an offset is clamped.
    m_contentInset = insets;
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

void ScrollView::setCanCancelContentTouches(bool cancels)
{
    m_canCancelContentTouches = cancels;
    m_pan->setCancelsTouchesInView(cancels);
}

Point ScrollView::minimumContentOffset() const
{
    // Insets let the content rest past its top-left edge: a top inset of 64 gives a minimum y of
    // -64.
    return Point{-m_contentInset.left, -m_contentInset.top};
}

Point ScrollView::maximumContentOffset() const
{
    Size visible = bounds().size;
    Point minimum = minimumContentOffset();
    // For example, content 320×1000 in bounds 320×568 with no insets gives a maximum y of 1000 -
    // 568 = 432. Content shorter than the bounds would give less, so max pins the maximum to the
    // minimum.
    return Point{
        std::max(minimum.x, m_contentSize.width + m_contentInset.right - visible.width),
        std::max(minimum.y, m_contentSize.height + m_contentInset.bottom - visible.height)};
}

Point ScrollView::clampedOffset(Point offset) const
{
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    return Point{std::clamp(offset.x, minimum.x, maximum.x),
                 std::clamp(offset.y, minimum.y, maximum.y)};
}

bool ScrollView::canScrollHorizontally() const
{
    // Content 320 wide in 320 points cannot scroll sideways unless bouncing is on and an
    // always-bounce flag is set.
    return m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().size.width ||
           (m_bounces && m_alwaysBounceHorizontal);
}

bool ScrollView::canScrollVertically() const
{
    return m_contentSize.height + m_contentInset.top + m_contentInset.bottom >
               bounds().size.height ||
           (m_bounces && m_alwaysBounceVertical);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect visible = bounds();
    Point offset = visible.origin;
    // If the rect sticks out on the right, the view scrolls until its right edge meets the rect's.
    // A rect wider than the view then gets its left edge shown by the next test, which runs last
    // and wins.
    if (rect.maxX() > visible.maxX())
        offset.x = rect.maxX() - visible.size.width;
    if (rect.minX() < offset.x)
        offset.x = rect.minX();
    if (rect.maxY() > visible.maxY())
        offset.y = rect.maxY() - visible.size.height;
    if (rect.minY() < offset.y)
        offset.y = rect.minY();
    // The offset is clamped, so a rect near the content's end scrolls only as far as the content
    // allows.
    setContentOffset(clampedOffset(offset), animated);
}

void ScrollView::scrollToTop()
{
    auto delegate = m_delegate.lock();
    // The delegate may veto the scroll; with no delegate it goes ahead.
    if (!m_scrollsToTop || (delegate && !delegate->scrollViewShouldScrollToTop(*this)))
        return;
    setContentOffset(Point{contentOffset().x, minimumContentOffset().y}, true);
    // The delegate is looked up again because scrolling calls it, and that call can replace or
    // release it.
    if (auto after = m_delegate.lock())
        after->scrollViewDidScrollToTop(*this);
}

void ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

bool ScrollView::shouldScrollForPan(Point)
{
    return true;
}

void ScrollView::handlePan()
{
    using State = GestureRecognizer::State;
    // Holds a strong reference so this view stays alive while delegate and subclass callbacks run.
    ViewRef keep = sharedView();
    Point translation = m_pan->translationInView(this);
    switch (m_pan->state()) {
    case State::Began:
        // The choice is made once, at Began, and kept in m_panScrolls for the whole gesture.
        m_panScrolls = shouldScrollForPan(translation);
        if (!m_panScrolls) {
            panChanged(translation);
            return;
        }
        m_dragStartOffset = contentOffset();
        m_dragging = true;
        m_decelerating = false;
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewWillBeginDragging(*this);
        // Began also moves the content by its first translation.
        [[fallthrough]];
    case State::Changed: {
        if (!m_panScrolls) {
            panChanged(translation);
            return;
        }
        // The offset is measured from the drag's start, not from the last position: a start y of
        // 100 and a translation y of -30 give y 130. An axis that cannot scroll keeps its start
        // value.
        Point offset = m_dragStartOffset;
        if (canScrollHorizontally())
            offset.x -= translation.x;
        if (canScrollVertically())
            offset.y -= translation.y;
        // With bouncing the offset may leave the range here; endDragging springs it back.
        if (!m_bounces)
            offset = clampedOffset(offset);
        setContentOffset(offset);
        break;
    }
    case State::Ended:
    case State::Cancelled:
        if (!m_panScrolls) {
            panEnded();
            return;
        }
        endDragging();
        break;
    default: break;
    }
}

void ScrollView::endDragging()
{
    m_dragging = false;
    // With paging, each axis rounds to the nearest page: bounds 320 wide and an x of 500 give
    // round(1.5625) = 2, so x becomes 640, which is then clamped.
    Point target = clampedOffset(contentOffset());
    if (m_pagingEnabled) {
        Size page = bounds().size;
        if (page.width > 0)
            target.x = std::round(target.x / page.width) * page.width;
        if (page.height > 0)
            target.y = std::round(target.y / page.height) * page.height;
        target = clampedOffset(target);
    }
    bool willDecelerate = target != contentOffset();
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidEndDragging(*this, willDecelerate);
    // The delegate may have changed the insets (a pull-to-refresh header opening): spring
    // back to what is in range now.
    target = m_pagingEnabled ? target : clampedOffset(contentOffset());
    // Without paging the target is recomputed from the current offset, which the delegate may have
    // moved; if nothing remains to move, no deceleration starts.
    if (!willDecelerate && target == contentOffset())
        return;
    // The new offset is set at once; only the end report waits for the timer.
    m_decelerating = true;
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewWillBeginDecelerating(*this);
    setContentOffset(target);
    std::weak_ptr<View> weak = sharedView();
    AnimationScheduler::schedule(kDecelerationDuration, [weak] {
        auto view = std::static_pointer_cast<ScrollView>(weak.lock());
        // A new drag clears m_decelerating at Began, so a timer left over from an earlier release
        // ends quietly.
        if (!view || !view->m_decelerating)
            return;
        view->m_decelerating = false;
        if (auto delegate = view->m_delegate.lock())
            delegate->scrollViewDidEndDecelerating(*view);
    });
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    ViewRef view = applyZoom(scale);
    if (!view || !animated)
        return;
    std::weak_ptr<View> weak = sharedView();
    std::weak_ptr<View> weakZoomed = view;
    AnimationScheduler::schedule(kScrollAnimationDuration, [weak, weakZoomed] {
        auto scrollView = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!scrollView)
            return;
        ViewRef zoomed = weakZoomed.lock();
        if (auto delegate = scrollView->m_delegate.lock())
            delegate->scrollViewDidEndZooming(*scrollView, zoomed.get(), scrollView->m_zoomScale);
    });
}

void ScrollView::setMinimumZoomScale(double scale)
{
    m_minimumZoomScale = scale;
    updatePinchRecognizer();
}

void ScrollView::setMaximumZoomScale(double scale)
{
    m_maximumZoomScale = scale;
    updatePinchRecognizer();
}

void ScrollView::zoomToRect(const Rect& rect, bool animated)
{
    // Written with ! and > so that NaN sizes return as well as zero or negative ones.
    if (!(rect.size.width > 0) || !(rect.size.height > 0))
        return;
    Size visible = bounds().size;
    // This is the largest scale at which the whole rect fits: a 100×200 rect in 320×568 gives
    // min(3.2, 2.84) = 2.84, which applyZoom then clamps.
    double scale = std::min(visible.width / rect.size.width, visible.height / rect.size.height);
    ViewRef view = applyZoom(scale);
    if (!view)
        return;
    // The rect's middle is converted into this view's coordinates after the zoom has taken effect,
    // which puts it in content coordinates.
    Point middle = view->convertPoint(Point{rect.midX(), rect.midY()}, this);
    Point offset{middle.x - visible.width / 2, middle.y - visible.height / 2};
    setContentOffset(clampedOffset(offset));
    // Re-applying the unchanged scale fires no second scrollViewDidZoom; with animation it
    // schedules the end-of-zoom callback.
    setZoomScale(m_zoomScale, animated);
}

ViewRef ScrollView::applyZoom(double scale)
{
    auto delegate = m_delegate.lock();
    ViewRef view = delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
    if (!view)
        return nullptr;
    // std::clamp needs its low bound not to exceed its high bound, so upper is at least the
    // minimum; a maximum set below the minimum pins the scale to the minimum.
    double upper = std::max(m_minimumZoomScale, m_maximumZoomScale);
    scale = std::clamp(scale, m_minimumZoomScale, upper);
    Size size = view->bounds().size;
    view->setTransform(AffineTransform::makeScale(scale, scale));
    // The zoomed view sits at the content's origin, and the content is as large as it is.
    view->setCenter(Point{size.width * scale / 2, size.height * scale / 2});
    bool changed = scale != m_zoomScale;
    m_zoomScale = scale;
    setContentSize(view->frame().size);
    // The content size follows the scaled frame, so the offset is clamped into the new range.
    setContentOffset(clampedOffset(contentOffset()));
    if (changed) {
        if (auto after = m_delegate.lock())
            after->scrollViewDidZoom(*this);
    }
    return view;
}

void ScrollView::updatePinchRecognizer()
{
    // The recognizer is created at most once, when the maximum first exceeds the minimum;
    // narrowing the range later leaves it in place.
    if (m_pinch || !(m_maximumZoomScale > m_minimumZoomScale))
        return;
    m_pinch = std::make_shared<PinchGestureRecognizer>();
    m_pinch->addAction([](GestureRecognizer& recognizer) {
        if (auto view = std::dynamic_pointer_cast<ScrollView>(recognizer.view()))
            view->handlePinch();
    });
    addGestureRecognizer(m_pinch);
}

void ScrollView::handlePinch()
{
    using State = GestureRecognizer::State;
    ViewRef keep = sharedView();
    auto delegate = m_delegate.lock();
    switch (m_pinch->state()) {
    case State::Began: {
        ViewRef view = delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
        // With no zoomed view the pinch is ignored; m_zooming stays false, so Changed and Ended do
        // nothing.
        if (!view)
            return;
        m_zooming = true;
        m_pinchStartScale = m_zoomScale;
        delegate->scrollViewWillBeginZooming(*this, view.get());
        break;
    }
    case State::Changed:
        if (m_zooming)
            applyZoom(m_pinchStartScale * m_pinch->scale());
        break;
    case State::Ended:
    case State::Cancelled: {
        if (!m_zooming)
            return;
        m_zooming = false;
        // The delegate is asked again for the zoomed view because it may have changed during the
        // pinch.
        ViewRef view = delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
        if (delegate)
            delegate->scrollViewDidEndZooming(*this, view.get(), m_zoomScale);
        break;
    }
    default: break;
    }
}

} // namespace ui
