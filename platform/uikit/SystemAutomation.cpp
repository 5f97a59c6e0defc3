/*
 * Acts on system-shown UI for ui::testing. The image-picker helpers find the image picker
 * presented at the top of the key window, then either hand it an image or tap its right bar
 * button. pinch drives the nearest enabled pinch recognizer in even steps, and tapOutsidePopover
 * taps a window corner that lies outside the popover's bubble. Each helper returns a one-line
 * failure Result as soon as a precondition does not hold, and success otherwise.
 */
#include "uikit/SystemAutomation.h"

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/MainThread.h"
#include "uikit/BarButtonItem.h"
#include "uikit/ImagePickerController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PinchGestureRecognizer.h"
#include "uikit/TouchDriver.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui::testing {

std::shared_ptr<ImagePickerController> visibleImagePicker()
{
    auto window = keyWindow();
    if (!window || !window->rootViewController())
        return nullptr;
    return std::dynamic_pointer_cast<ImagePickerController>(
        window->rootViewController()->topPresentedViewController());
}

Result pickImage(const ImageRef& image)
{
    ns::assertMainThread();
    if (!image)
        return Result::failure("no image to pick");
    auto picker = visibleImagePicker();
    if (!picker)
        return Result::failure("cannot pick an image: no image picker is shown");
    picker->userPickedImage(image);
    return Result::success();
}

Result pickImage(const ns::Data& photoFile)
{
    std::optional<ns::Error> error;
    // The photo is decoded at scale 1. A decode failure reports the library's error text, or "no
    // image" when no error was filled in.
    ImageRef image = cg::Image::withData(photoFile, 1, &error);
    if (!image)
        return Result::failure("cannot pick the photo: " +
                               (error ? error->localizedDescription() : std::string("no image")));
    return pickImage(image);
}

Result cancelImagePicker()
{
    auto picker = visibleImagePicker();
    if (!picker)
        return Result::failure("cannot cancel: no image picker is shown");
    auto top = picker->topViewController();
    // The Cancel button is taken to be the right bar button item of the picker's top view
    // controller, and it is tapped through the ordinary tap helper.
    auto item = top ? top->navigationItem()->rightBarButtonItem() : nullptr;
    if (!item)
        return Result::failure("the image picker shows no Cancel button");
    return tap(item->view());
}

Result pinch(const ViewRef& view, double scale, int steps)
{
    ns::assertMainThread();
    if (!view)
        return Result::failure("nothing to pinch");
    if (!isShown(*view))
        return Result::failure("cannot pinch " + view->description() + ": it is not seen");
    std::shared_ptr<PinchGestureRecognizer> pinch;
    // Walks from the view up through its superviews and takes the first enabled pinch recognizer
    // it finds, so the nearest view wins.
    for (View* at = view.get(); at && !pinch; at = at->superview().get()) {
        for (const auto& recognizer : at->gestureRecognizers()) {
            auto candidate = std::dynamic_pointer_cast<PinchGestureRecognizer>(recognizer);
            if (candidate && candidate->isEnabled()) {
                pinch = candidate;
                break;
            }
        }
    }
    if (!pinch)
        return Result::failure("nothing pinches on " + view->description());
    if (!pinch->beginPinch())
        return Result::failure("the pinch on " + view->description() + " did not begin");
    // A step count below 1 becomes 1. The scale moves linearly from 1 to scale: with scale 2 and 5
    // steps the recognizer sees 1.2, 1.4, 1.6, 1.8 and 2.
    steps = std::max(1, steps);
    for (int step = 1; step <= steps; ++step)
        pinch->changePinch(1 + (scale - 1) * double(step) / steps);
    pinch->endPinch();
    return Result::success();
}

Result tapOutsidePopover()
{
    ns::assertMainThread();
    auto window = keyWindow();
    if (!window)
        return Result::failure("cannot tap beside a popover: there is no key window");
    ViewRef dimming;
    ViewRef bubble;
    const auto& subviews = window->subviews();
    // The popover's bubble is taken to be the window subview right after the dimming view. If
    // there are several dimming views the last pair wins, and a dimming view that is the last
    // subview is not matched.
    for (size_t i = 0; i + 1 < subviews.size(); ++i) {
        if (subviews[i]->className() == "UIDimmingView") {
            dimming = subviews[i];
            bubble = subviews[i + 1];
        }
    }
    if (!dimming)
        return Result::failure("cannot tap beside a popover: none is shown");
    // Layout is brought up to date first so that the bubble's frame is current.
    window->layoutIfNeeded();
    Rect area = window->bounds();
    const Point corners[] = {{area.minX() + 2, area.minY() + 2},
                             {area.maxX() - 2, area.minY() + 2},
                             {area.minX() + 2, area.maxY() - 2},
                             {area.maxX() - 2, area.maxY() - 2}};
    // Tries the four corners, each 2 points in, and taps the first one the bubble's frame does not
    // contain. The tap succeeds only if the hit view is the dimming view itself.
    for (Point corner : corners) {
        if (bubble->frame().contains(corner))
            continue;
        TouchDriver driver(window);
        ViewRef hit = driver.tap(corner);
        if (hit != dimming)
            return Result::failure("the tap beside the popover landed on " +
                                   (hit ? hit->description() : std::string("nothing")));
        return Result::success();
    }
    return Result::failure("the popover covers the whole window");
}

} // namespace ui::testing
