#include "uikit/Window.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Timer.h"
#include "uikit/AlertWindow.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Application.h"
#include "uikit/Keyboard.h"
#include "uikit/NavigationBar.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"

namespace ui {

namespace {

std::weak_ptr<Window>& currentKeyWindow()
{
    static std::weak_ptr<Window> window;
    return window;
}

// Every window alive, in the order made; a window adds itself when made and leaves when it goes.
// Never destroyed: windows kept by other statics go at exit, after this would have.
std::vector<Window*>& allWindows()
{
    static ns::NoDestructor<std::vector<Window*>> windows;
    return *windows;
}

uint64_t g_nextShownOrder = 1;

std::weak_ptr<Responder>& applicationResponder()
{
    static std::weak_ptr<Responder> application;
    return application;
}

// Puts the toolkit's process-wide state back as a fresh process has it, so that tests do not
// see each other's screen size, keyboard, first responder, key window, alerts or bar looks.
// (Animation completions are timers of the main run loop, which the test main empties.)
void resetToolkitState()
{
    if (auto responder = Responder::firstResponder())
        responder->resignFirstResponder();
    Keyboard::shared().reset();
    Screen::mainScreen()->reset();
    AlertWindow::reset();
    NavigationBar::resetAppearance();
    View::setAnimationsEnabled(true);
    AnimationScheduler::setInstant(false);
    Window::resetKeyWindow();
}

[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset(resetToolkitState), true);

} // namespace

Window::Window(std::optional<Rect> frame) : View(frame ? *frame : Screen::mainScreen()->bounds())
{
    setHidden(true);
    m_shownOrder = g_nextShownOrder++;
    allWindows().push_back(this);
}

Window::~Window()
{
    std::erase(allWindows(), this);
    if (m_root)
        m_root->m_isWindowRoot = false;
}

const std::shared_ptr<Screen>& Window::screen() const
{
    return Screen::mainScreen();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    ns::assertMainThread();
    if (controller == m_root)
        return;
    if (controller && controller->isContained()) {
        throw ns::Exception("NSInvalidArgumentException",
                            "<" + controller->className() +
                                "> is held by a container and cannot be a window's root");
    }
    // Kept for the change: the old root may have no other owner.
    auto old = m_root;
    bool showing = !isHidden();
    if (controller)
        controller->loadViewIfNeeded();
    auto oldSeen = old ? old->topPresentedViewController() : nullptr;
    auto newSeen = controller ? controller->topPresentedViewController() : nullptr;
    if (showing) {
        if (oldSeen)
            oldSeen->beginAppearanceTransition(false, false);
        if (newSeen)
            newSeen->beginAppearanceTransition(true, false);
    }
    if (old) {
        // The views leave while the controller is still the root, so that the move is not
        // taken for an appearance step of its own.
        for (auto each = old; each; each = each->m_presented) {
            if (each->m_view && each->m_view->superview().get() == this)
                each->m_view->removeFromSuperview();
            if (each->m_sheetDimmingView && each->m_sheetDimmingView->superview().get() == this)
                each->m_sheetDimmingView->removeFromSuperview();
        }
        old->m_isWindowRoot = false;
    }
    m_root = std::move(controller);
    if (m_root) {
        m_root->m_isWindowRoot = true;
        size_t index = 0;
        for (auto each = m_root; each; each = each->m_presented) {
            ViewRef view = each->view();
            view->setFrame(bounds());
            view->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
            insertSubview(view, index++);
        }
        ViewRef seenView = m_root->topPresentedViewController()->view();
        seenView->setNeedsLayout();
        seenView->layoutIfNeeded();
    }
    if (showing) {
        if (oldSeen)
            oldSeen->endAppearanceTransition();
        if (newSeen)
            newSeen->endAppearanceTransition();
    }
}

void Window::setHidden(bool hidden)
{
    bool wasHidden = isHidden();
    View::setHidden(hidden);
    if (wasHidden && !hidden)
        m_shownOrder = g_nextShownOrder++;
    if (wasHidden == hidden || !m_root)
        return;
    // Kept for the steps: a controller may drop the window's last outside reference.
    auto seen = m_root->topPresentedViewController();
    seen->beginAppearanceTransition(!hidden, false);
    seen->endAppearanceTransition();
}

void Window::updateStatusBarAppearance()
{
    auto seen = m_root ? m_root->topPresentedViewController() : nullptr;
    m_statusBarHidden = seen && seen->prefersStatusBarHidden();
}

bool Window::rotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    ns::assertMainThread();
    auto application = Application::sharedApplication();
    InterfaceOrientation old = application->statusBarOrientation();
    if (orientation == old || !m_root)
        return false;
    auto seen = m_root->topPresentedViewController();
    unsigned long long mask = 1ull << static_cast<int>(orientation);
    if (!seen->shouldAutorotate() || !(seen->supportedInterfaceOrientations() & mask))
        return false;
    seen->willRotateToInterfaceOrientation(orientation, kRotationDuration);
    application->setStatusBarOrientation(orientation, true);
    AnimationScheduler::schedule(kRotationDuration,
                                 [seen, old] { seen->didRotateFromInterfaceOrientation(old); });
    return true;
}

void Window::resetKeyWindow()
{
    currentKeyWindow().reset();
}

void Window::makeKeyAndVisible()
{
    // Key first: the root's will-appear, run as the window shows, finds it as the key window.
    makeKeyWindow();
    setHidden(false);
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
        if (auto window = std::static_pointer_cast<Window>(weak.lock()))
            window->layoutAndDisplayIfNeeded();
    });
    ns::RunLoop::main()->addTimer(m_layoutPass, ns::kRunLoopCommonModes);
}

void Window::layoutAndDisplayIfNeeded()
{
    ns::assertMainThread();
    auto keep = sharedView();
    layoutIfNeeded();
    displayLayerTree(*layer());
}

void Window::layerTreeNeedsDisplay()
{
    if (!isHidden())
        scheduleLayoutPass();
}

std::vector<std::shared_ptr<Window>> Window::windows()
{
    ns::assertMainThread();
    std::vector<std::shared_ptr<Window>> listed;
    for (Window* window : allWindows()) {
        if (window->m_systemWindow && window->isHidden())
            continue;
        // A window still being made (or going) has no shared owner and is left out.
        if (auto shared = std::static_pointer_cast<Window>(window->sharedView()))
            listed.push_back(std::move(shared));
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        if (a->m_windowLevel != b->m_windowLevel)
            return a->m_windowLevel < b->m_windowLevel;
        return a->m_shownOrder < b->m_shownOrder;
    });
    return listed;
}

std::shared_ptr<Window> Window::windowAtScreenPoint(Point point)
{
    const auto listed = windows();
    for (auto window = listed.rbegin(); window != listed.rend(); ++window) {
        if ((*window)->isHidden())
            continue;
        const Rect frame = (*window)->frame();
        const ViewRef hit =
            (*window)->hitTest(Point{point.x - frame.origin.x, point.y - frame.origin.y}, nullptr);
        if (hit && !(hit == *window && (*window)->m_systemWindow))
            return *window;
    }
    return nullptr;
}

void Window::setApplicationResponder(std::weak_ptr<Responder> application)
{
    applicationResponder() = std::move(application);
}

} // namespace ui
