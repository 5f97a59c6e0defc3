#pragma once

// A container that slides a view up from below the screen (parked at y 460) to rest 64 points
// above the screen's bottom, and back down, telling its delegate when it has gone. It carries
// the confirmation sheet of the period date forms. Main thread only.

#include <memory>

#include "framework/HotelSlideInViewDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class ZolSlideInView : public ui::View {
    UI_CLASS(ZolSlideInView)

    /// Where the container waits below the screen.
    static constexpr double kParkedTop = 460;
    /// How far above the screen's bottom the container rests when shown.
    static constexpr double kBottomClearance = 64;
    static constexpr double kSlideDuration = 0.3;
    /// The animations' names.
    static constexpr const char* kSlideInAnimation = "slideIn";
    static constexpr const char* kSlideOutAnimation = "slideOut";

    ZolSlideInView() = default;
    /// A parked container of the content's size holding the content at its origin
    /// (initWithSelectorView:andDelegate:; the delegate may be null).
    ZolSlideInView(const ui::ViewRef& selectorView,
                   std::weak_ptr<HotelSlideInViewDelegate> andDelegate);

    /// Adds the container to the host, then slideIn.
    void slideInInView(const ui::ViewRef& host);
    /// Slides up in 0.3 s to rest kBottomClearance above the main screen's bottom.
    void slideIn();
    /// Slides in 0.3 s to the given top.
    void slideInToTop(double top);
    /// Slides back to the parked place in 0.3 s, then animationFinished.
    void slideOut();
    /// Tells the delegate pickerDidSlideOut.
    void animationFinished();

    std::shared_ptr<HotelSlideInViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HotelSlideInViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    void slideTo(const char* animation, double top, bool tellWhenDone);

    std::weak_ptr<HotelSlideInViewDelegate> m_delegate;
};
