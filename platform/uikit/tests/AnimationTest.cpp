/*
 * Tests the animation scheduler. View block animations, begin/commit blocks and Layer transactions
 * set their final values at once and hand their completions to AnimationScheduler. A completion
 * runs on a main-loop pass once the ManualClock has moved past its end time. Each test therefore
 * alternates clock.advance and drainMainLoop and checks the order vector the completions append
 * to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Layer.h"
#include "uikit/Transaction.h"
#include "uikit/View.h"

using namespace ui;
using ns::testing::drainMainLoop;
using ns::testing::ManualClock;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::resetToolkit(); }
    ManualClock clock;
    std::vector<std::string> order;
};

} // namespace

TEST_F(AnimationTest, values_change_at_once_and_completions_run_after_their_durations_in_order)
{
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    View::animateWithDuration(
        0.3, [&] { view->setFrame(Rect(100, 0, 10, 10)); },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            order.push_back("slide 0.3");
        });
    // Ends at 0.2, a 0.1 delay plus 0.1 duration, so it finishes after the plain 0.1 fade but
    // before the 0.3 slide.
    View::animateWithDuration(
        0.1, 0.1, kViewAnimationOptionCurveEaseOut, [&] { view->setAlpha(0.5); },
        [&](bool) { order.push_back("fade 0.1 after 0.1"); });
    View::animateWithDuration(
        0.1, [&] { view->setAlpha(0.2); }, [&](bool) { order.push_back("fade 0.1"); });
    // Zero duration and no animation block; its completion still waits for the next main-loop
    // pass.
    View::animateWithDuration(0, nullptr, [&](bool) { order.push_back("instant"); });

    EXPECT_EQ(view->frame(), Rect(100, 0, 10, 10)) << "the final value is set at once";
    // The value is 0.2, not 0.5: the later fade's setAlpha ran last, and both took effect at once.
    EXPECT_DOUBLE_EQ(view->alpha(), 0.2);
    EXPECT_TRUE(order.empty()) << "completions never run inside the call";
    // All four are pending until the loop runs, the zero-duration one included.
    EXPECT_EQ(AnimationScheduler::pendingCount(), 4u);

    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"instant"}));
    clock.advance(0.1);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"instant", "fade 0.1"}));
    clock.advance(0.1);
    drainMainLoop();
    clock.advance(0.1);
    drainMainLoop();
    EXPECT_EQ(order,
              (std::vector<std::string>{"instant", "fade 0.1", "fade 0.1 after 0.1", "slide 0.3"}));
    EXPECT_EQ(AnimationScheduler::pendingCount(), 0u);
}

TEST_F(AnimationTest, completions_that_start_animations_chain_in_time)
{
    // The pop-up panels grow in 0.45 s, settle in 0.1 s, then swap in the real content.
    View::animateWithDuration(0.45, nullptr, [&](bool) {
        order.push_back("grown");
        View::animateWithDuration(0.1, nullptr, [&](bool) { order.push_back("settled"); });
    });
    // 0.5 passes the grow's end. The nested 0.1 animation ends at 0.55 or 0.6, depending on
    // whether it counts from 0.45 or from when its completion ran. 0.54 is short of both and 0.6
    // reaches both.
    clock.advance(0.5);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"grown"}));
    clock.advance(0.04);
    drainMainLoop();
    EXPECT_EQ(order.size(), 1u) << "0.54 s is not yet 0.45 + 0.1 after the grow ended";
    clock.advance(0.06);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"grown", "settled"}));
}

TEST_F(AnimationTest, begin_commit_blocks_tell_a_living_delegate_when_they_stop)
{
    // Any ns::Object serves as delegate; the stop handler records the call, and here it is reached
    // only when the delegate is still alive.
    auto delegate = std::make_shared<ns::Object>();
    View::beginAnimations("slideOut");
    View::setAnimationDuration(0.3);
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopHandler([&](const std::string& name, bool finished) {
        EXPECT_TRUE(finished);
        order.push_back(name);
    });
    View::commitAnimations();

    View::beginAnimations("gone");
    View::setAnimationDuration(0.1);
    {
        auto shortLived = std::make_shared<ns::Object>();
        // shortLived dies at the end of this block, before commit, so "gone" is not reported.
        View::setAnimationDelegate(shortLived);
    }
    View::setAnimationDidStopHandler([&](const std::string& name, bool) { order.push_back(name); });
    View::commitAnimations();

    // No duration is set; its stop arrives within the first 0.2 s, before slideOut's 0.3.
    View::beginAnimations("default duration");
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopHandler([&](const std::string& name, bool) { order.push_back(name); });
    View::commitAnimations();

    clock.advance(0.2);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"default duration"}));
    clock.advance(0.1);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"default duration", "slideOut"}))
        << "a delegate that is gone hears nothing";
}

TEST_F(AnimationTest, a_transaction_completion_waits_for_its_implicit_animations)
{
    auto layer = Layer::layer();
    Transaction::begin();
    Transaction::setAnimationDuration(0.014);
    // The outer completion fires at 0.014. The nested transaction then starts a 0.25 animation, so
    // "second" is not in after a further 0.2 but is after 0.25.
    Transaction::setCompletionBlock([&] {
        order.push_back("first");
        Transaction::begin();
        Transaction::setCompletionBlock([&] { order.push_back("second"); });
        layer->setPosition(Point{5, 5}); // default duration 0.25
        Transaction::commit();
    });
    layer->setPosition(Point{1, 1});
    Transaction::commit();
    // The model value is the new position right after commit, while the animation is still
    // pending.
    EXPECT_EQ(layer->position(), (Point{1, 1}));

    drainMainLoop();
    EXPECT_TRUE(order.empty());
    clock.advance(0.014);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    clock.advance(0.2);
    drainMainLoop();
    EXPECT_EQ(order.size(), 1u);
    clock.advance(0.05);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AnimationTest, disabled_actions_and_view_layers_add_no_animation)
{
    auto view = std::make_shared<View>();
    Transaction::begin();
    Transaction::setCompletionBlock([&] { order.push_back("view layer"); });
    // A layer backing a view adds no implicit animation, and setDisableActions does the same for a
    // plain layer. Both completions therefore run on the next pass without advancing the clock.
    view->layer()->setPosition(Point{3, 3});
    Transaction::commit();

    auto layer = Layer::layer();
    Transaction::begin();
    Transaction::setDisableActions(true);
    Transaction::setCompletionBlock([&] { order.push_back("no actions"); });
    layer->setOpacity(0.5);
    Transaction::commit();

    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"view layer", "no actions"}))
        << "both complete on the next pass";
}

TEST_F(AnimationTest, settings_made_outside_a_transaction_go_to_the_implicit_one)
{
    auto layer = Layer::layer();
    // With no begin, these settings and the bounds change go into an implicit transaction that the
    // next main-loop pass commits.
    Transaction::setAnimationDuration(0.5);
    Transaction::setCompletionBlock([&] { order.push_back("implicit"); });
    layer->setBounds(Rect(0, 0, 10, 10));
    // A view animation inside the same pass also holds the completion back.
    View::animateWithDuration(0.8, nullptr);
    drainMainLoop(); // commits the implicit transaction
    clock.advance(0.5);
    drainMainLoop();
    EXPECT_TRUE(order.empty());
    // The implicit transaction's completion also waits for the 0.8 view animation: nothing at 0.5,
    // run at 0.8.
    clock.advance(0.3);
    drainMainLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"implicit"}));
}
