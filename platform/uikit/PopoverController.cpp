/*
 * Shows a view controller's view in a bubble over a window. Presenting adds a full-window dimming
 * view and then the bubble, places the bubble and an arrow beside the anchor rectangle, and moves
 * the content view into the bubble. Taps on the dimming view call userTappedOutside, which asks
 * the delegate through the class runtime, removes the views, and schedules the did-dismiss message
 * after the transition duration. removeViews is the one teardown used by presenting again,
 * dismissing, the outside tap and the destructor. A C++ delegate is wrapped in an adapter class
 * that the runtime learns of at static initialization.
 */
#include "uikit/PopoverController.h"

#include <algorithm>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// How far the bubble keeps from the window's edges, and its corners.
constexpr double kMargin = 10;
constexpr double kCornerRadius = 8;

// Covers the window under the bubble: a tap on it is a tap outside the popover.
class DimmingView : public View {
public:
    // Holds the controller weakly, so the window that holds this view does not keep the controller
    // alive; a tap after the controller is gone does nothing.
    DimmingView(const Rect& frame, std::weak_ptr<PopoverController> popover)
        : View(frame), m_popover(std::move(popover))
    {}
    void touchesEnded(const TouchSet&, const Event&) override
    {
        if (auto popover = m_popover.lock())
            popover->userTappedOutside();
    }
    std::string className() const override { return "UIDimmingView"; }

private:
    std::weak_ptr<PopoverController> m_popover;
};

class PopoverView : public View {
public:
    using View::View;
    std::string className() const override { return "UIPopoverView"; }
};

// The bubble's arrow: a triangle whose point touches the rectangle pointed at.
class ArrowView : public View {
public:
    // Not opaque, so the area outside the triangle shows what lies beneath, and it takes no
    // touches.
    ArrowView(const Rect& frame, PopoverArrowDirection direction)
        : View(frame), m_direction(direction)
    {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(const Rect&) override
    {
        cg::Context* context = cg::currentContext();
        if (!context)
            return;
        Rect b = bounds();
        Point tip;
        Point left;
        Point right;
        // The tip sits on the side facing the anchor. With Up, the bubble lies below the anchor,
        // so the tip is at the top middle and the base runs along the bottom. The default case
        // draws Right.
        switch (m_direction) {
        case kPopoverArrowDirectionUp:
            tip = Point{b.midX(), b.minY()}, left = Point{b.minX(), b.maxY()},
            right = Point{b.maxX(), b.maxY()};
            break;
        case kPopoverArrowDirectionDown:
            tip = Point{b.midX(), b.maxY()}, left = Point{b.minX(), b.minY()},
            right = Point{b.maxX(), b.minY()};
            break;
        case kPopoverArrowDirectionLeft:
            tip = Point{b.minX(), b.midY()}, left = Point{b.maxX(), b.minY()},
            right = Point{b.maxX(), b.maxY()};
            break;
        default:
            tip = Point{b.maxX(), b.midY()}, left = Point{b.minX(), b.minY()},
            right = Point{b.minX(), b.maxY()};
            break;
        }
        context->beginPath();
        context->moveToPoint(left);
        context->addLineToPoint(tip);
        context->addLineToPoint(right);
        context->closePath();
        context->setFillColor(Color::whiteColor());
        context->fillPath();
    }
    std::string className() const override { return "UIPopoverArrowView"; }

private:
    PopoverArrowDirection m_direction;
};

} // namespace

PopoverController::PopoverController(std::shared_ptr<ViewController> contentViewController)
    : m_content(std::move(contentViewController))
{}

// Takes the bubble, arrow and dimming view out of the window so they do not outlive the
// controller.
PopoverController::~PopoverController()
{
    removeViews();
}

// While hidden, the size only takes effect at the next present; while shown, it re-places the
// bubble and arrow at once.
void PopoverController::setPopoverContentSize(Size size)
{
    m_contentSize = size;
    if (m_visible)
        layOutBubble();
}

void PopoverController::presentPopoverFromRect(const Rect& rect, const ViewRef& view,
                                               unsigned permittedArrowDirections, bool animated)
{
    ns::assertMainThread();
    (void)animated; // the bubble is in place at once; only its dismissal is timed
    std::shared_ptr<Window> window = view ? view->window() : nullptr;
    if (!window || !m_content) {
        ns::log("Warning: cannot present " + description() + ": its view is in no window");
        return;
    }
    // Clears any views from an earlier present, so presenting again replaces the bubble instead of
    // stacking a second set.
    removeViews();
    // The bubble and arrow are subviews of the window, so the anchor is kept in window
    // coordinates.
    m_anchor = view->convertRect(rect, window.get());
    m_permittedDirections = permittedArrowDirections;
    m_dimming = std::make_shared<DimmingView>(window->bounds(), weak_from_this());
    m_dimming->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    m_bubble = std::make_shared<PopoverView>();
    m_bubble->setBackgroundColor(Color::whiteColor());
    m_bubble->layer()->setCornerRadius(kCornerRadius);
    m_bubble->layer()->setBorderWidth(0.5);
    m_bubble->layer()->setBorderColor(Color::grayColor());
    m_bubble->setClipsToBounds(true);
    // The dimming view goes in first, so the bubble lies above it and taps on the bubble never
    // reach it.
    window->addSubview(m_dimming);
    window->addSubview(m_bubble);
    m_visible = true;
    // Layout comes before the content view is framed, so the content takes the bubble's final
    // bounds.
    layOutBubble();
    ViewRef contentView = m_content->view();
    contentView->setFrame(m_bubble->bounds());
    contentView->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    m_bubble->addSubview(contentView);
}

void PopoverController::layOutBubble()
{
    std::shared_ptr<Window> window = m_bubble ? m_bubble->window() : nullptr;
    if (!window)
        return;
    Rect area = window->bounds();
    // The bubble is capped to the window less both margins: a 320 by 480 window caps a 320 by 480
    // content size to 300 by 460.
    Size size{std::min(m_contentSize.width, area.size.width - 2 * kMargin),
              std::min(m_contentSize.height, area.size.height - 2 * kMargin)};
    auto clampX = [&](double x) {
        // The max keeps the range valid when the bubble is as wide as the room: it pins x to the
        // margin. In a 320-wide window, a 200-wide bubble centred under an anchor at midX 300
        // wants x 200 and is clamped to 110.
        return std::clamp(x, kMargin, std::max(kMargin, area.maxX() - kMargin - size.width));
    };
    auto clampY = [&](double y) {
        return std::clamp(y, kMargin, std::max(kMargin, area.maxY() - kMargin - size.height));
    };
    struct Side {
        PopoverArrowDirection direction;
        bool fits;
        Point origin;
    };
    // Sides are tried in the order below, above, right, left. A side fits only when arrow plus
    // bubble fit between the anchor and the window's margin along that axis; the other axis is
    // clamped, not tested. For example, an anchor of (100, 100, 40, 20) with a 200 by 300 bubble
    // in a 320 by 480 window fits below: 120 + 13 + 300 = 433 ≤ 470, giving origin (20, 133).
    const Side sides[] = {
        {kPopoverArrowDirectionUp,
         m_anchor.maxY() + kArrowLength + size.height <= area.maxY() - kMargin,
         Point{clampX(m_anchor.midX() - size.width / 2), m_anchor.maxY() + kArrowLength}},
        {kPopoverArrowDirectionDown,
         m_anchor.minY() - kArrowLength - size.height >= area.minY() + kMargin,
         Point{clampX(m_anchor.midX() - size.width / 2),
               m_anchor.minY() - kArrowLength - size.height}},
        {kPopoverArrowDirectionLeft,
         m_anchor.maxX() + kArrowLength + size.width <= area.maxX() - kMargin,
         Point{m_anchor.maxX() + kArrowLength, clampY(m_anchor.midY() - size.height / 2)}},
        {kPopoverArrowDirectionRight,
         m_anchor.minX() - kArrowLength - size.width >= area.minX() + kMargin,
         Point{m_anchor.minX() - kArrowLength - size.width,
               clampY(m_anchor.midY() - size.height / 2)}},
    };
    // The first side that is both permitted in the mask and fits wins.
    const Side* chosen = nullptr;
    for (const Side& side : sides) {
        if ((m_permittedDirections & side.direction) && side.fits) {
            chosen = &side;
            break;
        }
    }
    // The old arrow is dropped on every layout, because the chosen side may have changed.
    if (m_arrow)
        m_arrow->removeFromSuperview();
    m_arrow.reset();
    if (chosen) {
        m_arrowDirection = chosen->direction;
        Rect bubble(chosen->origin, size);
        m_bubble->setFrame(bubble);
        // The arrow overlaps the bubble's edge by a point, so no seam shows between them.
        double half = kArrowLength;
        Rect arrow;
        switch (chosen->direction) {
        case kPopoverArrowDirectionUp:
            arrow = Rect(m_anchor.midX() - half, bubble.minY() - kArrowLength, 2 * half,
                         kArrowLength + 1);
            break;
        case kPopoverArrowDirectionDown:
            arrow = Rect(m_anchor.midX() - half, bubble.maxY() - 1, 2 * half, kArrowLength + 1);
            break;
        case kPopoverArrowDirectionLeft:
            arrow = Rect(bubble.minX() - kArrowLength, m_anchor.midY() - half, kArrowLength + 1,
                         2 * half);
            break;
        default:
            arrow = Rect(bubble.maxX() - 1, m_anchor.midY() - half, kArrowLength + 1, 2 * half);
            break;
        }
        m_arrow = std::make_shared<ArrowView>(arrow, chosen->direction);
        // Placed just above the bubble, so the one-point overlap covers the bubble's border.
        window->insertSubviewAbove(m_arrow, m_bubble.get());
    } else {
        // No permitted side has room: the bubble sits in the middle, without an arrow.
        m_arrowDirection = kPopoverArrowDirectionUnknown;
        m_bubble->setFrame(
            Rect(Point{area.midX() - size.width / 2, area.midY() - size.height / 2}, size));
    }
}

// Ignores animation and sends the delegate nothing, unlike a tap outside.
void PopoverController::dismissPopoverAnimated(bool animated)
{
    (void)animated;
    removeViews();
}

namespace {

struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector shouldDismiss{"popoverControllerShouldDismissPopover:"};
    rt::Selector didDismiss{"popoverControllerDidDismissPopover:"};
};

const Selectors& selectors()
{
    // The selectors are built once, on first use, by a function-local static.
    static const Selectors made;
    return made;
}

// Stands for a C++ PopoverControllerDelegate in the runtime.
class PopoverDelegateAdapter final : public rt::DelegateAdapter<PopoverControllerDelegate> {
public:
    using Popover = std::shared_ptr<PopoverController>;
    using DelegateAdapter::DelegateAdapter;

    bool shouldDismiss(const Popover& popover)
    {
        auto delegate = target();
        // With no delegate or no popover, the answer is yes, so a missing part never blocks
        // dismissal.
        return !delegate || !popover || delegate->popoverControllerShouldDismissPopover(*popover);
    }
    void didDismiss(const Popover& popover)
    {
        if (auto delegate = target(); delegate && popover)
            delegate->popoverControllerDidDismissPopover(*popover);
    }

    std::string className() const override { return "UIPopoverControllerDelegateAdapter"; }
};

// Runs during static initialization to register the delegate protocol, the controller's weak
// "delegate" property and the adapter's two methods; "B@:@" reads as a bool return, self, selector
// and one object argument.
const bool kDescribed = [] {
    rt::describeProtocol("UIPopoverControllerDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("popoverControllerShouldDismissPopover:", "B@:@")
            .optional("popoverControllerDidDismissPopover:", "v@:@");
    });
    rt::describe<PopoverController>("UIPopoverController", [](rt::ClassBuilder<PopoverController>&
                                                                  popover) {
        popover.property<&PopoverController::delegateObject, &PopoverController::setDelegateObject>(
            "delegate", "T@\"<UIPopoverControllerDelegate>\",W,N");
    });
    rt::describe<PopoverDelegateAdapter>("UIPopoverControllerDelegateAdapter",
                                         [](rt::ClassBuilder<PopoverDelegateAdapter>& adapter) {
                                             adapter.method<&PopoverDelegateAdapter::shouldDismiss>(
                                                 selectors().shouldDismiss.name());
                                             adapter.method<&PopoverDelegateAdapter::didDismiss>(
                                                 selectors().didDismiss.name());
                                             adapter.conformsTo("UIPopoverControllerDelegate");
                                         });
    return true;
}();

} // namespace

std::shared_ptr<PopoverControllerDelegate> PopoverController::delegate() const
{
    // Recovers the C++ delegate from the adapter stored in the slot.
    return PopoverDelegateAdapter::targetOf(m_delegate.adapter());
}

void PopoverController::setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate)
{
    rt::Id adapter;
    // An expired or empty pointer leaves the id null, so the assignment clears the delegate.
    if (!delegate.expired())
        adapter = std::make_shared<PopoverDelegateAdapter>(std::move(delegate));
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

void PopoverController::userTappedOutside()
{
    ns::assertMainThread();
    if (!m_visible)
        return;
    // Keeps the controller alive through the delegate call and the removal; shared_from_this needs
    // the controller to be owned by a shared_ptr.
    auto keep = shared_from_this();
    // A delegate that is absent or does not answer counts as yes.
    if (!rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldDismiss, rt::idOf(*this))
             .value_or(true))
        return;
    removeViews();
    std::weak_ptr<PopoverController> weak = keep;
    // Captures the controller weakly, so one released before the timer fires sends no message.
    AnimationScheduler::schedule(ViewController::kTransitionDuration, [weak] {
        auto popover = weak.lock();
        if (!popover)
            return;
        rt::sendIfResponds(popover->m_delegate.get(), selectors().didDismiss, rt::idOf(*popover));
    });
}

void PopoverController::removeViews()
{
    // Removes the content view only while the bubble still holds it, and never loads the view just
    // to remove it.
    if (m_content && m_content->isViewLoaded() && m_bubble &&
        m_content->view()->superview().get() == m_bubble.get())
        m_content->view()->removeFromSuperview();
    if (m_bubble)
        m_bubble->removeFromSuperview();
    if (m_arrow)
        m_arrow->removeFromSuperview();
    if (m_dimming)
        m_dimming->removeFromSuperview();
    m_bubble.reset();
    m_arrow.reset();
    m_dimming.reset();
    m_visible = false;
    m_arrowDirection = kPopoverArrowDirectionUnknown;
}

} // namespace ui
