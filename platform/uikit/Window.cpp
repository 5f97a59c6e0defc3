#include "uikit/Window.h"

#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "uikit/Screen.h"

namespace ui {

namespace {

std::weak_ptr<Window>& currentKeyWindow()
{
    static std::weak_ptr<Window> window;
    return window;
}

std::weak_ptr<Responder>& applicationResponder()
{
    static std::weak_ptr<Responder> application;
    return application;
}

} // namespace

Window::Window(std::optional<Rect> frame) : View(frame ? *frame : Screen::mainScreen()->bounds())
{
    setHidden(true);
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow()
{
    ns::assertMainThread();
    currentKeyWindow() = std::static_pointer_cast<Window>(sharedView());
}

bool Window::isKeyWindow() const
{
    return currentKeyWindow().lock().get() == this;
}

std::shared_ptr<Window> Window::keyWindow()
{
    return currentKeyWindow().lock();
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    return applicationResponder().lock();
}

void Window::scheduleLayoutPass()
{
    // A pass already scheduled will do; one dropped by a run-loop reset is invalid and replaced.
    if (m_layoutPass && m_layoutPass->isValid())
        return;
    std::weak_ptr<View> weak = sharedView();
    if (weak.expired())
        return;
    m_layoutPass = ns::Timer::timerWithTimeInterval(0, ns::Timer::Repeats::No, [weak](ns::Timer&) {
        if (auto window = weak.lock())
            window->layoutIfNeeded();
    });
    ns::RunLoop::main()->addTimer(m_layoutPass, ns::kRunLoopCommonModes);
}

void Window::setApplicationResponder(std::weak_ptr<Responder> application)
{
    applicationResponder() = std::move(application);
}

} // namespace ui
