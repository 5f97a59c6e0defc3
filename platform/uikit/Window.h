#pragma once

// A window: the root of a view tree shown on the screen: the window a view is in, the key window
// that takes typed text, the level that orders windows, the layout pass on the main run loop,
// and the root view controller whose view fills the window (controllers it presents lie over
// it). Showing or hiding the window, or changing its root, runs the appearance steps of the
// controller that is seen. A window starts hidden, the size of the screen as it is when the
// window is made. Its pass on the main run loop lays the tree out and then draws stale views.

#include <cstdint>
#include <memory>
#include <vector>

#include "uikit/View.h"

namespace ns {
class Timer;
} // namespace ns

namespace ui {

class Screen;
class ViewController;
enum class InterfaceOrientation;

class Window : public View {
public:
    static constexpr double kWindowLevelNormal = 0;
    static constexpr double kWindowLevelAlert = 2000;
    static constexpr double kWindowLevelStatusBar = 1000;

    /// A hidden window with the frame (the screen's bounds when none is given).
    explicit Window(std::optional<Rect> frame = std::nullopt);
    ~Window() override;

    /// The screen the window is on.
    const std::shared_ptr<Screen>& screen() const;

    /// The controller whose view fills the window, or null.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_root; }
    /// Puts `controller`'s view in the window in place of the old root's (and of what the old
    /// root presents); while the window shows, the old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    /// Showing the window makes its root appear, hiding it makes the root disappear.
    void setHidden(bool hidden) override;

    /// Whether the status bar is hidden, by what the seen controller prefers (as of the last
    /// setNeedsStatusBarAppearanceUpdate).
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void updateStatusBarAppearance();

    double windowLevel() const { return m_windowLevel; }
    void setWindowLevel(double level) { m_windowLevel = level; }

    /// The app's windows, back to front: by level, and within a level in the order they were
    /// last shown (hidden ones too); windows of the system (the keyboard's, the alerts') only
    /// while they show.
    static std::vector<std::shared_ptr<Window>> windows();
    /// The window a finger at `point` (screen coordinates) touches: the frontmost shown window
    /// with a view there that takes touches. A window of the system (the keyboard's) lets the
    /// touch through where it shows nothing of its own. Null when no window takes it.
    static std::shared_ptr<Window> windowAtScreenPoint(Point point);
    /// Marks a window of the system, listed by windows() only while it shows.
    void setSystemWindow(bool system) { m_systemWindow = system; }
    bool isSystemWindow() const { return m_systemWindow; }

    /// How long the interface takes to turn.
    static constexpr double kRotationDuration = 0.4;
    /// Turns the interface to `orientation` when the controller seen allows it
    /// (shouldAutorotate, supportedInterfaceOrientations) and it is not the present one: the
    /// controller hears willRotateToInterfaceOrientation, the status bar turns, and
    /// didRotateFromInterfaceOrientation follows when kRotationDuration has passed. The views
    /// keep their geometry: screens that lay out for landscape do it themselves. Answers
    /// whether it turned. (The device calls it on the key window when its orientation changes.)
    bool rotateToInterfaceOrientation(InterfaceOrientation orientation);

    /// Shows the window and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    /// The key window, or null.
    static std::shared_ptr<Window> keyWindow();

    /// The responder after a window: the application, once one registers itself.
    std::shared_ptr<Responder> nextResponder() const override;
    static void setApplicationResponder(std::weak_ptr<Responder> application);
    /// No window is key any more (test isolation).
    static void resetKeyWindow();

    /// Runs the window's pass on the main run loop's next turn (once, however often asked).
    void scheduleLayoutPass();
    /// The pass: lays the tree out, then draws the stale contents of what is shown (each
    /// view's drawRect runs here, not when the screen is rendered).
    void layoutAndDisplayIfNeeded();
    void layerTreeNeedsDisplay() override;

    std::string className() const override { return "UIWindow"; }

private:
    double m_windowLevel = kWindowLevelNormal;
    bool m_systemWindow = false;
    // When the window was last shown, to order the windows of one level.
    uint64_t m_shownOrder = 0;
    std::shared_ptr<ns::Timer> m_layoutPass;
    std::shared_ptr<ViewController> m_root;
    bool m_statusBarHidden = false;
};

} // namespace ui
