#pragma once

// Helpers for the toolkit's tests: pixel probes on rendered images (in points), a recorder of
// control events, and a clean screen and keyboard for each test.

#include <string>
#include <vector>

#include "coregraphics/Bitmap.h"
#include "uikit/Types.h"

namespace ui {
class Control;
} // namespace ui

namespace uitest {

/// The pixel under the point (in points) of an image rendered at its scale.
cg::Pixel pixelAt(const ui::ImageRef& image, double x, double y);
/// Within a tolerance per channel.
bool near(cg::Pixel pixel, cg::Pixel expected, int tolerance = 8);
cg::Pixel rgb(int red, int green, int blue, int alpha = 255);

/// Records the names of the events a control sends, in order ("TouchDown", "TouchUpInside"...).
class EventLog {
public:
    void watch(ui::Control& control, unsigned events = 0xFFFFFFFF);
    const std::vector<std::string>& events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    std::vector<std::string> m_events;
};

/// Puts the screen, keyboard and first responder back as a fresh process has them, and points
/// image look-ups at the test's main bundle.
void resetToolkit();

} // namespace uitest
