// The chat screen as its opener shows it: the loading HUD and the disabled back item until the
// server's first answer, the type chooser and the feedback type it leaves, the requests of later
// appearances and pushes, and leaving.
#include <gtest/gtest.h>

#include <functional>

#include "chat/DialogBoxViewController.h"
#include "chat/MyDialogObj.h"
#include "chat/UIImageDetailViewController.h"
#include "core/BrimolaToken.h"
#include "core/Utility.h"
#include "foundation/NotificationCenter.h"
#include "framework/ProgressHUD.h"
#include "support/ChatTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableView.h"
#include "uikit/Toolbar.h"

namespace automation = ui::testing;
using chattest::ChatScreenTest;

namespace {

using ChatOpening = ChatScreenTest;

} // namespace

// Holds the history reply so the screen can be checked before the server's first answer, then
// releases it and checks the screen after.
TEST_F(ChatOpening, loads_behind_a_hud_with_the_back_item_disabled_until_the_history)
{
    // The history waits until the test lets it answer.
    chattest::HeldReply heldHistory(server, feedback->path(devserver::kFeedbackHistoryPath),
                                    devserver::Reply::json(R"([{"status":0},[]])"));
    open(false, false);
    // Waiting for exactly one logged history request means the screen has asked and is now stuck
    // behind the held reply, so the checks below see the loading state.
    ns::testing::runMainLoopUntil(
        [this] { return requests(devserver::kFeedbackHistoryPath).size() == 1; });
    EXPECT_EQ(chat->loadingHUD()->labelText(), "Loading...");
    EXPECT_TRUE(chat->loadingHUD()->superview());
    // Both back controls stay disabled while the first request is out; after the answer the
    // opener's button is enabled again.
    EXPECT_FALSE(chat->backBarButtonItem()->isEnabled());
    EXPECT_FALSE(opener->backButton->isEnabled()) << "the opener's button takes no tap meanwhile";
    EXPECT_FALSE(chat->tableView()) << "the list comes with the first answer";
    // The flag is true while the history request is outstanding and false once the held reply has
    // been answered.
    EXPECT_TRUE(chat->isGetRequestData());

    // The title is a label set as the navigation item's title view; a failed cast stops the test
    // before the label is read.
    auto title = std::dynamic_pointer_cast<ui::Label>(chat->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "反馈");
    EXPECT_EQ(title->font(), ui::Font::boldSystemFont(20));

    heldHistory.release();
    waitForAnswer();
    EXPECT_FALSE(chat->loadingHUD()->superview());
    EXPECT_TRUE(opener->backButton->isEnabled());
    EXPECT_FALSE(chat->isGetRequestData());
    ASSERT_TRUE(chat->tableView());
    // The list takes the height above the tool bar: 480 − 108 = 372 points. The 44-point tool bar
    // starts at y = 372, so the two frames meet without overlapping.
    EXPECT_EQ(chat->tableView()->frame(), ui::Rect(0, 0, 320, 480 - 108));
    EXPECT_EQ(chat->toolBar()->frame(), ui::Rect(0, 480 - 108, 320, 44));

    // at() throws if no count request was logged, so a missing request fails the test instead of
    // reading past the end.
    const auto count = requests(devserver::kFeedbackCountPath).at(0);
    // The count request carries the token, the app type and the language; the history request
    // carries only the token and the language.
    EXPECT_EQ(count.formFields,
              (devserver::Fields{
                  {"token", chattest::kToken}, {"appType", "Quorvane"}, {"language", "zh-Hans"}}));
    const auto history = requests(devserver::kFeedbackHistoryPath).at(0);
    EXPECT_EQ(history.formFields,
              (devserver::Fields{{"token", chattest::kToken}, {"language", "zh-Hans"}}));
}

TEST_F(ChatOpening, the_type_chooser_fades_in_once_and_leaves_the_chosen_type)
{
    open();
    ASSERT_TRUE(chat->bgView());
    EXPECT_FALSE(chat->bgView()->isHidden());
    // As a subview of the navigation controller's view rather than the chat's, the 320 × 480 cover
    // also lies over the bars.
    EXPECT_EQ(chat->bgView()->superview(), navigation->view()) << "it covers the bars too";
    EXPECT_EQ(chat->bgView()->frame(), ui::Rect(0, 0, 320, 480));
    // The panel is centred across the width (30 + 260 + 30), and the 22-point close button at
    // (275, 77) straddles its top-right corner at (290, 85).
    EXPECT_EQ(chat->customAlertView()->frame(), ui::Rect(30, 85, 260, 260));
    EXPECT_EQ(chat->closeBtn()->frame(), ui::Rect(275, 77, 22, 22));
    EXPECT_TRUE(chat->isCommingSetView());
    EXPECT_FALSE(chat->feedbackType());
    writeScreen("chooser.png");

    ASSERT_TRUE(automation::tapText("程序使用疑问"));
    EXPECT_EQ(chat->feedbackType(), "5");
    EXPECT_TRUE(chat->bgView()->isHidden());

    // Shown again, it never comes back; a type chosen before stays when the screen leaves.
    navigation->pushViewController(std::make_shared<ZolViewController>(), false);
    automation::waitForIdle();
    // Covered by a pushed screen, the chat keeps the type already chosen instead of setting
    // another.
    EXPECT_EQ(chat->feedbackType(), "5");
    // On its return the chat appears again and sends requests; once they finish, the cover is
    // still hidden.
    navigation->popViewControllerAnimated(false);
    waitForRequests();
    EXPECT_TRUE(chat->bgView()->isHidden());

    // Outside the panel, and the close button, close it with type 1; inside, nothing happens.
    struct Case {
        const char* what;
        std::function<void()> tap;
        // An empty type means the tap must leave the chooser open; a value means it closes the
        // chooser with that type.
        std::optional<std::string> type;
    };
    const Case cases[] = {
        {"panel",
         [&] {
             // (130, 40) is in the panel's own coordinates, inside its 260 × 260 area.
             automation::tapAt(chat->customAlertView(), ui::Point{130, 40});
         },
         {}},
        {"outside",
         [&] {
             // (10, 460) in the cover's coordinates lies left of the panel's x-range 30–290 and
             // below its y-range 85–345.
             automation::tapAt(chat->bgView(), ui::Point{10, 460});
         },
         "1"},
        {"close", [&] { automation::tap(chat->closeBtn()); }, "1"},
    };
    for (const Case& c : cases) {
        // Each case starts from no type and a visible cover, so one case's result cannot carry
        // over into the next.
        chat->setFeedbackType(std::nullopt);
        chat->bgView()->setHidden(false);
        c.tap();
        EXPECT_EQ(chat->feedbackType(), c.type) << c.what;
        EXPECT_EQ(chat->bgView()->isHidden(), c.type.has_value()) << c.what;
    }
}

TEST_F(ChatOpening, opened_for_a_push_it_shows_no_chooser_and_leaves_type_1_on_leaving)
{
    open(true);
    EXPECT_TRUE(chat->bgView()->isHidden());
    EXPECT_FALSE(chat->feedbackType());
    navigation->pushViewController(std::make_shared<ZolViewController>(), false);
    automation::waitForIdle();
    // Leaving without a choice sets type "1".
    EXPECT_EQ(chat->feedbackType(), "1");
}

TEST_F(ChatOpening, a_pending_feedback_push_with_a_login_skips_the_chooser_once)
{
    struct Case {
        bool loggedIn;
        bool chooserBuilt;
        bool flagAfter;
    };
    // Logged in, the pending flag stops the chooser from being built and is cleared. Logged out,
    // the chooser is built and shown, and the flag stays set.
    for (const Case c : {Case{true, false, false}, Case{false, true, true}}) {
        // The flag is set again before each open because the logged-in case clears it.
        Utility::setUD(DialogBoxViewController::kFeedbackNotifiKey, 1);
        if (!c.loggedIn)
            BrimolaToken::removeFromSystem();
        open();
        EXPECT_EQ(chat->bgView() != nullptr, c.chooserBuilt) << c.loggedIn;
        EXPECT_EQ(Utility::getUD(DialogBoxViewController::kFeedbackNotifiKey).boolValue(),
                  c.flagAfter)
            << c.loggedIn;
        if (c.chooserBuilt) {
            EXPECT_FALSE(chat->bgView()->isHidden());
        }
        // Returning to the opener ends this chat, so the next case opens a new one.
        navigation->popToRootViewControllerAnimated(false);
        automation::waitForIdle();
    }
}

TEST_F(ChatOpening, later_appearances_and_pushes_ask_again_but_not_after_the_viewer)
{
    open(true);
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 1u);

    navigation->pushViewController(std::make_shared<ZolViewController>(), false);
    automation::waitForIdle();
    navigation->popViewControllerAnimated(false);
    waitForRequests();
    // Reappearing after the pushed screen is popped asks for both the count and the history again.
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 2u);
    EXPECT_EQ(requests(devserver::kFeedbackHistoryPath).size(), 2u);

    ns::NotificationCenter::defaultCenter().post(DialogBoxViewController::kRemoteNotification,
                                                 nullptr, ns::Dictionary{{"alert", "新回复"}});
    // The HUD is up as soon as the notification is posted, before any reply arrives.
    EXPECT_TRUE(chat->loadingHUD()->superview());
    waitForRequests();
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 3u);
    EXPECT_FALSE(chat->loadingHUD()->superview());

    // Back from the photo viewer: no new request, and the chat's back item leads back.
    auto photo = MyDialogObj::make();
    photo->setMyType(MyDialogObj::kImageType);
    photo->setMyImagePath(chattest::writeDocument("vazera1.png", chattest::photoPNG(200, 100)));
    // After the viewer, the count stays at 3: coming back from it sends no request.
    chat->clickImgToDetail(photo);
    automation::waitForIdle();
    auto viewer =
        std::dynamic_pointer_cast<UIImageDetailViewController>(automation::visibleViewController());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(chat->isComingFromDetailImage());
    // With the viewer on top, the opener's back button pops only the viewer, and the opener's back
    // counter stays 0.
    ASSERT_TRUE(automation::tap(opener->backButton));
    automation::waitForIdle();
    EXPECT_EQ(automation::visibleViewController(), chat);
    EXPECT_EQ(opener->backs, 0);
    waitForRequests();
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 3u);

    // Back in the chat leaves to the opener.
    ASSERT_TRUE(automation::tap(opener->backButton));
    automation::waitForIdle();
    // Tapped with the chat on top, the same button counts one back and returns to the opener.
    EXPECT_EQ(opener->backs, 1);
    EXPECT_EQ(automation::visibleViewController(), opener);
}
