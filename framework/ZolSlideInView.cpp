/*
 * Holds a selector view that slides up from a parked position, either to sit above the screen's
 * bottom or to a given top, and slides back out. The delegate hears pickerDidSlideOut only when a
 * slide out ends.
 */
#include "framework/ZolSlideInView.h"

#include "framework/UIView+RZ.h"
#include "uikit/Screen.h"

ZolSlideInView::ZolSlideInView(const ui::ViewRef& selectorView,
                               std::weak_ptr<HotelSlideInViewDelegate> andDelegate)
    : m_delegate(std::move(andDelegate))
{
    const ui::Size size = selectorView ? selectorView->frame().size : ui::Size{};
    // The view is parked at kParkedTop with the selector's size, and the selector moves to this
    // view's origin.
    setFrame(ui::Rect(0, kParkedTop, size.width, size.height));
    if (selectorView) {
        rz::setOrigin(*selectorView, ui::Point{});
        addSubview(selectorView);
    }
}

void ZolSlideInView::slideInInView(const ui::ViewRef& host)
{
    if (host)
        host->addSubview(sharedView());
    slideIn();
}

void ZolSlideInView::slideIn()
{
    const double screenHeight = ui::Screen::mainScreen()->bounds().size.height;
    // The bottom sits kBottomClearance above the screen's bottom: a 480-point screen and a
    // 216-point view give a top of 264 minus the clearance.
    slideTo(kSlideInAnimation, screenHeight - rz::height(*this) - kBottomClearance, false);
}

void ZolSlideInView::slideInToTop(double top)
{
    slideTo(kSlideInAnimation, top, false);
}

void ZolSlideInView::slideOut()
{
    slideTo(kSlideOutAnimation, kParkedTop, true);
}

void ZolSlideInView::animationFinished()
{
    if (auto delegate = this->delegate())
        delegate->pickerDidSlideOut();
}

void ZolSlideInView::slideTo(const char* animation, double top, bool tellWhenDone)
{
    ui::View::beginAnimations(animation);
    ui::View::setAnimationDuration(kSlideDuration);
    if (tellWhenDone) {
        // Held weakly so a pending animation does not keep the view alive; only slideOut asks for
        // this.
        std::weak_ptr<ZolSlideInView> weak = std::static_pointer_cast<ZolSlideInView>(sharedView());
        ui::View::setAnimationDelegate(weak);
        ui::View::setAnimationDidStopHandler([weak](const std::string&, bool) {
            if (auto view = weak.lock())
                view->animationFinished();
        });
    }
    // The frame change between beginAnimations and commitAnimations is what animates.
    setFrame(ui::Rect(0, top, rz::width(*this), rz::height(*this)));
    ui::View::commitAnimations();
}
