/*
 * Drives the plug-ins grid (AppsController) in tab 1 and checks it through what it shows, stores
 * and sends. The fixture extends settingstest::ScreenTest with helpers that find icon views by
 * their button tag, tap an icon and advance the clock past the grid's tap delay, pop tab 1 back to
 * its root, and work the grid's picker sheet. The screens the grid opens by class name are
 * replaced by labelled screens registered under those names. An interface-file builder is also
 * registered under "AboutViewController". The cases cover the icons and their badges, the tab dot,
 * the screen each icon opens, the pregnancy and language sheets, the feedback push, the news
 * module and the rating pop-up; home analytics events are collected to check which uses get
 * counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "devserver/NewsServer.h"
#include "foundation/Format.h"
#include "foundation/UserDefaults.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolPopUpSubViewController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeAnalytics.h"
#include "home/SkinSwitchController.h"
#include "news/ArticleThumbnails.h"
#include "news/DetailNewsViewController.h"
#include "news/News.h"
#include "news/NewsListViewController.h"
#include "news/NewsLocalServices.h"
#include "news/NewsViewController.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "settings/AppsController.h"
#include "settings/SudokuIconObj.h"
#include "settings/SudokuIconView.h"
#include "settings/SudokuScrollView.h"
#include "support/SettingsTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ColorObject.h"
#include "uikit/Device.h"
#include "uikit/FontObject.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/ScrollView.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// The screens that other libraries build, standing in under their class names: each shows its
// name.
class StandInScreen : public ZolViewController {
public:
    void viewDidLoad() override
    {
        // The base's loading runs first, so the screen gets the usual skin; then a label shows
        // className() in the written screenshots.
        ZolViewController::viewDidLoad();
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText(className());
        view()->addSubview(label);
    }
};

class RecordListViewController : public StandInScreen {
    // Registered under this exact name so that topScreen()->className() equals the name the test
    // expects.
    UI_CLASS(RecordListViewController)
};
class OvulateGuessViewController : public StandInScreen {
    UI_CLASS(OvulateGuessViewController)
};
class AccountControllerEx : public StandInScreen {
    UI_CLASS(AccountControllerEx)
};

// An interface file under the about screen's name: opened by name, the screen is made from it.
[[maybe_unused]] const bool g_aboutNib =
    (ui::Nib::registerBuilder("AboutViewController",
                              [](const std::shared_ptr<ns::Object>& owner) {
                                  auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 548));
                                  // The built view becomes the owner's view only when the owner is
                                  // a view controller; either way it is the file's one returned
                                  // object.
                                  if (auto screen =
                                          std::dynamic_pointer_cast<ui::ViewController>(owner))
                                      screen->setView(view);
                                  return ui::Nib::Objects{view};
                              }),
     true);

using settingstest::DialogBoxViewController;

// Stored as the login token by the feedback and news tests, which then expect to see the same
// string passed on.
constexpr const char* kLoginToken = "user:login:0123456789abcdef0123456789abcdef";

class AppsControllerTest : public settingstest::ScreenTest {
protected:
    AppsControllerTest()
    {
        // Each home analytics event id is appended to events, so a test can assert exactly which
        // uses were counted, such as {"GSTheme"}.
        home::testing::setEventListener([this](std::string_view id) { events.emplace_back(id); });
    }

    // The icon views of the grid, in display order.
    std::vector<std::shared_ptr<SudokuIconView>> iconViews() const
    {
        std::vector<std::shared_ptr<SudokuIconView>> views;
        for (const auto& view : grid->sudokuView()->sudokuScrollView()->subviews()) {
            // Only SudokuIconView children count; any other subview of the scroll view is skipped,
            // so indices follow display order of icons alone.
            if (auto icon = std::dynamic_pointer_cast<SudokuIconView>(view))
                views.push_back(icon);
        }
        return views;
    }
    std::shared_ptr<SudokuIconView> iconView(int tag) const
    {
        for (const auto& icon : iconViews()) {
            // A button's tag is the function number; if no icon has that tag the result is null,
            // which tapIcon reports with the tag.
            if (icon->button()->tag() == tag)
                return icon;
        }
        return nullptr;
    }

    // Taps the icon and lets its action run.
    void tapIcon(int tag)
    {
        auto icon = iconView(tag);
        ASSERT_TRUE(icon) << tag;
        ASSERT_TRUE(automation::tap(icon->button()));
        // The grid runs the icon's action only after kTapActionDelay, so the clock has to move
        // before the main loop can go idle.
        advance(AppsController::kTapActionDelay);
        ASSERT_TRUE(automation::waitForIdle());
    }

    // Back to the grid, as the opened screens do.
    void backToGrid()
    {
        // Tab 1 holds the grid, so popping to its root and showing the tab bar is the state the
        // opened screens return to.
        tabs[1]->popToRootViewControllerAnimated(false);
        tabs[1]->showTabbar();
        automation::waitForIdle();
    }

    std::shared_ptr<ui::PickerView> sheetPicker() const
    {
        // Null when no sheet is open or when the sheet's content view is not a picker.
        return std::dynamic_pointer_cast<ui::PickerView>(grid->pregController()->contentView());
    }
    // Picks the row on the open sheet and confirms it.
    void pickAndConfirm(int row)
    {
        ASSERT_TRUE(automation::pickRow(sheetPicker(), row));
        ASSERT_TRUE(automation::tap(grid->pregController()->toolbar()->okItem()->button()));
        automation::waitForIdle();
    }
    void storePregnancy(int64_t value)
    {
        // The sheet reads this stored value to choose the preselected row and the row titles.
        UserPregnancy pregnancy = UserPregnancy::getFromSystem();
        pregnancy.setValue(value);
        pregnancy.saveToSystem();
    }

    std::vector<std::string> events;
};

} // namespace

TEST_F(AppsControllerTest, a_fresh_install_shows_eight_icons_without_new_marks)
{
    openGrid();
    std::vector<int> order;
    std::vector<std::string> titles;
    for (const auto& icon : iconViews()) {
        order.push_back(icon->button()->tag());
        titles.push_back(icon->titleLabel()->text());
        EXPECT_TRUE(icon->newImg()->isHidden()) << icon->button()->tag();
    }
    // Display order is not tag order: the account icon (9) comes first, and tags 2 to 5 show no
    // icon.
    EXPECT_EQ(order, (std::vector<int>{9, 0, 1, 10, 6, 7, 8, 11}));
    EXPECT_EQ(titles, (std::vector<std::string>{"账号", "记录", "提醒", "个人", "主题", "排卵",
                                                "语言", "关于"}));
    // The fifth icon lies at (16, 114) and measures 60 by 74.
    EXPECT_EQ(iconViews()[4]->frame(), ui::Rect(16, 114, 60, 74));
    // Every function number below kFunctionCount is stored as seen ("apps_<tag>" is 1), which is
    // why no new mark shows.
    for (int tag = 0; tag < AppsController::kFunctionCount; ++tag)
        EXPECT_EQ(Utility::getUD(ns::format("apps_%d", tag)).integerValue(), 1) << tag;
    EXPECT_TRUE(automation::findByText("插件")) << "the title";
    // No account yet and nothing rated: the account and about icons wear their badges.
    EXPECT_FALSE(iconView(9)->badge()->isHidden());
    EXPECT_FALSE(iconView(11)->badge()->isHidden());
    // Tab 1 keeps its dot while any icon wears a badge.
    EXPECT_TRUE(tabHasDot(1));
    writeScreen("plugins");
    expectNoMisses();
}

TEST_F(AppsControllerTest, the_tab_dot_goes_only_when_no_icon_has_a_badge)
{
    openGrid();
    struct Case {
        const char* cleared;
        bool registered, rated, shared, latest;
    };
    // Each case clears exactly one of the four conditions; "nothing" keeps all four set.
    const Case cases[] = {
        {"nothing", true, true, true, true},    {"register_ok", false, true, true, true},
        {"rated_app", true, false, true, true}, {"shared_app", true, true, false, true},
        {"isLatest", true, true, true, false},
    };
    for (const Case& state : cases) {
        SCOPED_TRACE(state.cleared);
        Utility::setUD(AppsController::kRegisterOkKey,
                       state.registered ? ns::Value(1) : ns::Value());
        Utility::setUD(AppsController::kRatedAppKey, state.rated ? ns::Value(1) : ns::Value());
        Utility::setUD(AppsController::kSharedAppKey, state.shared ? ns::Value(1) : ns::Value());
        appDelegate->latest = state.latest;
        grid->refreshBadge();

        // The dot, kHideBadgeKey and checkIfAllBadgeDisappear follow all four conditions together.
        // The account badge follows registration alone, and the about badge follows rating,
        // sharing and version together.
        const bool none = state.registered && state.rated && state.shared && state.latest;
        EXPECT_EQ(tabHasDot(1), !none);
        EXPECT_EQ(Utility::getUD(AppsController::kHideBadgeKey), none ? ns::Value(1) : ns::Value());
        EXPECT_EQ(iconView(9)->badge()->isHidden(), state.registered);
        EXPECT_EQ(iconView(11)->badge()->isHidden(), state.rated && state.shared && state.latest);
        EXPECT_EQ(grid->checkIfAllBadgeDisappear(), none);
    }

    // An icon not seen yet wears the new mark, and keeps the dot.
    Utility::setUD("apps_7", ns::Value());
    // With "apps_7" cleared, icon 7 (排卵) counts as not yet seen.
    grid->refreshBadge();
    EXPECT_FALSE(iconView(7)->newImg()->isHidden());
    EXPECT_TRUE(tabHasDot(1));
}

TEST_F(AppsControllerTest, each_icon_opens_its_screen_after_marking_it_seen)
{
    openGrid();
    // The tap stores the mark at once; the action runs 0.01 s later.
    Utility::setUD("apps_9", ns::Value());
    // The tap stores "apps_9" at once, before the delayed action runs.
    ASSERT_TRUE(automation::tap(iconView(9)->button()));
    EXPECT_EQ(Utility::getUD("apps_9"), ns::Value(1));
    EXPECT_EQ(topScreen(), grid) << "not yet";
    advance(AppsController::kTapActionDelay);
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(topScreen()->className(), "AccountControllerEx");
    backToGrid();

    struct Opening {
        int tag;
        const char* screen;
    };
    // Tag 8 (语言) is left out here because it opens a sheet, not a screen; it is tested below.
    const Opening openings[] = {
        {9, "AccountControllerEx"},
        {0, "RecordListViewController"},
        {1, "SwitchTowelNotificationController"},
        {10, "SettingController"},
        {6, "SkinSwitchController"},
        {7, "OvulateGuessViewController"},
        {11, "AboutViewController"},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.screen);
        tapIcon(opening.tag);
        ASSERT_TRUE(topScreen());
        EXPECT_EQ(topScreen()->className(), opening.screen);
        EXPECT_FALSE(tabbarShown()) << "the tab bar hides under a pushed screen";
        backToGrid();
    }
    // The about screen came from its interface file; the skin chooser counts as used.
    EXPECT_EQ(Utility::getUD("function_1"), ns::Value(1));
    EXPECT_EQ(events, std::vector<std::string>{"GSTheme"});
    tapIcon(11);
    EXPECT_EQ(topScreen()->nibName(), std::optional<std::string>("AboutViewController"));
    backToGrid();

    // A number without a function only refreshes the badges.
    grid->touchUpDelay(12);
    EXPECT_EQ(topScreen(), grid);
    expectNoMisses();
}

TEST_F(AppsControllerTest, the_pregnancy_sheet_waits_for_a_right_clock_and_the_network)
{
    openGrid();
    struct Guard {
        bool clockRight;
        bool reachable;
        const char* message;
        double seconds;
    };
    // Each guard breaks one condition, and its message is expected to last the given number of
    // seconds (2 or 10).
    const Guard guards[] = {
        {false, true, "手机日期错误，无法提交数据。请前往设置，更改本地时间。", 2},
        {true, false, "网络出错、联网失败，无法修改数据", 10},
    };
    for (const Guard& guard : guards) {
        SCOPED_TRACE(guard.message);
        Utility::setUD(AppsController::kTimeCorrectKey,
                       guard.clockRight ? ns::Value(1) : ns::Value());
        sc::NetworkConditions::setFlagsForAllTargets(guard.reachable ? sc::kReachabilityReachable
                                                                     : 0);
        grid->touchUpDelay(AppsController::kPregnancy);
        automation::waitForIdle();
        EXPECT_FALSE(grid->pregController()) << "no sheet";
        EXPECT_TRUE(automation::findByText(guard.message));
        // Checked half a second before the message's time runs out and half a second after.
        advance(guard.seconds - 0.5);
        EXPECT_TRUE(automation::findByText(guard.message)) << "still shown";
        advance(1);
        automation::waitForIdle();
        EXPECT_FALSE(automation::findByText(guard.message)) << "gone after its time";
    }
    // Neither guarded attempt uploaded a preference.
    EXPECT_TRUE(preferenceUploads().empty());
}

TEST_F(AppsControllerTest, the_pregnancy_sheet_asks_before_a_change_of_mode)
{
    // Every preference upload gets a successful status 0 reply, so confirmed changes go through.
    pointed.server().reply(std::string(devserver::kUploadPreferencePath),
                           devserver::Reply::json("{\"status\":0}"));
    openGrid();
    struct Case {
        const char* name;
        int64_t stored;
        int preselected;
        int picked;
        const char* alert; // null: no alert
        int button;        // the alert button chosen
        int64_t saved;
        bool uploaded;
        bool announced;
        const char* presented; // the screen presented, or null
    };
    // A stored 1 or -1 preselects row 1 and a stored 0 preselects row 0. Picking a different row
    // raises an alert, where button 1 (确定) applies the change and button 0 (没有) keeps the old
    // value. Keeping a row still uploads, so "the server's -1 kept" saves and uploads 1. Ending a
    // pregnancy saves 0 without an upload and presents TerminatePregnancyController.
    const Case cases[] = {
        {"not pregnant, pregnant now", 1, 1, 0,
         "确定怀孕了吗？,确认怀孕后，将切换到怀孕模式。5天内无法切换回非怀孕模式。", 1, 0, true,
         true, nullptr},
        {"not pregnant, not now", 1, 1, 0,
         "确定怀孕了吗？,确认怀孕后，将切换到怀孕模式。5天内无法切换回非怀孕模式。", 0, 1, false,
         false, nullptr},
        {"the server's -1, pregnant now", -1, 1, 0,
         "确定怀孕了吗？,确认怀孕后，将切换到怀孕模式。5天内无法切换回非怀孕模式。", 1, 0, true,
         true, nullptr},
        {"pregnant, over", 0, 0, 1, "怀孕结束了吗", 1, 0, false, false,
         "TerminatePregnancyController"},
        {"not pregnant kept", 1, 1, 1, nullptr, 0, 1, true, false, nullptr},
        {"the server's -1 kept", -1, 1, 1, nullptr, 0, 1, true, false, nullptr},
        {"pregnant kept", 0, 0, 0, nullptr, 0, 0, true, false, nullptr},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        storePregnancy(step.stored);
        // The log is cleared so that expectPregnancyUpload sees only this case's upload.
        pointed.server().clearLog();
        ns::testing::NotificationSpy announcements(AppsController::kPregnancyNotification);
        automation::shownAlerts();
        grid->touchUpDelay(AppsController::kPregnancy);
        automation::waitForIdle();
        ASSERT_TRUE(grid->pregController());
        EXPECT_TRUE(tabbarShown()) << "the tab bar stays";
        EXPECT_EQ(sheetPicker()->selectedRowInComponent(0), step.preselected);
        // The row titles depend only on whether the stored value is 0.
        if (step.stored == 0) {
            EXPECT_EQ(grid->titleForRow(*sheetPicker(), 0, 0), "在孕期");
            EXPECT_EQ(grid->titleForRow(*sheetPicker(), 1, 0), "怀孕结束");
        } else {
            EXPECT_EQ(grid->titleForRow(*sheetPicker(), 0, 0), "已经怀孕");
            EXPECT_EQ(grid->titleForRow(*sheetPicker(), 1, 0), "未怀孕");
            if (step.stored == 1 && step.picked == 0)
                writeScreen("plugins-pregnancy");
        }
        pickAndConfirm(step.picked);
        answerAlert(step.alert, {"没有", "确定"}, step.button);
        EXPECT_EQ(UserPregnancy::getFromSystem().value(), step.saved);
        expectPregnancyUpload(step.uploaded ? std::optional<int64_t>(step.saved) : std::nullopt);
        EXPECT_EQ(announcements.count(), step.announced ? 1u : 0u);
        if (step.announced) {
            EXPECT_TRUE(automation::findByText("是否怀孕，修改成功"));
        }
        if (step.presented) {
            auto presented = std::dynamic_pointer_cast<ui::NavigationController>(
                grid->presentedViewController());
            ASSERT_TRUE(presented);
            EXPECT_EQ(presented->topViewController()->className(), step.presented);
            // Dismissed so the next case starts with nothing presented.
            grid->dismissViewControllerAnimated(false);
        } else {
            EXPECT_FALSE(grid->presentedViewController());
        }
        // The clock moves 3 seconds on so that timed messages from this case are gone before the
        // next one.
        advance(3);
        automation::waitForIdle();
    }
}

TEST_F(AppsControllerTest, a_failed_preference_upload_keeps_the_value_and_says_so)
{
    // Port 1 on the loopback address refuses the connection, so the preference upload fails.
    pointed.pointAt("http://127.0.0.1:1");
    openGrid();
    storePregnancy(0);
    grid->touchUpDelay(AppsController::kPregnancy);
    automation::waitForIdle();
    pickAndConfirm(0);
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([] { return automation::visibleAlert() != nullptr; }));
    EXPECT_EQ(automation::shownAlerts().back().message, "联网失败，请检查网络设置");
    // After the failure the stored value remains 0.
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 0);
}

TEST_F(AppsControllerTest, the_language_sheet_switches_the_app_and_empties_the_news_cache)
{
    openGrid();
    // One cached article, so the test can see the cache emptied by the language switch.
    auto article = std::make_shared<News>();
    article->setNewsID(7);
    article->setHeader("经期护理");
    ASSERT_TRUE(NewsLocalServices::shareInstance()->insertNews({article}));
    ASSERT_EQ(NewsLocalServices::shareInstance()->getLatestNews(0).size(), 1u);

    // Cancel brings the tab bar back and changes nothing.
    tapIcon(AppsController::kLanguage);
    ASSERT_TRUE(grid->pregController());
    EXPECT_FALSE(tabbarShown());
    EXPECT_EQ(sheetPicker()->selectedRowInComponent(0), 1) << "simplified Chinese";
    EXPECT_EQ(grid->titleForRow(*sheetPicker(), 2, 0), "繁體中文");
    ASSERT_TRUE(automation::tap(grid->pregController()->toolbar()->cancelItem()->button()));
    automation::waitForIdle();
    EXPECT_TRUE(tabbarShown());
    EXPECT_EQ(appDelegate->reloads, 0);

    // The sheet took the screen's observations over: the unread count is not heard any more.
    ns::NotificationCenter::defaultCenter().post(AppsController::kUnreadBadgeNotification);
    // The unread notification no longer reaches the grid, so the flag stays false.
    EXPECT_FALSE(grid->isShowUnreadBadge());

    tapIcon(AppsController::kLanguage);
    writeScreen("plugins-language");
    pickAndConfirm(0);
    // Confirming row 0 stores ["en"] as AppleLanguages, hands the same list to the app delegate,
    // reloads once and empties the news cache.
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->objectForKey("AppleLanguages"),
              ns::Value(ns::Array{"en"}));
    EXPECT_EQ(appDelegate->languages, std::vector<std::string>{"en"});
    EXPECT_EQ(appDelegate->reloads, 1);
    EXPECT_TRUE(NewsLocalServices::shareInstance()->getLatestNews(0).empty());
    EXPECT_TRUE(tabbarShown());
    EXPECT_TRUE(automation::findByText(zol::localize("已切换到中文（简体）")));
    // The localized title now differs from the Chinese key, and the rebuilt grid uses the new
    // text.
    EXPECT_NE(zol::localize("插件"), "插件") << "English now";
    EXPECT_EQ(iconView(9)->titleLabel()->text(), zol::localize("账号")) << "the grid rebuilt";
}

TEST_F(AppsControllerTest, a_feedback_push_opens_the_chat_once)
{
    BrimolaToken::getFromSystem().setValueAndSave(kLoginToken);
    // Posted before the grid exists, so it cannot count; only the later post sets the flag.
    ns::NotificationCenter::defaultCenter().post(AppsController::kUnreadBadgeNotification);
    grid = std::dynamic_pointer_cast<AppsController>(
        ZolViewController::controllerInstance("AppsController"));
    ASSERT_TRUE(grid);
    ns::NotificationCenter::defaultCenter().post(AppsController::kUnreadBadgeNotification);
    EXPECT_TRUE(grid->isShowUnreadBadge()) << "heard from its creation";
    // Set before the tab opens, so opening goes straight to the chat.
    grid->setIsDirectFeedback(true);
    openTab(grid);

    auto chat = std::dynamic_pointer_cast<DialogBoxViewController>(topScreen());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->comingSet, true);
    EXPECT_EQ(chat->token, ns::Value(kLoginToken));
    // The chat's host is the server's base URL with a trailing slash.
    EXPECT_EQ(chat->hostUrl, pointed.server().baseURL() + "/");
    EXPECT_EQ(chat->title, "反馈");
    EXPECT_EQ(chat->titleFont, ui::Font::boldSystemFont(20));
    EXPECT_EQ(chat->delegate.lock(), grid);
    EXPECT_FALSE(tabbarShown());
    // The flag is cleared, which is why reloading the tab roots below opens no second chat.
    EXPECT_FALSE(grid->isDirectFeedback()) << "cleared once the chat is open";
    EXPECT_EQ(Utility::getUD("function_0"), ns::Value(1));
    EXPECT_EQ(events, std::vector<std::string>{"GSFeedback"});

    // The back item goes through the chat to the grid, which shows the tab bar and pops.
    ASSERT_TRUE(chat->backItem);
    ASSERT_TRUE(automation::tap(chat->backItem->customView()));
    automation::waitForIdle();
    EXPECT_EQ(topScreen(), grid);
    EXPECT_TRUE(tabbarShown());

    // The app core loads every tab root again (a skin or language change): no second chat.
    appDelegate->reloadApps();
    automation::waitForIdle();
    EXPECT_EQ(topScreen(), grid);

    // The feedback function itself opens the chat with its topic chooser.
    grid->touchUpDelay(AppsController::kFeedback);
    automation::waitForIdle();
    chat = std::dynamic_pointer_cast<DialogBoxViewController>(topScreen());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->comingSet, false) << "sent, as NO";
    EXPECT_FALSE(grid->isShowUnreadBadge());
}

TEST_F(AppsControllerTest, the_news_module_opens_on_the_app_server_and_its_back_button_returns)
{
    // The news server keeps its data in an in-memory database, so nothing outlives the test.
    devserver::NewsServer newsServer(pointed.server(), ":memory:");
    BrimolaToken::getFromSystem().setValueAndSave(kLoginToken);
    openGrid();
    grid->touchUpDelay(AppsController::kNews);
    automation::waitForIdle();
    auto news = std::dynamic_pointer_cast<NewsViewController>(topScreen());
    ASSERT_TRUE(news);
    EXPECT_EQ(news->delegate(), grid);
    EXPECT_FALSE(tabbarShown());
    EXPECT_EQ(Utility::getUD("function_2"), ns::Value(1));
    EXPECT_EQ(events, std::vector<std::string>{"GSNews"});
    // The module asks the app's server, with the login token.
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return !news->newsListViewController()->newsArray().empty(); },
        std::chrono::seconds(30)));
    const auto listRequests = pointed.server().requests(newsServer.path("news_list"));
    ASSERT_FALSE(listRequests.empty());
    // The module's requests carry no form content type: their body is read as a form here.
    const auto fields = devserver::parseFormFields(listRequests.front().body);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front(), (std::pair<std::string, std::string>{"token", kLoginToken}));
    writeScreen("plugins-news");

    // The back button in the module's bar comes to the grid, which shows the tab bar and pops.
    ASSERT_TRUE(news->backButton());
    EXPECT_EQ(news->backButton()->frame().size, (ui::Size{50, 30}));
    std::weak_ptr<NewsViewController> opened = news;
    // The local strong pointer is dropped so that the expired check measures only the hold of the
    // navigation stack.
    news.reset();
    ASSERT_TRUE(automation::tap(opened.lock()->backButton()));
    automation::waitForIdle();
    EXPECT_EQ(topScreen(), grid);
    EXPECT_TRUE(tabbarShown());
    EXPECT_TRUE(opened.expired()) << "the module's root goes once popped";

    // A news push opens the article of its id, without counting as a use of the module.
    Utility::setUD("function_2", ns::Value());
    events.clear();
    // A push opens the shared detail page for article 3; "function_2" stays absent and no event is
    // sent.
    grid->showSpecificNews(3);
    automation::waitForIdle();
    auto page = DetailNewsViewController::shareInstance();
    EXPECT_EQ(topScreen(), page);
    EXPECT_EQ(page->newsID(), 3);
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return page->aNews() && page->aNews()->newsID() == 3; }, std::chrono::seconds(30)));
    EXPECT_TRUE(Utility::getUD("function_2").isAbsent());
    EXPECT_TRUE(events.empty());
    backToGrid();
    // Waits for thumbnail downloads to finish so none of them run past the test.
    ns::testing::runMainLoopUntil([] { return ArticleThumbnails::inFlightEverywhere() == 0; },
                                  std::chrono::seconds(30));
}

TEST_F(AppsControllerTest, the_rating_pop_up_leads_to_the_store)
{
    openGrid();
    struct Case {
        const char* system;
        const char* url;
    };
    // System 8.0 expects kStoreAppURL and 6.1 expects kStoreReviewURL.
    const Case cases[] = {{"8.0", AppsController::kStoreAppURL},
                          {"6.1", AppsController::kStoreReviewURL}};
    for (const Case& step : cases) {
        SCOPED_TRACE(step.system);
        ui::Device::currentDevice()->setSystemVersion(step.system);
        grid->touchUpDelay(AppsController::kRating);
        automation::waitForIdle();
        auto popUp = grid->currentPopupController();
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->view()->superview(), grid->view());
        auto dialog = std::dynamic_pointer_cast<AdaptiveShadowDialog>(popUp->contentView());
        ASSERT_TRUE(dialog);
        // The pop-up offers only the confirm button.
        EXPECT_TRUE(dialog->cancelButton()->isHidden());
        EXPECT_EQ(dialog->confirmButton()->titleForState(ui::kControlStateNormal),
                  "去苹果商店打分");
        ASSERT_TRUE(automation::tap(dialog->confirmButton()));
        automation::waitForIdle();
        EXPECT_FALSE(popUp->view()->superview());
        EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs().back(), step.url);
    }
    EXPECT_TRUE(Utility::getUD(AppsController::kRatedAppKey).isAbsent()) << "the about screen's";
}
