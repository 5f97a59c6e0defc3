// The general settings list and the feedback topics, pushed by class name onto the plug-ins tab
// as the tour pushes them: the dots of the account and version rows, the version check and the
// unread-message count against the stand-in server, the goal and regularity sheets laid over the
// list, the topic panel and the feedback chat it opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "devserver/UpdateServer.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeAnalytics.h"
#include "runtime/ClassDefinition.h"
#include "settings/AdaptiveShadowActionSheet.h"
#include "settings/AppStorePage.h"
#include "settings/AppsController.h"
#include "settings/FeedbackController.h"
#include "settings/GeneralSettingController.h"
#include "support/SettingsTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/TableViewCell.h"
#include "uikit/URLSchemeRegistry.h"

namespace automation = ui::testing;

namespace {

using List = GeneralSettingController;

constexpr const char* kLoginToken = "user:login:feedback";

// The older account screen, standing in under its class name: it keeps where it came from.
class AccountController : public ZolViewController {
    UI_CLASS(AccountController)

    std::optional<int32_t> from;
};

[[maybe_unused]] const bool g_accountDescribed = rt::describe<AccountController>(
    "AccountController", [](rt::ClassBuilder<AccountController>& account) {
        account.method("setFrom:", [](AccountController& self, int32_t from) { self.from = from; });
    });

class GeneralSettingsTest : public settingstest::ScreenTest {
protected:
    GeneralSettingsTest()
    {
        home::testing::setEventListener([this](std::string_view id) { events.emplace_back(id); });
        pointed.server().reply(std::string(devserver::kUploadPreferencePath),
                               devserver::Reply::json("{\"status\":0}"));
        BrimolaToken::getFromSystem().setValueAndSave(kLoginToken);
    }

    // The grid, then the screen of that class pushed onto its tab, the tab bar kept (the list
    // leaves room for it, and its account row hides the bar itself, as the feedback screen does
    // for the chat).
    std::shared_ptr<ui::ViewController> push(const char* className)
    {
        openGrid();
        auto screen = ZolViewController::controllerInstance(className);
        EXPECT_TRUE(screen) << className;
        if (!screen)
            return nullptr;
        tabs[1]->pushViewController(screen, false);
        automation::waitForIdle();
        return screen;
    }
    void openList()
    {
        list = std::dynamic_pointer_cast<List>(push("GeneralSettingController"));
        ASSERT_TRUE(list);
        // The two requests of its appearance have been answered and their answers handled.
        ASSERT_TRUE(versionRequests.waitUntilHandled(1));
        ASSERT_TRUE(unreadRequests.waitUntilHandled(1));
        automation::waitForIdle();
    }
    std::shared_ptr<ui::TableViewCell> cell(int section, int row) const
    {
        return list->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    }
    void tapRow(int section, int row)
    {
        ASSERT_TRUE(automation::selectRow(list->tv(), ui::IndexPath::forRow(row, section)));
        automation::waitForIdle();
    }
    // Asks again, believing `believed` first, and waits until the answer has been handled.
    // Every earlier request of the path has been handled by then (the opening's, the earlier
    // cases'), so that the field shows this answer, not a late earlier one.
    void expectAnswer(bool (List::*field)() const, void (List::*set)(bool), void (List::*request)(),
                      bool believed, bool expected)
    {
        auto& requests = request == &List::requestLatestVersion ? versionRequests : unreadRequests;
        ((*list).*set)(believed);
        const size_t asked = requests.started() + 1;
        ((*list).*request)();
        ASSERT_TRUE(requests.waitUntilHandled(asked));
        EXPECT_EQ(((*list).*field)(), expected);
        automation::waitForIdle();
    }
    void expectAnswer(bool (List::*field)() const, void (List::*set)(bool), void (List::*request)(),
                      bool expected)
    {
        expectAnswer(field, set, request, !expected, expected);
    }

    devserver::UpdateServer updates{pointed.server()};
    devserver::FeedbackServer feedback{pointed.server(), ":memory:"};
    settingstest::RequestTracker versionRequests{std::string(devserver::kLatestVersionPath)};
    settingstest::RequestTracker unreadRequests{List::kUnreadMessagePath};
    std::shared_ptr<List> list;
    std::vector<std::string> events;
};

TEST_F(GeneralSettingsTest, the_account_dot_waits_for_an_account_and_the_version_row_for_news)
{
    openList();
    EXPECT_EQ(navigationTitle(*list), "个人");
    EXPECT_TRUE(tabbarShown());
    EXPECT_EQ(list->tv()->frame(), ui::Rect(0, 0, 320, 548 - 93));
    EXPECT_EQ(cell(0, List::kAccountRow)->textLabel()->text(), "账号");
    EXPECT_EQ(cell(0, List::kAccountRow)->detailTextLabel()->text(), "邮箱，手机");
    EXPECT_EQ(list->badge()->superview(), cell(0, List::kAccountRow)->contentView())
        << "no account registered yet";
    EXPECT_EQ(list->badge()->frame().origin, (ui::Point{285 - 12, 5}));
    EXPECT_EQ(cell(1, 0)->textLabel()->text(), "版本");
    EXPECT_EQ(cell(1, 0)->detailTextLabel()->text(), "3.2. 最新版") << "\"not_found\"";
    EXPECT_FALSE(list->badge2()->superview());
    writeScreen("general");

    Utility::setUD("register_ok", 1);
    list->tv()->reloadData();
    EXPECT_FALSE(list->badge()->superview());

    // The latest version: the version row only reports its tap.
    tapRow(1, 0);
    EXPECT_EQ(events, std::vector<std::string>{"GSVersion"});
    EXPECT_TRUE(ui::URLSchemeRegistry::shared().openedURLs().empty());

    // A newer one: the update text, the dot, and the tap leads to the store.
    updates.setLatestVersion("3.10");
    expectAnswer(&List::isLatest, &List::setIsLatest, &List::requestLatestVersion, false);
    EXPECT_EQ(cell(1, 0)->detailTextLabel()->text(), "3.2. 需要更新。升级体验新功能！");
    EXPECT_EQ(list->badge2()->superview(), cell(1, 0)->contentView());
    EXPECT_EQ(list->badge2()->frame(), ui::Rect(310 - 44, 0, 44, 44));
    ui::Device::currentDevice()->setSystemVersion("8.0");
    tapRow(1, 0);
    EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs(),
              std::vector<std::string>{settings::kStoreAppURL});
    EXPECT_EQ(events, (std::vector<std::string>{"GSVersion", "GSVersion"}));
    expectNoMisses();
}

TEST_F(GeneralSettingsTest, unread_messages_count_only_when_their_number_is_not_zero)
{
    feedback.addMessage(kLoginToken,
                        devserver::FeedbackMessage{0, false, "text", "欢迎", 0, "", ""});
    openList();
    EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return list->isNewMessage(); }))
        << "one staff message not read";
    struct Case {
        const char* reply;
        bool unread;
    };
    const Case cases[] = {
        {"{\"status\":0,\"newmessages\":null}", false},
        {"{\"status\":0,\"newmessages\":3}", true},
        {"{\"status\":0,\"newmessages\":0}", false},
    };
    for (const Case& reply : cases) {
        SCOPED_TRACE(reply.reply);
        pointed.server().reply(List::kUnreadMessagePath, devserver::Reply::json(reply.reply));
        expectAnswer(&List::isNewMessage, &List::setIsNewMessage, &List::requestUnreadMessage,
                     reply.unread);
    }
    // A refused request, once its answer has been handled, changes nothing.
    pointed.server().reply(List::kUnreadMessagePath, devserver::Reply::json("{\"status\":1}"));
    for (bool believed : {true, false})
        expectAnswer(&List::isNewMessage, &List::setIsNewMessage, &List::requestUnreadMessage,
                     believed, believed);
}

TEST_F(GeneralSettingsTest, the_goal_and_regularity_sheets_lie_over_the_list_and_store_the_choice)
{
    openList();
    struct Case {
        int row;
        int picked;
        const char* message;
        const char* field;
        const char* sent;
        const char* shown;
    };
    const Case cases[] = {
        {List::kGoalRow, 1, "目标，修改成功", "target", "1", "避孕"},
        {List::kRegularityRow, 2, "月经是否规律，修改成功", "regularity", "2",
         "极不规律（两次月经周期相差15天以上）"},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.shown);
        pointed.server().clearLog();
        tapRow(0, change.row);
        auto sheet = list->currentSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->view()->superview(), list->view()) << "over the list";
        auto picker = std::dynamic_pointer_cast<ui::PickerView>(sheet->contentView());
        EXPECT_EQ(picker->numberOfRowsInComponent(0), change.row == List::kGoalRow ? 2 : 3);
        ASSERT_TRUE(automation::pickRow(picker, change.picked));
        ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
        automation::waitForIdle();
        EXPECT_FALSE(sheet->view()->superview()) << "the sheet is gone, the list usable";
        EXPECT_EQ(cell(0, change.row)->detailTextLabel()->text(), change.shown);
        EXPECT_TRUE(automation::findByText(change.message));
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return !pointed.server().requests(devserver::kUploadPreferencePath).empty(); }));
        EXPECT_EQ(
            pointed.server().requests(devserver::kUploadPreferencePath)[0].formField(change.field),
            change.sent);
        advance(2.5);
    }
    EXPECT_EQ(UserGoal::getFromSystem().value(), 1);
    EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 2);

    // The account row opens the older account screen, told it came from here.
    tapRow(0, List::kAccountRow);
    auto account = std::dynamic_pointer_cast<AccountController>(topScreen());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->from, 0);
    EXPECT_FALSE(tabbarShown()) << "the account screen goes without the tab bar";
    EXPECT_EQ(events, std::vector<std::string>{"GSAccount"});
}

TEST_F(GeneralSettingsTest, the_topic_panel_has_four_buttons_sixty_points_apart)
{
    const std::vector<std::string> titles{"发现程序错误", "修改数据", "程序使用疑问",
                                          "联系Pelloquin"};
    AdaptiveShadowActionSheet panel(titles, "反馈信息", rt::Id());
    EXPECT_EQ(panel.frame(), ui::Rect(10, 548 / 2 - 120, 240, 316));
    const ui::Rect icon = panel.icon()->frame();
    EXPECT_EQ(icon.origin, (ui::Point{120 - (40 + 10 + 120) / 2, 18}));
    EXPECT_EQ(panel.info()->frame(), ui::Rect(icon.origin.x + 40 + 10, 18, 140, 30));
    EXPECT_EQ(panel.info()->text(), "反馈信息");
    ASSERT_EQ(panel.buttonList().size(), 4u);
    for (size_t index = 0; index < titles.size(); ++index) {
        const auto& button = panel.buttonList()[index];
        EXPECT_EQ(button->tag(), static_cast<int>(index));
        EXPECT_EQ(button->titleForState(ui::kControlStateNormal), titles[index]);
        EXPECT_EQ(button->frame(),
                  ui::Rect(10, icon.origin.y + icon.size.height + 18 + 60.0 * index, 220, 50));
    }
}

TEST_F(GeneralSettingsTest, a_topic_reports_its_event_and_opens_the_chat_once_per_screen)
{
    const char* expectedEvents[] = {"GSFBProgramError", "GSFBModifyData", "GSFBSuggestion",
                                    nullptr};
    for (int topic = 0; topic < FeedbackController::kTopicCount; ++topic) {
        SCOPED_TRACE(topic);
        events.clear();
        auto screen = std::dynamic_pointer_cast<FeedbackController>(push("FeedbackController"));
        ASSERT_TRUE(screen);
        EXPECT_EQ(navigationTitle(*screen), "反馈");
        ASSERT_TRUE(screen->popUp());
        EXPECT_EQ(screen->popUp()->view()->superview(), screen->view()) << "over the screen";
        auto sheet = screen->topicSheet();
        ASSERT_TRUE(sheet);
        if (topic == 0)
            writeScreen("feedback-topics");
        // Appearing again pops nothing up again.
        auto popUp = screen->popUp();
        screen->viewDidAppear(false);
        EXPECT_EQ(screen->popUp(), popUp);
        EXPECT_EQ(automation::findAllByClass("AdaptiveShadowActionSheet").size(), 1u);

        ASSERT_TRUE(automation::tap(sheet->buttonList()[static_cast<size_t>(topic)]));
        automation::waitForIdle();
        EXPECT_FALSE(popUp->view()->superview());
        EXPECT_EQ(events, expectedEvents[topic] ? std::vector<std::string>{expectedEvents[topic]}
                                                : std::vector<std::string>{});
        auto chat = std::dynamic_pointer_cast<settingstest::DialogBoxViewController>(topScreen());
        ASSERT_TRUE(chat);
        EXPECT_FALSE(tabbarShown()) << "the chat's tool bar is not under the tab bar";
        EXPECT_EQ(chat->delegate.lock(), screen);
        EXPECT_EQ(chat->token, ns::Value(kLoginToken));
        EXPECT_EQ(chat->hostUrl, pointed.server().baseURL() + "/");
        EXPECT_EQ(chat->title, "反馈");
        EXPECT_FALSE(chat->comingSet) << "the chat keeps its own chooser";
        EXPECT_TRUE(Utility::getUD("function_0").isAbsent());

        // Leaving the chat leaves the feedback screen too.
        ASSERT_TRUE(chat->backItem);
        ASSERT_TRUE(automation::tap(chat->backItem->customView()));
        automation::waitForIdle();
        EXPECT_EQ(topScreen(), grid);
        EXPECT_TRUE(tabbarShown());
    }
}

} // namespace
