#include "uikit/Window.h"

#include "foundation/MainThread.h"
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

void Window::setApplicationResponder(std::weak_ptr<Responder> application)
{
    applicationResponder() = std::move(application);
}

} // namespace ui
