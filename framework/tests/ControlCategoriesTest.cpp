/*
 * Exercises the framework's add-on helpers for buttons, navigation items, timers and shape
 * drawing. The fixture puts a grey 60 × 30 button at (100, 100) on a visible window and wires its
 * action to a Counter, so taps are counted through the normal event path. The tests cover hit-test
 * insets, removing all actions, bar item spacing by system version, and block timers driven by a
 * manual clock and main-loop draining. Shapes are drawn by a custom view into a screenshot whose
 * pixels are sampled.
 */
#include <gtest/gtest.h>

#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Testing.h"
#include "framework/NSTimer+NSTimer_blocks.h"
#include "framework/UIButton+Extensions.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIColor+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UIView+DrawBaseShape.h"
#include "framework/UIView+RZ.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/NavigationItem.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// Receives the button's action; taps counts how many times a tap reached it.
class Counter : public ns::Object {
public:
    void tapped() { ++taps; }
    int taps = 0;
};

class ControlCategoriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        button->setBackgroundColor(ui::Color::grayColor());
        screen->view()->addSubview(button);
        // The action is wired once here; each test reads counter->taps to see whether a tap got
        // through.
        zol::addTarget(*button, counter, &Counter::tapped);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Button> button = std::make_shared<ui::Button>(ui::Rect(100, 100, 60, 30));
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
};

} // namespace

TEST_F(ControlCategoriesTest, insets_widen_the_touch_area_of_an_enabled_shown_button)
{
    // Without insets the button answers as every button does.
    ASSERT_TRUE(automation::tapAt(button, ui::Point{-9, 15}));
    EXPECT_EQ(counter->taps, 0);
    ASSERT_TRUE(automation::tapAt(button, ui::Point{1, 15}));
    EXPECT_EQ(counter->taps, 1);
    EXPECT_EQ(extensions::hitTestEdgeInsets(*button), ui::EdgeInsets{});

    // Negative insets grow the area on every side: 60 × 30 becomes x -10 to 70 and y -10 to 40 in
    // button coordinates.
    extensions::setHitTestEdgeInsets(*button, ui::EdgeInsets{-10, -10, -10, -10});
    EXPECT_EQ(extensions::hitTestEdgeInsets(*button), (ui::EdgeInsets{-10, -10, -10, -10}));
    ASSERT_TRUE(automation::tapAt(button, ui::Point{-9, 15}));
    EXPECT_EQ(counter->taps, 2) << "9 points outside the left edge";
    ASSERT_TRUE(automation::tapAt(button, ui::Point{69, 39}));
    EXPECT_EQ(counter->taps, 3);
    // x 70 is the right edge of that area, -10 + 80, and the edge itself counts as outside.
    ASSERT_TRUE(automation::tapAt(button, ui::Point{70, 15}));
    EXPECT_EQ(counter->taps, 3) << "the right edge of the area is outside";

    button->setEnabled(false);
    ASSERT_TRUE(automation::tapAt(button, ui::Point{-9, 15}));
    button->setEnabled(true);
    button->setHidden(true);
    // (91, 115) in the root view is 9 points left of the hidden button, inside its widened area.
    ASSERT_TRUE(automation::tapAt(screen->view(), ui::Point{91, 115}));
    EXPECT_EQ(counter->taps, 3) << "disabled or hidden: the platform's own test";
    // While hidden, even pointInside answers no for a point the insets would cover.
    EXPECT_FALSE(button->pointInside(ui::Point{-9, 15}, nullptr));

    // Insets belong to their button, not to its address: a new button starts with none.
    button->removeFromSuperview();
    button.reset();
    auto next = std::make_shared<ui::Button>(ui::Rect(0, 0, 10, 10));
    EXPECT_EQ(extensions::hitTestEdgeInsets(*next), ui::EdgeInsets{});
    // x -5 lies outside the 10-point button, and with no insets it stays outside.
    EXPECT_FALSE(next->pointInside(ui::Point{-5, 5}, nullptr));
}

TEST_F(ControlCategoriesTest, all_actions_go_at_once)
{
    // An action added through the platform's own call goes too, not only the one wired by the
    // fixture.
    button->addAction([](ui::Control&) {}, ui::kControlEventValueChanged);
    zol::removeAllActions(*button);
    // Zero means no control event has any action left.
    EXPECT_EQ(button->allControlEvents(), 0u);
    ASSERT_TRUE(automation::tap(button));
    EXPECT_EQ(counter->taps, 0);
}

TEST_F(ControlCategoriesTest, bar_items_get_a_tighter_margin_from_system_seven_on)
{
    ui::NavigationItem item;
    auto back = ui::BarButtonItem::withTitle("返回", ui::BarButtonItemStyle::Plain);
    // On the default system version a fixed-space item of width -10 goes before the given item.
    additions::addLeftBarButtonItem(item, back);
    ASSERT_EQ(item.leftBarButtonItems().size(), 2u);
    EXPECT_EQ(item.leftBarButtonItems()[0]->systemItem(), ui::BarButtonSystemItem::FixedSpace);
    EXPECT_EQ(item.leftBarButtonItems()[0]->width(), -10);
    EXPECT_EQ(item.leftBarButtonItems()[1], back);
    // The same item can be added on the right too; the spacer again comes first, at the edge.
    additions::addRightBarButtonItem(item, back);
    ASSERT_EQ(item.rightBarButtonItems().size(), 2u);
    EXPECT_EQ(item.rightBarButtonItems()[0]->width(), -10) << "the spacer at the edge";

    // Below version 7 only the item itself is added, with no spacer.
    ui::Device::currentDevice()->setSystemVersion("6.1");
    ui::NavigationItem old;
    additions::addLeftBarButtonItem(old, back);
    ASSERT_EQ(old.leftBarButtonItems().size(), 1u);
    EXPECT_EQ(old.leftBarButtonItem(), back);
}

TEST_F(ControlCategoriesTest, block_timers_call_their_block_with_the_timer_while_valid)
{
    ns::testing::ManualClock clock;
    std::vector<ns::Timer*> fired;
    // The timer is scheduled on creation with a 1-second interval, so 2 seconds and a drain fire
    // it twice.
    auto repeating = nstimer_blocks::scheduledTimerWithTimeInterval(
        1, ns::Timer::Repeats::Yes, [&](ns::Timer& timer) { fired.push_back(&timer); });
    clock.advance(2);
    ns::testing::drainMainLoop();
    ASSERT_EQ(fired.size(), 2u);
    // The block receives the timer itself, the same object the call returned.
    EXPECT_EQ(fired[0], repeating.get());
    repeating->invalidate();
    // After invalidate, later time fires nothing.
    clock.advance(5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(fired.size(), 2u);

    // This timer is created without being scheduled, so only a direct fire() calls its block.
    auto idle = nstimer_blocks::timerWithTimeInterval(
        1, ns::Timer::Repeats::No, [&](ns::Timer& timer) { fired.push_back(&timer); });
    clock.advance(2);
    ns::testing::drainMainLoop();
    EXPECT_EQ(fired.size(), 2u) << "not scheduled";
    idle->fire();
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired.back(), idle.get());
}

namespace {

// A board that draws each shape operation once, as a chart view would in its drawing pass.
class ShapeBoard : public ui::View {
public:
    ShapeBoard() : ui::View(ui::Rect(0, 0, 240, 200)) {}
    void drawRect(const ui::Rect&) override
    {
        // The fill and stroke colours set here carry into the helper calls, which the pink and
        // dark-red pixel checks rely on.
        cg::Context* context = cg::currentContext();
        context->setFillColor(ui::Color::white(1));
        context->fillRect(bounds());
        context->setFillColor(ui::Color::rgb(1, 0.6, 0.7));
        context->setStrokeColor(ui::Color::rgb(0.6, 0, 0.2));
        drawbaseshape::drawRectangleFromSetRadius(*this, ui::Rect(10, 10, 100, 60), 10, false);
        drawbaseshape::drawRectangleFromSetRadius(*this, ui::Rect(130, 10, 100, 60), 0, false);
        // With true the line is dashed, as the pixel checks along y 100 show.
        drawbaseshape::drawLineFromPoints(*this, {{10, 100}, {230, 100}}, 2, true);
        drawbaseshape::drawRectangleFrom(*this, ui::Rect(10, 120, 60, 40), 1, true);
        drawbaseshape::drawCircleWithCenter(*this, ui::Point{120, 140}, 20, false);
        drawbaseshape::drawCurveFromStart(*this, {160, 180}, {230, 120}, {170, 110}, {220, 190},
                                          false);
        // Cleared after everything else, so the area inside (20, 20, 20, 20) ends transparent even
        // over the rounded rectangle.
        drawbaseshape::clearViewWithFrame(*this, ui::Rect(20, 20, 20, 20), 5);
    }
};

} // namespace

TEST_F(ControlCategoriesTest, shapes_draw_rounded_or_square_corners_and_dashes)
{
    auto board = std::make_shared<ShapeBoard>();
    ui::ImageRef picture = rz::screenShotImage(*board);
    ASSERT_FALSE(cg::writePNG(picture, fwtest::screenPath("shapes.png")));
    const cg::Pixel white = rgb(255, 255, 255);
    const cg::Pixel pink = rgb(255, 153, 179);
    const cg::Pixel line = rgb(153, 0, 51);
    // (11.5, 11.5) lies inside the rectangle's bounds but outside its 10-point corner arc.
    EXPECT_TRUE(near(pixelAt(picture, 11.5, 11.5), white)) << "the rounded corner is cut";
    EXPECT_TRUE(near(pixelAt(picture, 60, 60), pink));
    EXPECT_TRUE(near(pixelAt(picture, 132, 12), pink)) << "radius 0: a plain rectangle";
    // x 130.2 is on the square rectangle's left edge, where the stroke colour shows.
    EXPECT_TRUE(near(pixelAt(picture, 130.2, 40), line));
    // 6 on, 3 off, starting 2 points in: 4 on, 3 off, 6 on, 3 off...
    EXPECT_TRUE(near(pixelAt(picture, 12, 100), line));
    EXPECT_TRUE(near(pixelAt(picture, 15.5, 100), white));
    EXPECT_TRUE(near(pixelAt(picture, 20, 100), line));
    EXPECT_TRUE(near(pixelAt(picture, 24.5, 100), white));
    EXPECT_TRUE(near(pixelAt(picture, 120, 140), pink)) << "the circle is filled";
    EXPECT_EQ(pixelAt(picture, 30, 30).alpha, 0) << "the cleared area lets everything through";
}
