#pragma once

// A scroll view: a window onto content larger than itself. The content offset is the bounds'
// origin; content size and insets bound it. A drag (its own pan recognizer) moves the content
// with the finger, past the edges too when it bounces; letting go out of range springs back
// (the offset is set at once, and the end of the deceleration is reported when its 0.4 s have
// passed on the clock), and with paging the offset settles on the nearest page. The delegate
// hears of every scroll and of the drag and deceleration phases.
//
// Zooming: when the maximum zoom scale is above the minimum, a pinch recognizer scales the view
// the delegate names in viewForZoomingInScrollView. The zoomed view gets a scale transform, its
// frame's origin is kept at the content's origin, and the content size follows its frame.

#include <memory>

#include "uikit/View.h"

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate)
    {
        (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
    /// The subview that zooming scales; none: the scroll view does not zoom.
    virtual ViewRef viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* view) { (void)view; }
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* view, double scale)
    {
        (void)view;
        (void)scale;
    }
};

class ScrollView : public View {
public:
    /// How long springing back or settling on a page takes.
    static constexpr double kDecelerationDuration = 0.4;
    /// How long an animated change of the offset takes.
    static constexpr double kScrollAnimationDuration = 0.3;

    explicit ScrollView(const Rect& frame = Rect());

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    /// With animation the offset is set at once and scrollViewDidEndScrollingAnimation follows
    /// when the animation's time has passed.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& insets);
    EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) { m_indicatorInsets = insets; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounces) { m_alwaysBounceVertical = bounces; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounces) { m_alwaysBounceHorizontal = bounces; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVertical = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontal = shows; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool delays) { m_delaysContentTouches = delays; }
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool cancels);

    bool isDragging() const { return m_dragging; }
    bool isTracking() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    /// The smallest and largest offsets the content rests at (insets included).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    /// Scrolls the least distance that shows the rectangle (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    /// What a tap on the status bar does: back to the top, animated.
    void scrollToTop();

    // Zooming.
    double zoomScale() const { return m_zoomScale; }
    /// Scales the zoomed view (limited to the minimum and maximum); with animation the delegate
    /// hears scrollViewDidEndZooming when the animation's time has passed.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale);
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool bounces) { m_bouncesZoom = bounces; }
    bool isZooming() const { return m_zooming; }
    /// Zooms so that the rectangle (in the zoomed view's coordinates) fills the scroll view as
    /// far as the scale limits allow, and scrolls it to the middle.
    void zoomToRect(const Rect& rect, bool animated);
    /// The pinch that zooms; null until the zoom scales allow zooming.
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const
    {
        return m_pinch;
    }

    virtual void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate);
    std::shared_ptr<ScrollViewDelegate> scrollViewDelegate() const { return m_delegate.lock(); }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

    std::string className() const override { return "UIScrollView"; }

protected:
    /// Called after every change of the offset, before the delegate hears of it.
    virtual void didScroll() {}
    /// Whether a pan that begins with this translation scrolls (a table swiping a row asks).
    virtual bool shouldScrollForPan(Point translation);
    /// Hooks for subclasses that handle pans themselves when shouldScrollForPan declined.
    virtual void panChanged(Point translation) { (void)translation; }
    virtual void panEnded() {}

private:
    void handlePan();
    void handlePinch();
    /// Applies `scale` to the zoomed view; answers it (null when nothing zooms).
    ViewRef applyZoom(double scale);
    void updatePinchRecognizer();
    void endDragging();
    Point clampedOffset(Point offset) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_indicatorInsets;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;
    bool m_scrollsToTop = true;
    bool m_delaysContentTouches = true;
    bool m_canCancelContentTouches = true;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_panScrolls = true;
    Point m_dragStartOffset;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    double m_zoomScale = 1;
    double m_minimumZoomScale = 1;
    double m_maximumZoomScale = 1;
    bool m_bouncesZoom = true;
    bool m_zooming = false;
    double m_pinchStartScale = 1;
    std::shared_ptr<PinchGestureRecognizer> m_pinch;
};

} // namespace ui
