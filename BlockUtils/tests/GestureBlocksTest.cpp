// Gesture recognizers, tap helpers and bar button items with blocks: the handler at once or
// after a delay, with the location of the action and the state of the call; cancels that skip
// every call scheduled before them; tap recognizers that wait only on equal counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/UIKit/UIBarButtonItem+BlockUtils.h"
#include "BlockUtils/UIKit/UIGestureRecognizer+BlockUtils.h"
#include "BlockUtils/UIKit/UIView+BlockUtils.h"
#include "coregraphics/Context.h"
#include "foundation/Format.h"
#include "foundation/Testing.h"
#include "runtime/Block.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "uikit/Automation.h"
#include "uikit/RuntimeTypes.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/View.h"
#include "uikit/Window.h"

using namespace blockutils;

namespace {

using Log = std::vector<std::string>;

// Each test gets a key window holding a 100×100 view, a manual clock for delayed handlers, and a
// log that handlers append to.
class GestureBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<ui::Window>();
        view = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
        window->addSubview(view);
        window->makeKeyAndVisible();
        // Lets the window settle before any tap is simulated.
        ui::testing::waitForIdle();
    }
    // A tap recognizer on the view whose handler logs the state and the location.
    std::shared_ptr<ui::TapGestureRecognizer> recognizer(double delay)
    {
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        // The handler receives the sender, the recognizer's state as a long, and the location.
        // Delay 0 runs it inside the action; a positive delay runs it later on the main loop.
        bu_initWithHandler(*tap, rt::makeBlock([this](const rt::Id&, long state, ui::Point where) {
            log.push_back(ns::format("state %ld at %g,%g", state, where.x, where.y));
        }),
                           delay);
        view->addGestureRecognizer(tap);
        return tap;
    }
    // Returns the log and leaves it empty, so each check sees only new entries.
    Log take() { return std::exchange(log, Log{}); }

    // Drives delayed calls: tests advance it and then drain the main loop to fire what is due.
    ns::testing::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    Log log;
};

} // namespace

TEST_F(GestureBlocksTest, the_handler_runs_inside_the_action_or_later_with_the_state_of_then)
{
    auto now = recognizer(0);
    ASSERT_TRUE(ui::testing::tap(view));
    EXPECT_EQ(take(), (Log{"state 3 at 50,50"})) << "inside the action, recognised";
    // Disabled so that only the next recognizer reacts to later taps.
    now->setEnabled(false);

    auto later = recognizer(0.5);
    EXPECT_DOUBLE_EQ(bu_handlerDelay(*later), 0.5);
    ASSERT_TRUE(ui::testing::tap(view));
    // Draining without advancing the clock runs nothing, because the call is due only after 0.5
    // seconds.
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(), Log{});
    clock.advance(0.5);
    ns::testing::drainMainLoop();
    // The delayed call logs the state the recognizer has when the call runs.
    EXPECT_EQ(take(), (Log{ns::format("state %ld at 50,50", static_cast<long>(later->state()))}));

    // A cancel before the time keeps the handler from running.
    ASSERT_TRUE(ui::testing::tap(view));
    bu_cancel(*later);
    // Advancing past the delay and draining shows the scheduled call was skipped.
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(), Log{});

    // With the delay back at zero and the handler cleared, the tap logs nothing even though the
    // action runs at once.
    bu_setHandlerDelay(*later, 0);
    EXPECT_EQ(bu_handlerDelay(*later), 0);
    bu_setHandler(*later, nullptr);
    ASSERT_TRUE(ui::testing::tap(view));
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(), Log{}) << "no handler: the action is ignored";
}

TEST_F(GestureBlocksTest, the_cancel_flag_belongs_to_the_recognizer_not_to_one_call)
{
    // The next action sets the flag again, so the call scheduled before the cancel runs too.
    auto tap = recognizer(1);
    ASSERT_TRUE(ui::testing::tap(view));
    // The cancel lands 0.1 s after the first tap, before that tap's call is due at 1 s.
    clock.advance(0.1);
    bu_cancel(*tap);
    ASSERT_TRUE(ui::testing::tap(view));
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(take().size(), 2u) << "both calls run the handler";

    // A cancel after both actions stops both.
    ASSERT_TRUE(ui::testing::tap(view));
    clock.advance(0.1);
    ASSERT_TRUE(ui::testing::tap(view));
    // Here the cancel follows the second tap, so the flag is still cleared when both calls come
    // due.
    bu_cancel(*tap);
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(), Log{});
}

// Sent to the class through the runtime, these class methods make recognizers of that class; the
// handler logs the class name of its sender.
TEST_F(GestureBlocksTest, the_runtime_makes_recognizers_of_the_receiving_class_with_a_handler)
{
    auto handler = rt::makeBlock([this](const rt::Id& sender, long state, ui::Point) {
        log.push_back(ns::format("%s state %ld", rt::classOf(*sender)->name().c_str(), state));
    });
    rt::Id tapClass = rt::getClass("UITapGestureRecognizer")->object();
    auto later = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(rt::msgSend<rt::Id>(
        tapClass, rt::Selector("bu_recognizerWithHandler:delay:"), handler, 0.5));
    ASSERT_NE(later, nullptr);
    EXPECT_DOUBLE_EQ(rt::msgSend<double>(later, rt::Selector("bu_handlerDelay")), 0.5);
    EXPECT_EQ(rt::msgSend<rt::BlockRef>(later, rt::Selector("bu_handler")), handler);
    auto now = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(
        rt::msgSend<rt::Id>(tapClass, rt::Selector("bu_recognizerWithHandler:"), handler));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(bu_handlerDelay(*now), 0);

    // The should-handle answer: nothing yet, then the action's call, which a cancel stops and
    // an explicit YES lets run again.
    view->addGestureRecognizer(later);
    // Before any action, the should-handle flag reads NO.
    EXPECT_FALSE(bu_shouldHandleAction(*later));
    ASSERT_TRUE(ui::testing::tap(view));
    EXPECT_TRUE(rt::msgSend<bool>(later, rt::Selector("bu_shouldHandleAction")));
    rt::msgSend(later, rt::Selector("bu_setShouldHandleAction:"), false);
    EXPECT_FALSE(bu_shouldHandleAction(*later));
    // Setting YES again after the cancel lets the pending call run once the clock reaches 0.5.
    bu_setShouldHandleAction(*later, true);
    EXPECT_TRUE(bu_shouldHandleAction(*later));
    clock.advance(0.5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(take(), (Log{ns::format("UITapGestureRecognizer state %ld",
                                      static_cast<long>(later->state()))}));

    view->addGestureRecognizer(now);
    // With later disabled, only now reacts, and having no delay it logs during the tap.
    later->setEnabled(false);
    ASSERT_TRUE(ui::testing::tap(view));
    EXPECT_EQ(take(), (Log{"UITapGestureRecognizer state 3"})) << "inside the action";
}

// Two single-tap handlers, one double-tap handler, and a null handler that must add no recognizer.
TEST_F(GestureBlocksTest, tap_helpers_wait_only_on_equal_counts)
{
    bu_whenTapped(*view, [this] { log.push_back("single"); });
    bu_whenTapped(*view, [this] { log.push_back("second single"); });
    bu_whenDoubleTapped(*view, [this] { log.push_back("double"); });
    bu_whenTapped(*view, nullptr);
    ASSERT_EQ(view->gestureRecognizers().size(), 3u) << "an empty handler adds nothing";
    ASSERT_TRUE(ui::testing::tap(view));
    ui::testing::waitForIdle();
    EXPECT_EQ(take(), (Log{"single"})) << "the second single tap waits for the first to fail";

    // The double tap waits on no single tap: it recognises in a series the first single tap
    // recognises too.
    clock.advance(1);
    ui::testing::waitForIdle();
    // Two taps at the centre: the double-tap recognizer and the first single-tap recognizer both
    // log, while the second single-tap recognizer, waiting on the first, does not.
    ASSERT_TRUE(ui::testing::tapAt(view, ui::Point(50, 50), 2));
    ui::testing::waitForIdle();
    Log series = take();
    EXPECT_NE(std::find(series.begin(), series.end(), "double"), series.end());
    EXPECT_NE(std::find(series.begin(), series.end(), "single"), series.end());
    EXPECT_EQ(std::find(series.begin(), series.end(), "second single"), series.end());
}

// Calls the helper's block directly with each state; only Ended should log.
TEST_F(GestureBlocksTest, a_tap_helper_runs_only_for_the_recognised_state)
{
    bu_whenTapped(*view, [this] { log.push_back("tapped"); });
    // The helper's recognizer is the last one added to the view.
    auto tap = view->gestureRecognizers().back();
    rt::BlockRef handler = bu_handler(*tap);
    ASSERT_NE(handler, nullptr);
    using State = ui::GestureRecognizer::State;
    for (State state :
         {State::Began, State::Changed, State::Ended, State::Cancelled, State::Failed})
        rt::callBlock(handler, rt::Id(tap), static_cast<long>(state), ui::Point(0, 0));
    EXPECT_EQ(take(), (Log{"tapped"})) << "ended is the recognised state";
}

// bu_eachSubview visits subviews in insertion order, does nothing on a view without subviews, and
// throws on a missing block whether called directly or through the runtime.
TEST_F(GestureBlocksTest, each_subview_in_order_and_bar_button_handlers)
{
    for (int tag : {1, 2, 3}) {
        auto subview = std::make_shared<ui::View>();
        subview->setTag(tag);
        view->addSubview(subview);
    }
    std::vector<int> tags;
    bu_eachSubview(*view, [&tags](const std::shared_ptr<ui::View>& subview) {
        tags.push_back(subview->tag());
    });
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
    ui::View empty;
    bu_eachSubview(empty, [&tags](const std::shared_ptr<ui::View>&) { tags.push_back(0); });
    EXPECT_EQ(tags.size(), 3u);
    EXPECT_ANY_THROW(bu_eachSubview(*view, nullptr));
    EXPECT_ANY_THROW(rt::msgSend(view, rt::Selector("bu_eachSubview:"), rt::BlockRef()));

    // Each initialiser makes the item its own target: every tap calls the handler with it.
    std::vector<const ui::BarButtonItem*> tapped;
    auto handler = [&tapped](ui::BarButtonItem& sender) { tapped.push_back(&sender); };
    // A 20×20 image at scale 2 for the image initialisers to hold.
    auto context = cg::Context::imageContext(ui::Size(20, 20), false, 2);
    ui::ImageRef image = cg::Image::withBitmap(context->makeBitmap(), 2);
    rt::Id itemClass = rt::getClass("UIBarButtonItem")->object();
    // One item from each initialiser, the last made through alloc and a runtime message. All of
    // them append to the same tapped list.
    const std::vector<std::shared_ptr<ui::BarButtonItem>> items = {
        bu_initWithTitle("Done", ui::BarButtonItemStyle::Done, handler),
        bu_initWithImage(image, ui::BarButtonItemStyle::Plain, handler),
        bu_initWithImage(image, image, ui::BarButtonItemStyle::Plain, handler),
        bu_initWithBarButtonSystemItem(ui::BarButtonSystemItem::Trash, handler),
        std::dynamic_pointer_cast<ui::BarButtonItem>(rt::msgSend<rt::Id>(
            rt::msgSend<rt::Id>(itemClass, rt::Selector("alloc")),
            rt::Selector("bu_initWithTitle:style:handler:"), std::string("Go"), 0L,
            rt::makeBlock([&tapped](const std::shared_ptr<ui::BarButtonItem>& sender) {
                tapped.push_back(sender.get());
            }))),
    };
    std::vector<const ui::BarButtonItem*> expected;
    for (const auto& item : items) {
        ASSERT_NE(item, nullptr);
        // Two sends per item: the handler gets the item itself each time, so the expected list
        // holds each pointer twice, in item order.
        item->sendAction();
        item->sendAction();
        expected.insert(expected.end(), 2, item.get());
    }
    EXPECT_EQ(tapped, expected);
    // The landscape variant keeps the second image passed in, and the system item keeps its kind.
    EXPECT_EQ(items[2]->landscapeImagePhone(), image);
    EXPECT_EQ(items[3]->systemItem(), ui::BarButtonSystemItem::Trash);
}
