/*
 * Keeps one shared state behind static functions: an alert-level system window made on first use
 * with a translucent dimming view, the stack of panels showing (last on top) and the record of
 * everything shown. show() and remove() edit the stack and then call arrange(), which lays out
 * only the top panel above the dimming view and hides the others, or hides the window once the
 * stack is empty. reset() empties the stack without arrange(), calling forgetPresentation on each
 * panel and hiding the window itself.
 */
#include "uikit/AlertWindow.h"

#include <algorithm>

#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "uikit/AlertPanel.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace ui {

namespace {

struct State {
    std::shared_ptr<Window> window;
    std::shared_ptr<View> dimming;
    std::vector<std::shared_ptr<AlertPanel>> shown;
    std::vector<AlertWindow::Record> history;
};

State& state()
{
    static ns::NoDestructor<State> instance;
    return *instance;
}

// Shows the top panel over the dimming view and hides the others.
void arrange()
{
    State& s = state();
    // Before window() has ever run there is no window or dimming view to arrange.
    if (!s.window)
        return;
    if (s.shown.empty()) {
        s.window->setHidden(true);
        return;
    }
    s.window->setFrame(Screen::mainScreen()->bounds());
    s.dimming->setFrame(s.window->bounds());
    // The dimming view is raised first and the top panel after it, so the screen dims under the
    // top panel but above everything else in the window.
    s.window->bringSubviewToFront(s.dimming.get());
    for (const auto& panel : s.shown)
        panel->setHidden(panel != s.shown.back());
    s.window->bringSubviewToFront(s.shown.back().get());
    s.shown.back()->layoutPanel(s.window->bounds());
    s.window->setHidden(false);
}

} // namespace

const std::shared_ptr<Window>& AlertWindow::window()
{
    State& s = state();
    if (!s.window) {
        s.window = std::make_shared<Window>();
        s.window->setWindowLevel(Window::kWindowLevelAlert);
        s.window->setSystemWindow(true);
        s.dimming = std::make_shared<View>(s.window->bounds());
        s.dimming->setBackgroundColor(Color::white(0, 0.4));
        s.window->addSubview(s.dimming);
    }
    return s.window;
}

void AlertWindow::show(const std::shared_ptr<AlertPanel>& panel, Record record)
{
    ns::assertMainThread();
    State& s = state();
    window()->addSubview(panel);
    // Showing a panel already in the stack moves it to the top instead of listing it twice; the
    // history still gains a new record.
    std::erase(s.shown, panel);
    s.shown.push_back(panel);
    record.panel = panel;
    s.history.push_back(std::move(record));
    arrange();
}

void AlertWindow::remove(const AlertPanel& panel)
{
    ns::assertMainThread();
    State& s = state();
    auto found = std::find_if(s.shown.begin(), s.shown.end(),
                              [&panel](const auto& each) { return each.get() == &panel; });
    if (found == s.shown.end())
        return;
    // A strong reference keeps the panel alive after it leaves the stack until removeFromSuperview
    // has run.
    auto keep = *found;
    s.shown.erase(found);
    keep->removeFromSuperview();
    arrange();
}

std::shared_ptr<AlertPanel> AlertWindow::top()
{
    State& s = state();
    return s.shown.empty() ? nullptr : s.shown.back();
}

const std::vector<std::shared_ptr<AlertPanel>>& AlertWindow::shown()
{
    return state().shown;
}

const std::vector<AlertWindow::Record>& AlertWindow::history()
{
    return state().history;
}

void AlertWindow::clearHistory()
{
    state().history.clear();
}

void AlertWindow::reset()
{
    State& s = state();
    // Moved out first, so the stack is already empty while the panels are taken off the window.
    auto shown = std::move(s.shown);
    s.shown.clear();
    for (const auto& panel : shown) {
        panel->forgetPresentation();
        panel->removeFromSuperview();
    }
    s.history.clear();
    if (s.window)
        s.window->setHidden(true);
}

} // namespace ui
