/*
 * These tests check picker sheets, toolbar headers and the screenshot base controller, each opened
 * over a FormScreen shown in a window. SetUp resets the toolkit with bundle images and picks the
 * classic skin. A test then shows the form, or wraps it in a navigation stack, before openSheet,
 * which adds the sheet's view to the form's view. Timing tests hold a ManualClock and call
 * drainMainLoop after each step to run slides and relayouts. NotificationSpy counts the form and
 * cancellation notifications. The other tests turn on instant animations and wait for idle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "framework/Skin.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolScreenShotController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "framework/ZolViewController.h"
#include "support/FrameworkTesting.h"
#include "testmain/NotificationSpy.h"
#include "uikit/AnimationScheduler.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Control.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using Sheet = ZolToolbarPickerController;

namespace {

// The screen that opens the sheet over its own view, as the app's forms do.
class FormScreen : public ZolViewController {
    UI_CLASS(FormScreen)
    void viewDidLoad() override
    {
        // The base viewDidLoad runs first; the white background and label are added on top of its
        // setup.
        ZolViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::whiteColor());
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 20, 280, 30));
        label->setText("本次月经开始日期");
        view()->addSubview(label);
    }
};

// A screen with a text field's keyboard bar.
class KeyboardOwner : public ZolToolbarHeader::Target {
public:
    // Counts OK taps so the test can check that each bar reached its target.
    void toolbarOK() override { ++oks; }
    int oks = 0;
};

class PickerSheetTest : public ::testing::Test {
protected:
    // Every test starts from a freshly reset toolkit with bundle images and the classic skin, so
    // earlier skin or image state does not leak in.
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        Skin::useClassic();
    }

    // The form shown in a window, without a navigation bar.
    void showForm()
    {
        // Makes a new window on each call; the OK-notification loop calls it once per case and
        // hides the window at the end.
        window = std::make_shared<ui::Window>();
        window->setRootViewController(form);
        window->makeKeyAndVisible();
        automation::flushDisplay();
    }

    // A sheet of a 216-point picker opened over the form.
    std::shared_ptr<Sheet> openSheet(int32_t tag = Sheet::kNoTag)
    {
        auto picker = std::make_shared<ui::DatePicker>();
        picker->setDatePickerMode(ui::DatePickerMode::Date);
        // The picker shows the manual clock's default start, so the date is fixed whatever day the
        // tests run.
        picker->setDate(ns::testing::ManualClock::kDefaultStart);
        picker->setBackgroundColor(Utility::pickerBackgroundColor());
        // The sheet's view goes into the form's view. The form must already be shown for the sheet
        // to lie over it.
        auto sheet = Sheet::initIconToolBarWithContentView(picker);
        // The default kNoTag makes OK post its notification without userInfo, as the OK test
        // checks.
        sheet->setTag(tag);
        form->view()->addSubview(sheet->view());
        sheet->setToolbarTitle("开始日期");
        return sheet;
    }

    std::shared_ptr<ui::Button> okButton(const Sheet& sheet) const
    {
        // The toolbar's OK item's button, which the tests tap to trigger the form notification.
        return sheet.toolbar()->okItem()->button();
    }

    // The sheet's background control, which takes taps above the sheet.
    ui::ViewRef backgroundControl(Sheet& sheet) const
    {
        // Returns the first direct subview whose className is exactly "UIControl", or nullptr when
        // none is found.
        for (const auto& view : sheet.view()->subviews()) {
            if (view->className() == "UIControl")
                return view;
        }
        return nullptr;
    }

    // Created once per fixture instance; showForm and the navigation test both make it their root
    // screen.
    std::shared_ptr<FormScreen> form = std::make_shared<FormScreen>();
    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(PickerSheetTest, the_sheet_sits_on_the_bottom_with_its_toolbar_and_waits_under_the_screen)
{
    automation::setInstantAnimations(true);
    showForm();
    auto sheet = openSheet();
    automation::waitForIdle();
    const ui::ViewRef content = sheet->contentView();
    const ui::ViewRef sheetView = sheet->view();
    // The sheet view is 548 − 44 = 504 points tall. The 216-point picker sits at its bottom, with
    // the 44-point toolbar just above it.
    const double height = 548 - 44;
    EXPECT_EQ(sheetView->frame().size.height, height);
    EXPECT_EQ(content->frame(), ui::Rect(0, height - 216, 320, 216));
    EXPECT_EQ(sheet->toolbar()->frame(), ui::Rect(0, height - 216 - 44, 320, 44));
    EXPECT_FALSE(sheet->background()->superview()) << "no paper on a sheet";

    // The icon toolbar: cancel first, the title in the middle, OK last.
    const auto& items = sheet->toolbar()->items();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front(), sheet->toolbar()->cancelItem());
    EXPECT_EQ(items.front()->image(), ui::Image::named("lib_toolbar_cancel"));
    EXPECT_EQ(items.back(), sheet->toolbar()->okItem());
    EXPECT_EQ(items.back()->image(), ui::Image::named("lib_toolbar_ok"));
    EXPECT_TRUE(automation::findByText("开始日期"));

    // putViewUnderScreen parks the toolbar 50 points below the sheet's bottom, with the content
    // right under it. relayout brings the content back to the bottom and the toolbar back on top
    // of it.
    sheet->putViewUnderScreen();
    EXPECT_EQ(rz::top(*sheet->toolbar()), height + 50);
    EXPECT_EQ(rz::top(*content), rz::bottom(*sheet->toolbar()));
    sheet->relayout();
    EXPECT_EQ(rz::bottom(*sheet->toolbar()), rz::top(*content));

    // A full-height sheet only when asked before its view loads.
    sheet->setDisableToolbar(true);
    // After the view has loaded, disabling the toolbar leaves the height at 504. Only a sheet
    // disabled before its view exists (tall) gets the full 548.
    sheet->relayout();
    EXPECT_EQ(sheetView->frame().size.height, height);
    auto tall = Sheet::initIconToolBarWithContentView(std::make_shared<ui::DatePicker>());
    tall->setDisableToolbar(true);
    EXPECT_EQ(tall->view()->frame().size.height, 548);
    EXPECT_EQ(rz::top(*tall->contentView()), 548 - 216);

    // Without a toolbar the content lies alone at the bottom.
    auto bare = Sheet::initNoBarWithContentView(std::make_shared<ui::DatePicker>());
    EXPECT_EQ(bare->tag(), Sheet::kNoTag);
    bare->putViewUnderScreen();
    EXPECT_FALSE(bare->toolbar());
    EXPECT_EQ(rz::top(*bare->contentView()), height + 50);
    bare->relayout();
    EXPECT_EQ(rz::top(*bare->contentView()), height - 216);
    EXPECT_TRUE(ui::Image::missedNames().empty());
}

TEST_F(PickerSheetTest, ok_posts_the_tag_at_once_and_the_close_after_the_slide_once_each)
{
    struct Case {
        int32_t tag;
        bool tagged;
    };
    // One tagged case and one untagged case, each with its own clock, window and sheet.
    for (const Case c : {Case{7, true}, Case{Sheet::kNoTag, false}}) {
        SCOPED_TRACE(c.tag);
        ns::testing::ManualClock clock;
        showForm();
        auto sheet = openSheet(c.tag);
        // The slide-up runs out before OK is tapped, so the tap reaches a settled sheet.
        clock.advance(Sheet::kSlideUpDuration);
        ns::testing::drainMainLoop();
        ns::testing::NotificationSpy forms(Sheet::kFormNotification);
        ns::testing::NotificationSpy closes(Sheet::kCancelledNotification);

        // The form notification comes within the tap, with the sheet as its object. Only a tagged
        // sheet adds userInfo, holding the tag under kTagKey.
        ASSERT_TRUE(automation::tap(okButton(*sheet)));
        ASSERT_EQ(forms.count(), 1u);
        EXPECT_EQ(forms.last()->object(), sheet);
        if (c.tagged) {
            ASSERT_TRUE(forms.last()->userInfo());
            EXPECT_EQ(forms.last()->userInfo()->get(Sheet::kTagKey), ns::Value(7));
        } else {
            EXPECT_FALSE(forms.last()->userInfo());
        }
        EXPECT_EQ(closes.count(), 0u);
        // 0.01 s before the slide-down ends, nothing has been posted and the view is still in the
        // form.
        clock.advance(Sheet::kSlideDownDuration - 0.01);
        ns::testing::drainMainLoop();
        EXPECT_EQ(closes.count(), 0u);
        EXPECT_EQ(sheet->view()->superview(), form->view());

        // At exactly kSlideDownDuration the cancellation posts once and the view leaves the form.
        clock.advance(0.01);
        ns::testing::drainMainLoop();
        ASSERT_EQ(closes.count(), 1u);
        EXPECT_EQ(closes.last()->object(), sheet);
        EXPECT_FALSE(sheet->view()->superview());
        // A further second passes with no repeat of either notification.
        clock.advance(1);
        ns::testing::drainMainLoop();
        EXPECT_EQ(forms.count(), 1u);
        EXPECT_EQ(closes.count(), 1u);
        window->setHidden(true);
    }
}

TEST_F(PickerSheetTest, cancel_and_background_taps_close_it_with_the_background_undimmed)
{
    ns::testing::ManualClock clock;
    showForm();
    ns::testing::NotificationSpy forms(Sheet::kFormNotification);
    ns::testing::NotificationSpy closes(Sheet::kCancelledNotification);

    auto sheet = openSheet();
    sheet->setBackgroundAlpha(0.5);
    EXPECT_EQ(sheet->backgroundImageView()->alpha(), 0.5);
    // A tap above the sheet closes it and puts the background image's alpha back to 1 at once,
    // without waiting for the slide.
    ASSERT_TRUE(automation::tapAt(backgroundControl(*sheet), ui::Point{160, 100}));
    EXPECT_EQ(sheet->backgroundImageView()->alpha(), 1.0);
    // A second tap while it slides away closes nothing more.
    ASSERT_TRUE(automation::tapAt(backgroundControl(*sheet), ui::Point{160, 100}));
    // After the slide-down, only one cancellation has posted for the two taps.
    clock.advance(Sheet::kSlideDownDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(closes.count(), 1u);
    EXPECT_FALSE(sheet->view()->superview());

    // The same sheet shown again, closed with its cancel icon.
    form->view()->addSubview(sheet->view());
    ASSERT_TRUE(automation::tap(sheet->toolbar()->cancelItem()->button()));
    clock.advance(Sheet::kSlideDownDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(closes.count(), 2u);
    EXPECT_EQ(forms.count(), 0u);
    // Neither close posts a form notification, and no animation is left scheduled.
    EXPECT_EQ(ui::AnimationScheduler::pendingCount(), 0u);
}

TEST_F(PickerSheetTest,
       relayout_with_animation_glides_the_toolbar_late_and_moves_the_content_at_once)
{
    ns::testing::ManualClock clock;
    showForm();
    auto sheet = openSheet();
    clock.advance(Sheet::kSlideUpDuration);
    ns::testing::drainMainLoop();
    // The slide-up must be over so the one animation counted below is the relayout's alone.
    ASSERT_EQ(ui::AnimationScheduler::pendingCount(), 0u);

    // A calendar that grows a week row.
    rz::setHeight(*sheet->contentView(), 260);
    // Frames read their end positions at once: the content rises to the bottom, 260 tall, and the
    // toolbar sits on it. One animation stays pending.
    sheet->relayoutWithAnimation();
    const double height = rz::height(*sheet->view());
    EXPECT_EQ(rz::top(*sheet->contentView()), height - 260);
    EXPECT_EQ(rz::bottom(*sheet->toolbar()), height - 260);
    EXPECT_EQ(ui::AnimationScheduler::pendingCount(), 1u);
    // The pending animation ends exactly at kRelayoutDelay + kRelayoutDuration, not 0.01 s sooner.
    clock.advance(Sheet::kRelayoutDelay + Sheet::kRelayoutDuration - 0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ui::AnimationScheduler::pendingCount(), 1u)
        << "the glide ends after its delay and duration";
    clock.advance(0.01);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ui::AnimationScheduler::pendingCount(), 0u);
}

TEST_F(PickerSheetTest, the_keyboard_bar_has_only_ok_in_the_language_and_calls_its_target)
{
    automation::setInstantAnimations(true);
    showForm();
    auto owner = std::make_shared<KeyboardOwner>();
    for (const char* language : {"zh-Hans", "en"}) {
        // The language provider is swapped only while the bar is built and then restored, so the
        // OK title is fixed when the bar is made.
        auto previous =
            zol::setCurrentLanguageProvider([language] { return std::string(language); });
        auto bar = ZolToolbarHeader::singleButtonToolbarByTarget(owner);
        zol::setCurrentLanguageProvider(previous);
        ASSERT_TRUE(bar);
        // "en" gives "Done"; the other language tried gives the Chinese title.
        EXPECT_EQ(bar->okItem()->title(),
                  std::string(language) == "en" ? "Done" : "完成，收起键盘");
        for (const auto& item : bar->items())
            EXPECT_NE(item, bar->cancelItem()) << "no cancel item";
        form->view()->addSubview(bar);
        automation::waitForIdle();
        ASSERT_TRUE(automation::tap(bar->okItem()->button()));
        bar->removeFromSuperview();
    }
    // One OK tap per language reaches the same owner, two in all.
    EXPECT_EQ(owner->oks, 2);
}

TEST_F(PickerSheetTest, the_base_keeps_its_content_and_a_dimming_background_that_does_nothing)
{
    automation::setInstantAnimations(true);
    showForm();
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 200));
    // The base controller keeps the content view it was built with.
    auto base = std::make_shared<ZolScreenShotController>(content);
    EXPECT_EQ(base->contentView(), content);
    form->view()->addSubview(base->view());
    automation::waitForIdle();
    auto background = base->backgroundImageView();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->superview(), base->view());
    // The background image view fills the base view's bounds and takes the alpha set on the
    // controller.
    EXPECT_EQ(background->frame(), base->view()->bounds());
    base->setBackgroundAlpha(0.3);
    EXPECT_EQ(background->alpha(), 0.3);
    // A tap on the base's view leaves it in place; this base has no close action of its own.
    ASSERT_TRUE(automation::tapAt(base->view(), ui::Point{160, 300}));
    EXPECT_EQ(base->view()->superview(), form->view()) << "the base's background tap does nothing";
    // viewDidUnload drops the background image view pointer.
    base->viewDidUnload();
    EXPECT_FALSE(base->backgroundImageView());
}

TEST_F(PickerSheetTest, a_sheet_over_a_screen_in_a_navigation_stack)
{
    automation::setInstantAnimations(true);
    auto navigation = std::make_shared<ZolNavigationController>(form);
    window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    automation::waitForIdle();
    // The sheet is opened over a form that sits under a navigation bar.
    form->setNavigationTitle("修改开始日期");
    auto sheet = openSheet();
    automation::waitForIdle();
    // Under the navigation bar the sheet reaches the screen's bottom edge.
    const ui::Rect onScreen =
        sheet->contentView()->convertRect(sheet->contentView()->bounds(), window.get());
    // Converted to window coordinates, the picker's bottom lands on the 568-point screen edge.
    EXPECT_EQ(onScreen.origin.y + onScreen.size.height, 568);
    EXPECT_TRUE(automation::isShown(*okButton(*sheet)));
    ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("picker-sheet.png")));
    EXPECT_TRUE(ui::Image::missedNames().empty());
}
