/*
 * These tests open ZolPopUpSubViewController and RZPopUpSubViewController panels over a PageScreen
 * shown in a window made in SetUp and hidden in TearDown. open() attaches the shared PopUpOwner as
 * delegate before adding the pop-up's view, and records that view so the owner can remove it when
 * the close animation finishes. While a panel grows or shrinks, its snapshot image view stands in
 * for the live content. Timing tests step a ManualClock and drain the main loop to catch each
 * stage. A last test places an AdaptiveShadowDialog inside a pop-up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/Skin.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolPopUpSubViewController.h"
#include "framework/ZolViewController.h"
#include "support/FrameworkTesting.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// The screen the pop-ups open over: a titled page with some text.
class PageScreen : public ZolViewController {
    UI_CLASS(PageScreen)
    void viewDidLoad() override
    {
        // The base viewDidLoad runs before the two-line label is added.
        ZolViewController::viewDidLoad();
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 30, 280, 60));
        label->setNumberOfLines(0);
        label->setText("本次月经开始日期：6月1日\n周期：28天");
        view()->addSubview(label);
    }
};

// Hears both pop-ups; takes a closed pop-up's view away as owners do.
class PopUpOwner : public ZolPopUpSubViewControllerDelegate,
                   public RZPopUpSubViewControllerDelegate {
public:
    // Counts finished closes and removes the recorded view if there is one. In the Zol test that
    // removal is what brings the willDidUnLoad count to 1.
    void closeAnimationFinished() override
    {
        ++finished;
        if (view)
            view->removeFromSuperview();
    }
    void willDidUnLoad() override { ++unloads; }
    // Counts close requests; the RZ panel only asks and never closes itself.
    void onCloseButtonClicked() override { ++closeRequests; }

    // Set by open(). The RZ test builds its pop-up directly, so this stays empty and the test
    // removes the host itself.
    ui::ViewRef view;
    int finished = 0;
    int unloads = 0;
    int closeRequests = 0;
};

class PopUpPanelTest : public ::testing::Test {
protected:
    // Each test starts with the page shown as the root of a new key window, on a reset toolkit
    // with the classic skin.
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        Skin::useClassic();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        automation::flushDisplay();
    }
    void TearDown() override { window->setHidden(true); }

    // A plain 300 × 200 panel with a button.
    static ui::ViewRef panel()
    {
        auto panel = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 200));
        panel->setBackgroundColor(ui::Color::whiteColor());
        // The button's title "知道了" is how the tests find it with tapText and findByText.
        auto button = std::make_shared<ui::Button>(ui::Rect(100, 150, 100, 40));
        button->setTitle("知道了", ui::kControlStateNormal);
        button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
        panel->addSubview(button);
        return panel;
    }

    // The delegate and owner->view are set before the view goes on screen, so every callback from
    // the opening onward reaches the owner.
    template <class PopUp> std::shared_ptr<PopUp> open(const ui::ViewRef& content)
    {
        auto popUp = std::make_shared<PopUp>(content);
        popUp->setDelegate(owner);
        owner->view = popUp->view();
        screen->view()->addSubview(popUp->view());
        return popUp;
    }

    // True only when view's direct superview is host.
    static bool shows(const ui::View& host, const ui::ViewRef& view)
    {
        return view->superview().get() == &host;
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<PageScreen> screen = std::make_shared<PageScreen>();
    // One owner per fixture, shared by every pop-up a test opens.
    std::shared_ptr<PopUpOwner> owner = std::make_shared<PopUpOwner>();
};

} // namespace

TEST_F(PopUpPanelTest, the_panel_grows_in_from_a_snapshot_and_shrinks_away_again)
{
    ns::testing::ManualClock clock;
    const ui::ViewRef content = panel();
    auto popUp = open<ZolPopUpSubViewController>(content);
    const ui::ViewRef host = popUp->view();
    // The host covers the 320 × 548 page with a clear background, and the panel lies at (10, 130).
    EXPECT_EQ(host->frame(), ui::Rect(0, 0, 320, 548));
    EXPECT_EQ(host->backgroundColor(), ui::Color::clearColor());
    EXPECT_FALSE(popUp->background()->superview()) << "no paper on a pop-up";
    EXPECT_EQ(content->frame(), ui::Rect(10, 130, 300, 200));

    // The snapshot stands in for the panel while it grows, overshooting by 10 and 15 points.
    const auto snapshot = popUp->contentScreenshotImageView();
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(snapshot->image());
    EXPECT_EQ(snapshot->image()->size(), ui::Size(300, 200));
    EXPECT_TRUE(shows(*host, snapshot));
    EXPECT_FALSE(content->superview());
    // Overshoot frame: x 10 − 10 = 0, y 130 − 15 = 115, size 300 + 20 by 200 + 30.
    EXPECT_EQ(snapshot->frame(), ui::Rect(0, 115, 320, 230));
    // It holds the overshoot up to 0.44 s and has settled by 0.45 s. The live panel takes over by
    // 0.55 s.
    clock.advance(0.44);
    ns::testing::drainMainLoop();
    EXPECT_EQ(snapshot->frame(), ui::Rect(0, 115, 320, 230));
    clock.advance(0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(snapshot->frame(), content->frame()) << "settles on the panel at 0.45 s";
    EXPECT_FALSE(content->superview());
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(shows(*host, content)) << "the live panel at 0.55 s";
    EXPECT_FALSE(snapshot->superview());
    EXPECT_EQ(content->frame(), ui::Rect(10, 130, 300, 200));
    EXPECT_TRUE(automation::tapText("知道了"));

    // Closing swells around the view's middle, 44 points below the open panel, then shrinks.
    popUp->close();
    EXPECT_FALSE(content->superview());
    EXPECT_TRUE(shows(*host, snapshot));
    // 115 + 44 = 159. The 230-point box is centred on the host's middle, 274 = 548 ÷ 2, so its top
    // is 274 − 115.
    EXPECT_EQ(snapshot->frame(), ui::Rect(0, 159, 320, 230));
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    // After 0.1 s the snapshot shrinks to 20 × 30, still centred on (160, 274).
    EXPECT_EQ(snapshot->frame(), ui::Rect(150, 259, 20, 30));
    EXPECT_EQ(owner->finished, 0);
    clock.advance(0.15);
    ns::testing::drainMainLoop();
    // The close finishes by 0.25 s, and the owner's removal of the host triggers the unload.
    EXPECT_EQ(owner->finished, 1);
    EXPECT_FALSE(host->superview()) << "the owner took it away";
    EXPECT_EQ(owner->unloads, 1) << "its view disappeared";
    EXPECT_EQ(owner->closeRequests, 0);
}

TEST_F(PopUpPanelTest, a_close_during_the_opening_finishes_once_and_the_panel_stays_away)
{
    ns::testing::ManualClock clock;
    // 0.2 falls in the growth and 0.5 in the swap from snapshot to live panel.
    for (const double closeAt : {0.2, 0.5}) {
        SCOPED_TRACE(closeAt);
        owner->finished = 0;
        const ui::ViewRef content = panel();
        auto popUp = open<ZolPopUpSubViewController>(content);
        const ui::ViewRef host = popUp->view();
        clock.advance(closeAt);
        ns::testing::drainMainLoop();
        popUp->close();
        // 20 steps of 0.05 s give one second, well past any close.
        for (int step = 0; step < 20; ++step) {
            clock.advance(0.05);
            ns::testing::drainMainLoop();
        }
        EXPECT_EQ(owner->finished, 1);
        EXPECT_FALSE(content->superview()) << "the opening did not bring the panel back";
    }
}

TEST_F(PopUpPanelTest, the_rz_panel_sits_below_its_offset_and_a_tap_outside_only_asks_to_close)
{
    ns::testing::ManualClock clock;
    struct Case {
        int32_t preset;
        int32_t offset;
        double top;
    };
    // Preset 0 gives offset 64, and 100 stays 100. The panel top is offset + 68: 132 and 168.
    for (const Case c : {Case{0, 64, 132}, Case{100, 100, 168}}) {
        SCOPED_TRACE(c.preset);
        *owner = PopUpOwner{};
        const ui::ViewRef content = panel();
        auto popUp = std::make_shared<RZPopUpSubViewController>(content);
        popUp->setOffset(c.preset);
        popUp->setDelegate(owner);
        screen->view()->addSubview(popUp->view());
        const ui::ViewRef host = popUp->view();
        EXPECT_EQ(host->frame(), ui::Rect(0, 0, 320, 568)) << "the whole screen";
        EXPECT_EQ(popUp->offset(), c.offset);
        EXPECT_EQ(content->frame(), ui::Rect(10, c.top, 300, 200));
        // The RZ snapshot starts on the panel's own frame, with no overshoot.
        EXPECT_EQ(popUp->contentScreenshotImageView()->frame(), content->frame());
        for (const double step : {0.45, 0.1}) {
            clock.advance(step);
            ns::testing::drainMainLoop();
        }
        EXPECT_TRUE(shows(*host, content));
        EXPECT_FALSE(popUp->contentScreenshotImageView()->superview());

        // Taps outside the panel only ask; a tap on the panel's own button does not.
        ASSERT_TRUE(automation::tapAt(host, ui::Point{160, 40}));
        ASSERT_TRUE(automation::tapAt(host, ui::Point{5, 500}));
        ASSERT_TRUE(automation::tapText("知道了"));
        EXPECT_EQ(owner->closeRequests, 2);
        popUp->onCloseClicked();
        EXPECT_EQ(owner->closeRequests, 3) << "the panel's own close control asks the same";
        EXPECT_EQ(owner->finished, 0);
        EXPECT_EQ(owner->unloads, 0);
        EXPECT_TRUE(shows(*screen->view(), host)) << "it never closes itself";

        popUp->close();
        // The close snapshot is centred on the 568-point host's middle, 284, so its top is 284 −
        // 115. This does not depend on the offset.
        EXPECT_EQ(popUp->contentScreenshotImageView()->frame(),
                  ui::Rect(0, 284 - 100 - 15, 320, 230));
        clock.advance(0.1);
        ns::testing::drainMainLoop();
        // Shrunk to 20 × 30 around (160, 284).
        EXPECT_EQ(popUp->contentScreenshotImageView()->frame(), ui::Rect(150, 269, 20, 30));
        clock.advance(0.15);
        ns::testing::drainMainLoop();
        EXPECT_EQ(owner->finished, 1);
        // Removing the host by hand is what fires the unload callback here.
        host->removeFromSuperview();
        EXPECT_EQ(owner->unloads, 1);
    }
}

TEST_F(PopUpPanelTest, the_rz_panel_scales_its_gap_with_the_screen_width)
{
    // A 375 × 667 main screen, set for the rest of this test.
    ui::Screen::mainScreen()->setSize(ui::Size{375, 667});
    automation::setInstantAnimations(true);
    auto wide = std::make_shared<ui::Window>();
    auto page = std::make_shared<PageScreen>();
    wide->setRootViewController(page);
    wide->makeKeyAndVisible();
    const ui::ViewRef content = panel();
    auto popUp = std::make_shared<RZPopUpSubViewController>(content);
    page->view()->addSubview(popUp->view());
    // 375 ÷ 320 × 68 = 79.69, taken whole.
    EXPECT_EQ(content->frame(), ui::Rect(37.5, 64 + 79, 300, 200));
    automation::waitForIdle();
    EXPECT_TRUE(automation::findByText("知道了"));

    // The interface file's background dims the screen behind; the controller only points at it.
    ASSERT_TRUE(popUp->backgroundImageView());
    // The background spans the whole 375 × 667 screen.
    EXPECT_EQ(popUp->backgroundImageView()->frame(), ui::Rect(0, 0, 375, 667));
    popUp->setBackgroundAlpha(0.5);
    EXPECT_EQ(popUp->backgroundImageView()->alpha(), 0.5);
    // viewDidUnload drops the controller's pointer to the background.
    popUp->viewDidUnload();
    EXPECT_FALSE(popUp->backgroundImageView());
    wide->setHidden(true);
}

TEST_F(PopUpPanelTest, a_dialog_in_a_pop_up_over_a_screen)
{
    automation::setInstantAnimations(true);
    // The dialog starts at x 10 with width 300, so its centre x is 160.
    auto dialog = std::make_shared<AdaptiveShadowDialog>(ui::Rect(10, 0, 300, 200));
    dialog->setAlertContent(
        "您的本次月经已经持续了10天，比平时长了很多。如果身体不适，请及时就医。",
        std::string_view("要把今天记为经期结束吗？"));
    dialog->confirmButton()->setTitle("是的，结束了", ui::kControlStateNormal);
    dialog->cancelButton()->setTitle("还没有", ui::kControlStateNormal);
    int confirms = 0;
    dialog->confirmButton()->addAction([&confirms](ui::Control&) { ++confirms; },
                                       ui::kControlEventTouchUpInside);
    auto popUp = open<ZolPopUpSubViewController>(dialog);
    automation::waitForIdle();
    EXPECT_TRUE(shows(*popUp->view(), dialog));
    EXPECT_EQ(rz::centerX(*dialog), 160);
    // The dialog is centred 44 points above the host's middle at 274.
    EXPECT_EQ(rz::centerY(*dialog), 274 - 44);
    ASSERT_TRUE(automation::tapText("是的，结束了"));
    // The confirm action runs once for the single tap.
    EXPECT_EQ(confirms, 1);
    ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("dialog-pop-up.png")));
}
