/*
 * Checks the screen-controller life cycle by logging every appearance, layout and memory-warning
 * message that each Recorder screen receives into one shared log, then comparing slices of that
 * log with the exact expected order. Each test starts from a reset toolkit and a fresh key window.
 * take() hands back the messages gathered since the last call and empties the log, so each
 * expectation covers only the calls made after the previous take(). Animated transitions are
 * finished by advancing a manual clock by the transition duration and draining the main loop,
 * which separates the will-steps from the did-steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Automation.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// A screen that writes every life-cycle message it hears into a shared log as "name message".
class Recorder : public ViewController {
public:
    // The log pointer is shared with the fixture, so messages from several screens interleave in
    // one sequence, in the order the toolkit sends them.
    Recorder(std::string name, std::shared_ptr<Log> log)
        : m_name(std::move(name)), m_log(std::move(log))
    {
        setTitle(m_name);
    }
    // Records the load first, then adds a label reading "screen <name>", so tests can tell which
    // screen is on view by finding its text.
    void viewDidLoad() override
    {
        record("viewDidLoad");
        auto label = std::make_shared<Label>(Rect(20, 100, 200, 30));
        label->setText("screen " + m_name);
        view()->addSubview(label);
        view()->setBackgroundColor(Color::whiteColor());
    }
    void viewWillAppear(bool) override { record("viewWillAppear"); }
    void viewDidAppear(bool) override { record("viewDidAppear"); }
    void viewWillDisappear(bool) override { record("viewWillDisappear"); }
    void viewDidDisappear(bool) override { record("viewDidDisappear"); }
    void viewWillLayoutSubviews() override { record("viewWillLayoutSubviews"); }
    void viewDidLayoutSubviews() override { record("viewDidLayoutSubviews"); }
    void didReceiveMemoryWarning() override { record("didReceiveMemoryWarning"); }
    std::string className() const override { return "Recorder"; }

private:
    // Each entry is the screen's name, a space and the message, e.g. "B viewWillAppear"; take()
    // drops layout entries by searching this string for "Layout".
    void record(const char* message) { m_log->push_back(m_name + " " + message); }
    std::string m_name;
    std::shared_ptr<Log> m_log;
};

class ViewControllerTest : public ::testing::Test {
protected:
    // Toolkit state is reset before each test; the window is made key and visible so that a root
    // set on it appears at once.
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Recorder> make(const std::string& name)
    {
        return std::make_shared<Recorder>(name, log);
    }
    // The log without the layout messages, emptied.
    Log take(bool withLayout = false)
    {
        // With withLayout false, any line containing "Layout" is dropped, e.g. {"A viewDidLoad",
        // "A viewWillLayoutSubviews"} yields {"A viewDidLoad"}.
        Log taken;
        for (const auto& line : *log) {
            if (withLayout || line.find("Layout") == std::string::npos)
                taken.push_back(line);
        }
        // The whole log is cleared either way, so dropped layout lines are gone for later calls
        // too, and the next take() starts from this point.
        log->clear();
        return taken;
    }
    // Made before any screen so that make() can hand the same pointer to every Recorder.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(ViewControllerTest, a_view_loads_on_first_use_and_its_controller_follows_it_in_the_chain)
{
    auto a = make("A");
    // Construction does not create the view; the first view() call loads it and sends viewDidLoad.
    EXPECT_FALSE(a->isViewLoaded());
    ViewRef view = a->view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(a->isViewLoaded());
    // Later calls return the same view rather than loading it again, which is why the log holds a
    // single viewDidLoad.
    EXPECT_EQ(view, a->view());
    // A freshly loaded view takes the main screen's application frame.
    EXPECT_EQ(view->frame(), Screen::mainScreen()->applicationFrame());
    EXPECT_EQ(take(), (Log{"A viewDidLoad"}));
    // The controller is its view's next responder, then the view's superview.
    EXPECT_EQ(view->nextResponder(), a);
    auto host = std::make_shared<View>();
    host->addSubview(view);
    // Once the view has a superview, the controller hands events on to that host.
    EXPECT_EQ(a->nextResponder(), host);
}

TEST_F(ViewControllerTest, push_three_and_pop_to_root_in_the_platforms_order)
{
    // The manual clock holds animated transitions until the test advances it.
    ns::testing::ManualClock clock;
    auto a = make("A");
    auto navigation = std::make_shared<NavigationController>(a);
    window->setRootViewController(navigation);
    // Setting the root on the key window loads A and runs the whole appear sequence inside the
    // call; take(true) keeps the layout messages.
    EXPECT_EQ(take(true), (Log{"A viewDidLoad", "A viewWillAppear", "A viewWillLayoutSubviews",
                               "A viewDidLayoutSubviews", "A viewDidAppear"}));

    // Weak references let the test see later whether the popped screens are released, without
    // keeping them alive itself.
    std::weak_ptr<Recorder> b, c, d;
    struct Step {
        const char* name;
        Log expected;
    };
    // For each push, the messages sent within the call: the new screen loads, the old top will
    // disappear, the new one will appear and lays out.
    const Step pushes[] = {
        {"B",
         {"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear", "B viewWillLayoutSubviews",
          "B viewDidLayoutSubviews"}},
        {"C",
         {"C viewDidLoad", "B viewWillDisappear", "C viewWillAppear", "C viewWillLayoutSubviews",
          "C viewDidLayoutSubviews"}},
        {"D",
         {"D viewDidLoad", "C viewWillDisappear", "D viewWillAppear", "D viewWillLayoutSubviews",
          "D viewDidLayoutSubviews"}},
    };
    // The did-steps delivered once the slide has run its duration, old screen first, then new.
    const Log pushEnds[] = {{"A viewDidDisappear", "B viewDidAppear"},
                            {"B viewDidDisappear", "C viewDidAppear"},
                            {"C viewDidDisappear", "D viewDidAppear"}};
    int i = 0;
    for (const Step& step : pushes) {
        auto screen = make(step.name);
        (i == 0 ? b : i == 1 ? c : d) = screen;
        navigation->pushViewController(screen, true);
        // The stack changes at once; the did-steps wait for the slide.
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_EQ(screen->navigationController(), navigation);
        EXPECT_EQ(take(true), step.expected) << step.name;
        // Advancing by exactly the transition duration and draining the main loop ends the slide
        // and releases the did-steps.
        clock.advance(ViewController::kTransitionDuration);
        ns::testing::drainMainLoop();
        EXPECT_EQ(take(true), pushEnds[i]) << step.name;
        ++i;
    }
    // Four screens A to D on the stack, with one navigation item for each.
    EXPECT_EQ(navigation->viewControllers().size(), 4u);
    EXPECT_EQ(navigation->navigationBar()->items().size(), 4u);

    // The removed screens come back from the bottom up: B, C, D.
    auto popped = navigation->popToRootViewControllerAnimated(true);
    ASSERT_EQ(popped.size(), 3u);
    EXPECT_EQ(popped[0], b.lock());
    EXPECT_EQ(popped[2], d.lock());
    // Dropping the returned strong references leaves the navigation controller as the only owner,
    // so the expiry checks below test what it releases.
    popped.clear();
    // B and C were never seen: only D leaves and A comes back.
    EXPECT_EQ(take(true), (Log{"D viewWillDisappear", "A viewWillAppear",
                               "A viewWillLayoutSubviews", "A viewDidLayoutSubviews"}));
    EXPECT_EQ(navigation->viewControllers(), (NavigationController::Stack{a}));
    EXPECT_FALSE(b.expired()) << "held until the transition has ended";
    clock.advance(ViewController::kTransitionDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(true), (Log{"D viewDidDisappear", "A viewDidAppear"}));
    EXPECT_TRUE(b.expired() && c.expired() && d.expired()) << "popped screens are released";
    // The items of the popped screens are gone from the bar as well.
    EXPECT_EQ(navigation->navigationBar()->items().size(), 1u);
}

TEST_F(ViewControllerTest, pops_and_stack_changes_off_screen_run_no_appearance_steps)
{
    auto a = make("A");
    auto b = make("B");
    auto navigation = std::make_shared<NavigationController>(a);
    // Pushing without animation on a stack that is not in a window changes the stack only; no view
    // is loaded.
    navigation->pushViewController(b, false);
    EXPECT_TRUE(take(true).empty()) << "nothing loads while the stack is not shown";
    window->setRootViewController(navigation);
    // Only the top screen B loads when the stack is shown; A stays unloaded.
    EXPECT_EQ(take(), (Log{"B viewDidLoad", "B viewWillAppear", "B viewDidAppear"}));
    EXPECT_EQ(navigation->popViewControllerAnimated(false), b);
    // An unanimated pop loads A on demand and finishes both will- and did-steps inside the call,
    // old screen before new at each stage.
    EXPECT_EQ(take(), (Log{"A viewDidLoad", "B viewWillDisappear", "A viewWillAppear",
                           "B viewDidDisappear", "A viewDidAppear"}));
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr) << "the root stays";
    // Hiding the window makes the shown screen disappear, though nothing in the stack has changed.
    window->setHidden(true);
    EXPECT_EQ(take(), (Log{"A viewWillDisappear", "A viewDidDisappear"}));
}

TEST_F(ViewControllerTest, a_push_that_cannot_be_done_raises)
{
    auto a = make("A");
    auto navigation = std::make_shared<NavigationController>(a);
    auto other = std::make_shared<NavigationController>(make("X"));
    struct Case {
        std::function<void()> act;
        const char* what;
    };
    // Each case is one invalid call, and each must throw an ns::Exception named
    // NSInvalidArgumentException.
    const Case cases[] = {
        {[&] { navigation->pushViewController(a, false); }, "a screen already in the stack"},
        {[&] { navigation->pushViewController(nullptr, false); }, "nothing"},
        {[&] { navigation->pushViewController(other, false); }, "a navigation controller"},
        {[&] { navigation->pushViewController(other->topViewController(), false); },
         "a screen of another stack"},
        {[&] { navigation->popToViewController(make("Y"), false); }, "a screen not in the stack"},
    };
    for (const Case& c : cases) {
        try {
            c.act();
            // Reached only when act() returned normally.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ns::Exception& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException") << c.what;
        }
        // After every refused call the stack must still be just A, so a refusal leaves no partial
        // change.
        EXPECT_EQ(navigation->viewControllers(), (NavigationController::Stack{a})) << c.what;
    }
}

TEST_F(ViewControllerTest, a_presented_stack_takes_pushes_but_a_presented_screen_is_refused)
{
    auto root = make("R");
    window->setRootViewController(root);
    auto a = make("A");
    auto navigation = std::make_shared<NavigationController>(a);
    // The navigation controller is presented modally from the window's root, so it is on screen
    // when B is pushed.
    root->presentViewController(navigation, false);
    auto b = make("B");
    navigation->pushViewController(b, false);
    EXPECT_EQ(navigation->viewControllers(), (NavigationController::Stack{a, b}));
    // The visible screen is the top of the presented stack.
    EXPECT_EQ(ui::testing::visibleViewController(), b);

    auto presented = make("P");
    b->presentViewController(presented, false);
    // A screen already presented by B cannot go onto a stack; after the throw the stack is still
    // A, B.
    EXPECT_THROW(navigation->pushViewController(presented, false), ns::Exception);
    EXPECT_EQ(navigation->viewControllers(), (NavigationController::Stack{a, b}));
}

TEST_F(ViewControllerTest, a_modal_over_a_navigation_stack_is_the_visible_screen_until_dismissed)
{
    ns::testing::ManualClock clock;
    auto a = make("A");
    auto b = make("B");
    auto navigation = std::make_shared<NavigationController>(a);
    navigation->pushViewController(b, false);
    window->setRootViewController(navigation);
    // Discards the setup messages so that the log starts at the presentation.
    take();
    EXPECT_EQ(ui::testing::visibleViewController(), b);

    auto modal = make("M");
    int completions = 0;
    // The counter shows when the animated presentation has finished.
    b->presentViewController(modal, true, [&] { ++completions; });
    // The stack's outermost container presents; the stack's screen hears it disappear.
    EXPECT_EQ(modal->presentingViewController(), navigation);
    EXPECT_EQ(b->presentedViewController(), modal);
    EXPECT_EQ(navigation->visibleViewController(), modal);
    EXPECT_EQ(ui::testing::visibleViewController(), modal);
    EXPECT_TRUE(ui::testing::findByText("screen M"));
    EXPECT_FALSE(ui::testing::findByText("screen B")) << "the modal covers the stack";
    // At the start of the animated presentation only M's load and the will-steps have run, and the
    // completion waits.
    EXPECT_EQ(take(), (Log{"M viewDidLoad", "B viewWillDisappear", "M viewWillAppear"}));
    EXPECT_EQ(completions, 0);
    clock.advance(ViewController::kTransitionDuration);
    ns::testing::drainMainLoop();
    // After the transition duration M has appeared before B hears its did-disappear, and the
    // completion has run once.
    EXPECT_EQ(take(), (Log{"M viewDidAppear", "B viewDidDisappear"}));
    EXPECT_EQ(completions, 1);

    // A second presentation over the same container is refused.
    auto refused = make("R");
    // The container already presents M, so this call is ignored: the completion must not run and
    // R's view stays unloaded.
    b->presentViewController(refused, false, [&] { ADD_FAILURE() << "refused completion ran"; });
    EXPECT_EQ(navigation->presentedViewController(), modal);
    EXPECT_FALSE(refused->isViewLoaded());

    int dismissed = 0;
    modal->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    EXPECT_EQ(take(), (Log{"M viewWillDisappear", "B viewWillAppear"}));
    EXPECT_EQ(ui::testing::visibleViewController(), b);
    EXPECT_EQ(dismissed, 0);
    // The dismissal's did-steps and completion are delivered once the main loop goes idle.
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"B viewDidAppear", "M viewDidDisappear"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(modal->presentingViewController());
    EXPECT_TRUE(ui::testing::findByText("screen B"));

    // Nothing left to dismiss: the completion still runs, at once.
    b->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    EXPECT_EQ(dismissed, 2);
}

TEST_F(ViewControllerTest, dismissing_from_the_bottom_takes_away_the_whole_presented_chain)
{
    auto root = make("Root");
    window->setRootViewController(root);
    auto first = make("First");
    auto second = make("Second");
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    EXPECT_EQ(ui::testing::visibleViewController(), second);
    take();
    // Dismissing from Root removes both First and Second.
    root->dismissViewControllerAnimated(false);
    // Only what was seen hears it: the first presented screen was already covered.
    EXPECT_EQ(take(), (Log{"Second viewWillDisappear", "Root viewWillAppear", "Root viewDidAppear",
                           "Second viewDidDisappear"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(first->presentedViewController());
    // Only Root's view is left in the window once the chain is gone.
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ViewControllerTest, a_view_added_straight_into_a_window_makes_its_controller_appear)
{
    window->setRootViewController(make("Root"));
    auto popup = make("Popup");
    take();
    // Adding the view straight to a visible window loads it and runs the appear steps, with no
    // container involved.
    window->addSubview(popup->view());
    EXPECT_EQ(take(), (Log{"Popup viewDidLoad", "Popup viewWillAppear", "Popup viewDidAppear"}));
    // Taking it out of the window runs the disappear steps.
    popup->view()->removeFromSuperview();
    EXPECT_EQ(take(), (Log{"Popup viewWillDisappear", "Popup viewDidDisappear"}));
    // Into a view outside any window: nothing to see, nothing heard.
    auto loose = std::make_shared<View>();
    loose->addSubview(popup->view());
    EXPECT_TRUE(take().empty());
}

TEST_F(ViewControllerTest, changing_the_root_swaps_appearance_and_views)
{
    auto first = make("First");
    auto second = make("Second");
    window->setRootViewController(first);
    take();
    window->setRootViewController(second);
    // The new root loads first; then the will-steps run old before new, and the did-steps
    // likewise.
    EXPECT_EQ(take(), (Log{"Second viewDidLoad", "First viewWillDisappear", "Second viewWillAppear",
                           "First viewDidDisappear", "Second viewDidAppear"}));
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews().front(), second->view());
    // The root's view fills the window's bounds.
    EXPECT_EQ(second->view()->frame(), window->bounds());
    EXPECT_EQ(first->appearance(), ViewController::Appearance::Disappeared);
    // A screen held by a container cannot also be a window's root.
    auto navigation = std::make_shared<NavigationController>(first);
    EXPECT_THROW(window->setRootViewController(first), ns::Exception);
    // The refused call leaves the previous root in place.
    EXPECT_EQ(window->rootViewController(), second);
}

TEST_F(ViewControllerTest, memory_warnings_reach_every_controller_whose_view_loaded)
{
    auto loaded = make("Loaded");
    // This screen never loads its view, so it gets no warning.
    auto unloaded = make("Unloaded");
    loaded->view();
    take();
    // The notification goes through the default center, and only controllers with loaded views
    // answer it.
    ns::NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_EQ(take(), (Log{"Loaded didReceiveMemoryWarning"}));
    EXPECT_TRUE(loaded->isViewLoaded()) << "views stay loaded";
}

TEST_F(ViewControllerTest, the_top_layout_guide_counts_the_status_and_navigation_bars)
{
    auto a = make("A");
    auto navigation = std::make_shared<NavigationController>(a);
    window->setRootViewController(navigation);
    // 64 is the 20 of the status bar plus the 44 of the navigation bar, whose frame is checked
    // below.
    EXPECT_EQ(a->topLayoutGuideLength(), 64);
    EXPECT_EQ(a->view()->frame(), window->bounds()) << "the screen lies under the bars";
    EXPECT_EQ(navigation->navigationBar()->frame(), Rect(0, 20, 320, 44));
    navigation->setNavigationBarHidden(true);
    // With the bar hidden, only the status bar's 20 remains.
    EXPECT_EQ(a->topLayoutGuideLength(), 20);
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    EXPECT_EQ(navigation->topLayoutGuideLength(), 20);

    // A controller whose view is only added to another screen's view keeps clear of nothing.
    auto panel = make("Panel");
    a->view()->addSubview(panel->view());
    EXPECT_EQ(panel->topLayoutGuideLength(), 0);
}

TEST_F(ViewControllerTest, a_root_set_before_its_window_shows_appears_with_the_window_as_key)
{
    // Captures which window is key at the moment viewWillAppear runs.
    struct KeyProbe : ViewController {
        void viewWillAppear(bool) override { keyAtWillAppear = Window::keyWindow(); }
        std::shared_ptr<Window> keyAtWillAppear;
    };
    auto other = std::make_shared<Window>();
    auto probe = std::make_shared<KeyProbe>();
    // This second window is not yet visible, so setting its root does not make the probe appear.
    other->setRootViewController(probe);
    EXPECT_EQ(probe->appearance(), ViewController::Appearance::Disappeared) << "window hidden";
    // Appearance waits for the window to show, and by then that window is already key.
    other->makeKeyAndVisible();
    EXPECT_EQ(probe->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(probe->keyAtWillAppear, other);
}

TEST_F(ViewControllerTest, a_root_that_pushes_a_screen_as_it_loads_shows_that_screen)
{
    // The root opens a second screen from its viewDidLoad (as a screen asked to go straight on
    // to another does): the stack shows the pushed screen, which alone appears.
    class Opener : public Recorder {
    public:
        Opener(std::shared_ptr<Log> log, std::shared_ptr<Recorder> next)
            : Recorder("Root", std::move(log)), m_next(std::move(next))
        {}
        void viewDidLoad() override
        {
            Recorder::viewDidLoad();
            // navigationController() is set here because the root is already in the stack while it
            // loads.
            navigationController()->pushViewController(m_next, true);
        }

    private:
        std::shared_ptr<Recorder> m_next;
    };
    auto next = make("Next");
    auto navigation = std::make_shared<NavigationController>(std::make_shared<Opener>(log, next));
    window->setRootViewController(navigation);
    EXPECT_EQ(navigation->topViewController(), next);
    ASSERT_TRUE(next->isViewLoaded());
    EXPECT_EQ(next->view()->superview(), navigation->view());
    // The root's view is loaded but never placed in the stack's view, so the root never appears.
    EXPECT_EQ(navigation->viewControllers().front()->view()->superview(), nullptr);
    EXPECT_EQ(take(), (Log{"Root viewDidLoad", "Next viewDidLoad", "Next viewWillAppear",
                           "Next viewDidAppear"}));
}
