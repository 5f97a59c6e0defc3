/*
 * Test automation over the live view hierarchy: it finds what a person would see, acts on it as a
 * finger or keyboard would, and waits for the run loop and animations to settle. Lookups walk
 * visibleRoots (alert, keyboard, then the app's windows, front first) with collect, keeping only
 * views that isShown. Gestures go through landing so a touch reaches the frontmost window at that
 * screen point, then drive a TouchDriver and check with related that the touch hit the intended
 * view. Failures come back as Result values whose messages name what was seen instead. Everything
 * runs on the main thread.
 */
#include "uikit/Automation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Clock.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Testing.h"
#include "foundation/Text.h"
#include "uikit/AccessibilityElement.h"
#include "uikit/AlertPanel.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/TouchDriver.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui::testing {

namespace {

// How far a manual clock moves at a time while waiting for animations.
constexpr double kManualStep = 0.05;

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The window a tree belongs to (a window is its own).
std::shared_ptr<Window> windowOf(const View& view)
{
    if (auto window = view.window())
        return window;
    return nullptr;
}

// Walks depth first; a hidden view or one with alpha at or below 0.01 prunes its whole subtree,
// while a non-matching visible view still has its subviews searched. With firstOnly the walk stops
// after the first match.
void collect(const ViewRef& view, const std::function<bool(const View&)>& predicate,
             std::vector<ViewRef>& found, bool firstOnly)
{
    if (firstOnly && !found.empty())
        return;
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    // A match must also pass isShown, which checks every ancestor, the window and the on-window
    // position, not only this view.
    if (predicate(*view) && isShown(*view)) {
        found.push_back(view);
        if (firstOnly)
            return;
    }
    for (const ViewRef& subview : view->subviews())
        collect(subview, predicate, found, firstOnly);
}

std::vector<ViewRef> search(const std::function<bool(const View&)>& predicate, bool firstOnly)
{
    std::vector<ViewRef> found;
    for (const ViewRef& root : visibleRoots()) {
        // Each root is laid out before the walk so frames and subviews reflect pending changes.
        root->layoutIfNeeded();
        collect(root, predicate, found, firstOnly);
        if (firstOnly && !found.empty())
            break;
    }
    return found;
}

bool hasText(const View& view, std::string_view text)
{
    auto shown = textOf(view);
    // Exact match only, and a view with empty bounds does not count even if it carries the text.
    return shown && *shown == text && !view.bounds().isEmpty();
}

// Lets the run loop turn until nothing is animating, moving a manual clock on as it goes.
bool settle(std::chrono::milliseconds timeout)
{
    ns::assertMainThread();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    ns::testing::drainMainLoop();
    // Returns false once the deadline passes with animations still pending; true as soon as the
    // scheduler reports none.
    while (AnimationScheduler::pendingCount() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A manual clock does not move by itself, so it is pushed 0.05 s per round; a real clock
        // is pumped up to 20 ms at a time before the deadline is checked again.
        if (ns::Clock::isManual()) {
            ns::Clock::advance(kManualStep);
            ns::testing::drainMainLoop();
        } else {
            ns::testing::pumpMainLoopUntil([] { return AnimationScheduler::pendingCount() == 0; },
                                           std::chrono::milliseconds(20));
        }
    }
    return true;
}

// Lets `seconds` of clock time pass with the run loop turning.
void letTimePass(double seconds)
{
    // Manual clock: steps of at most kManualStep, draining after each; for 0.12 s that is 0.05,
    // 0.05, then about 0.02.
    if (ns::Clock::isManual()) {
        double moved = 0;
        while (moved < seconds) {
            double step = std::min(kManualStep, seconds - moved);
            ns::Clock::advance(step);
            moved += step;
            ns::testing::drainMainLoop();
        }
        return;
    }
    double end = ns::Clock::now() + seconds;
    // Real clock: pumps until the clock reaches the end time, with a timeout one second longer
    // than the wait (0.5 s waits up to 1500 ms).
    ns::testing::pumpMainLoopUntil([end] { return ns::Clock::now() >= end; },
                                   std::chrono::milliseconds(int(seconds * 1000) + 1000));
}

// The point at the view's centre in its window's coordinates.
Point centreInWindow(const View& view)
{
    Rect b = view.bounds();
    return view.convertPoint(Point{b.midX(), b.midY()}, nullptr);
}

// Where a finger put at `point` of `window` lands: in the frontmost window that takes a touch
// there (an alert over the keyboard, the keyboard over the app's window), at that window's point.
struct Landing {
    std::shared_ptr<Window> window;
    Point point;
};

// Converts the window point to screen coordinates through the window's frame origin, then back
// into the front window's coordinates. Example: a keyboard window at origin (0, 500) catching
// screen point (10, 520) gets (10, 20).
Landing landing(const std::shared_ptr<Window>& window, Point point)
{
    const Rect frame = window->frame();
    const Point onScreen{point.x + frame.origin.x, point.y + frame.origin.y};
    auto front = Window::windowAtScreenPoint(onScreen);
    // With no window at that point, or when the given window is itself the front one, the touch
    // stays where it was aimed.
    if (!front || front == window)
        return {window, point};
    front->layoutIfNeeded();
    const Rect at = front->frame();
    return {front, Point{onScreen.x - at.origin.x, onScreen.y - at.origin.y}};
}

bool related(const View& hit, const View& target)
{
    // A hit counts when it is the target, lies inside it, or contains it, so a touch landing on a
    // button's label or on the button holding a label both pass.
    return &hit == &target || hit.isDescendantOfView(&target) || target.isDescendantOfView(&hit);
}

std::string describeFrame(const Rect& frame)
{
    return ns::format("(%g %g; %g %g)", frame.origin.x, frame.origin.y, frame.size.width,
                      frame.size.height);
}

// Appends one indented line per shown view: class, frame, text or field contents, tag, a label
// that differs from the text, disabled state and owning controller, then its accessibility
// elements one level deeper, then its subviews. A hidden view leaves out its whole subtree.
void describe(const View& view, int depth, std::string& out)
{
    if (view.isHidden())
        return;
    std::string line(size_t(depth) * 2, ' ');
    line += view.className() + " " + describeFrame(view.frame());
    // Text fields always print their text, even when empty, plus any placeholder; other views
    // print text only when non-empty.
    if (auto* field = dynamic_cast<const TextField*>(&view)) {
        line += " " + quoted(field->text());
        if (!field->placeholder().empty())
            line += " placeholder=" + quoted(field->placeholder());
    } else if (auto text = textOf(view); text && !text->empty()) {
        line += " " + quoted(*text);
    }
    if (view.tag() != 0)
        line += ns::format(" tag=%d", view.tag());
    // The label is printed only when it adds something beyond the shown text.
    if (!view.accessibilityLabel().empty() && view.accessibilityLabel() != textOf(view))
        line += " label=" + quoted(view.accessibilityLabel());
    if (auto* control = dynamic_cast<const Control*>(&view); control && !control->isEnabled())
        line += " disabled";
    if (auto owner = view.owner()) {
        if (auto* controller = dynamic_cast<ViewController*>(owner.get()))
            line += " [" + controller->className() + "]";
    }
    out += line + "\n";
    std::string indent(size_t(depth + 1) * 2, ' ');
    for (int i = 0; i < view.accessibilityElementCount(); ++i) {
        auto element = view.accessibilityElementAtIndex(i);
        if (!element)
            continue;
        std::string entry = indent + element->className() + " " +
                            describeFrame(element->accessibilityFrame()) + " " +
                            quoted(element->accessibilityLabel());
        if (!element->accessibilityValue().empty())
            entry += " value=" + quoted(element->accessibilityValue());
        out += entry + "\n";
    }
    for (const ViewRef& subview : view.subviews())
        describe(*subview, depth + 1, out);
}

// The first element of a container seen whose label satisfies `matches`, with its container.
std::pair<std::shared_ptr<AccessibilityElement>, ViewRef>
searchElement(const std::function<bool(const std::string&)>& matches)
{
    // Containers come in search order, front to back, so the first matching element of the
    // frontmost container wins.
    auto containers =
        search([](const View& view) { return view.accessibilityElementCount() > 0; }, false);
    for (const ViewRef& container : containers) {
        for (int i = 0; i < container->accessibilityElementCount(); ++i) {
            auto element = container->accessibilityElementAtIndex(i);
            if (element && matches(element->accessibilityLabel()))
                return {element, container};
        }
    }
    return {nullptr, nullptr};
}

// Whether an alert covers what `view` belongs to; the failure that says so.
std::optional<Result> coveredByAlert(const View& view, const std::string& what)
{
    // Any view outside the top alert's tree is treated as covered; views inside the alert pass.
    auto alert = AlertWindow::top();
    if (alert && !view.isDescendantOfView(alert.get())) {
        return Result::failure("cannot " + what + ": the alert " + quoted(alert->title()) +
                               " covers the screen");
    }
    return std::nullopt;
}

// The controller a person sees in a container.
std::shared_ptr<ViewController> seenIn(std::shared_ptr<ViewController> controller)
{
    // Takes the top presented controller, and when that is a navigation controller with a top
    // controller, descends into it and repeats, so presentations from inside a navigation stack
    // are followed too.
    while (controller) {
        controller = controller->topPresentedViewController();
        auto navigation = std::dynamic_pointer_cast<NavigationController>(controller);
        if (!navigation || !navigation->topViewController())
            return controller;
        controller = navigation->topViewController();
    }
    return controller;
}

// Whether a press must land on the view pressed (or what it holds), or may land on anything.
enum class PressTarget { TheView, Anything };

// Puts a finger down, runs whileDown while it is held, then lifts it. With TheView the press must
// hit the view or something related to it; otherwise the touch is cancelled and nothing is lifted.
Result holdFinger(const ViewRef& view, Point point, const std::function<void()>& whileDown,
                  PressTarget target)
{
    ns::assertMainThread();
    if (!view)
        return Result::failure("nothing to press");
    auto window = windowOf(*view);
    if (!window)
        return Result::failure("cannot press " + view->description() + ": it is in no window");
    if (auto covered = coveredByAlert(*view, "press " + view->description()))
        return *covered;
    window->layoutIfNeeded();
    // The point is given in the view's coordinates and converted to the window before landing.
    const Landing finger = landing(window, view->convertPoint(point, nullptr));
    TouchDriver driver(finger.window);
    ViewRef hit = driver.touchDown(finger.point);
    if (!hit || (target == PressTarget::TheView && !related(*hit, *view))) {
        driver.touchCancel();
        return Result::failure(ns::format("the press at (%g %g) of ", point.x, point.y) +
                               view->description() + " landed on " +
                               (hit ? hit->description() : std::string("nothing")));
    }
    whileDown();
    // whileDown may already have ended the touch (for instance by cancelling it), so the finger is
    // lifted only if still down.
    if (driver.isTouching())
        driver.touchUp();
    return Result::success();
}

} // namespace

std::shared_ptr<Window> keyWindow()
{
    return Window::keyWindow();
}

std::shared_ptr<ViewController> visibleViewController()
{
    auto window = keyWindow();
    return window ? seenIn(window->rootViewController()) : nullptr;
}

std::shared_ptr<AlertPanel> visibleAlert()
{
    return AlertWindow::top();
}

const std::vector<AlertWindow::Record>& shownAlerts()
{
    return AlertWindow::history();
}

// Roots are front first: the top alert, the visible keyboard window, then each shown non-system
// app window from the last in Window::windows() to the first.
std::vector<ViewRef> visibleRoots()
{
    ns::assertMainThread();
    std::vector<ViewRef> roots;
    if (auto alert = AlertWindow::top())
        roots.push_back(alert);
    Keyboard& keyboard = Keyboard::shared();
    if (keyboard.isVisible())
        roots.push_back(keyboard.window());
    // The app's windows shown, front first; in each, its subviews from the topmost presented
    // controller's view up.
    auto windows = Window::windows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if ((*window)->isHidden() || (*window)->isSystemWindow())
            continue;
        const auto& subviews = (*window)->subviews();
        size_t first = 0;
        if (auto root = (*window)->rootViewController()) {
            // A form sheet leaves the screen presenting it seen.
            auto top = root->topPresentedViewController();
            // A sheet leaves its presenter visible behind it, so the walk climbs from a sheet to
            // the controller that presented it and starts the roots there.
            while (top->isPresentedAsSheet() && top->presentingViewController())
                top = top->presentingViewController();
            if (top->isViewLoaded()) {
                auto found = std::find(subviews.begin(), subviews.end(), top->view());
                if (found != subviews.end())
                    first = size_t(found - subviews.begin());
            }
        }
        // Pushes subviews topmost first, down to and including the starting controller's view;
        // those below it are covered and left out. With subviews [a, b, c] and b as the starting
        // view, c and b are pushed. If that view is not a subview, all are pushed.
        for (size_t index = subviews.size(); index > first; --index)
            roots.push_back(subviews[index - 1]);
    }
    return roots;
}

bool isShown(const View& view)
{
    // Any hidden or near-transparent ancestor hides the view.
    for (const View* each = &view; each; each = each->superview().get()) {
        if (each->isHidden() || each->alpha() <= 0.01)
            return false;
    }
    auto window = windowOf(view);
    if (!window || window->isHidden())
        return false;
    Rect inWindow = view.convertRect(view.bounds(), nullptr);
    Rect area = window->bounds();
    // Overlap test against the window bounds, with the far edges inclusive: a view whose right
    // edge lies exactly at the window's left edge still counts as shown.
    return inWindow.origin.x < area.origin.x + area.size.width &&
           inWindow.origin.y < area.origin.y + area.size.height &&
           inWindow.origin.x + inWindow.size.width >= area.origin.x &&
           inWindow.origin.y + inWindow.size.height >= area.origin.y;
}

std::optional<std::string> textOf(const View& view)
{
    return view.automationText();
}

ViewRef findByText(std::string_view text)
{
    auto found = search([text](const View& view) { return hasText(view, text); }, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<ViewRef> findAllByText(std::string_view text)
{
    return search([text](const View& view) { return hasText(view, text); }, false);
}

ViewRef findByTextContaining(std::string_view part)
{
    auto found = search(
        [part](const View& view) {
            auto text = textOf(view);
            return text && text->find(part) != std::string::npos && !view.bounds().isEmpty();
        },
        true);
    return found.empty() ? nullptr : found.front();
}

ViewRef findByAccessibilityLabel(std::string_view label)
{
    return findView([label](const View& view) { return view.accessibilityLabel() == label; });
}

ViewRef findByTag(int tag)
{
    return findView([tag](const View& view) { return view.tag() == tag; });
}

ViewRef findByClass(std::string_view name)
{
    return findView([name](const View& view) { return view.className() == name; });
}

std::vector<ViewRef> findAllByClass(std::string_view name)
{
    return findAllViews([name](const View& view) { return view.className() == name; });
}

ViewRef findView(const std::function<bool(const View&)>& predicate)
{
    auto found = search(predicate, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<ViewRef> findAllViews(const std::function<bool(const View&)>& predicate)
{
    return search(predicate, false);
}

std::shared_ptr<AccessibilityElement> findElementByText(std::string_view text)
{
    return searchElement([text](const std::string& label) { return label == text; }).first;
}

std::shared_ptr<AccessibilityElement> findElementByTextContaining(std::string_view part)
{
    return searchElement(
               [part](const std::string& label) { return label.find(part) != std::string::npos; })
        .first;
}

// Taps the view's centre. The view must be in a window, not covered by an alert, and shown; the
// finger is lifted whatever it hit, and the tap fails if the hit is unrelated to the view.
Result tap(const ViewRef& view)
{
    ns::assertMainThread();
    if (!view)
        return Result::failure("nothing to tap");
    auto window = windowOf(*view);
    if (!window)
        return Result::failure("cannot tap " + view->description() + ": it is in no window");
    auto alert = AlertWindow::top();
    if (alert && !view->isDescendantOfView(alert.get())) {
        return Result::failure("cannot tap " + view->description() + ": the alert " +
                               quoted(alert->title()) + " covers the screen");
    }
    window->layoutIfNeeded();
    if (!isShown(*view))
        return Result::failure("cannot tap " + view->description() + ": it is not seen");
    const Landing finger = landing(window, centreInWindow(*view));
    TouchDriver driver(finger.window);
    ViewRef hit = driver.touchDown(finger.point);
    driver.touchUp();
    if (!hit || !related(*hit, *view)) {
        return Result::failure("the tap on " + view->description() + " landed on " +
                               (hit ? hit->description() : std::string("nothing")));
    }
    return Result::success();
}

Result tap(const std::shared_ptr<AccessibilityElement>& element)
{
    ns::assertMainThread();
    if (!element)
        return Result::failure("no element to tap");
    // The container is the element's view; when it is not a View the tap cannot be placed.
    auto container = std::dynamic_pointer_cast<View>(element->accessibilityContainer());
    std::string name = "the element " + quoted(element->accessibilityLabel());
    if (!container)
        return Result::failure("cannot tap " + name + ": its container is gone");
    auto window = windowOf(*container);
    if (!window)
        return Result::failure("cannot tap " + name + ": its container is in no window");
    if (auto covered = coveredByAlert(*container, "tap " + name))
        return *covered;
    window->layoutIfNeeded();
    Rect frame = element->accessibilityFrame();
    // The centre of the element's accessibility frame is passed straight to landing as a point of
    // the container's window.
    const Landing finger = landing(window, Point{frame.midX(), frame.midY()});
    TouchDriver driver(finger.window);
    ViewRef hit = driver.tap(finger.point);
    if (!hit || !related(*hit, *container)) {
        return Result::failure("the tap on " + name + " landed on " +
                               (hit ? hit->description() : std::string("nothing")));
    }
    return Result::success();
}

Result tapText(std::string_view text)
{
    // Views showing the exact text are tried before accessibility element labels.
    if (ViewRef view = findByText(text))
        return tap(view);
    if (auto element = findElementByText(text))
        return tap(element);
    return Result::failure("no view shows the text " + quoted(text) +
                           ", nor is it an accessibility element's label");
}

Result tapAt(const ViewRef& view, Point point, int taps)
{
    ns::assertMainThread();
    if (!view)
        return Result::failure("nothing to tap");
    auto window = windowOf(*view);
    if (!window)
        return Result::failure("cannot tap " + view->description() + ": it is in no window");
    if (auto covered = coveredByAlert(*view, "tap " + view->description()))
        return *covered;
    window->layoutIfNeeded();
    if (!isShown(*view))
        return Result::failure("cannot tap " + view->description() + ": it is not seen");
    const Landing finger = landing(window, view->convertPoint(point, nullptr));
    TouchDriver driver(finger.window);
    // Tap number count is sent for each round, so taps of 2 makes a first then a second tap at the
    // same point; zero or negative taps still tap once. Unlike tap, any hit passes, only a miss of
    // everything fails.
    for (int count = 1; count <= std::max(1, taps); ++count) {
        if (!driver.tap(finger.point, count)) {
            return Result::failure(ns::format("the tap at (%g %g) of ", point.x, point.y) +
                                   view->description() + " landed on nothing");
        }
    }
    return Result::success();
}

Result tapAccessibilityLabel(std::string_view label)
{
    ViewRef view = findByAccessibilityLabel(label);
    if (!view)
        return Result::failure("no view has the accessibility label " + quoted(label));
    return tap(view);
}

Result tapTag(int tag)
{
    ViewRef view = findByTag(tag);
    if (!view)
        return Result::failure(ns::format("no view has the tag %d", tag));
    return tap(view);
}

Result longPress(const ViewRef& view, double seconds)
{
    return press(view, [seconds] { letTimePass(seconds); });
}

Result press(const ViewRef& view, const std::function<void()>& whileDown)
{
    if (!view)
        return Result::failure("nothing to press");
    // Presses the centre of the view's bounds and requires the press to land on the view or
    // something related.
    return holdFinger(view, Point{view->bounds().midX(), view->bounds().midY()}, whileDown,
                      PressTarget::TheView);
}

Result pressAt(const ViewRef& view, Point point, const std::function<void()>& whileDown)
{
    // The press may land on anything at that point, for presses aimed at a spot rather than at a
    // view.
    return holdFinger(view, point, whileDown, PressTarget::Anything);
}

// Drags from the view's centre by offset in steps moves; no alert or hit check is made and the
// result is always success once a window exists.
Result drag(const ViewRef& view, Size offset, int steps)
{
    if (!view)
        return Result::failure("nothing to drag");
    auto window = windowOf(*view);
    if (!window)
        return Result::failure("cannot drag " + view->description() + ": it is in no window");
    window->layoutIfNeeded();
    const Landing finger = landing(window, centreInWindow(*view));
    const Point from = finger.point;
    TouchDriver driver(finger.window);
    driver.drag(from, Point{from.x + offset.width, from.y + offset.height}, std::max(1, steps));
    return Result::success();
}

Result dragFrom(const ViewRef& view, Point point, Size offset, int steps,
                const std::function<void()>& beforeLift)
{
    if (!view)
        return Result::failure("nothing to drag");
    auto window = windowOf(*view);
    if (!window)
        return Result::failure("cannot drag " + view->description() + ": it is in no window");
    if (auto covered = coveredByAlert(*view, "drag " + view->description()))
        return *covered;
    window->layoutIfNeeded();
    const Landing finger = landing(window, view->convertPoint(point, nullptr));
    const Point from = finger.point;
    TouchDriver driver(finger.window);
    if (!driver.touchDown(from)) {
        return Result::failure(ns::format("the drag from (%g %g) of ", point.x, point.y) +
                               view->description() + " landed on nothing");
    }
    steps = std::max(1, steps);
    for (int step = 1; step <= steps; ++step) {
        // Moves are evenly spaced and the last reaches the full offset: 4 steps of a 100-point
        // offset move to 25, 50, 75 and 100.
        double t = double(step) / steps;
        driver.touchMove(Point{from.x + offset.width * t, from.y + offset.height * t});
    }
    // Runs with the finger still down at the end point, before any lift.
    if (beforeLift)
        beforeLift();
    if (driver.isTouching())
        driver.touchUp();
    return Result::success();
}

Result typeText(std::string_view text)
{
    ns::assertMainThread();
    auto responder = Responder::firstResponder();
    if (!responder || !responder->wantsKeyboard())
        return Result::failure("nothing takes typed text: there is no first responder");
    // One character at a time, as the keys send them.
    size_t offset = 0;
    // Each UTF-8 sequence is inserted whole, its length read from the lead byte: 0xF0 and above
    // four bytes, 0xE0 three, 0xC0 two, anything else one. "é" (C3 A9) goes in as one two-byte
    // insert.
    while (offset < text.size()) {
        size_t length = 1;
        auto lead = static_cast<unsigned char>(text[offset]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // A sequence cut short at the end of the text is inserted with the bytes that remain.
        length = std::min(length, text.size() - offset);
        // The first responder is fetched again before each character, since typing may move focus
        // or dismiss the keyboard mid-text.
        auto current = Responder::firstResponder();
        if (!current || !current->wantsKeyboard()) {
            return Result::failure("typing stopped at " + quoted(text.substr(offset)) +
                                   ": the first responder went away");
        }
        current->insertText(std::string(text.substr(offset, length)));
        offset += length;
    }
    return Result::success();
}

Result deleteBackward(int count)
{
    // Each deletion re-checks the first responder; zero or negative counts delete nothing and
    // succeed.
    for (int i = 0; i < count; ++i) {
        auto responder = Responder::firstResponder();
        if (!responder || !responder->wantsKeyboard())
            return Result::failure("nothing takes typed text: there is no first responder");
        responder->deleteBackward();
    }
    return Result::success();
}

Result chooseAlertButton(std::string_view title)
{
    auto alert = AlertWindow::top();
    if (!alert)
        return Result::failure("no alert or action sheet shows (looking for " + quoted(title) +
                               ")");
    // A negative index means no button has that title; the failure lists every button title for
    // comparison.
    int index = alert->indexOfButtonWithTitle(std::string(title));
    if (index < 0) {
        std::string titles;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            titles += (i ? ", " : "") + quoted(alert->buttonTitleAtIndex(i).value_or(""));
        return Result::failure("the alert " + quoted(alert->title()) + " has no button " +
                               quoted(title) + " (it has " + titles + ")");
    }
    return chooseAlertButton(index);
}

Result chooseAlertButton(int index)
{
    auto alert = AlertWindow::top();
    if (!alert)
        return Result::failure(ns::format("no alert or action sheet shows (button %d)", index));
    auto button = alert->buttonAtIndex(index);
    if (!button) {
        return Result::failure(ns::format("the alert \"%s\" has no button %d (it has %d)",
                                          alert->title().c_str(), index, alert->numberOfButtons()));
    }
    if (!button->isEnabled())
        return Result::failure(ns::format("button %d of the alert is disabled", index));
    // The button is tapped like any view, so it must be shown and reached by the touch.
    return tap(button);
}

Result selectRow(const std::shared_ptr<TableView>& table, const IndexPath& path)
{
    if (!table)
        return Result::failure("no table to select a row in");
    // The section and row are checked against the data source counts before anything scrolls.
    if (path.section < 0 || path.section >= table->numberOfSections() || path.row < 0 ||
        path.row >= table->numberOfRowsInSection(path.section)) {
        return Result::failure(
            ns::format("the table has no row %d in section %d", path.row, path.section));
    }
    // Scrolls without animation and lays out so the row's cell exists at once.
    table->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(path);
    if (!cell)
        return Result::failure(
            ns::format("row %d of section %d did not come into view", path.row, path.section));
    return tap(cell);
}

Result selectRow(int section, int row)
{
    // Uses the first table found in search order, front to back.
    auto table = findFirst<TableView>();
    if (!table)
        return Result::failure("no table is seen");
    // IndexPath::forRow takes the row first, then the section.
    return selectRow(table, IndexPath::forRow(row, section));
}

Result pickRow(const std::shared_ptr<PickerView>& picker, int row, int component)
{
    if (!picker)
        return Result::failure("no picker to turn");
    if (component < 0 || component >= picker->numberOfComponents())
        return Result::failure(ns::format("the picker has no component %d", component));
    if (row < 0 || row >= picker->numberOfRowsInComponent(component))
        return Result::failure(
            ns::format("component %d of the picker has no row %d", component, row));
    if (!isShown(*picker))
        return Result::failure("the picker is not seen");
    // The picker is turned directly rather than by touch, once the row exists and the picker is
    // shown.
    picker->pickRow(row, component);
    return Result::success();
}

Result pickDate(const std::shared_ptr<DatePicker>& picker, ns::Date date)
{
    if (!picker)
        return Result::failure("no date picker to turn");
    if (!isShown(*picker))
        return Result::failure("the date picker is not seen");
    if (!picker->isEnabled())
        return Result::failure("the date picker is disabled");
    // The date is set animated and the value-changed event is then sent to the picker's targets.
    picker->setDate(date, true);
    picker->sendActionsForControlEvents(kControlEventValueChanged);
    return Result::success();
}

Result goBack()
{
    if (auto alert = AlertWindow::top())
        return Result::failure("cannot go back: the alert " + quoted(alert->title()) +
                               " covers the screen");
    auto controller = visibleViewController();
    if (!controller)
        return Result::failure("cannot go back: no screen is seen");
    auto navigation = controller->navigationController();
    if (!navigation || navigation->isNavigationBarHidden())
        return Result::failure("cannot go back from <" + controller->className() +
                               ">: it shows no navigation bar");
    auto bar = navigation->navigationBar();
    bar->layoutIfNeeded();
    // The bar's back button is preferred; otherwise the first left bar item that has a view is
    // tapped.
    if (auto back = bar->backButton())
        return tap(back);
    for (const auto& item : controller->navigationItem()->leftBarButtonItems()) {
        if (auto view = item->view())
            return tap(view);
    }
    return Result::failure("cannot go back from <" + controller->className() +
                           ">: its navigation bar has no back control");
}

bool pumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    return ns::testing::pumpMainLoopUntil(predicate, timeout);
}

void setInstantAnimations(bool instant)
{
    AnimationScheduler::setInstant(instant);
}

void flushDisplay()
{
    ns::assertMainThread();
    for (const auto& window : Window::windows()) {
        if (!window->isHidden())
            window->layoutAndDisplayIfNeeded();
    }
}

bool waitForIdle(std::chrono::milliseconds timeout)
{
    // The display is flushed even when settling timed out; the answer still reports whether
    // animations finished.
    bool idle = settle(timeout);
    flushDisplay();
    return idle;
}

bool waitForText(std::string_view text, std::chrono::milliseconds timeout)
{
    // Polls findByText while the main loop turns, so the text must be shown, not merely present.
    return pumpUntil([text] { return findByText(text) != nullptr; }, timeout);
}

std::string describeView(const View& view)
{
    std::string out;
    describe(view, 0, out);
    return out;
}

std::string describeScreen()
{
    flushDisplay();
    auto roots = visibleRoots();
    std::string out;
    // Roots are walked back to front, so the description lists what is behind before what is in
    // front.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        describe(**root, 0, out);
    return out;
}

ImageRef renderScreenImage()
{
    ns::assertMainThread();
    if (!keyWindow())
        return nullptr;
    Size size = Screen::mainScreen()->bounds().size;
    double scale = Screen::mainScreen()->scale();
    auto context = cg::Context::imageContext(size, false, scale);
    if (!context)
        return nullptr;
    // Windows are drawn in Window::windows() order, each shifted to its frame origin, so later
    // windows paint over earlier ones and hidden windows are left out.
    for (const auto& window : Window::windows()) {
        if (window->isHidden())
            continue;
        window->layoutAndDisplayIfNeeded();
        context->saveGState();
        Rect frame = window->frame();
        context->translateCTM(frame.origin.x, frame.origin.y);
        renderLayerContents(*window->layer(), *context, window->alpha());
        context->restoreGState();
    }
    return cg::Image::withBitmap(context->makeBitmap(), scale);
}

std::optional<ns::Error> renderScreen(const std::string& path)
{
    ImageRef image = renderScreenImage();
    // Without an image an error is returned and no file is written; otherwise the PNG writer's
    // result is passed on.
    if (!image) {
        return ns::Error::withDescription("UIKitErrorDomain", 1,
                                          "nothing to render for " + path + ": no key window");
    }
    return cg::writePNG(image, path);
}

} // namespace ui::testing
