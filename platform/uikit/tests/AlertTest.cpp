/*
 * Tests modal alerts and action sheets by showing them over a key window. Each test drives them
 * through the ui::testing helpers, or by advancing a ManualClock and draining the main loop, then
 * checks the delegate messages a Recorder logs. The fixture resets the toolkit and makes a fresh
 * window and Recorder for each test. Each check calls take(), which empties the log, so an
 * expected list holds only the messages since the previous check. willPresent and willDismiss are
 * logged at once; didPresent and didDismiss come only after the matching duration and a main-loop
 * pass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Format.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ActionSheet.h"
#include "uikit/AlertView.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/TextField.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Writes every delegate message of alerts and sheets as "message index".
class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    // Alert messages are logged bare or with the index, e.g. "clicked 2". The sheet overloads
    // below prefix "sheet ", so one log can tell the two kinds apart.
    void clickedButtonAtIndex(AlertView&, int index) override { add("clicked", index); }
    void alertViewCancel(AlertView&) override { log.push_back("cancel"); }
    void willPresentAlertView(AlertView&) override { log.push_back("willPresent"); }
    void didPresentAlertView(AlertView&) override { log.push_back("didPresent"); }
    void willDismissWithButtonIndex(AlertView&, int index) override { add("willDismiss", index); }
    void didDismissWithButtonIndex(AlertView&, int index) override { add("didDismiss", index); }
    // Answers with enableFirstOther, so a test that sets it to false before show gets the first
    // other button disabled.
    bool alertViewShouldEnableFirstOtherButton(AlertView&) override { return enableFirstOther; }

    void clickedButtonAtIndex(ActionSheet&, int index) override { add("sheet clicked", index); }
    void actionSheetCancel(ActionSheet&) override { log.push_back("sheet cancel"); }
    void willPresentActionSheet(ActionSheet&) override { log.push_back("sheet willPresent"); }
    void didPresentActionSheet(ActionSheet&) override { log.push_back("sheet didPresent"); }
    void willDismissWithButtonIndex(ActionSheet&, int index) override
    {
        add("sheet willDismiss", index);
    }
    void didDismissWithButtonIndex(ActionSheet&, int index) override
    {
        add("sheet didDismiss", index);
    }

    // std::exchange hands back the recorded messages and leaves an empty log in place, so
    // consecutive takes return only new messages.
    Log take() { return std::exchange(log, Log{}); }
    Log log;
    bool enableFirstOther = true;

private:
    // Example: add("willDismiss", 2) appends "willDismiss 2".
    void add(const char* message, int index) { log.push_back(ns::format("%s %d", message, index)); }
};

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        // Tests add subviews to this window and show alerts over it, so it is made key and visible
        // before any test body runs.
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    ns::testing::ManualClock clock;
    std::shared_ptr<Window> window;
    // Alerts take their delegate as a std::weak_ptr, as the tests passing an empty one show, so
    // resetting this pointer is how a test makes the delegate disappear.
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
};

} // namespace

TEST_F(AlertTest, three_buttons_answered_by_title_in_the_platforms_order)
{
    // Only this weak reference outlives the block below, so the alert stays alive only if the
    // toolkit holds it while it is shown.
    std::weak_ptr<AlertView> weak;
    {
        auto alert = std::make_shared<AlertView>("", "创建月经周期需要您登录账号", delegate,
                                                 std::string("取消"),
                                                 std::vector<std::string>{"登录", "注册"});
        alert->setTag(7);
        weak = alert;
        // With a cancel title and two others, cancel takes index 0 and the others take 1 and 2.
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        alert->show();
    }
    EXPECT_FALSE(weak.expired()) << "a shown alert stays alive on its own";
    EXPECT_EQ(delegate->take(), (Log{"willPresent"}));
    // didPresent needs both the presentation duration to pass on the manual clock and a main-loop
    // pass to deliver it.
    clock.advance(AlertPanel::kPresentDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->take(), (Log{"didPresent"}));

    ASSERT_EQ(ui::testing::shownAlerts().size(), 1u);
    const auto& record = ui::testing::shownAlerts().back();
    EXPECT_EQ(record.kind, AlertWindow::Kind::Alert);
    EXPECT_EQ(record.message, "创建月经周期需要您登录账号");
    // Titles are listed in index order: the cancel title first at 0, then the others at 1 and 2.
    EXPECT_EQ(record.buttonTitles, (std::vector<std::string>{"取消", "登录", "注册"}));
    EXPECT_EQ(record.tag, 7);
    EXPECT_TRUE(ui::testing::findByText("注册")) << "the alert's buttons are seen";

    // Choosing by title picks index 2 here. clicked and willDismiss are sent during the call;
    // didDismiss comes only after the dismissal duration.
    ASSERT_TRUE(ui::testing::chooseAlertButton("注册"));
    EXPECT_EQ(delegate->take(), (Log{"clicked 2", "willDismiss 2"}));
    EXPECT_FALSE(ui::testing::visibleAlert()) << "gone from the screen at once";
    clock.advance(AlertPanel::kDismissDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->take(), (Log{"didDismiss 2"}));
    // The toolkit's hold ends with didDismiss, and with no other owner left the alert is freed.
    EXPECT_TRUE(weak.expired()) << "released once it has gone";

    // With no alert on screen, choosing any title fails.
    EXPECT_FALSE(ui::testing::chooseAlertButton("取消")) << "nothing left to answer";
}

TEST_F(AlertTest, buttons_by_index_the_cancel_button_and_an_unknown_title)
{
    // No cancel title, so cancelButtonIndex is -1 and the single other title takes index 0.
    auto alert = std::make_shared<AlertView>("注意", "message", delegate, std::nullopt,
                                             std::vector<std::string>{"知道了"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    // addButtonWithTitle appends the button and returns its index, 1, which setCancelButtonIndex
    // then marks as the cancel button.
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 1);
    alert->setCancelButtonIndex(1);
    alert->show();
    alert->show(); // a second show of the same alert does nothing
    EXPECT_EQ(ui::testing::shownAlerts().size(), 1u);
    // An unknown title fails, and the failure message quotes the titles there are, which is what
    // the search for the quoted title checks.
    auto missing = ui::testing::chooseAlertButton("确定");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.message().find("\"知道了\""), std::string::npos) << missing.message();
    // Waiting here lets the presentation finish, so didPresent comes before clicked in the log.
    ui::testing::waitForIdle();
    // Index 1 is the button added with addButtonWithTitle.
    ASSERT_TRUE(ui::testing::chooseAlertButton(1));
    ui::testing::waitForIdle();
    EXPECT_EQ(delegate->take(),
              (Log{"willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1"}));
}

TEST_F(AlertTest, the_alert_on_top_takes_every_tap_and_the_one_below_comes_back)
{
    auto screenButton = std::make_shared<Button>(Rect(20, 20, 100, 44));
    screenButton->setTitle("Behind", kControlStateNormal);
    window->addSubview(screenButton);
    // Neither alert has a delegate and both have only an OK button, so each choice by title
    // answers whichever alert is on top.
    auto first = std::make_shared<AlertView>("First", "", std::weak_ptr<AlertViewDelegate>(),
                                             std::string("OK"));
    auto second = std::make_shared<AlertView>("Second", "", std::weak_ptr<AlertViewDelegate>(),
                                              std::string("OK"));
    // Showing a second alert puts it over the first rather than replacing it.
    first->show();
    second->show();
    EXPECT_EQ(ui::testing::visibleAlert(), second);
    // A tap on the screen button is refused while an alert is up, with a message saying the alert
    // covers the screen.
    auto blocked = ui::testing::tapText("Behind");
    EXPECT_FALSE(blocked);
    EXPECT_NE(blocked.message().find("covers the screen"), std::string::npos) << blocked.message();
    ASSERT_TRUE(ui::testing::chooseAlertButton("OK"));
    // Answering the top alert brings the one below back as the visible alert; once both are gone,
    // the button behind takes taps again.
    EXPECT_EQ(ui::testing::visibleAlert(), first);
    ASSERT_TRUE(ui::testing::chooseAlertButton("OK"));
    EXPECT_FALSE(ui::testing::visibleAlert());
    EXPECT_TRUE(ui::testing::tapText("Behind"));
}

TEST_F(AlertTest, an_alert_stands_over_the_keyboard_and_its_buttons_take_the_touch)
{
    // A field whose keyboard brings a tall red toolbar, reaching up to the alert's button.
    auto field = std::make_shared<TextField>(Rect(20, 100, 280, 31));
    auto toolbar = std::make_shared<View>(Rect(0, 0, 320, 100));
    toolbar->setBackgroundColor(Color::rgb(1, 0, 0));
    field->setInputAccessoryView(toolbar);
    window->addSubview(field);
    // The field must be first responder so the keyboard and its accessory toolbar are on screen
    // before the alert shows.
    ASSERT_TRUE(field->becomeFirstResponder());
    auto alert = std::make_shared<AlertView>("", "请输入密码", delegate, std::string("知道了"));
    alert->show();
    ui::testing::waitForIdle();
    // Drops willPresent and didPresent so the final check sees only the button's messages.
    delegate->take();

    auto button = alert->buttonAtIndex(0);
    // Passing nullptr converts the button's bounds to screen coordinates, the same space as the
    // keyboard frame.
    const Rect onScreen = button->convertRect(button->bounds(), nullptr);
    ASSERT_TRUE(Keyboard::shared().frame().intersects(onScreen)) << "the toolbar reaches it";
    // Sampled 4 points in from the button's left and bottom edges; both the hit test and the
    // rendered pixel must belong to the alert there.
    const Point edge{onScreen.minX() + 4, onScreen.maxY() - 4};
    EXPECT_TRUE(Window::windowAtScreenPoint(edge) == AlertWindow::window())
        << "the alert's window takes the touch there";
    // The toolbar's colour is rgb(1, 0, 0) with no green, so a green channel above 200 shows the
    // alert's light panel drawn over it.
    EXPECT_GT(uitest::pixelAt(ui::testing::renderScreenImage(), edge.x, edge.y).green, 200)
        << "the alert's own light panel, not the toolbar's red";
    ASSERT_TRUE(ui::testing::chooseAlertButton("知道了"));
    ui::testing::waitForIdle();
    EXPECT_EQ(delegate->take(), (Log{"clicked 0", "willDismiss 0", "didDismiss 0"}));
    EXPECT_TRUE(Keyboard::shared().isVisible()) << "the keyboard stays for the field";
}

TEST_F(AlertTest, a_delegate_that_is_gone_is_not_told_and_system_cancel_skips_clicked)
{
    auto alert = std::make_shared<AlertView>("", "m", delegate, std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->show();
    // cancel() comes before the presentation finishes, so the log has no didPresent. It sends
    // alertViewCancel instead of clicked, then dismisses with the cancel index 0.
    alert->cancel();
    ui::testing::waitForIdle();
    EXPECT_EQ(delegate->take(), (Log{"willPresent", "cancel", "willDismiss 0", "didDismiss 0"}));

    // Shown again and then the delegate is released; choosing a button still works and hides the
    // alert, with no delegate left to tell.
    alert->show();
    delegate.reset();
    EXPECT_TRUE(ui::testing::chooseAlertButton("确定"));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertTest, the_delegate_can_disable_the_first_other_button)
{
    delegate->enableFirstOther = false;
    auto alert = std::make_shared<AlertView>("", "m", delegate, std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->show();
    // The Recorder answered false, so button 1, the first other button, is disabled; choosing it
    // fails and the alert stays up.
    EXPECT_FALSE(alert->buttonAtIndex(1)->isEnabled());
    EXPECT_FALSE(ui::testing::chooseAlertButton("确定"));
    EXPECT_TRUE(alert->isVisible());
}

TEST_F(AlertTest, an_alerts_subviews_are_title_then_message_then_buttons)
{
    auto alert = std::make_shared<AlertView>("Title", "A long message that wraps onto lines",
                                             std::weak_ptr<AlertViewDelegate>(), std::string("OK"),
                                             std::vector<std::string>{"More"});
    const auto& subviews = alert->subviews();
    // A title label, a message label and at least two buttons.
    ASSERT_GE(subviews.size(), 4u);
    auto title = std::dynamic_pointer_cast<Label>(subviews[0]);
    auto message = std::dynamic_pointer_cast<Label>(subviews[1]);
    ASSERT_TRUE(title && message);
    EXPECT_EQ(title->text(), "Title");
    EXPECT_EQ(message->text(), "A long message that wraps onto lines");
    // Button positions and the alert's frame are checked after show, which lays the alert out.
    alert->show();
    // Two buttons side by side, the cancel button at the left.
    EXPECT_LT(alert->buttonAtIndex(0)->frame().origin.x, alert->buttonAtIndex(1)->frame().origin.x);
    EXPECT_EQ(alert->frame().size.width, AlertView::kWidth);
    // Centred vertically, within one point of 284.
    EXPECT_NEAR(alert->frame().midY(), 284, 1) << "centred on the screen";
}

TEST_F(AlertTest, an_action_sheet_numbers_destructive_others_then_cancel)
{
    auto sheet = std::make_shared<ActionSheet>("请选择图片来源", delegate, std::string("取消"),
                                               std::string("删除"),
                                               std::vector<std::string>{"本地相册图片", "拍照"});
    // Sheets number the destructive button first at 0, the others at 1 and 2, and cancel last at
    // 3, unlike an alert where cancel is 0.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "拍照");
    sheet->setTag(1);
    sheet->showInView(*window);
    EXPECT_EQ(ui::testing::shownAlerts().back().kind, AlertWindow::Kind::ActionSheet);
    Rect frame = sheet->frame();
    // The sheet's bottom edge, origin.y plus height, sits at 568.
    EXPECT_EQ(frame.origin.y + frame.size.height, 568) << "it rises from the bottom";
    // The cancel button stands at the bottom, below the others.
    EXPECT_GT(sheet->buttonAtIndex(3)->frame().origin.y, sheet->buttonAtIndex(2)->frame().origin.y);

    // Chosen before any wait lets the presentation finish, so the log below has no sheet
    // didPresent.
    ASSERT_TRUE(ui::testing::chooseAlertButton("本地相册图片"));
    ui::testing::waitForIdle();
    EXPECT_EQ(delegate->take(), (Log{"sheet willPresent", "sheet clicked 1", "sheet willDismiss 1",
                                     "sheet didDismiss 1"}));
}
