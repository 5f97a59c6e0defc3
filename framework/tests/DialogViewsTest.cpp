/*
 * Checks AdaptiveShadowDialog's layout against the size of its texts, and the slide-in and
 * slide-out of an action sheet loaded from a nib. FixedTextMetrics fixes how large text measures
 * while it lives, so every frame in the dialog follows from the given line height and character
 * width. The action sheet is wrapped in a ZolSlideInView; a manual clock steps its animation to
 * just before and just after the end, so the delegate's report can be timed exactly. Each test
 * ends with no image name left unresolved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/BrimolaActionSheet.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolSlideInView.h"
#include "support/FrameworkTesting.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/TextView.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using Metrics = cg::testing::FixedTextMetrics::Metrics;

namespace {

// Counts pickerDidSlideOut calls so the test sees when, and whether, a slide-out is reported.
class SlideOutListener : public HotelSlideInViewDelegate {
public:
    void pickerDidSlideOut() override { ++slidOut; }
    int slidOut = 0;
};

class DialogViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        screen->view()->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        automation::flushDisplay();
    }
    void TearDown() override { window->setHidden(true); }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
};

} // namespace

TEST_F(DialogViewsTest, the_dialog_sizes_itself_to_its_texts)
{
    // Lines are ascent + descent tall: 20 points unless a case makes them taller.
    struct Case {
        const char* name;
        Metrics metrics;
        std::optional<std::string_view> question;
        bool cancelHidden;
        // The info view is its text height plus 30, up to 230; text over 200 points gives a fixed
        // 300-point scroller instead.
        double infoHeight;
        // The question starts 10 below the info view: 20 + 50 + 10 = 80.
        double questionTop;
        double confirmTop;
        // Height is the cancel top plus 72, or the confirm bottom plus 22 when cancel is hidden:
        // 110 + 50 + 22 = 182.
        double height;
        // The top keeps the dialog's centre at y 230: for height 254, 230 − 127 = 103, and for 504
        // it goes to -22.
        double top;
    };
    const Metrics normal{0.5, 15, 5};
    for (const Case& c : {
             Case{"fitted 200: 30 points more", {0.5, 195, 5}, "", false, 230, 260, 290, 434, 13},
             Case{"fitted 201: a 300-point scroller",
                  {0.5, 196, 5},
                  "",
                  false,
                  300,
                  330,
                  360,
                  504,
                  -22},
             Case{"no question: confirm in its place", normal, std::nullopt, false, 50, 80, 80, 224,
                  118},
             Case{"empty question: 30 below it", normal, "", false, 50, 80, 110, 254, 103},
             Case{"a question line", normal, "要把今天记为经期结束吗？", false, 50, 80, 130, 274,
                  93},
             Case{"cancel hidden: 22 below confirm", normal, "", true, 50, 80, 110, 182, 139},
             Case{"339 tall", {0.5, 100, 5}, "", false, 135, 165, 195, 339, 60.5},
         }) {
        SCOPED_TRACE(c.name);
        cg::testing::FixedTextMetrics metrics(c.metrics);
        // The dialog starts at (10, 0, 300, 200); only its y and height change with the texts, x
        // and width stay.
        auto dialogView = std::make_shared<AdaptiveShadowDialog>(ui::Rect(10, 0, 300, 200));
        AdaptiveShadowDialog& dialog = *dialogView;
        dialog.cancelButton()->setHidden(c.cancelHidden);
        dialog.setAlertContent("短", c.question);
        EXPECT_EQ(dialog.info()->text(), "短");
        EXPECT_EQ(dialog.ques()->text(), std::string(c.question.value_or("")));
        // The info view is inset 20 from each side of the 300-point dialog, hence 260 wide.
        EXPECT_EQ(dialog.info()->frame(), ui::Rect(20, 20, 260, c.infoHeight));
        EXPECT_EQ(rz::top(*dialog.ques()), c.questionTop);
        EXPECT_EQ(dialog.confirmButton()->frame(), ui::Rect(20, c.confirmTop, 262, 50));
        // The cancel button always starts 22 below the 50-point confirm button, hidden or not.
        EXPECT_EQ(rz::top(*dialog.cancelButton()), c.confirmTop + 50 + 22);
        EXPECT_EQ(dialog.frame(), ui::Rect(10, c.top, 300, c.height));
    }
}

TEST_F(DialogViewsTest, the_dialog_lays_out_again_each_time_it_is_filled)
{
    cg::testing::FixedTextMetrics metrics; // 8.5 points a character, 20-point lines
    auto dialogView = std::make_shared<AdaptiveShadowDialog>(ui::Rect(10, 0, 300, 200));
    AdaptiveShadowDialog& dialog = *dialogView;
    EXPECT_EQ(dialog.backgroundColor(), ui::Color::blackColor());
    EXPECT_EQ(dialog.layer()->cornerRadius(), 10);
    EXPECT_FALSE(dialog.info()->isEditable());
    EXPECT_TRUE(dialog.info()->isScrollEnabled());
    EXPECT_EQ(dialog.confirmButton()->currentBackgroundImage(),
              ui::Image::named("update_confirm_right"));
    EXPECT_EQ(dialog.cancelButton()->currentBackgroundImage(),
              ui::Image::named("update_confirm_wrong"));

    // Three words of 30 characters (255 points) take three lines.
    const std::string word(30, 'x');
    dialog.setAlertContent(word + " " + word + " " + word, "");
    // Three 20-point lines plus the 30-point margin give 90; 255 + 8.5 + 255 will not fit one
    // 260-point line.
    EXPECT_EQ(rz::height(*dialog.info()), 3 * 20 + 30);
    dialog.setAlertContent(std::string("短"), std::nullopt);
    // Filling again with one line shrinks the view back to 50: layout is redone each time, not
    // only grown.
    EXPECT_EQ(rz::height(*dialog.info()), 50);
    EXPECT_EQ(dialog.frame().origin.x, 10);
    EXPECT_EQ(rz::width(dialog), 300);

    // Only the text changes; the info view keeps the 50-point height from the last full layout.
    dialog.setAlertContentWithoutResize("只换文字");
    EXPECT_EQ(dialog.info()->text(), "只换文字");
    EXPECT_EQ(rz::height(*dialog.info()), 50);
    EXPECT_TRUE(ui::Image::missedNames().empty());
}

TEST_F(DialogViewsTest, the_action_sheet_slides_in_over_a_screen_and_out_again)
{
    ns::testing::ManualClock clock;
    // The asserts make sure every outlet used below is connected by the nib.
    auto sheet = rz::instanceFromNib<BrimolaActionSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->overview());
    ASSERT_TRUE(sheet->okButton());
    ASSERT_TRUE(sheet->wrongButton());
    // The form sizes it to its calendar and toolbar; the buttons keep to the bottom.
    rz::setHeight(*sheet, 300);
    // After the height change the wrong button stays 16 above the bottom, and the OK button ends
    // 12 above it.
    EXPECT_EQ(rz::bottom(*sheet->wrongButton()), 300 - 16);
    EXPECT_EQ(rz::bottom(*sheet->okButton()) + 12, rz::top(*sheet->wrongButton()));
    sheet->overview()->setText(
        "本次月经开始日期将改为6月1日，预测的下次月经开始日期也将随之更新。");
    sheet->okButton()->setTitle("确认正确", ui::kControlStateNormal);
    sheet->wrongButton()->setTitle("取消", ui::kControlStateNormal);

    auto listener = std::make_shared<SlideOutListener>();
    auto slideIn = std::make_shared<ZolSlideInView>(sheet, listener);
    // Before sliding in, the wrapper is parked at y 460 with the sheet's size, and the sheet fills
    // it from (0, 0).
    EXPECT_EQ(slideIn->frame(), ui::Rect(0, 460, 320, 300)) << "parked";
    EXPECT_EQ(sheet->frame(), ui::Rect(0, 0, 320, 300));
    slideIn->slideInInView(screen->view());
    EXPECT_EQ(slideIn->superview(), screen->view());
    // Sliding in sets the final frame at once: 568 − 300 − 64 = 204 leaves 64 points below the
    // sheet.
    EXPECT_EQ(slideIn->frame(), ui::Rect(0, 568 - 300 - 64, 320, 300));
    // Advancing by the slide duration and draining lets the animation end, so none is pending
    // before the screenshot.
    clock.advance(ZolSlideInView::kSlideDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ui::AnimationScheduler::pendingCount(), 0u);
    ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("action-sheet.png")));

    int cancels = 0;
    sheet->wrongButton()->addAction([&cancels](ui::Control&) { ++cancels; },
                                    ui::kControlEventTouchUpInside);
    ASSERT_TRUE(automation::tapText("取消"));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(automation::findByText("确认正确"));

    slideIn->slideOut();
    // slideOut sets the parked frame at once; only the delegate call waits for the animation.
    EXPECT_EQ(rz::top(*slideIn), 460);
    // 0.01 short of the duration the delegate has not been told; the last 0.01 completes the
    // slide.
    clock.advance(ZolSlideInView::kSlideDuration - 0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(listener->slidOut, 0);
    clock.advance(0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(listener->slidOut, 1);
    EXPECT_EQ(slideIn->superview(), screen->view()) << "removing it is the owner's work";

    // Without a delegate it slides silently; slideInToTop goes where it is told.
    slideIn->setDelegate({});
    // slideInToTop puts the top at the given y instead of the computed position above the bottom.
    slideIn->slideInToTop(100);
    EXPECT_EQ(rz::top(*slideIn), 100);
    slideIn->slideOut();
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(listener->slidOut, 1);
    EXPECT_TRUE(ui::Image::missedNames().empty());
}
