#pragma once

// The main screen: its bounds in points (320 × 568 unless a test or the program picks another,
// such as the short 320 × 480 screen or a 375 × 667 one; windows take the size when they are
// made), its scale in pixels per point (2) and its mode in pixels. The drawing layer's notion of
// the screen scale (cg::mainScreenScale) is kept in step with it. Main thread only.

#include <memory>
#include <optional>

#include "foundation/Object.h"
#include "uikit/Types.h"

namespace ui {

/// A display mode of a screen: its size in pixels.
struct ScreenMode {
    Size size;
    double pixelAspectRatio = 1;
};

class Screen : public ns::Object {
    struct Key {};

public:
    static constexpr Size kTallScreenSize{320, 568};
    static constexpr Size kShortScreenSize{320, 480};
    /// The height of the status bar, which the application frame leaves out.
    static constexpr double kStatusBarHeight = 20;

    /// The device's one screen.
    static const std::shared_ptr<Screen>& mainScreen();

    explicit Screen(Key);

    /// (0, 0, width, height) in points.
    Rect bounds() const { return Rect(Point{}, m_size); }
    /// The bounds less the status bar at the top.
    Rect applicationFrame() const;
    double scale() const { return m_scale; }
    /// The mode the screen shows: its bounds times its scale, in pixels, unless a test set
    /// another (a device whose panel differs from its scaled bounds).
    ScreenMode currentMode() const
    {
        if (m_mode)
            return *m_mode;
        return ScreenMode{Size{m_size.width * m_scale, m_size.height * m_scale}};
    }
    /// Sets the mode apart from the bounds and scale; none follows them again.
    void setCurrentMode(std::optional<ScreenMode> mode) { m_mode = mode; }

    /// Changes the screen size (for example to kShortScreenSize); views already made keep
    /// their frames.
    void setSize(Size size);
    /// Changes the scale, and the drawing layer's main-screen scale with it.
    void setScale(double scale);
    /// Back to 320 × 568 at scale 2, the mode following them.
    void reset();

    std::string className() const override { return "UIScreen"; }

private:
    Size m_size = kTallScreenSize;
    double m_scale = 2;
    std::optional<ScreenMode> m_mode;
};

} // namespace ui
