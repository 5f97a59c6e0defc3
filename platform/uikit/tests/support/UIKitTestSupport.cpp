/*
 * Implements the declared test helpers. The pixel probes read a rendered image's bitmap, turning
 * points into pixels with the image's own scale. EventLog attaches one action per selected control
 * event, and each action appends that event's name. resetToolkit puts process-wide toolkit state
 * back before a test. Each EventLog action holds a pointer to its log, so a log must stay alive
 * for as long as a watched control can send events.
 */
#include "UIKitTestSupport.h"

#include <cmath>
#include <cstdlib>

#include "coregraphics/Image.h"
#include "foundation/Bundle.h"
#include "uikit/Control.h"
#include "uikit/Image.h"
#include "uikit/Keyboard.h"
#include "uikit/Responder.h"
#include "uikit/Screen.h"

namespace uitest {

cg::Pixel pixelAt(const ui::ImageRef& image, double x, double y)
{
    // A null image, or one without a bitmap, yields a default-constructed pixel instead of
    // failing, so a probe of a missing image fails only through the comparison that follows it.
    if (!image || !image->bitmap())
        return cg::Pixel{};
    double scale = image->scale();
    // Points become pixels by multiplying by the scale and flooring: at scale 2 the point (10.3,
    // 4.7) reads pixel (20, 9).
    return image->bitmap()->pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
}

bool near(cg::Pixel pixel, cg::Pixel expected, int tolerance)
{
    // Channels are widened to int before subtracting so a difference can be negative. With
    // tolerance 8, an expected 200 accepts 192 to 208 in each channel, alpha included.
    return std::abs(int(pixel.red) - int(expected.red)) <= tolerance &&
           std::abs(int(pixel.green) - int(expected.green)) <= tolerance &&
           std::abs(int(pixel.blue) - int(expected.blue)) <= tolerance &&
           std::abs(int(pixel.alpha) - int(expected.alpha)) <= tolerance;
}

cg::Pixel rgb(int red, int green, int blue, int alpha)
{
    // The casts keep only the low byte, so arguments are expected in 0 to 255.
    return cg::Pixel{uint8_t(red), uint8_t(green), uint8_t(blue), uint8_t(alpha)};
}

void EventLog::watch(ui::Control& control, unsigned events)
{
    // The table sets the order in which bits are checked and names attached. Event bits not listed
    // in it are never watched, even with the default all-ones mask.
    static const std::pair<unsigned, const char*> kNames[] = {
        {ui::kControlEventTouchDown, "TouchDown"},
        {ui::kControlEventTouchDownRepeat, "TouchDownRepeat"},
        {ui::kControlEventTouchDragInside, "TouchDragInside"},
        {ui::kControlEventTouchDragOutside, "TouchDragOutside"},
        {ui::kControlEventTouchDragEnter, "TouchDragEnter"},
        {ui::kControlEventTouchDragExit, "TouchDragExit"},
        {ui::kControlEventTouchUpInside, "TouchUpInside"},
        {ui::kControlEventTouchUpOutside, "TouchUpOutside"},
        {ui::kControlEventTouchCancel, "TouchCancel"},
        {ui::kControlEventValueChanged, "ValueChanged"},
        {ui::kControlEventEditingDidBegin, "EditingDidBegin"},
        {ui::kControlEventEditingChanged, "EditingChanged"},
        {ui::kControlEventEditingDidEnd, "EditingDidEnd"},
        {ui::kControlEventEditingDidEndOnExit, "EditingDidEndOnExit"},
    };
    for (const auto& [event, name] : kNames) {
        if (!(events & event))
            continue;
        // The name is copied into a string the action owns, so each action records its own event's
        // name.
        std::string eventName = name;
        // The action captures this, tying every recorded name to this log.
        control.addAction([this, eventName](ui::Control&) { m_events.push_back(eventName); },
                          event);
    }
}

void resetToolkit()
{
    // Any first responder resigns before the keyboard and the screen are reset.
    if (auto responder = ui::Responder::firstResponder())
        responder->resignFirstResponder();
    ui::Keyboard::shared().reset();
    ui::Screen::mainScreen()->reset();
    // Images by name come from the test's main bundle, as they do from the app's.
    ui::Image::setResourceDirectory(ns::Bundle::mainBundle()->resourcePath());
}

} // namespace uitest
