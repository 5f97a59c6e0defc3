/*
 * Drives the one on-screen keyboard: firstResponderChanged shows it for a responder that wants
 * typing and hides it otherwise. Showing lays out a lazily made window, holding the keys view and
 * the responder's accessory view, along the bottom of the main screen. Each show or hide posts
 * will-change-frame and will-show or will-hide at once with the begin and end frames. It then
 * posts the did- pair after 0.25 s through AnimationScheduler. reset restores the state without
 * posting anything.
 */
#include "uikit/Keyboard.h"

#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/GeometryValue.h"
#include "uikit/Responder.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// Every notification carries both frames plus the fixed duration and curve.
ns::Dictionary userInfo(const Rect& begin, const Rect& end)
{
    ns::Dictionary info;
    info.set(kKeyboardFrameBeginUserInfoKey, GeometryValue::withRect(begin));
    info.set(kKeyboardFrameEndUserInfoKey, GeometryValue::withRect(end));
    info.set(kKeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDuration);
    info.set(kKeyboardAnimationCurveUserInfoKey, Keyboard::kAnimationCurve);
    return info;
}

void post(const char* name, const ns::Dictionary& info)
{
    ns::NotificationCenter::defaultCenter().post(name, nullptr, info);
}

// The system's window above the app's, listed among the windows while the keyboard shows.
class KeyboardWindow : public Window {
public:
    KeyboardWindow() { setSystemWindow(true); }
    std::string className() const override { return "UIKeyboardWindow"; }
};

class KeyboardHostView : public View {
public:
    std::string className() const override { return Keyboard::kHostViewClassName; }
};

} // namespace

Keyboard& Keyboard::shared()
{
    // NoDestructor keeps the keyboard from being destroyed at exit.
    static ns::NoDestructor<Keyboard> keyboard{Keyboard()};
    return *keyboard;
}

Rect Keyboard::frame() const
{
    return m_visible ? m_frame : Rect();
}

const std::shared_ptr<Window>& Keyboard::window()
{
    // The window and the keys view are made together on first use and kept from then on.
    if (!m_window) {
        m_window = std::make_shared<KeyboardWindow>();
        m_window->setWindowLevel(kWindowLevel);
        m_keys = std::make_shared<KeyboardHostView>();
        m_keys->setBackgroundColor(Color::rgb(0.82, 0.84, 0.86));
        m_keys->setAccessibilityLabel("Keyboard");
        m_window->addSubview(m_keys);
    }
    return m_window;
}

const std::shared_ptr<View>& Keyboard::hostView()
{
    // Called only for its side effect, so the keys view exists before it is returned.
    window();
    return m_keys;
}

void Keyboard::setKeysHeight(double height)
{
    ns::assertMainThread();
    // Ignores non-positive and unchanged heights; a visible keyboard with a live responder is
    // shown again at once so it moves with notifications.
    if (height <= 0 || height == m_keysHeight)
        return;
    m_keysHeight = height;
    if (auto responder = m_responder.lock(); m_visible && responder)
        show(responder);
}

void Keyboard::firstResponderChanged(const std::shared_ptr<Responder>& responder)
{
    ns::assertMainThread();
    if (responder && responder->wantsKeyboard())
        show(responder);
    else if (m_visible)
        hide();
}

void Keyboard::show(const std::shared_ptr<Responder>& responder)
{
    Rect screen = Screen::mainScreen()->bounds();
    const auto& host = window();
    host->setFrame(screen);
    // The previous accessory is removed only if it is still in the keyboard's window.
    if (auto old = m_accessory.lock(); old && old->superview() == host)
        old->removeFromSuperview();
    std::shared_ptr<View> accessory = responder->inputAccessoryView();
    double accessoryHeight = accessory ? accessory->frame().size.height : 0;
    double height = m_keysHeight + accessoryHeight;
    Rect end(0, screen.size.height - height, screen.size.width, height);
    // Worked frames on a 320 × 480 screen, with 216-point keys and a 44-point accessory: height is
    // 260, so end is y 220. When hidden, begin starts at y 480 below the screen, and the keys
    // frame sits at y 264.
    Rect begin = m_visible ? m_frame : Rect(0, screen.size.height, screen.size.width, height);
    m_keys->setFrame(Rect(0, screen.size.height - m_keysHeight, screen.size.width, m_keysHeight));
    if (accessory) {
        accessory->setFrame(Rect(0, end.origin.y, screen.size.width, accessoryHeight));
        host->addSubview(accessory);
    }
    m_accessory = accessory;
    m_responder = responder;
    m_frame = end;
    m_visible = true;
    host->setHidden(false);
    ns::Dictionary info = userInfo(begin, end);
    post(kKeyboardWillChangeFrameNotification, info);
    post(kKeyboardWillShowNotification, info);
    // The info is captured by copy, so the did- notifications carry the same frames as the will-
    // ones.
    AnimationScheduler::schedule(kAnimationDuration, [info] {
        post(kKeyboardDidShowNotification, info);
        post(kKeyboardDidChangeFrameNotification, info);
    });
}

void Keyboard::hide()
{
    Rect screen = Screen::mainScreen()->bounds();
    Rect begin = m_frame;
    // Slides out below the screen, keeping the size it had.
    Rect end(0, screen.size.height, begin.size.width, begin.size.height);
    m_visible = false;
    if (auto accessory = m_accessory.lock(); accessory && accessory->superview() == m_window)
        accessory->removeFromSuperview();
    m_accessory.reset();
    m_responder.reset();
    if (m_window)
        m_window->setHidden(true);
    ns::Dictionary info = userInfo(begin, end);
    post(kKeyboardWillChangeFrameNotification, info);
    post(kKeyboardWillHideNotification, info);
    AnimationScheduler::schedule(kAnimationDuration, [info] {
        post(kKeyboardDidHideNotification, info);
        post(kKeyboardDidChangeFrameNotification, info);
    });
}

// Unlike hide, this posts nothing and schedules nothing.
void Keyboard::reset()
{
    m_visible = false;
    m_keysHeight = kKeysHeight;
    m_responder.reset();
    m_frame = Rect();
    if (auto accessory = m_accessory.lock(); accessory && accessory->superview() == m_window)
        accessory->removeFromSuperview();
    m_accessory.reset();
    if (m_window)
        m_window->setHidden(true);
}

} // namespace ui
