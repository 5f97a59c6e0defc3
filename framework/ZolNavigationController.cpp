/*
 * A navigation controller that passes rotation questions to its top screen and sizes its view to
 * the key window before appearing. It can also push a screen after sliding a picture of it in from
 * the left.
 */
#include "framework/ZolNavigationController.h"

#include "framework/UIView+RZ.h"
#include "uikit/ImageView.h"
#include "uikit/Window.h"

namespace {

// Where the picture of the pushed screen starts and ends: below the status and navigation bars.
constexpr double kSlideTop = 64;
// The picture starts 320 points left of the view's left edge and ends at x 0.
constexpr double kSlideStartX = -320;

} // namespace

unsigned long long ZolNavigationController::supportedInterfaceOrientations() const
{
    // With no top screen, the base class answers.
    if (auto top = topViewController())
        return top->supportedInterfaceOrientations();
    return ui::NavigationController::supportedInterfaceOrientations();
}

bool ZolNavigationController::shouldAutorotate() const
{
    if (auto top = topViewController())
        return top->shouldAutorotate();
    return ui::NavigationController::shouldAutorotate();
}

bool ZolNavigationController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    if (auto top = topViewController())
        return top->shouldAutorotateToInterfaceOrientation(orientation);
    return ui::NavigationController::shouldAutorotateToInterfaceOrientation(orientation);
}

void ZolNavigationController::viewWillAppear(bool)
{
    if (auto window = ui::Window::keyWindow())
        view()->setFrame(window->bounds());
}

void ZolNavigationController::pushViewControllerWithLeftAnimation(
    std::shared_ptr<ui::ViewController> controller)
{
    if (!controller)
        return;
    // A null picture gives a zero-sized slide, and the push still happens when the animation ends.
    const ui::ImageRef picture = rz::screenShotImage(*controller->view());
    auto slide = std::make_shared<ui::ImageView>(picture);
    slide->setFrame(
        ui::Rect(ui::Point{kSlideStartX, kSlideTop}, picture ? picture->size() : ui::Size{}));
    view()->addSubview(slide);
    // The completion holds the navigation controller and the screen until the slide has ended,
    // as the platform's animation blocks do.
    auto self = std::static_pointer_cast<ZolNavigationController>(sharedController());
    // A linear slide with no delay; the completion removes the picture, then pushes without
    // animation so the real screen takes its place.
    ui::View::animateWithDuration(
        kLeftSlideDuration, 0, ui::kViewAnimationOptionCurveLinear,
        [slide] {
            rz::setOrigin(*slide, ui::Point{0, kSlideTop});
        },
        [self, slide, controller](bool) {
            slide->removeFromSuperview();
            self->pushViewController(controller, false);
        });
}
