/*
 * Checks that ZolNavigationController passes rotation questions to its top screen, fits its view
 * to the key window, and finishes a left-slide push only once the slide's time has run out.
 * TurningScreen allows every orientation but upside down and UprightScreen only portrait, so
 * pushing or popping one changes the answers. The show helper makes a window with the controller
 * as its root and waits for idle, and the window field keeps that window alive for the rest of the
 * test. Either instant animations or a manual clock decide when transitions finish.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/Testing.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolViewController.h"
#include "support/FrameworkTesting.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// A screen that turns with the device.
class TurningScreen : public ZolViewController {
    // Says yes to every orientation it is asked about; its mask leaves out only upside down.
    UI_CLASS(TurningScreen)
    unsigned long long supportedInterfaceOrientations() const override
    {
        return ui::kInterfaceOrientationMaskAllButUpsideDown;
    }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override
    {
        return true;
    }
};

// A screen shown upright only.
class UprightScreen : public ZolViewController {
    // Refuses to autorotate and accepts only portrait, the opposite of TurningScreen.
    UI_CLASS(UprightScreen)
    unsigned long long supportedInterfaceOrientations() const override
    {
        return ui::kInterfaceOrientationMaskPortrait;
    }
    bool shouldAutorotate() const override { return false; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override
    {
        return orientation == ui::InterfaceOrientation::Portrait;
    }
};

class ZolNavigationControllerTest : public ::testing::Test {
protected:
    void SetUp() override { fwtest::resetToolkitWithBundleImages(); }

    void show(const std::shared_ptr<ZolNavigationController>& navigation)
    {
        // The window is kept in the fixture so it outlives this call; waiting for idle lets the
        // first appearance finish.
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        automation::waitForIdle();
    }

    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(ZolNavigationControllerTest, the_top_screen_answers_the_rotation_questions)
{
    // Instant animations make push and pop finish within the call, so the answers below already
    // come from the new top.
    automation::setInstantAnimations(true);
    auto root = std::make_shared<TurningScreen>();
    auto navigation = std::make_shared<ZolNavigationController>(root);
    show(navigation);
    // The upright screen is now on top, so its mask and its refusals become the controller's.
    navigation->pushViewController(std::make_shared<UprightScreen>(), false);
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
    EXPECT_FALSE(navigation->shouldAutorotate());
    EXPECT_FALSE(navigation->shouldAutorotateToInterfaceOrientation(
        ui::InterfaceOrientation::LandscapeLeft));

    // The whole stack stays upright while that screen is on top.
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::LandscapeLeft);
    automation::waitForIdle();
    EXPECT_EQ(ui::Application::sharedApplication()->statusBarOrientation(),
              ui::InterfaceOrientation::Portrait);

    // With the turning screen back on top, its mask and its answers come back.
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(navigation->supportedInterfaceOrientations(),
              ui::kInterfaceOrientationMaskAllButUpsideDown);
    EXPECT_TRUE(navigation->shouldAutorotateToInterfaceOrientation(
        ui::InterfaceOrientation::LandscapeLeft));
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::LandscapeRight);
    automation::waitForIdle();
    EXPECT_NE(ui::Application::sharedApplication()->statusBarOrientation(),
              ui::InterfaceOrientation::Portrait)
        << "with the turning screen on top the stack turns";
}

TEST_F(ZolNavigationControllerTest, its_view_covers_the_key_window_whatever_frame_it_had)
{
    automation::setInstantAnimations(true);
    auto navigation = std::make_shared<ZolNavigationController>(std::make_shared<TurningScreen>());
    // A frame set before showing is expected to be replaced by the window's bounds.
    navigation->view()->setFrame(ui::Rect(10, 30, 200, 300));
    show(navigation);
    EXPECT_EQ(navigation->view()->frame(), window->bounds());

    // Presented over another stack, it covers the key window as well.
    auto modal = std::make_shared<ZolNavigationController>(std::make_shared<TurningScreen>());
    // A presented controller's own frame is replaced as well once the presentation finishes.
    modal->view()->setFrame(ui::Rect(0, 100, 320, 100));
    navigation->presentViewController(modal, false);
    automation::waitForIdle();
    EXPECT_EQ(modal->view()->frame(), window->bounds());
}

TEST_F(ZolNavigationControllerTest, a_left_slide_push_changes_the_stack_only_when_the_slide_ends)
{
    // Animations are not instant here; the manual clock drives the slide's timers, so the push
    // waits until the clock is advanced.
    ns::testing::ManualClock clock;
    auto root = std::make_shared<TurningScreen>();
    auto navigation = std::make_shared<ZolNavigationController>(root);
    show(navigation);
    // Counted after showing, so the check below isolates the slide's picture.
    const size_t subviews = navigation->view()->subviews().size();

    auto next = std::make_shared<TurningScreen>();
    navigation->pushViewControllerWithLeftAnimation(next);
    // The next screen's view is loaded up front so it can be drawn into the picture that slides
    // in.
    EXPECT_TRUE(next->isViewLoaded()) << "pictured first";
    ASSERT_EQ(navigation->view()->subviews().size(), subviews + 1);
    auto slide = std::dynamic_pointer_cast<ui::ImageView>(navigation->view()->subviews().back());
    ASSERT_TRUE(slide);
    ASSERT_TRUE(slide->image());
    // The picture starts at y = 64 and keeps its own size.
    EXPECT_EQ(slide->frame(), ui::Rect(ui::Point{0, 64}, slide->image()->size()));

    // Just short of the duration, the stack still holds the root alone.
    clock.advance(ZolNavigationController::kLeftSlideDuration - 0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), root);

    // The last hundredth reaches the duration: the push happens, the picture is removed and next
    // appears at once.
    clock.advance(0.01);
    ns::testing::drainMainLoop();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController(), next);
    EXPECT_FALSE(slide->superview());
    EXPECT_EQ(next->appearance(), ui::ViewController::Appearance::Appeared)
        << "pushed without the push's own animation";
}
