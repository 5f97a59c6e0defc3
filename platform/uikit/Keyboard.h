#pragma once

// The on-screen keyboard: it comes up when a responder that takes typed text becomes the first
// responder and goes away when none is left, announcing each move with the platform's keyboard
// notifications (will-show at once, did-show when its 0.25 s slide has passed on the clock, and
// likewise for hiding). Its frame covers the bottom of the screen: the keys (216 points, or what
// a test sets: 252 for a keyboard with a candidate bar) plus the first responder's input
// accessory view, which sits in the keyboard's window above the keys. While it shows, its window
// (of class "UIKeyboardWindow") is among the application's windows, holding the keys as a view
// of class "UIPeripheralHostView" as tall as they are. Main thread only.

#include <memory>

#include "uikit/Types.h"

namespace ui {

class Responder;
class View;
class Window;

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification =
    "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";
/// User-info keys of the keyboard notifications: frames as GeometryValue rectangles in screen
/// coordinates, the duration in seconds and the animation curve as numbers.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";

class Keyboard {
public:
    /// The height of the keys in portrait, unless a test sets another.
    static constexpr double kKeysHeight = 216;
    /// The class name of the view holding the keys.
    static constexpr const char* kHostViewClassName = "UIPeripheralHostView";
    static constexpr double kAnimationDuration = 0.25;
    /// The curve the keyboard slides with, as the platform reports it.
    static constexpr int kAnimationCurve = 7;
    /// The level of the keyboard's window: above the app's windows, below the status bar and
    /// the alerts, which stand over the keyboard and take the touches there.
    static constexpr double kWindowLevel = 1;

    static Keyboard& shared();

    bool isVisible() const { return m_visible; }
    /// The keyboard's frame on the screen, accessory view included; the zero rectangle while
    /// hidden.
    Rect frame() const;
    /// The keyboard's height while shown, else 0.
    double visibleHeight() const { return m_visible ? m_frame.size.height : 0; }
    /// The window holding the keys and the accessory view (hidden while the keyboard is).
    const std::shared_ptr<Window>& window();
    /// The accessory view shown above the keys, or null.
    std::shared_ptr<View> accessoryView() const { return m_accessory.lock(); }
    /// The view holding the keys (made with the window).
    const std::shared_ptr<View>& hostView();
    double keysHeight() const { return m_keysHeight; }
    /// Another keyboard's height (from its next showing; a showing keyboard moves at once, with
    /// the frame-change notifications).
    void setKeysHeight(double height);

    /// Called by Responder when the first responder changed (null: none is left).
    void firstResponderChanged(const std::shared_ptr<Responder>& responder);
    /// Hides at once without notifications and takes the default height again (test
    /// isolation).
    void reset();

private:
    Keyboard() = default;
    void show(const std::shared_ptr<Responder>& responder);
    void hide();

    bool m_visible = false;
    double m_keysHeight = kKeysHeight;
    std::weak_ptr<Responder> m_responder;
    Rect m_frame;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<View> m_keys;
    std::weak_ptr<View> m_accessory;
};

} // namespace ui
