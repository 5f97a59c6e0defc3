#pragma once

// A popover: a controller's view shown in a bubble beside a rectangle of some view, over the
// rest of the window. A tap outside the bubble asks the delegate whether the popover may go
// (popoverControllerShouldDismissPopover; yes without a delegate); when it may, the popover is
// dismissed with animation and the delegate hears popoverControllerDidDismissPopover once the
// animation's time has passed. Dismissing it in code tells the delegate nothing. The app keeps
// the popover controller while the popover shows. Main thread only.

#include <memory>
#include <string>

#include "foundation/Object.h"
#include "runtime/DelegateSlot.h"
#include "uikit/Types.h"
#include "uikit/View.h"

namespace ui {

class PopoverController;
class ViewController;

/// The sides the bubble's arrow may point to (combine with |).
enum PopoverArrowDirection : unsigned {
    kPopoverArrowDirectionUp = 1u << 0,
    kPopoverArrowDirectionDown = 1u << 1,
    kPopoverArrowDirectionLeft = 1u << 2,
    kPopoverArrowDirectionRight = 1u << 3,
    kPopoverArrowDirectionAny = 0xF,
    kPopoverArrowDirectionUnknown = ~0u,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    /// Asked when a tap outside would dismiss the popover; false keeps it.
    virtual bool popoverControllerShouldDismissPopover(PopoverController& popover)
    {
        (void)popover;
        return true;
    }
    /// The popover went away after a tap outside.
    virtual void popoverControllerDidDismissPopover(PopoverController& popover) { (void)popover; }
};

class PopoverController : public ns::Object,
                          public std::enable_shared_from_this<PopoverController> {
public:
    /// The size of the bubble's content unless the app sets one.
    static constexpr Size kDefaultContentSize{320, 480};
    /// How far the arrow reaches from the bubble.
    static constexpr double kArrowLength = 13;

    explicit PopoverController(std::shared_ptr<ViewController> contentViewController);
    ~PopoverController() override;
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }
    Size popoverContentSize() const { return m_contentSize; }
    void setPopoverContentSize(Size size);
    bool isPopoverVisible() const { return m_visible; }
    /// Where the arrow of the showing popover points; unknown while it is not shown.
    PopoverArrowDirection popoverArrowDirection() const { return m_arrowDirection; }

    /// Shows the popover pointing at `rect` (in `view`'s coordinates), on the first side of the
    /// permitted ones with room for it (below, above, right, left). Nothing happens when the
    /// view is in no window.
    void presentPopoverFromRect(const Rect& rect, const ViewRef& view,
                                unsigned permittedArrowDirections, bool animated);
    /// Takes the popover away; the delegate hears nothing.
    void dismissPopoverAnimated(bool animated);

    /// Assigns a C++ delegate through the "setDelegate:" method of UIPopoverController's table:
    /// the delegate lives in the class runtime's way (runtime/DelegateSlot.h), and its messages
    /// (protocol "UIPopoverControllerDelegate") go out once it responds.
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<PopoverControllerDelegate> delegate() const;
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }

    /// What a tap outside the bubble does (the view covering the rest of the window calls it).
    void userTappedOutside();
    /// The bubble, while the popover shows (null otherwise).
    const ViewRef& popoverView() const { return m_bubble; }
    /// The transparent view under the bubble that covers the window and takes the taps
    /// outside, while the popover shows.
    const ViewRef& dimmingView() const { return m_dimming; }

    std::string className() const override { return "UIPopoverController"; }

private:
    void removeViews();
    void layOutBubble();

    std::shared_ptr<ViewController> m_content;
    Size m_contentSize = kDefaultContentSize;
    bool m_visible = false;
    PopoverArrowDirection m_arrowDirection = kPopoverArrowDirectionUnknown;
    unsigned m_permittedDirections = kPopoverArrowDirectionAny;
    // The rectangle pointed at, in window coordinates.
    Rect m_anchor;
    ViewRef m_dimming;
    ViewRef m_bubble;
    ViewRef m_arrow;
    rt::DelegateSlot m_delegate;
};

} // namespace ui
