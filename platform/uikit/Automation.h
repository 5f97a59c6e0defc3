#pragma once

// The automation API: how tests and the quorvane program use the app as a person would. It
// looks at what is seen (each window's top screen: the last controller presented over the
// root, else the root; windows over others, such as a panel's shadowed window; the keyboard's
// accessory; an alert or action sheet over everything),
// finds views there by their text (View::automationText), accessibility label, tag or class, and
// the accessibility elements of views that draw parts of their own (day tiles), and acts
// through the same paths as a finger and keyboard: synthetic touches delivered by hit testing,
// typing into the first responder, turning picker wheels. It pumps the main run loop until a
// condition holds, describes the screen as an indented text tree (class, frame, text) and
// renders it to PNG; both first run the windows' pending layout and display. Every action
// answers a Result that says, in one line, what went wrong. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"
#include "uikit/AlertWindow.h"
#include "uikit/IndexPath.h"
#include "uikit/View.h"

namespace ns {
class Error;
} // namespace ns

namespace ui {
class AccessibilityElement;
class AlertPanel;
class DatePicker;
class PickerView;
class TableView;
class ViewController;
class Window;
} // namespace ui

namespace ui::testing {

/// The outcome of an action: success, or a one-line account of the failure.
class Result {
public:
    static Result success() { return Result(true, std::string()); }
    static Result failure(std::string message) { return Result(false, std::move(message)); }

    explicit operator bool() const { return m_ok; }
    bool ok() const { return m_ok; }
    const std::string& message() const { return m_message; }

private:
    Result(bool ok, std::string message) : m_ok(ok), m_message(std::move(message)) {}
    bool m_ok;
    std::string m_message;
};

// What is seen.
std::shared_ptr<Window> keyWindow();
/// The controller seen in the key window: the last one presented over its root (or the root),
/// and for a navigation controller its top screen.
std::shared_ptr<ViewController> visibleViewController();
/// The alert or action sheet on top, or null.
std::shared_ptr<AlertPanel> visibleAlert();
/// Every alert and action sheet shown so far in this test or run, in order.
const std::vector<AlertWindow::Record>& shownAlerts();
/// The trees a person sees, front first: the alert or sheet on top (which alone takes touches),
/// the keyboard's window while it shows, then every window shown, front first, each from the
/// view of its topmost presented controller upward (what a full-screen presentation covers is
/// not seen; a form sheet's presenter is).
std::vector<ViewRef> visibleRoots();
/// Whether the view is seen: it and its ancestors are shown and not transparent, and it lies
/// within its window.
bool isShown(const View& view);

// Finding, among what is seen (front first, then depth first).
/// The text a view shows: its automationText() (a label's or text input's text, a button's
/// title, else the accessibility label).
std::optional<std::string> textOf(const View& view);
ViewRef findByText(std::string_view text);
std::vector<ViewRef> findAllByText(std::string_view text);
/// The first view whose text contains `part`.
ViewRef findByTextContaining(std::string_view part);
ViewRef findByAccessibilityLabel(std::string_view label);
ViewRef findByTag(int tag);
/// The first view whose class name (className()) is `name`.
ViewRef findByClass(std::string_view name);
std::vector<ViewRef> findAllByClass(std::string_view name);
ViewRef findView(const std::function<bool(const View&)>& predicate);
/// The first accessibility element, among the containers seen, whose label is `text` (or
/// contains `part`).
std::shared_ptr<AccessibilityElement> findElementByText(std::string_view text);
std::shared_ptr<AccessibilityElement> findElementByTextContaining(std::string_view part);
std::vector<ViewRef> findAllViews(const std::function<bool(const View&)>& predicate);
/// The first view that is a T.
template <class T> std::shared_ptr<T> findFirst()
{
    return std::dynamic_pointer_cast<T>(
        findView([](const View& view) { return dynamic_cast<const T*>(&view) != nullptr; }));
}

// Acting.
/// A tap on the view's centre, delivered by hit testing in the frontmost window that takes a
/// touch there; fails when something else (a cover, an alert, the keyboard) would take it.
Result tap(const ViewRef& view);
/// A tap on the centre of the element's frame; fails when it lands outside its container.
Result tap(const std::shared_ptr<AccessibilityElement>& element);
/// Taps the view showing the text, else the accessibility element of that label.
Result tapText(std::string_view text);
/// `taps` taps in quick series (the n-th with tap count n) at `point` in the view's own
/// coordinates, which may lie outside its bounds: hit testing decides what the finger hits.
Result tapAt(const ViewRef& view, Point point, int taps = 1);
Result tapAccessibilityLabel(std::string_view label);
Result tapTag(int tag);
/// A finger held on the view's centre for `seconds` of clock time (see waitForIdle for how the
/// time passes), then lifted.
Result longPress(const ViewRef& view, double seconds = 1.0);
/// A finger put on the view's centre and kept there while `whileDown` runs (the caller lets
/// time pass as it wishes), then lifted unless the system took the touch away meanwhile; fails
/// when an alert covers the view or the finger lands elsewhere.
Result press(const ViewRef& view, const std::function<void()>& whileDown);
/// The same at `point` in the view's coordinates, wherever hit testing takes the finger.
Result pressAt(const ViewRef& view, Point point, const std::function<void()>& whileDown);
/// A finger put on the view's centre, moved by `offset` in `steps`, and lifted.
Result drag(const ViewRef& view, Size offset, int steps = 10);
/// A finger put down at `point` in the view's coordinates, moved by `offset` in `steps`, and
/// lifted; `beforeLift`, when given, runs while the finger is still down at the end.
Result dragFrom(const ViewRef& view, Point point, Size offset, int steps = 10,
                const std::function<void()>& beforeLift = {});
/// Types into the first responder, one character at a time ("\n" is the return key).
Result typeText(std::string_view text);
Result deleteBackward(int count = 1);
/// Taps the button of that title (or at that index) on the alert or action sheet on top.
Result chooseAlertButton(std::string_view title);
Result chooseAlertButton(int index);
/// Brings the row into view and taps it.
Result selectRow(const std::shared_ptr<TableView>& table, const IndexPath& path);
/// The same on the first table seen.
Result selectRow(int section, int row);
/// Turns the wheel to the row as a user would.
Result pickRow(const std::shared_ptr<PickerView>& picker, int row, int component = 0);
/// Sets the date as turning the wheels would, with the value-changed event.
Result pickDate(const std::shared_ptr<DatePicker>& picker, ns::Date date);
/// Goes back as a person would: the navigation bar's back button, or the top screen's left
/// bar item standing in for it.
Result goBack();

// Waiting. Under a manual clock, waiting for animations moves the clock on in steps of 50 ms.
/// Every animation, controller transition and keyboard slide completes on the main run loop's
/// next turn while this is on (off again after each test).
void setInstantAnimations(bool instant);
/// Runs the pending layout and display pass of every window shown.
void flushDisplay();
/// Pumps the main run loop until `predicate` holds, at most `timeout` of real time.
bool pumpUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
/// Until no animation or transition is pending; then the windows' pending passes run.
bool waitForIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
/// Until a view showing `text` is seen.
bool waitForText(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Looking.
/// The view and what it holds, one line a view, indented two spaces a level:
/// `Class (x y; w h) "text"`, with the tag, the accessibility label and the controller owning
/// the view when there are; hidden views are left out.
std::string describeView(const View& view);
/// Every tree seen, back first.
std::string describeScreen();
/// What is seen as an image of the screen (every window shown, by level, the keyboard and any
/// alert among them); null without a key window.
ImageRef renderScreenImage();
/// renderScreenImage as a PNG file, written atomically.
std::optional<ns::Error> renderScreen(const std::string& path);

} // namespace ui::testing
