/*
 * Tests the progress HUD: how it lays out its labels and indicator, which HUD a view reports, its
 * show and hide timing, work run off the main thread, rotation on a window, and drawing. HUDs are
 * added to a 320 × 480 page view. The layout tests fix text metrics so widths can be worked out by
 * hand, and the timing tests drive a manual clock and drain the main loop to fire delayed steps.
 * Helpers find the HUD's labels by text and count subviews of a type, and a delegate records which
 * HUDs reported being hidden.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

#include "coregraphics/FixedTextMetrics.h"
#include "coregraphics/ImageCodec.h"
#include "dispatch/Queue.h"
#include "foundation/Testing.h"
#include "foundation/Thread.h"
#include "framework/ProgressHUD.h"
#include "framework/ProgressHUDDelegate.h"
#include "framework/RoundProgressView.h"
#include "framework/UIView+RZ.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/Label.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

namespace {

// The HUD's label showing the text (its labels have no accessors of their own).
std::shared_ptr<ui::Label> labelShowing(ProgressHUD& hud, const std::string& text)
{
    // Returns the first direct subview that is a label with exactly this text, or null; an empty
    // string finds the empty title label.
    for (const ui::ViewRef& subview : hud.subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(subview);
        if (label && label->text() == text)
            return label;
    }
    return nullptr;
}

// Counts only direct subviews of type T, not deeper ones.
template <class T> int countOf(const ui::View& view)
{
    int count = 0;
    for (const ui::ViewRef& subview : view.subviews())
        count += std::dynamic_pointer_cast<T>(subview) != nullptr;
    return count;
}

class HiddenRecorder : public ProgressHUDDelegate {
public:
    // Stores raw pointers only to compare identity; the tests keep the HUDs alive while checking
    // them.
    void hudWasHidden(ProgressHUD& hud) override { hidden.push_back(&hud); }
    std::vector<ProgressHUD*> hidden;
};

class ProgressHUDTest : public ::testing::Test {
protected:
    void SetUp() override { fwtest::resetToolkitWithBundleImages(); }

    // A screen of 320 × 480 points; the HUDs cover it.
    std::shared_ptr<ui::View> page = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
};

// Layout tests count text by hand: every UTF-16 unit is half the font size wide and every line
// 20 points tall.
class ProgressHUDLayoutTest : public ProgressHUDTest {
protected:
    cg::testing::FixedTextMetrics metrics;
};

} // namespace

// The details text is 10 × 6 = 60 points wide and one 20-point line, so the panel is 60 + 40 by 20
// + 40 with 20-point margins.
TEST_F(ProgressHUDLayoutTest, a_details_only_message_is_framed_by_the_margins_above_the_centre)
{
    auto hud = ProgressHUD::showHUDAddedTo(*page, false);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("");
    hud->setYOffset(-20);
    hud->setDetailsLabelText("0123456789"); // 10 × 6 points in the bold 12-point font
    hud->layoutIfNeeded();

    EXPECT_EQ(hud->frame(), page->bounds());
    EXPECT_EQ(hud->size(), (ui::Size{60 + 40, 20 + 40}));
    auto details = labelShowing(*hud, "0123456789");
    ASSERT_TRUE(details);
    // x is (320 − 60) / 2 = 130; the centre is 240 − 20 = 220, so the label's top is 220 − 10 =
    // 210.
    EXPECT_EQ(details->frame(), ui::Rect(130, 210, 60, 20)) << "centre 20 points above 240";
    EXPECT_EQ(labelShowing(*hud, "")->frame().size, (ui::Size{0, 0}));
}

TEST_F(ProgressHUDLayoutTest, the_main_text_stays_on_one_line_cut_to_the_widest_content)
{
    auto hud = ProgressHUD::showHUDAddedTo(*page, false);
    hud->setMode(ProgressHUDMode::Text);
    // 50 units × 8 points in the 16-point font = 400, wider than the 240 allowed.
    const std::string longText(50, 'x'); // 400 points in the bold 16-point font
    hud->setLabelText(longText);
    const std::string wrapped(60, 'y'); // 360 points of details wrap within 240
    hud->setDetailsLabelText(wrapped);
    hud->layoutIfNeeded();
    auto label = labelShowing(*hud, longText);
    ASSERT_TRUE(label);
    // Cut to 240 wide and kept to a single 20-point line.
    EXPECT_EQ(label->frame().size, (ui::Size{240, 20})) << "320 - 4 × 20";
    auto details = labelShowing(*hud, wrapped);
    EXPECT_EQ(details->frame().size.height, 40) << "two lines";
    // The details start 4 points below the main label.
    EXPECT_EQ(details->frame().origin.y, label->frame().origin.y + 20 + 4);
    // 240 + 40 wide; 20 + 4 + 40 tall plus 40 of margins gives 104.
    EXPECT_EQ(hud->size(), (ui::Size{280, 20 + 4 + 40 + 40}));
}

TEST_F(ProgressHUDLayoutTest, modes_swap_the_indicator_and_the_panel_follows)
{
    auto hud = ProgressHUD::showHUDAddedTo(*page, false);
    hud->setLabelText("Loading"); // 56 × 20
    hud->layoutIfNeeded();
    auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(hud->indicator());
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    // Loading is 7 units × 8 = 56 wide; height is the 37-point spinner, a 4-point gap, 20 of text
    // and 40 of margins, 101 in all.
    EXPECT_EQ(hud->size(), (ui::Size{56 + 40, 37 + 4 + 20 + 40}));

    hud->setMode(ProgressHUDMode::Text);
    hud->layoutIfNeeded();
    EXPECT_FALSE(hud->indicator());
    EXPECT_EQ(countOf<ui::ActivityIndicatorView>(*hud), 0) << "the spinner is gone";
    // Without an indicator only the text and margins remain: 56 + 40 by 20 + 40.
    EXPECT_EQ(hud->size(), (ui::Size{96, 60}));

    hud->setMode(ProgressHUDMode::AnnularDeterminate);
    auto ring = std::dynamic_pointer_cast<RoundProgressView>(hud->indicator());
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isAnnular());
    hud->setMode(ProgressHUDMode::Determinate);
    // Switching from annular to determinate reuses the same RoundProgressView and leaves it
    // annular.
    EXPECT_EQ(hud->indicator(), ring) << "back to the pie keeps the same view, still a ring";
    EXPECT_TRUE(ring->isAnnular());
    hud->setProgress(0.25f);
    // setProgress is passed on to the ring.
    EXPECT_FLOAT_EQ(ring->progress(), 0.25f);

    auto custom = std::make_shared<ui::View>(ui::Rect(0, 0, 50, 10));
    hud->setCustomView(custom);
    hud->setMode(ProgressHUDMode::CustomView);
    EXPECT_EQ(hud->indicator(), custom);
    EXPECT_EQ(custom->superview().get(), hud.get());
    // The custom view becomes the indicator and the ring leaves the HUD.
    EXPECT_FALSE(ring->superview());
}

TEST_F(ProgressHUDLayoutTest, a_least_size_grows_the_panel_and_square_makes_it_square)
{
    auto hud = ProgressHUD::showHUDAddedTo(*page, false);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("OK"); // 16 × 20
    hud->setMinSize(ui::Size{200, 150});
    hud->layoutIfNeeded();
    // The panel grows to the least size, although the text needs only 56 × 60.
    EXPECT_EQ(hud->size(), (ui::Size{200, 150}));
    // The label is centred but keeps its own size: x = (320 − 16) / 2 = 152, y = 240 − 10 = 230.
    EXPECT_EQ(labelShowing(*hud, "OK")->frame(), ui::Rect(152, 230, 16, 20))
        << "the label keeps its own size";

    hud->setMinSize(ui::Size{});
    hud->setSquare(true);
    // A layout is requested again because the previous one already ran.
    hud->setNeedsLayout();
    hud->layoutIfNeeded();
    // The text needs 56 × 60; square takes the larger side, 60.
    EXPECT_EQ(hud->size(), (ui::Size{60, 60}));
}

TEST_F(ProgressHUDTest, the_view_answers_its_last_hud)
{
    EXPECT_FALSE(ProgressHUD::HUDForView(*page));
    // Returns false when no HUD was found to hide.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(*page, false));
    auto first = ProgressHUD::showHUDAddedTo(*page, false);
    // A plain view after the first HUD: the lookup skips it and still finds the last HUD.
    page->addSubview(std::make_shared<ui::View>());
    auto second = ProgressHUD::showHUDAddedTo(*page, false);
    EXPECT_EQ(ProgressHUD::HUDForView(*page), second);
    // All HUDs are listed in the order they were added.
    EXPECT_EQ(ProgressHUD::allHUDsForView(*page),
              (std::vector<std::shared_ptr<ProgressHUD>>{first, second}));

    // Hidden without removal (a HUD's default) it stays, transparent, and is still found.
    second->hide(false);
    EXPECT_TRUE(second->isFinished());
    EXPECT_EQ(second->alpha(), 0);
    EXPECT_EQ(ProgressHUD::HUDForView(*page), second);

    // Hides and removes the last HUD, leaving only the first, which hideAllHUDsForView then counts
    // as 1.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(*page, false));
    EXPECT_FALSE(second->superview()) << "hideHUDForView removes what it hides";
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(*page, false), 1);
    EXPECT_FALSE(ProgressHUD::HUDForView(*page));
}

TEST_F(ProgressHUDTest, showing_and_hiding_follow_grace_and_least_show_times)
{
    // Replaces real time, so each advance followed by draining the main loop fires only the steps
    // that are due.
    ns::testing::ManualClock clock;
    auto recorder = std::make_shared<HiddenRecorder>();

    // A grace time lets only a HUD with a running task appear.
    auto waiting = std::make_shared<ProgressHUD>(*page);
    page->addSubview(waiting);
    waiting->setGraceTime(0.5f);
    waiting->show(false);
    // The grace time has passed, but with no task running the HUD never appears.
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(waiting->alpha(), 0);
    EXPECT_FALSE(waiting->showStarted());

    // Hiding a HUD that never appeared finishes at once, without animating.
    int completions = 0;
    waiting->setDelegate(recorder);
    waiting->setCompletionBlock([&] { ++completions; });
    // Animation is asked for but skipped, and the completion and delegate each run once, at once.
    waiting->hide(true);
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(recorder->hidden.size(), 1u);
    EXPECT_EQ(recorder->hidden[0], waiting.get());

    // Seen for less than its least show time, a HUD stays until that time is up.
    auto message = ProgressHUD::showHUDAddedTo(*page, false);
    EXPECT_EQ(message->alpha(), 1);
    // Set after showing, so it counts from the moment the HUD appeared.
    message->setMinShowTime(2);
    clock.advance(0.5);
    message->hide(false);
    // Hidden at 0.5 seconds, under the 2-second least time, so the hide waits.
    EXPECT_EQ(message->alpha(), 1);
    // At 1.9 seconds it is still shown; at 2.1 the deferred hide has run.
    clock.advance(1.4);
    ns::testing::drainMainLoop();
    EXPECT_EQ(message->alpha(), 1);
    clock.advance(0.2);
    ns::testing::drainMainLoop();
    EXPECT_EQ(message->alpha(), 0);
    EXPECT_TRUE(message->isFinished());
}

TEST_F(ProgressHUDTest, a_timed_animated_hide_fades_then_removes_and_completes)
{
    ns::testing::ManualClock clock;
    auto hud = ProgressHUD::showHUDAddedTo(*page, true);
    EXPECT_EQ(hud->alpha(), 1) << "animations set their final values at once";
    // The page becomes the HUD's only owner once the test drops its pointer below.
    hud->setRemoveFromSuperViewOnHide(true);
    int completions = 0;
    hud->setCompletionBlock([&] { ++completions; });
    std::weak_ptr<ProgressHUD> weak = hud;
    // Hides after a 2-second delay, with a fade.
    hud->hide(true, 2);
    hud.reset();
    clock.advance(1.9);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ProgressHUD::HUDForView(*page), weak.lock());
    clock.advance(0.2);
    ns::testing::drainMainLoop();
    // At 2.1 seconds the fade has started but not finished.
    EXPECT_EQ(completions, 0) << "still fading";
    clock.advance(0.3);
    ns::testing::drainMainLoop();
    EXPECT_EQ(completions, 1);
    // By 2.4 seconds the fade is over: the HUD is removed, completed once, and freed, since the
    // page was its last owner.
    EXPECT_FALSE(ProgressHUD::HUDForView(*page));
    EXPECT_TRUE(weak.expired());
}

TEST_F(ProgressHUDTest, tasks_run_elsewhere_while_their_changes_reach_the_hud_on_main)
{
    auto hud = ProgressHUD::showHUDAddedTo(*page, false);
    hud->setMode(ProgressHUDMode::Determinate);
    auto target = std::make_shared<ns::Object>();
    std::weak_ptr<ns::Object> weakTarget = target;
    std::thread::id taskThread;
    std::weak_ptr<ProgressHUD> weakHud = hud;
    // The task holds only a weak pointer, so it does not keep the HUD alive itself.
    hud->showWhileExecuting(
        [&taskThread, weakHud](ns::Object* onTarget, const ns::Value& object) {
            taskThread = std::this_thread::get_id();
            EXPECT_TRUE(onTarget);
            EXPECT_EQ(object.stringValue(), "page 1");
            if (auto locked = weakHud.lock()) {
                locked->setLabelText("50%");
                locked->setProgress(0.5f);
            }
        },
        target, ns::Value("page 1"), false);
    target.reset();
    EXPECT_TRUE(hud->taskInProgress());
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return hud->isFinished(); }));
    EXPECT_NE(taskThread, std::this_thread::get_id());
    // Label text and progress set from the task's thread reach the HUD and its label on the main
    // thread.
    EXPECT_EQ(hud->labelText(), "50%");
    EXPECT_TRUE(labelShowing(*hud, "50%"));
    EXPECT_FALSE(hud->taskInProgress());
    EXPECT_FALSE(hud->indicator()) << "the clean-up forgets the indicator";
    EXPECT_EQ(countOf<RoundProgressView>(*hud), 1) << "and leaves the view in place";
    // The task's thread lets the target go as it ends, which may be just after the clean-up.
    EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return weakTarget.expired(); }))
        << "the target is let go";

    // A block on a queue: the completion runs on main once the HUD is hidden.
    auto second = ProgressHUD::showHUDAddedTo(*page, false);
    bool blockRan = false;
    bool completedOnMain = false;
    // The block runs on the serial queue; the completion runs on the main thread after the HUD has
    // finished hiding.
    second->showAnimated(
        false, [&] { blockRan = true; }, dispatch::makeSerialQueue("hud.test"),
        [&] { completedOnMain = ns::Thread::isMainThread() && second->isFinished(); });
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return completedOnMain; }));
    EXPECT_TRUE(blockRan);
    // The completion block is cleared after running, so it cannot run twice.
    EXPECT_FALSE(second->completionBlock()) << "it runs once";
}

TEST_F(ProgressHUDTest, on_a_window_the_hud_turns_with_the_interface)
{
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    auto hud = ProgressHUD::showHUDAddedTo(*window, false);
    // In portrait the rotation is the identity.
    EXPECT_EQ(hud->rotationTransform(), ui::AffineTransform::identity());

    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::LandscapeLeft);
    ns::testing::drainMainLoop();
    const auto orientation = ui::Application::sharedApplication()->statusBarOrientation();
    // The device is turned and the status bar follows; either landscape side is accepted, and the
    // turn is a quarter in the matching direction.
    ASSERT_TRUE(orientation == ui::InterfaceOrientation::LandscapeRight ||
                orientation == ui::InterfaceOrientation::LandscapeLeft);
    const double turn = orientation == ui::InterfaceOrientation::LandscapeRight
                            ? std::numbers::pi / 2
                            : -std::numbers::pi / 2;
    EXPECT_EQ(hud->rotationTransform(), ui::AffineTransform::makeRotation(turn));
    // The HUD applies the rotation as its own transform.
    EXPECT_EQ(hud->transform(), hud->rotationTransform());
}

TEST_F(ProgressHUDTest, pie_and_ring_show_a_quarter_from_the_top_clockwise)
{
    auto board = std::make_shared<ui::View>(ui::Rect(0, 0, 180, 80));
    board->setBackgroundColor(ui::Color::rgb(0.2, 0.2, 0.3));
    // The pie is centred at (50, 40) and the ring at (140, 40), each 80 points across.
    auto pie = std::make_shared<RoundProgressView>(ui::Rect(10, 0, 80, 80));
    auto ring = std::make_shared<RoundProgressView>(ui::Rect(100, 0, 80, 80));
    ring->setAnnular(true);
    pie->setProgress(0.25f);
    ring->setProgress(0.25f);
    board->addSubview(pie);
    board->addSubview(ring);
    ui::ImageRef picture = rz::screenShotImage(*board);
    // writePNG returns an error, so false means the image was written.
    ASSERT_FALSE(cg::writePNG(picture, fwtest::screenPath("round-progress.png")));

    const cg::Pixel white = rgb(255, 255, 255);
    // The board's colour, 0.2, 0.2, 0.3 of 255.
    const cg::Pixel dusk = rgb(51, 51, 77);
    EXPECT_TRUE(near(pixelAt(picture, 50 + 15, 40 - 15), white)) << "the top-right quarter";
    EXPECT_FALSE(near(pixelAt(picture, 50 - 15, 40 - 15), white)) << "the rest is faint";
    // The unfilled part is drawn faint, so it is not the plain board colour either, within a
    // tolerance of 3.
    EXPECT_FALSE(near(pixelAt(picture, 50 - 15, 40 - 15), dusk, 3));
    // The ring's radius is (80 - 5) / 2: its quarter at 45 degrees, the rest faint.
    const double reach = 37.5 / std::numbers::sqrt2;
    EXPECT_TRUE(near(pixelAt(picture, 140 + reach, 40 - reach), white));
    EXPECT_FALSE(near(pixelAt(picture, 140 - reach, 40 + reach), white));
    EXPECT_TRUE(near(pixelAt(picture, 140, 40), dusk)) << "the ring's middle is empty";
}

TEST_F(ProgressHUDTest, a_message_and_a_spinner_look_like_panels)
{
    page->setBackgroundColor(ui::Color::rgb(0.98, 0.95, 0.96));
    auto spinner = ProgressHUD::showHUDAddedTo(*page, false);
    spinner->setLabelText("正在加载");
    spinner->setYOffset(-100);
    auto message = ProgressHUD::showHUDAddedTo(*page, false);
    message->setMode(ProgressHUDMode::Text);
    message->setDetailsLabelText("联网失败，请检查网络设置");
    message->setYOffset(80);
    message->setDimBackground(true);
    page->layoutIfNeeded();
    ui::ImageRef picture = rz::screenShotImage(*page);
    ASSERT_FALSE(cg::writePNG(picture, fwtest::screenPath("hud-panels.png")));
    // The message sits 80 points below the centre, at y = 320, where its panel is near black
    // within a tolerance of 60.
    EXPECT_TRUE(near(pixelAt(picture, 160, 320), rgb(0, 0, 0, 255), 60)) << "the dark panel";
}
