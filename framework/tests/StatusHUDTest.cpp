/*
 * Tests the shared status HUD. It covers the layout of text, spinner, image and progress ring,
 * timed self-dismissal and the disappear notifications, and the activity count kept by spinner
 * shows and pops. It also covers touch masking, moving clear of the keyboard, turning with the
 * status bar, look fallback and rendered screenshots. Every test shows the HUD over a news screen
 * in a key window on the short screen with instant animations. TearDown resets the class-wide look
 * and dismisses the HUD, because the same instance serves every test. A manual clock plus draining
 * the main loop fire timers at exact times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "framework/StatusHUD.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/NotificationSpy.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/ShapeLayer.h"
#include "uikit/TextField.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// Shortcut to the single shared instance that every static show and dismiss call acts on.
std::shared_ptr<StatusHUD> hud()
{
    return StatusHUD::sharedView();
}

// A news screen under the HUD: a button to tap through an unmasked HUD and a text field that
// brings the keyboard up.
class NewsScreen : public ui::ViewController {
public:
    // Puts a full-screen button that counts taps under a text field and six labels, so a tap that
    // passes through the HUD shows up in taps and the field can raise the keyboard.
    void viewDidLoad() override
    {
        ui::ViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::whiteColor());
        button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // The button covers the whole 320×480 short screen, so a tap anywhere the HUD does not
        // catch reaches it.
        button->setFrame(ui::Rect(0, 0, 320, 480));
        button->addAction([this](ui::Control&) { ++taps; }, ui::kControlEventTouchUpInside);
        view()->addSubview(button);
        field = std::make_shared<ui::TextField>(ui::Rect(20, 30, 280, 30));
        view()->addSubview(field);
        for (int i = 0; i < 6; ++i) {
            auto line = std::make_shared<ui::Label>(ui::Rect(20, 80 + i * 60, 280, 40));
            line->setText("月经期间可以运动吗？第" + std::to_string(i + 1) + "篇");
            view()->addSubview(line);
        }
    }

    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TextField> field;
    int taps = 0;
};

class StatusHUDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the toolkit is reset and the screen size set before the window is
        // built, and waiting for idle lets the screen load its view before any show.
        fwtest::resetToolkitWithBundleImages();
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        automation::setInstantAnimations(true);
        screen = std::make_shared<NewsScreen>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        automation::waitForIdle();
    }

    void TearDown() override
    {
        // The HUD is shared by the whole program: each test leaves it hidden, in no window, with
        // the default look (a box made while a class-wide value is set would keep it).
        StatusHUD::appearance() = StatusHUD::Look();
        StatusHUD::dismiss();
        // Waiting for idle lets the dismissal run to its end, so the next test starts with no
        // overlay.
        automation::waitForIdle();
        // A test may have turned the status bar; putting it back to portrait without animation
        // keeps the next test's layout upright.
        ui::Application::sharedApplication()->setStatusBarOrientation(
            ui::InterfaceOrientation::Portrait, false);
    }

    // Runs what the main loop has due after the clock moved on.
    static void advance(ns::testing::ManualClock& clock, double seconds)
    {
        // Moving the clock alone fires nothing; draining the main loop then runs the timers that
        // have come due.
        clock.advance(seconds);
        ns::testing::drainMainLoop();
    }

    std::shared_ptr<NewsScreen> screen;
    std::shared_ptr<ui::Window> window;
};

// Layout tests count text by hand: each UTF-16 unit 6.5 points wide in the 16-point font, lines
// 20 points tall.
class StatusHUDLayoutTest : public StatusHUDTest {
protected:
    // The fixed metrics give each UTF-16 unit an advance of 6.5/16 of the font size, so 6.5 points
    // at 16 points, and a 20-point line from ascent 15 plus descent 5.
    cg::testing::FixedTextMetrics metrics{{.advance = 6.5 / 16, .ascent = 15, .descent = 5}};
};

} // namespace

TEST_F(StatusHUDLayoutTest, the_box_grows_around_its_text)
{
    struct Case {
        const char* name;
        std::string text;
        bool image; // an image message without an image leaves out the upper area
        ui::Size box;
        ui::Rect textArea;
    };
    // 15 units measure 97.5 points and the box stays 124 wide. 17 units measure 110.5, which
    // rounds up to the even 112, and adding 24 gives 136. 40 units wrap after 30 (195 points, a
    // 196-wide label) into two 20-point lines, making the box 120 tall.
    const Case cases[] = {
        {"no text", "", false, {100, 100}, ui::Rect()},
        {"narrow text", std::string(15, 'x'), false, {124, 100}, ui::Rect(0, 66, 124, 20)},
        {"wide text: even width + 24",
         std::string(17, 'x'),
         false,
         {136, 100},
         ui::Rect(0, 66, 136, 20)},
        {"tall text beside the spinner",
         std::string(40, 'x'),
         false,
         {196 + 24, 120},
         ui::Rect(12, 66, 196, 40)}, // wrapped at 30 units: 195 points
        {"text alone", std::string(17, 'x'), true, {136, 40}, ui::Rect(0, 9, 136, 20)},
    };
    // The cases run on the same shared HUD without a dismissal in between, so each show lays out
    // again the box it already has.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.image)
            StatusHUD::showImage(nullptr, c.text);
        else
            StatusHUD::showWithStatus(c.text);
        std::shared_ptr<ui::View> box = hud()->hudView();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->bounds().size, c.box);
        EXPECT_EQ(hud()->stringLabel()->frame(), c.textArea);
        // The label is hidden exactly when the text is empty.
        EXPECT_EQ(hud()->stringLabel()->isHidden(), c.text.empty());
        if (!c.image) {
            ui::Point spinner = hud()->spinnerView()->center();
            // The spinner sits half a point past the rounded-up middle: for the 124 box, ceil(62)
            // + 0.5 = 62.5. It is at y 40.5 above text and at 50.5 without text.
            double middle = std::ceil(c.box.width / 2) + 0.5;
            EXPECT_EQ(spinner, (ui::Point{middle, c.text.empty() ? 50.5 : 40.5}));
            EXPECT_TRUE(hud()->spinnerView()->isAnimating());
        }
    }

    // An image: centred at 36 under a text, in the box's middle without one.
    StatusHUD::showSuccessWithStatus("ok");
    // With text, the image is centred at y 36 in the 124-wide box (x 62); without text, it moves
    // to the middle of the 100×100 box.
    EXPECT_EQ(hud()->imageView()->center(), (ui::Point{62, 36}));
    EXPECT_EQ(hud()->imageView()->bounds().size, (ui::Size{28, 28}));
    StatusHUD::showSuccessWithStatus("");
    EXPECT_EQ(hud()->imageView()->center(), (ui::Point{50, 50}));
    // A success show stops the spinner left animating by the spinner shows before it.
    EXPECT_FALSE(hud()->spinnerView()->isAnimating());
}

TEST_F(StatusHUDLayoutTest, the_progress_ring_fills_clockwise_from_the_top_under_the_text)
{
    StatusHUD::showProgress(0.4, "上传中");
    std::shared_ptr<ui::ShapeLayer> ring = hud()->ringLayer();
    std::shared_ptr<ui::ShapeLayer> track = hud()->backgroundRingLayer();
    ASSERT_TRUE(ring && track);
    // The ring's stroke end is the progress fraction, while the dark grey track is drawn to 1.
    EXPECT_FLOAT_EQ(ring->strokeEnd(), 0.4f);
    EXPECT_EQ(track->strokeEnd(), 1);
    // The 124-wide box centres at 62 (50 + 12), so the 28-point ring starts at x 48 and y 22, the
    // same place an image takes above text.
    EXPECT_EQ(ring->frame(), ui::Rect(50 + 12 - 14, 36 - 14, 28, 28)) << "centred like an image";
    EXPECT_EQ(ring->lineWidth(), 6);
    EXPECT_EQ(ring->strokeColor(), ui::Color::whiteColor());
    EXPECT_EQ(track->strokeColor(), ui::Color::darkGrayColor());
    // The path starts at the top of a circle of radius 14 in the layer's own space.
    ASSERT_TRUE(ring->path());
    // A bounding box of 0..28 on both axes shows a full circle of radius 14 drawn in the layer's
    // local coordinates, not the box's.
    ui::Rect box = ring->path()->boundingBox();
    EXPECT_NEAR(box.minX(), 0, 0.1);
    EXPECT_NEAR(box.minY(), 0, 0.01);
    EXPECT_NEAR(box.maxX(), 28, 0.1);
    EXPECT_NEAR(box.maxY(), 28, 0.1);
    EXPECT_FALSE(hud()->spinnerView()->isAnimating());
    // A progress show above 0 pushes no activity, so no later pop has to match it.
    EXPECT_EQ(hud()->activityCount(), 0u) << "only a show at exactly 0 counts";

    // A second progress show without text keeps the same ring layer and only moves its stroke end.
    StatusHUD::showProgress(0.9);
    EXPECT_EQ(hud()->ringLayer(), ring) << "the same ring, further on";
    EXPECT_FLOAT_EQ(ring->strokeEnd(), 0.9f);

    // A spinner show cancels the ring.
    StatusHUD::show();
    // A spinner show removes both ring layers, from the HUD and from the layer tree.
    EXPECT_FALSE(hud()->ringLayer());
    EXPECT_FALSE(hud()->backgroundRingLayer());
    EXPECT_EQ(ring->superlayer(), nullptr);
    EXPECT_TRUE(hud()->spinnerView()->isAnimating());
}

TEST_F(StatusHUDTest, an_error_message_dismisses_itself_after_its_display_time)
{
    // The manual clock lets the test step time exactly, and the spies record each will- and
    // did-disappear post.
    ns::testing::ManualClock clock;
    ns::testing::NotificationSpy willDisappear(StatusHUD::kWillDisappearNotification);
    ns::testing::NotificationSpy didDisappear(StatusHUD::kDidDisappearNotification);
    EXPECT_FALSE(StatusHUD::isVisible());

    const std::string text = "网络连接失败，请重试"; // 10 UTF-16 units
    // An error show replaces any spinner with the error image and starts a countdown whose length
    // comes from the text.
    StatusHUD::showErrorWithStatus(text);
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_EQ(hud()->overlayView()->window(), window);
    EXPECT_EQ(hud()->imageView()->image(), ui::Image::named("StatusHUD.bundle/error.png"));
    EXPECT_FALSE(hud()->imageView()->isHidden());
    EXPECT_FALSE(hud()->spinnerView()->isAnimating()) << "the spinner show is replaced at once";
    EXPECT_TRUE(automation::findByText(text));

    // The display time is 0.3 s plus 0.06 s per UTF-16 unit. Ten units give 0.9 s, so nothing is
    // posted at 0.85 s and will-disappear comes at 0.9 s.
    advance(clock, 0.85);
    EXPECT_EQ(willDisappear.count(), 0u);
    advance(clock, 0.05);
    ASSERT_EQ(willDisappear.count(), 1u) << "0.3 + 10 × 0.06 s";
    // The notification's user info carries the shown text under the status key.
    EXPECT_EQ(willDisappear.last()->userInfo()->get(StatusHUD::kStatusUserInfoKey).stringValue(),
              text);
    // After the fade duration, did-disappear follows, and the overlay and box are released.
    advance(clock, StatusHUD::kFadeDuration);
    automation::waitForIdle();
    ASSERT_EQ(didDisappear.count(), 1u);
    EXPECT_EQ(didDisappear.last()->userInfo()->get(StatusHUD::kStatusUserInfoKey).stringValue(),
              text);
    EXPECT_FALSE(hud()->overlayView());
    EXPECT_FALSE(hud()->hudView());
    EXPECT_FALSE(automation::findByText(text));

    struct Case {
        const char* text;
        double seconds;
    };
    // An empty text takes 0.3 s and ten digits take 0.9 s. One emoji is two UTF-16 units, so it
    // takes 0.42 s, and 100 units take 6.3 s.
    for (const Case& c : {Case{"", 0.3}, Case{"0123456789", 0.9}, Case{"😀", 0.42}})
        EXPECT_NEAR(StatusHUD::displayDurationForString(c.text), c.seconds, 1e-6) << c.text;
    EXPECT_NEAR(StatusHUD::displayDurationForString(std::string(100, 'x')), 6.3, 1e-5)
        << "no upper bound";
}

TEST_F(StatusHUDTest, a_show_stops_the_countdown_and_a_show_during_the_fade_keeps_it_up)
{
    ns::testing::ManualClock clock;
    ns::testing::NotificationSpy willDisappear(StatusHUD::kWillDisappearNotification);
    ns::testing::NotificationSpy didDisappear(StatusHUD::kDidDisappearNotification);

    StatusHUD::showSuccessWithStatus("已保存");
    // A spinner show right after a success message stops the success countdown. Ten seconds later
    // the HUD is still up, with spinner, text and hidden image.
    StatusHUD::showWithStatus("正在加载...");
    advance(clock, 10);
    EXPECT_EQ(willDisappear.count(), 0u) << "the timer stopped";
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_TRUE(hud()->spinnerView()->isAnimating());
    EXPECT_TRUE(hud()->imageView()->isHidden());
    EXPECT_EQ(hud()->stringLabel()->text(), "正在加载...");

    // Dismissed, then shown again before the fade ends: the clean-up finds it visible.
    automation::setInstantAnimations(false);
    // With real animations the fade takes time. The test expects a show made during the fade to
    // keep the HUD up when the fade ends.
    StatusHUD::dismiss();
    // dismiss posts will-disappear at once and sets the activity count to zero.
    EXPECT_EQ(willDisappear.count(), 1u);
    EXPECT_EQ(hud()->activityCount(), 0u);
    StatusHUD::showWithStatus("正在加载...");
    advance(clock, 1);
    EXPECT_EQ(didDisappear.count(), 0u);
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_TRUE(hud()->overlayView());
    EXPECT_TRUE(automation::findByText("正在加载..."));

    // setStatus replaces the text and lays the box out again.
    StatusHUD::setStatus(std::string(40, 'x'));
    EXPECT_GT(hud()->hudView()->bounds().size.width, 124);
}

TEST_F(StatusHUDTest, notifications_come_in_order_also_for_a_dismissal_while_hidden)
{
    // Records the names of both notifications in the order they arrive, to check that will comes
    // before did.
    std::vector<std::string> order;
    auto& center = ns::NotificationCenter::defaultCenter();
    std::vector<ns::NotificationCenter::ObserverToken> tokens;
    for (const char* name :
         {StatusHUD::kWillDisappearNotification, StatusHUD::kDidDisappearNotification}) {
        tokens.push_back(center.addObserver(
            name, nullptr, [&order](const ns::Notification& n) { order.push_back(n.name()); }));
    }

    // Dismissing a HUD that was never shown still posts both notifications, will before did.
    StatusHUD::dismiss(); // hidden all along
    automation::waitForIdle();
    EXPECT_EQ(order, (std::vector<std::string>{StatusHUD::kWillDisappearNotification,
                                               StatusHUD::kDidDisappearNotification}));

    order.clear();
    StatusHUD::show();
    StatusHUD::dismiss();
    automation::waitForIdle();
    EXPECT_EQ(order, (std::vector<std::string>{StatusHUD::kWillDisappearNotification,
                                               StatusHUD::kDidDisappearNotification}));
    // The observers are removed because their lambdas refer to the local vector, which is gone
    // once the test returns.
    for (const auto& token : tokens)
        center.removeObserver(token);
}

TEST_F(StatusHUDTest, masked_taps_post_and_stop_there_while_unmasked_taps_go_through)
{
    ns::testing::NotificationSpy touched(StatusHUD::kDidReceiveTouchEventNotification);
    struct Case {
        HudMaskType mask;
        bool blocks;
    };
    // Only HudMaskNone lets taps through. Every other mask tried, including the out-of-range value
    // 7, blocks the tap and posts a touch notification instead.
    for (const Case& c :
         {Case{HudMaskNone, false}, Case{HudMaskClear, true}, Case{HudMaskBlack, true},
          Case{HudMaskGradient, true}, Case{static_cast<HudMaskType>(7), true}}) {
        SCOPED_TRACE(c.mask);
        size_t before = touched.count();
        int tapsBefore = screen->taps;
        StatusHUD::showWithStatus("正在加载...", c.mask);
        EXPECT_EQ(hud()->maskType(), c.mask);
        // Assistive technology reads the text from what takes the touches.
        EXPECT_EQ(
            (c.blocks ? static_cast<ui::View&>(*hud()) : *hud()->hudView()).accessibilityLabel(),
            "正在加载...");
        // (160, 420) lies below the box, so under the none mask the tap reaches the news screen's
        // full-screen button.
        ASSERT_TRUE(automation::tapAt(window, ui::Point{160, 420}));
        EXPECT_EQ(touched.count() - before, c.blocks ? 1u : 0u);
        EXPECT_EQ(screen->taps - tapsBefore, c.blocks ? 0 : 1);
        EXPECT_TRUE(StatusHUD::isVisible()) << "the HUD stays";
    }
}

TEST_F(StatusHUDTest, the_box_keeps_clear_of_the_keyboard)
{
    StatusHUD::show();
    EXPECT_EQ(hud()->hudView()->center(), (ui::Point{160, 216})) << "⌊480 × 0.45⌋";

    // The keyboard comes up: its notification moves the box.
    ASSERT_TRUE(screen->field->becomeFirstResponder());
    automation::waitForIdle();
    EXPECT_EQ(hud()->visibleKeyboardHeight(), 216);
    EXPECT_EQ(hud()->hudView()->center(), (ui::Point{160, 136})) << "⌊(480 + 40 − 216) × 0.45⌋";

    // A show with the keyboard up places it from the keyboard's height as it stands.
    StatusHUD::dismiss();
    automation::waitForIdle();
    // A show after a dismissal uses the keyboard height as it stands, so the box comes back at 136
    // without a new keyboard notification.
    StatusHUD::showWithStatus("正在提交...");
    EXPECT_EQ(hud()->hudView()->center(), (ui::Point{160, 136}));

    // When the keyboard goes down, the height drops to zero and the box returns to 216.
    screen->field->resignFirstResponder();
    automation::waitForIdle();
    EXPECT_EQ(hud()->visibleKeyboardHeight(), 0);
    EXPECT_EQ(hud()->hudView()->center(), (ui::Point{160, 216}));
}

TEST_F(StatusHUDTest, the_box_turns_with_the_status_bar)
{
    StatusHUD::show();
    struct Case {
        ui::InterfaceOrientation orientation;
        ui::Point center;
        double angle;
    };
    const double pi = std::numbers::pi;
    // Upside-down mirrors 216 to 480 − 216 = 264. Landscape right and left shift x by 16 either
    // way (176 and 144) around y 240. The box turns by π, π/2, -π/2 or 0.
    for (const Case& c : {Case{ui::InterfaceOrientation::PortraitUpsideDown, {160, 264}, pi},
                          Case{ui::InterfaceOrientation::LandscapeRight, {176, 240}, pi / 2},
                          Case{ui::InterfaceOrientation::LandscapeLeft, {144, 240}, -pi / 2},
                          Case{ui::InterfaceOrientation::Portrait, {160, 216}, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        ui::Application::sharedApplication()->setStatusBarOrientation(c.orientation, false);
        automation::waitForIdle();
        std::shared_ptr<ui::View> box = hud()->hudView();
        EXPECT_EQ(box->center(), c.center);
        ui::AffineTransform turn = box->transform();
        // The angle is read as atan2(b, a) from the transform, and its length must be 1, so the
        // rotation carries no scale.
        EXPECT_NEAR(std::atan2(turn.b, turn.a), c.angle, 1e-9);
        EXPECT_NEAR(std::hypot(turn.a, turn.b), 1, 1e-9) << "no scale left in it";
    }
}

TEST_F(StatusHUDTest, each_spinner_show_is_matched_by_a_pop)
{
    ns::testing::NotificationSpy willDisappear(StatusHUD::kWillDisappearNotification);
    // Each spinner show, with or without text, pushes one activity; popActivity removes one and
    // dismisses only when the count reaches zero.
    StatusHUD::show();
    StatusHUD::showWithStatus("正在加载...");
    EXPECT_EQ(hud()->activityCount(), 2u);
    StatusHUD::popActivity();
    EXPECT_EQ(hud()->activityCount(), 1u);
    EXPECT_EQ(willDisappear.count(), 0u);
    EXPECT_TRUE(StatusHUD::isVisible());
    StatusHUD::popActivity();
    EXPECT_EQ(hud()->activityCount(), 0u);
    EXPECT_EQ(willDisappear.count(), 1u);
    automation::waitForIdle();
    EXPECT_FALSE(StatusHUD::isVisible());

    // At none already it stays at none, and dismisses again.
    StatusHUD::popActivity();
    EXPECT_EQ(hud()->activityCount(), 0u);
    EXPECT_EQ(willDisappear.count(), 2u);

    // A progress show counts once, at exactly 0.
    StatusHUD::showProgress(0);
    StatusHUD::showProgress(0.5);
    EXPECT_EQ(hud()->activityCount(), 1u);
}

TEST_F(StatusHUDTest, without_a_normal_window_the_hud_shows_nowhere)
{
    // With the only window raised to alert level there is no normal-level window to host the
    // overlay, so the overlay ends up in no window.
    window->setWindowLevel(ui::Window::kWindowLevelAlert);
    StatusHUD::showWithStatus("正在加载...");
    EXPECT_FALSE(hud()->overlayView()->window());
    EXPECT_FALSE(automation::findByText("正在加载..."));
    StatusHUD::dismiss();
    automation::waitForIdle();
    // The window level is put back to normal so later tests can find a host window again.
    window->setWindowLevel(ui::Window::kWindowLevelNormal);
}

TEST_F(StatusHUDTest, look_values_come_from_the_instance_then_the_class_then_the_default)
{
    // A HUD made here has no values of its own, so it reads the defaults: black at 0.8 alpha, a
    // bold 16-point font and the bundle error image.
    StatusHUD own;
    EXPECT_EQ(own.hudBackgroundColor(), ui::Color::white(0, 0.8));
    EXPECT_EQ(own.hudFont(), ui::Font::boldSystemFont(16));
    EXPECT_EQ(own.hudErrorImage(), ui::Image::named("StatusHUD.bundle/error.png"));

    // The class-wide value is taken and kept; the default was not.
    StatusHUD::appearance().hudBackgroundColor = ui::Color::redColor();
    EXPECT_EQ(own.hudBackgroundColor(), ui::Color::redColor());
    StatusHUD::appearance().hudBackgroundColor = ui::Color::blueColor();
    EXPECT_EQ(own.hudBackgroundColor(), ui::Color::redColor());

    // A value set on the instance beats a class value set afterwards.
    own.setHudForegroundColor(ui::Color::greenColor());
    StatusHUD::appearance().hudForegroundColor = ui::Color::blueColor();
    EXPECT_EQ(own.hudForegroundColor(), ui::Color::greenColor()) << "its own value wins";
}

TEST_F(StatusHUDTest, the_hud_looks_as_it_should)
{
    struct Shot {
        const char* file;
        std::function<void()> show;
        cg::Pixel corner; // the screen's top-left corner, behind the mask
        cg::Pixel box;    // the box's lower left, black at 0.8 over the screen
    };
    // Without a mask, the page corner stays white and the box is 0.8 black over white, 255 × 0.2 =
    // 51. Under the black mask the corner is 128 and the box is 0.2 × 128 ≈ 26.
    const Shot shots[] = {
        {"status_hud_spinner.png", [] { StatusHUD::showWithStatus("正在加载..."); },
         rgb(255, 255, 255), rgb(51, 51, 51)},
        {"status_hud_ring.png", [] { StatusHUD::showProgress(0.65, "上传中 65%"); },
         rgb(255, 255, 255), rgb(51, 51, 51)},
        {"status_hud_error_black_mask.png",
         [] {
             // The mask comes from this first show, and the error show that follows keeps it, as
             // the grey corner pixel checks.
             StatusHUD::showWithMaskType(HudMaskBlack);
             StatusHUD::showErrorWithStatus("网络连接失败，请稍后重试");
         },
         rgb(128, 128, 128), rgb(26, 26, 26)},
        {"status_hud_error_gradient_mask.png",
         [] {
             StatusHUD::showWithMaskType(HudMaskGradient);
             StatusHUD::showErrorWithStatus("网络连接失败，请稍后重试");
         },
         rgb(87, 87, 87), rgb(46, 46, 46)},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        shot.show();
        automation::waitForIdle();
        ui::ImageRef image = automation::renderScreenImage();
        ASSERT_TRUE(image);
        ui::Point middle = hud()->hudView()->center();
        // The probe 40 points left of and 45 below the box centre lies inside the box near its
        // lower-left corner; the tolerance of 12 absorbs antialiasing and rounding.
        EXPECT_TRUE(near(pixelAt(image, middle.x - 40, middle.y + 45), shot.box, 12));
        EXPECT_TRUE(near(pixelAt(image, 2, 2), shot.corner, 12));
        EXPECT_FALSE(automation::renderScreen(fwtest::screenPath(shot.file)));
        StatusHUD::dismiss();
        automation::waitForIdle();
    }
    // Every image name looked up while the shots rendered must have been found.
    EXPECT_TRUE(ui::Image::missedNames().empty());
}
