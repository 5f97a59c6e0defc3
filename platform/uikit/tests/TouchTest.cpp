/*
 * Tests how the toolkit delivers touches: which view a tap reaches, the event sequences and target
 * actions of controls, gesture recognizers that take, cancel or yield a view's touches, and
 * touches passed up the responder chain. For each test the fixture resets the toolkit and makes a
 * new window key and visible, and the test then adds its views to that window. A TouchDriver
 * synthesizes touches against the window, and its tap returns the view that was hit. TouchLog
 * views record every touch message they receive, so a test can compare the log with the expected
 * sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/UIKitTestSupport.h"
#include "uikit/Button.h"
#include "uikit/Event.h"
#include "uikit/Label.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

// A view that records the touch messages it receives (and passes nothing on).
class TouchLog : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet&, const Event&) override { log.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { log.push_back("moved"); }
    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        log.push_back("ended");
        // Converts the first touch into this view's own coordinates. For example, a tap at window
        // point (100, 100) on a view whose frame starts at (50, 50) stores (50, 50).
        lastLocation = touches.front()->locationInView(this);
    }
    void touchesCancelled(const TouchSet&, const Event&) override { log.push_back("cancelled"); }
    // Messages in the order they arrived, one entry per call; tests clear it between taps when
    // they check a later sequence.
    std::vector<std::string> log;
    // Set only by touchesEnded, so it keeps the last completed touch.
    Point lastLocation;
};

// Each test gets a fresh window from SetUp; views are added to it afterwards.
class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before the window is made, so no toolkit state from an earlier test reaches the new
        // window.
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        // Hit-testing in these tests starts from this window; a tap outside it hits nothing.
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(TouchTest, a_tap_reaches_the_frontmost_view_that_takes_touches)
{
    // A 200 by 200 view at the back that catches taps which every view in front of it passes over.
    auto back = std::make_shared<TouchLog>(Rect(0, 0, 200, 200));
    auto front = std::make_shared<TouchLog>(Rect(50, 50, 100, 100));
    // This view and the next two lie over back's corners, and each is made to refuse touches in
    // its own way.
    auto hidden = std::make_shared<TouchLog>(Rect(0, 0, 40, 40));
    auto disabled = std::make_shared<TouchLog>(Rect(160, 0, 40, 40));
    auto faded = std::make_shared<TouchLog>(Rect(0, 160, 40, 40));
    // The label's frame covers the point (180, 180), but the cases expect that tap to reach back.
    auto label = std::make_shared<Label>(Rect(160, 160, 40, 40)); // labels take no touches
    // Its frame runs to (230, 230), past back's 200 by 200 bounds.
    auto outside = std::make_shared<TouchLog>(Rect(190, 190, 40, 40));
    hidden->setHidden(true);
    disabled->setUserInteractionEnabled(false);
    // Nearly invisible but still shown; the test expects an alpha this low to be skipped by
    // hit-testing.
    faded->setAlpha(0.005);
    // Later subviews sit in front, so front, which is added after back, wins where the two
    // overlap.
    for (const auto& view : std::vector<ViewRef>{back, front, hidden, disabled, faded, label})
        window->addSubview(view);
    // A tap at (210, 210) lies inside this view's frame but outside back's bounds, so it falls
    // through to the window.
    back->addSubview(outside); // sticks out of its superview's bounds

    TouchDriver driver(window);
    struct Case {
        Point point;
        ViewRef expected;
        const char* what;
    };
    const Case cases[] = {
        {{100, 100}, front, "overlap: the front view wins"},
        {{20, 20}, back, "a hidden view is passed over"},
        {{180, 20}, back, "a view with interaction off is passed over"},
        {{20, 180}, back, "an almost transparent view is passed over"},
        {{180, 180}, back, "a label passes touches to what is behind"},
        {{210, 210}, window, "a subview outside its superview's bounds is not hit"},
        {{400, 10}, nullptr, "outside the window nothing is hit"},
    };
    // A tap returns the view that was hit, or nullptr when the point is outside the window; the
    // text names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(driver.tap(c.point), c.expected) << c.what;

    // Only the first case landed on front, so it saw exactly one began and one ended.
    EXPECT_EQ(front->log, (std::vector<std::string>{"began", "ended"}));
    // Window point (100, 100) minus front's origin (50, 50).
    EXPECT_EQ(front->lastLocation, (Point{50, 50}));
    // The taps at (20, 20) and (180, 20) fell inside these frames, yet neither view received a
    // single message.
    EXPECT_TRUE(hidden->log.empty());
    EXPECT_TRUE(disabled->log.empty());
}

TEST_F(TouchTest, a_disabled_control_lets_the_tap_through_to_the_view_behind)
{
    auto back = std::make_shared<TouchLog>(Rect(0, 0, 200, 200));
    // Its frame (10, 10, 100, 44) covers the tap point (50, 30).
    auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
    window->addSubview(back);
    window->addSubview(button);
    uitest::EventLog events;
    // Records the control events the button sends, by name and in order.
    events.watch(*button);
    button->setEnabled(false);
    TouchDriver driver(window);
    // The disabled button is passed over, so back, which lies behind it, takes the tap.
    EXPECT_EQ(driver.tap(Point{50, 30}), back);
    // The disabled button sent no control event, not even TouchDown.
    EXPECT_TRUE(events.events().empty());
    button->setEnabled(true);
    // Once enabled again, the same point hits the button.
    EXPECT_EQ(driver.tap(Point{50, 30}), button);
}

TEST_F(TouchTest, a_button_fires_up_inside_on_a_tap_and_up_outside_when_the_finger_leaves)
{
    auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
    button->setTitle("OK", kControlStateNormal);
    window->addSubview(button);
    uitest::EventLog events;
    events.watch(*button);
    TouchDriver driver(window);

    driver.tap(Point{60, 30});
    EXPECT_EQ(events.events(), (std::vector<std::string>{"TouchDown", "TouchUpInside"}));
    // The highlight lasts only while the finger is down inside.
    EXPECT_FALSE(button->isHighlighted());

    events.clear();
    // The sequence below leaves the button, comes back and leaves again; each move produces an
    // exit or enter event followed by a drag event.
    driver.touchDown(Point{60, 30});
    EXPECT_TRUE(button->isHighlighted());
    // y = 100 is below the button's bottom edge at 54, so this move sends TouchDragExit and then
    // TouchDragOutside.
    driver.touchMove(Point{60, 100});
    EXPECT_FALSE(button->isHighlighted());
    // y = 40 is back inside, so this move sends TouchDragEnter and then TouchDragInside.
    driver.touchMove(Point{60, 40});
    driver.touchMove(Point{200, 200});
    // Lifting the finger at (200, 200), outside the button, ends with TouchUpOutside instead of
    // TouchUpInside.
    driver.touchUp();
    EXPECT_EQ(events.events(),
              (std::vector<std::string>{"TouchDown", "TouchDragExit", "TouchDragOutside",
                                        "TouchDragEnter", "TouchDragInside", "TouchDragExit",
                                        "TouchDragOutside", "TouchUpOutside"}));

    events.clear();
    driver.touchDown(Point{60, 30});
    // A cancelled touch ends with TouchCancel and sends neither up event.
    driver.touchCancel();
    EXPECT_EQ(events.events(), (std::vector<std::string>{"TouchDown", "TouchCancel"}));

    events.clear();
    // With 2 as the second argument, TouchDownRepeat follows a single TouchDown.
    driver.tap(Point{60, 30}, 2);
    EXPECT_EQ(events.events(),
              (std::vector<std::string>{"TouchDown", "TouchDownRepeat", "TouchUpInside"}));
}

TEST_F(TouchTest, target_actions_follow_their_events_and_skip_targets_that_are_gone)
{
    struct Target : ns::Object {
        void tapped(Control&) { ++taps; }
        int taps = 0;
    };
    auto button = std::make_shared<Button>(Rect(0, 0, 100, 44));
    window->addSubview(button);
    auto target = std::make_shared<Target>();
    auto other = std::make_shared<Target>();
    button->addTarget(target, &Target::tapped, kControlEventTouchUpInside);
    // other is added once for two events, so a single tap calls it twice.
    button->addTarget(other, &Target::tapped, kControlEventTouchUpInside | kControlEventTouchDown);
    // Two targets, even though other covers two events.
    EXPECT_EQ(button->allTargets().size(), 2u);
    // The union of every target's events.
    EXPECT_EQ(button->allControlEvents(), kControlEventTouchUpInside | kControlEventTouchDown);

    TouchDriver driver(window);
    driver.tap(Point{10, 10});
    EXPECT_EQ(target->taps, 1);
    // Once on TouchDown and once on TouchUpInside.
    EXPECT_EQ(other->taps, 2) << "one action, two of its events";

    // Takes other off TouchDown only; it stays on TouchUpInside.
    button->removeTarget(other.get(), kControlEventTouchDown);
    // The button does not keep this target alive, so after the reset it is dropped from
    // allTargets.
    target.reset(); // a target that is gone is not sent anything
    driver.tap(Point{10, 10});
    // 2 + 1: the second tap reaches other only through TouchUpInside.
    EXPECT_EQ(other->taps, 3);
    EXPECT_EQ(button->allTargets().size(), 1u);

    // A null target together with every event removes all remaining actions, so the explicit send
    // below reaches nobody.
    button->removeTarget(nullptr, kControlEventAllEvents);
    button->sendActionsForControlEvents(kControlEventTouchUpInside);
    EXPECT_EQ(other->taps, 3);
}

TEST_F(TouchTest, a_tap_recognizer_takes_the_tap_and_cancels_the_views_touches)
{
    auto view = std::make_shared<TouchLog>(Rect(0, 0, 100, 100));
    window->addSubview(view);
    auto tap = std::make_shared<TapGestureRecognizer>();
    int recognized = 0;
    // Runs while the state is Recognized; the view's origin is (0, 0), so the location equals the
    // window point.
    tap->addAction([&](GestureRecognizer& recognizer) {
        EXPECT_EQ(recognizer.state(), GestureRecognizer::kRecognized);
        EXPECT_EQ(recognizer.locationInView(view.get()), (Point{30, 40}));
        ++recognized;
    });
    view->addGestureRecognizer(tap);
    TouchDriver driver(window);

    driver.tap(Point{30, 40});
    EXPECT_EQ(recognized, 1);
    // By default the recognizer cancels the touch the view had already begun.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "cancelled"}));
    // The state returns to Possible after the action, ready for the next touch.
    EXPECT_EQ(tap->state(), GestureRecognizer::State::Possible) << "reset for the next touch";

    view->log.clear();
    // Moves 40 points in 4 steps; the recognizer fails and the view's touch ends normally.
    driver.drag(Point{30, 40}, Point{30, 80}, 4); // moving too far is no tap
    EXPECT_EQ(recognized, 1);
    EXPECT_EQ(view->log.back(), "ended");

    // From here the view keeps its touch while the recognizer still fires.
    tap->setCancelsTouchesInView(false);
    view->log.clear();
    driver.tap(Point{30, 40});
    EXPECT_EQ(recognized, 2);
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(TouchTest, a_tap_recognizer_on_an_ancestor_yields_to_a_buttons_own_tap)
{
    auto panel = std::make_shared<View>(Rect(0, 0, 300, 300));
    auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
    panel->addSubview(button);
    window->addSubview(panel);
    auto tap = std::make_shared<TapGestureRecognizer>();
    int backgroundTaps = 0;
    tap->addAction([&](GestureRecognizer&) { ++backgroundTaps; });
    // The recognizer sits on the button's superview, not on the button.
    panel->addGestureRecognizer(tap);
    uitest::EventLog events;
    // Only TouchUpInside is recorded.
    events.watch(*button, kControlEventTouchUpInside);

    TouchDriver driver(window);
    // Inside the button: the button's own tap wins and the panel's recognizer never fires.
    driver.tap(Point{50, 30});
    EXPECT_EQ(events.events(), (std::vector<std::string>{"TouchUpInside"}));
    EXPECT_EQ(backgroundTaps, 0);
    // Outside the button but inside the panel, so the recognizer on the panel takes the tap.
    driver.tap(Point{200, 200});
    EXPECT_EQ(backgroundTaps, 1);
}

TEST_F(TouchTest, a_pan_begins_after_ten_points_and_reports_its_translation)
{
    auto view = std::make_shared<TouchLog>(Rect(0, 0, 300, 300));
    window->addSubview(view);
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<std::pair<GestureRecognizer::State, Point>> seen;
    // Records each state with its translation, and zeroes the translation on every Changed so that
    // the next report counts from there.
    pan->addAction([&](GestureRecognizer& recognizer) {
        auto& p = static_cast<PanGestureRecognizer&>(recognizer);
        seen.emplace_back(p.state(), p.translationInView(view.get()));
        if (p.state() == GestureRecognizer::State::Changed)
            p.setTranslation(Point{}, view.get());
    });
    view->addGestureRecognizer(pan);
    TouchDriver driver(window);
    driver.touchDown(Point{100, 100});
    // 5 points from the start is below the threshold, so the view receives it as an ordinary move.
    driver.touchMove(Point{105, 100});
    EXPECT_TRUE(seen.empty()) << "5 points is not yet a pan";
    // 12 points from (100, 100) passes ten, so the pan begins with translation (12, 0).
    driver.touchMove(Point{112, 100});
    // Began did not zero anything, so Changed reports the full (20, 3) from the start; the action
    // then zeroes it.
    driver.touchMove(Point{120, 103});
    // No move came after the reset, so Ended reports (0, 0).
    driver.touchUp();
    using State = GestureRecognizer::State;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(State::Began, Point{12, 0}));
    EXPECT_EQ(seen[1], std::make_pair(State::Changed, Point{20, 3}));
    EXPECT_EQ(seen[2], std::make_pair(State::Ended, Point{0, 0}));
    // The view saw the 5-point move, then had its touch cancelled once the pan began.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "moved", "cancelled"}));
}

TEST_F(TouchTest, a_delegate_can_refuse_a_recognizer_and_let_two_run_together)
{
    struct Delegate : GestureRecognizerDelegate {
        // Starts false, so the first recognizer is refused on the first tap.
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allowBegin; }
        bool shouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&) override
        {
            // Lets any pair recognize together, so the second recognizer does not block the first
            // once the first may begin.
            return true;
        }
        bool allowBegin = false;
    };
    auto view = std::make_shared<TouchLog>(Rect(0, 0, 300, 300));
    window->addSubview(view);
    auto first = std::make_shared<TapGestureRecognizer>();
    auto second = std::make_shared<TapGestureRecognizer>();
    int firstTaps = 0;
    int secondTaps = 0;
    first->addAction([&](GestureRecognizer&) { ++firstTaps; });
    second->addAction([&](GestureRecognizer&) { ++secondTaps; });
    auto delegate = std::make_shared<Delegate>();
    // Only first has a delegate; second begins without asking.
    first->setDelegate(delegate);
    view->addGestureRecognizer(first);
    view->addGestureRecognizer(second);
    TouchDriver driver(window);

    driver.tap(Point{10, 10});
    EXPECT_EQ(firstTaps, 0) << "refused by its delegate";
    EXPECT_EQ(secondTaps, 1);

    delegate->allowBegin = true;
    driver.tap(Point{10, 10});
    EXPECT_EQ(firstTaps, 1);
    // Both fire on the same tap.
    EXPECT_EQ(secondTaps, 2) << "recognized together";
}

TEST_F(TouchTest, touches_climb_the_responder_chain_until_handled)
{
    auto handler = std::make_shared<TouchLog>(Rect(0, 0, 300, 300));
    // A plain View does not handle touches, so they travel on to its superview.
    auto plain = std::make_shared<View>(Rect(10, 10, 100, 100));
    handler->addSubview(plain);
    window->addSubview(handler);
    TouchDriver driver(window);
    // The tap hits plain, but the messages are handled by handler, which is next in the chain.
    EXPECT_EQ(driver.tap(Point{20, 20}), plain);
    EXPECT_EQ(handler->log, (std::vector<std::string>{"began", "ended"}));
}
