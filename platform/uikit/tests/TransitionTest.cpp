/*
 * Tests view and layer animations under a manual clock: the begin/commit and block forms of
 * transitions, the automation switch that makes animations instant, and layer transitions that
 * report to their delegates. The fixture shows a window whose root is a navigation controller
 * holding a home Page, then clears the log so that each test sees only its own appearance steps.
 * Completions run only when the main loop turns, so the tests advance the clock and then call
 * drainMainLoop or waitForIdle before they check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Keyboard.h"
#include "uikit/NavigationController.h"
#include "uikit/TextField.h"
#include "uikit/Transition.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;
using ns::testing::drainMainLoop;
using ns::testing::ManualClock;
namespace automation = ui::testing;

namespace {

// A screen that logs its appearance steps.
class Page : public ViewController {
public:
    // Keeps a reference to the caller's log, so the log must outlive the page; in the fixture both
    // are members.
    explicit Page(std::vector<std::string>& log, std::string name) : m_log(log), m_name(name) {}
    void viewDidAppear(bool) override { m_log.push_back(m_name + " did appear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " did disappear"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Records delegate calls in order, writing "stop finished" when the animation ran to its end.
class Observer : public ns::Object, public AnimationDelegate {
public:
    void animationDidStart(Animation&) override { log.push_back("start"); }
    void animationDidStop(Animation&, bool finished) override
    {
        log.push_back(finished ? "stop finished" : "stop");
    }
    std::vector<std::string> log;
};

class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        home = std::make_shared<Page>(log, "home");
        navigation = std::make_shared<NavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Drops the appearance steps that the setup itself produced.
        log.clear();
    }
    ManualClock clock;
    std::vector<std::string> log;
    std::shared_ptr<Window> window;
    std::shared_ptr<Page> home;
    std::shared_ptr<NavigationController> navigation;
};

} // namespace

TEST_F(TransitionTest, a_flip_around_an_unanimated_push_completes_after_its_duration)
{
    // The begin/commit form: a 0.5 s flip of the navigation view around a push without the
    // navigation's own animation.
    auto history = std::make_shared<Page>(log, "history");
    std::vector<std::string> stops;
    auto delegate = std::make_shared<ns::Object>();
    // The name given here reaches the did-stop handler as its id, so the handler records "flip
    // done".
    View::beginAnimations("flip");
    View::setAnimationDuration(0.5);
    View::setAnimationCurve(ViewAnimationCurve::EaseInOut);
    View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, navigation->view(), true);
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopHandler([&stops](const std::string& id, bool finished) {
        stops.push_back(id + (finished ? " done" : ""));
    });
    // Pushed without the navigation controller's own animation; the flip around it supplies the
    // animation.
    navigation->pushViewController(history, false);
    View::commitAnimations();
    EXPECT_EQ(navigation->topViewController(), history) << "the push is done at once";
    // Appearance callbacks run within the push, before any time passes.
    EXPECT_EQ(log, (std::vector<std::string>{"home did disappear", "history did appear"}));

    // 0.49 s is short of the 0.5 s duration, so the handler has not run.
    clock.advance(0.49);
    drainMainLoop();
    EXPECT_TRUE(stops.empty());
    // Reaching exactly 0.5 s ends the flip with finished set.
    clock.advance(0.01);
    drainMainLoop();
    EXPECT_EQ(stops, std::vector<std::string>{"flip done"});

    // The block form: a curl of a page whose content changes inside.
    auto page = std::make_shared<View>(Rect(0, 70, 320, 300));
    // Covers the page's whole bounds and is the content that changes during the curl.
    auto front = std::make_shared<View>(page->bounds());
    page->addSubview(front);
    std::vector<double> finishedAt;
    View::transitionWithView(
        page, 0.5, kViewAnimationOptionTransitionCurlUp | kViewAnimationOptionLayoutSubviews,
        [&] { front->setAlpha(0); },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            finishedAt.push_back(clock.now().timeIntervalSince1970());
        });
    // The change block runs within the call; only the completion waits.
    EXPECT_EQ(front->alpha(), 0) << "the change is made at once";
    double start = clock.now().timeIntervalSince1970();
    clock.advance(0.4);
    drainMainLoop();
    EXPECT_TRUE(finishedAt.empty());
    clock.advance(0.1);
    drainMainLoop();
    ASSERT_EQ(finishedAt.size(), 1u);
    // The completion runs at 0.5 s after the call, to within 1e-9.
    EXPECT_NEAR(finishedAt[0] - start, 0.5, 1e-9);
}

TEST_F(TransitionTest, instant_animations_end_every_transition_on_the_next_turn)
{
    // From here every transition below ends on the next turn of the main loop, without the clock
    // moving.
    automation::setInstantAnimations(true);
    auto second = std::make_shared<Page>(log, "second");
    auto modal = std::make_shared<Page>(log, "modal");
    modal->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    bool blockDone = false;

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string expected;
    };
    // Each step names the appearance entry that must be missing just after the call and present
    // after one drain; an empty entry skips both checks.
    const Step steps[] = {
        {"push", [&] { navigation->pushViewController(second, true); }, "second did appear"},
        {"pop", [&] { navigation->popViewControllerAnimated(true); }, "home did appear"},
        {"present (cross-dissolve)", [&] { home->presentViewController(modal, true); },
         "modal did appear"},
        {"dismiss", [&] { home->dismissViewControllerAnimated(true); }, "home did appear"},
        {"view animation",
         [&] {
             // A 3 s animation that must still finish with no time passing.
             View::animateWithDuration(
                 3, [] {}, [&](bool) { blockDone = true; });
         },
         ""},
    };
    for (const Step& step : steps) {
        log.clear();
        step.act();
        // Shows that each transition still completes asynchronously while animations are instant.
        EXPECT_TRUE(step.expected.empty() ||
                    std::find(log.begin(), log.end(), step.expected) == log.end())
            << step.what << " is not over within the call";
        // One turn is enough to finish the transition.
        drainMainLoop();
        if (!step.expected.empty()) {
            EXPECT_NE(std::find(log.begin(), log.end(), step.expected), log.end()) << step.what;
        }
    }
    EXPECT_TRUE(blockDone);
    // The clock is still at its starting time.
    EXPECT_EQ(clock.now(), ManualClock::kDefaultStart) << "no time had to pass";
}

TEST_F(TransitionTest, a_layer_fade_tells_its_delegate_and_is_listed_until_it_stops)
{
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto observer = std::make_shared<Observer>();
    auto fade = std::make_shared<Transition>();
    // A new Transition defaults to the fade type.
    EXPECT_EQ(fade->type(), kTransitionFade);
    fade->setDuration(0.5);
    fade->setTimingFunction(MediaTimingFunction::Default);
    fade->setDelegate(observer);
    cover->layer()->addAnimation(fade, "animation");
    EXPECT_EQ(cover->layer()->animationForKey("animation"), fade);
    // Adding the animation tells the delegate nothing until the main loop turns.
    EXPECT_TRUE(observer->log.empty()) << "nothing is told within the call";

    // The first turn only starts the fade.
    drainMainLoop();
    EXPECT_EQ(observer->log, std::vector<std::string>{"start"});
    // At its 0.5 s duration it stops finished and is removed from the layer.
    clock.advance(0.5);
    drainMainLoop();
    EXPECT_EQ(observer->log, (std::vector<std::string>{"start", "stop finished"}));
    EXPECT_FALSE(cover->layer()->animationForKey("animation"));

    // A second fade under the same key does not cancel the first: both stop, finished.
    auto first = std::make_shared<Transition>();
    auto second = std::make_shared<Transition>();
    auto firstObserver = std::make_shared<Observer>();
    first->setDuration(0.5);
    first->setDelegate(firstObserver);
    second->setDuration(0.5);
    cover->layer()->addAnimation(first, "animation");
    // The first fade is 0.2 s in when the second takes its key.
    clock.advance(0.2);
    cover->layer()->addAnimation(second, "animation");
    cover->layer()->removeAllAnimations();
    // Right after the removal, the key is still listed.
    EXPECT_EQ(cover->layer()->animationKeys(), std::vector<std::string>{"animation"});
    // Runs until the layer's animations are over; the check after it shows that the first fade
    // still ran to its end.
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(firstObserver->log, (std::vector<std::string>{"start", "stop finished"}));
    EXPECT_TRUE(cover->layer()->animationKeys().empty());

    // A delegate that is gone is not told, and the animation still ends.
    auto orphan = std::make_shared<Transition>();
    {
        // Destroyed at the closing brace, so the transition's delegate no longer exists when it
        // runs.
        auto gone = std::make_shared<Observer>();
        orphan->setDelegate(gone);
    }
    cover->layer()->addAnimation(orphan, "orphan");
    // The animation still ends and the loop goes idle.
    EXPECT_TRUE(automation::waitForIdle());
}
