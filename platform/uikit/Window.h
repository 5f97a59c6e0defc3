#pragma once

// A window: the root of a view tree shown on the screen. This is the minimal root the views
// need (the window a view is in, the key window that takes typed text, the level that orders
// windows, the layout pass on the main run loop); the application drives the rest. A window
// starts hidden, the size of the screen.

#include <memory>

#include "uikit/View.h"

namespace ns {
class Timer;
} // namespace ns

namespace ui {

class Window : public View {
public:
    static constexpr double kWindowLevelNormal = 0;
    static constexpr double kWindowLevelAlert = 2000;
    static constexpr double kWindowLevelStatusBar = 1000;

    /// A hidden window with the frame (the screen's bounds when none is given).
    explicit Window(std::optional<Rect> frame = std::nullopt);

    double windowLevel() const { return m_windowLevel; }
    void setWindowLevel(double level) { m_windowLevel = level; }

    /// Shows the window and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    /// The key window, or null.
    static std::shared_ptr<Window> keyWindow();

    /// The responder after a window: the application, once one registers itself.
    std::shared_ptr<Responder> nextResponder() const override;
    static void setApplicationResponder(std::weak_ptr<Responder> application);

    /// Lays the window's tree out on the main run loop's next turn (once, however often asked).
    void scheduleLayoutPass();

    std::string className() const override { return "UIWindow"; }

private:
    double m_windowLevel = kWindowLevelNormal;
    std::shared_ptr<ns::Timer> m_layoutPass;
};

} // namespace ui
