// Becoming active while logged in: the order of the boot work, the boot reply's members, the
// user-info reply and a first download that fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AppDelegate.h"
#include "core/BrimolaSetting.h"
#include "core/MenstruationObject.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "core/VersionDetection.h"
#include "core/ZolSimpleLocation.h"
#include "corelocation/LocationProvider.h"
#include "devserver/Server.h"
#include "foundation/NotificationCenter.h"
#include "framework/ProgressHUD.h"
#include "home/HomeHistoryCover.h"
#include "home/HomeViewController.h"
#include "support/AppTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Window.h"

namespace {

using apptest::LaunchTest;

// These three paths, with the delegate's boot and user-info paths, make up the boot work; the
// tests also count kDownloadPath with requestCount and script failures on it.
constexpr const char* kDownloadPath = "/menstruation/get_current_calu_menstruation/";
constexpr const char* kLegacyPath = "/menstruation/old_menstruation/";
constexpr const char* kDeviceIdPath = "/user_register/get_deviceid/";

// The paths of the boot work in the order the app sent them (its server client traces each
// request as "service: <URL>"; the server may receive them in another order), each once.
std::vector<std::string> bootWork(const ns::testing::LogCapture& log)
{
    // Only these five paths are collected and any other traced request is skipped, so the expected
    // lists compare just the boot work's order.
    const std::vector<std::string> interesting = {kLegacyPath, kDeviceIdPath,
                                                  AppDelegate::kBootRequestPath,
                                                  AppDelegate::kUserInfoPath, kDownloadPath};
    // found keeps the first-seen order and skips repeats, so a request sent twice does not change
    // the sequence.
    std::vector<std::string> found;
    for (const std::string& line : log.lines()) {
        // Lines without the "service:" marker are other log output.
        const size_t service = line.find("service:");
        if (service == std::string::npos)
            continue;
        const size_t scheme = line.find("://", service);
        const size_t path = scheme == std::string::npos ? scheme : line.find('/', scheme + 3);
        if (path == std::string::npos)
            continue;
        // The path ends at the first space or newline; when there is none, find_first_of returns
        // npos and substr takes the rest of the line.
        const std::string sent = line.substr(path, line.find_first_of(" \n", path) - path);
        // The match is exact, so a path carrying a query string would not count.
        if (std::find(interesting.begin(), interesting.end(), sent) != interesting.end() &&
            std::find(found.begin(), found.end(), sent) == found.end())
            found.push_back(sent);
    }
    return found;
}

} // namespace

// The two cases share one delegate: the first launches it and the second activates it again, each
// time checking the traced order of sends, that the boot request reaches the server before the
// download, and the tab-switch and download counts.
TEST_F(LaunchTest, logged_in_activation_sends_the_boot_work_in_order_and_rebuilds_the_shell_once)
{
    struct Case {
        const char* name;
        bool legacyDue;
        bool deviceRecordDue;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"all due",
         true,
         true,
         {kLegacyPath, kDeviceIdPath, AppDelegate::kBootRequestPath, AppDelegate::kUserInfoPath,
          kDownloadPath}},
        {"nothing due",
         false,
         false,
         {AppDelegate::kBootRequestPath, AppDelegate::kUserInfoPath, kDownloadPath}},
    };
    // A period stored on the server for the demo user gives the download a cycle to return.
    cycles.addPeriod(devserver::kDemoToken,
                     std::chrono::sys_days(std::chrono::year_month_day(
                         std::chrono::year(2015), std::chrono::month(6), std::chrono::day(12))),
                     5, 28);
    // A returning user's device: its version stored, a position at hand.
    VersionDetection::saveCurrentVersion();
    // The scripted fix, and the wait until it is cached, put a position in place before the
    // launch. Whether the device-id request is due then depends only on the stored "latitude",
    // which is cleared only in the case that wants it.
    cl::LocationProvider::scriptFix({31.2304, 121.4737});
    ZolSimpleLocation::shareLocation()->requestCoordinate();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [] { return ZolSimpleLocation::shareLocation()->cachedLocation().has_value(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        // A legacy upload is due with kIsUpgradeKey set and kAllDataUploadedKey empty. The
        // opposite pair makes it not due.
        Utility::setUD(AppDelegate::kIsUpgradeKey, c.legacyDue ? ns::Value(1) : ns::Value());
        Utility::setUD(AppDelegate::kAllDataUploadedKey, c.legacyDue ? ns::Value() : ns::Value(1));
        if (c.deviceRecordDue)
            Utility::setUD("latitude", ns::Value());
        // Clearing the server's log leaves only this case's requests for the order check below.
        pointed.server().clearLog();
        // The spy and the log capture are created before the launch so that they see all of its
        // work, and both end with the loop iteration.
        ns::testing::NotificationSpy switches("TabbarSwitchNotification");
        ns::testing::LogCapture log;

        // The window exists only after the first launch, so the first case launches and the second
        // activates the same delegate again.
        const bool first = !delegate->window();
        if (first)
            launch();
        else
            activateAgain();

        EXPECT_EQ(bootWork(log), c.expected);
        // The download goes out only once the boot reply is in.
        const auto requests = pointed.server().requests();
        // Returns the index of the first request with that path, or requests.size() when none has
        // it.
        auto at = [&](const char* path) {
            return std::find_if(requests.begin(), requests.end(),
                                [&](const auto& r) { return r.path == path; }) -
                   requests.begin();
        };
        // This uses the order the server received, not the order in the log, so it checks directly
        // that the boot request came before the download.
        EXPECT_LT(at(AppDelegate::kBootRequestPath), at(kDownloadPath));
        // One shell after the download (the launch's own shell counts once more).
        EXPECT_EQ(switches.count(), first ? 2u : 1u);
        EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
        EXPECT_EQ(requestCount(kDownloadPath), 1u);
    }
}

// The delegate is launched once. Then each boot reply in the table is fed through
// requestNewBootRequest, and the test checks the stored portal flag, the unread state and badge,
// isLatest, and the clock notifications.
TEST_F(LaunchTest, the_boot_replys_members_set_portal_unread_version_and_clock)
{
    storeLogin();
    cycles.addPeriod(devserver::kDemoToken,
                     std::chrono::sys_days(std::chrono::year_month_day(
                         std::chrono::year(2015), std::chrono::month(6), std::chrono::day(12))),
                     5, 28);
    launch();

    struct Case {
        const char* name;
        const char* reply;
        bool production;
        // What was stored or set before, and what must be after.
        ns::Value showWebViewBefore;
        ns::Value showWebView;
        bool unreadBefore;
        bool unread;
        // isLatest is reset to false before each request, so true here means the reply's handling
        // set it.
        bool latest;
        // The clock verdict posted: "correct", "wrong" or "" for none.
        const char* clock;
    };
    // As the table reads: get_auth status 1 allows the portal, 0 refuses it, 2 keeps the stored
    // value, and a missing member refuses. newmessages 3 marks unread, while null or 0 clear it. A
    // failing or missing member keeps the earlier unread state. Version "99.1" clears isLatest,
    // while "not_found" and "1.0" set it. check_time 10004 gives "wrong" only in production.
    // Status 1 keeps the portal flag, leaves isLatest false and posts no verdict.
    const Case cases[] = {
        {"portal allowed", R"({"status":0,"get_auth":{"status":1}})", false, ns::Value(),
         ns::Value(true), false, false, true, "correct"},
        {"portal refused", R"({"status":0,"get_auth":{"status":0}})", false, ns::Value(true),
         ns::Value(false), false, false, true, "correct"},
        {"portal status 2 keeps it", R"({"status":0,"get_auth":{"status":2}})", false,
         ns::Value(true), ns::Value(true), false, false, true, "correct"},
        {"no portal member refuses", R"({"status":0})", false, ns::Value(true), ns::Value(false),
         false, false, true, "correct"},
        {"unread null", R"({"status":0,"message_number":{"status":0,"newmessages":null}})", false,
         ns::Value(), ns::Value(false), true, false, true, "correct"},
        {"unread 0", R"({"status":0,"message_number":{"status":0,"newmessages":0}})", false,
         ns::Value(), ns::Value(false), true, false, true, "correct"},
        {"unread 3", R"({"status":0,"message_number":{"status":0,"newmessages":3}})", false,
         ns::Value(), ns::Value(false), false, true, true, "correct"},
        {"unread, failing member", R"({"status":0,"message_number":{"status":10001}})", false,
         ns::Value(), ns::Value(false), true, true, true, "correct"},
        {"version not found", R"({"status":0,"latest_version":{"version":"not_found"}})", false,
         ns::Value(), ns::Value(false), false, false, true, "correct"},
        {"older version", R"({"status":0,"latest_version":{"version":"1.0"}})", false, ns::Value(),
         ns::Value(false), false, false, true, "correct"},
        {"newer version", R"({"status":0,"latest_version":{"version":"99.1"}})", false, ns::Value(),
         ns::Value(false), false, false, false, "correct"},
        {"clock 10004 in production", R"({"status":0,"check_time":{"status":10004}})", true,
         ns::Value(), ns::Value(false), false, false, true, "wrong"},
        // An object without a status reads as status 0, its members read.
        {"no status, every member",
         R"({"get_auth":{"status":0},"message_number":{"status":0,"newmessages":2},)"
         R"("latest_version":{"version":"99.1"},"check_time":{"status":10004}})",
         true, ns::Value(true), ns::Value(false), false, true, false, "wrong"},
        {"clock 10004 in test", R"({"status":0,"check_time":{"status":10004}})", false, ns::Value(),
         ns::Value(false), false, false, true, "correct"},
        // A reply that is not JSON or not an object counts as status 0 without members; an
        // object without a status reads as status 0, its members read (above too).
        {"not JSON", "<html>busy</html>", false, ns::Value(true), ns::Value(false), true, true,
         true, "correct"},
        {"an array", "[]", false, ns::Value(true), ns::Value(false), false, false, true, "correct"},
        {"an empty object", "{}", false, ns::Value(true), ns::Value(false), true, true, true,
         "correct"},
        {"no status", R"({"get_auth":{"status":1}})", false, ns::Value(), ns::Value(true), true,
         true, true, "correct"},
        {"status 1", R"({"status":1,"get_auth":{"status":0}})", false, ns::Value(true),
         ns::Value(true), true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the reply scripted for the boot path by the case before it.
        pointed.server().reply(AppDelegate::kBootRequestPath, devserver::Reply::json(c.reply));
        // Pointing the settings again picks the environment for each case, because the clock
        // verdict for status 10004 differs between production and test.
        pointed.pointAt(pointed.server().baseURL(), c.production
                                                        ? core_testing::Environment::Production
                                                        : core_testing::Environment::Test);
        // The stored portal flag is seeded so that each case can show whether the reply keeps,
        // sets or clears it.
        Utility::setUD(AppDelegate::kShowWebViewKey, c.showWebViewBefore);
        const size_t downloads = requestCount(kDownloadPath);
        ns::testing::NotificationSpy correct("LocalTimeIsCorrect");
        ns::testing::NotificationSpy wrong("LocalTimeIsWrong");
        ns::testing::NotificationSpy badge(AppDelegate::kFeedbackUnreadBadgeNotification);

        // The home screen checks the clock itself only while the app is active: it must not
        // add its verdict to the boot reply's here.
        delegate->setStatus(0);
        // The badge notification is expected only when the unread state goes from false to true.
        delegate->setIsNewMessage(c.unreadBefore);
        delegate->setIsLatest(false);
        // settle runs the loop until the boot reply and the download that follows it have been
        // handled.
        delegate->requestNewBootRequest();
        settle();

        EXPECT_EQ(Utility::getUD(AppDelegate::kShowWebViewKey), c.showWebView);
        EXPECT_EQ(delegate->isNewMessage(), c.unread);
        EXPECT_EQ(badge.count() > 0, c.unread && !c.unreadBefore);
        EXPECT_EQ(delegate->isLatest(), c.latest);
        EXPECT_EQ(correct.count(), std::string(c.clock) == "correct" ? 1u : 0u);
        EXPECT_EQ(wrong.count(), std::string(c.clock) == "wrong" ? 1u : 0u);
        // The stored kIsTimeCorrectKey is 0 after a "wrong" verdict and 1 otherwise, including the
        // status 1 case, where no verdict is posted.
        EXPECT_EQ(Utility::getUD(AppDelegate::kIsTimeCorrectKey).integerValue(),
                  std::string(c.clock) == "wrong" ? 0 : 1);
        // Every case leads to exactly one download, the non-JSON and status 1 replies included.
        EXPECT_EQ(requestCount(kDownloadPath), downloads + 1) << "the download follows once";
    }

    // A boot request that gets no answer still leads to the download.
    pointed.server().reply(AppDelegate::kBootRequestPath, devserver::Reply::closeWithoutAnswer());
    // The count is taken before the request so that the check is relative to earlier cases.
    const size_t downloads = requestCount(kDownloadPath);
    delegate->requestNewBootRequest();
    settle();
    EXPECT_EQ(requestCount(kDownloadPath), downloads + 1);
}

// Each user-info reply in the table is sent through requestForInfo over values seeded beforehand,
// and the test checks register_ok and the stored email and phone.
TEST_F(LaunchTest, the_user_info_reply_sets_register_ok_and_the_accounts_address)
{
    launch();
    struct Case {
        const char* reply;
        int registerOk;
        ns::Value email;
        ns::Value phone;
    };
    // register_ok becomes 1 when the reply holds a non-empty email or phone and 0 otherwise. Email
    // and phone store what the reply holds, and a null or missing member leaves them empty. A
    // non-zero status changes none of the three.
    const Case cases[] = {
        {R"({"status":0,"email":"","phone":""})", 0, ns::Value(""), ns::Value("")},
        {R"({"status":0,"phone":"13800138000"})", 1, ns::Value(), ns::Value("13800138000")},
        {R"({"status":0,"email":"a@b.cn","phone":null})", 1, ns::Value("a@b.cn"), ns::Value()},
        {R"({"status":0,"email":null,"phone":null})", 0, ns::Value(), ns::Value()},
        {R"({"status":0})", 0, ns::Value(), ns::Value()},
        // A failing reply changes nothing: the values set before stay.
        {R"({"status":10001,"email":"x@y.cn"})", 7, ns::Value("kept"), ns::Value("kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The odd value 7 and "kept" let the failing case show that nothing was overwritten.
        Utility::setUD("register_ok", 7);
        Utility::setUD(AppDelegate::kNewEmailKey, "kept");
        Utility::setUD(AppDelegate::kNewPhoneKey, "kept");
        pointed.server().reply(AppDelegate::kUserInfoPath, devserver::Reply::json(c.reply));
        delegate->requestForInfo();
        settle();
        EXPECT_EQ(Utility::getUD("register_ok").integerValue(), c.registerOk);
        EXPECT_EQ(Utility::getUD(AppDelegate::kNewEmailKey), c.email);
        EXPECT_EQ(Utility::getUD(AppDelegate::kNewPhoneKey), c.phone);
    }
}

// Runs twice on one delegate: the first pass launches without a stored cycle, and the second
// activates again with a stored default record, where the history cover is expected. In both
// passes the download answers 500.
TEST_F(LaunchTest, a_failed_first_download_takes_the_spinner_away_and_says_so_above_every_cover)
{
    // A returning user's first run, with and without a cycle stored: the history guide is up.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a stored cycle" : "no stored cycle");
        storeLogin();
        if (stored) {
            // A persisted default record plus a non-pregnant state make up the stored cycle that
            // puts the modify cover on the home screen.
            MenstruationObject::menstruationObjectWithDefaultValue()->persistence();
            UserPregnancy pregnancy = UserPregnancy::getFromSystem();
            pregnancy.setNotPregnant();
            pregnancy.saveToSystem();
        }
        pointed.server().reply(kDownloadPath, devserver::Reply::text("down", 500));
        if (delegate->window())
            activateAgain();
        else
            launch();

        auto home = delegate->homeScreen();
        ASSERT_TRUE(home);
        // The downloading spinner's text must already be gone after the failure.
        EXPECT_FALSE(ui::testing::findByText(AppDelegate::kDownloadingMessage));
        if (stored) {
            ASSERT_TRUE(home->modifyCover() && home->modifyCover()->window()) << "the guide";
        }
        ui::ViewRef message = ui::testing::findByText(AppDelegate::kNetworkErrorMessage);
        ASSERT_TRUE(message);
        // The message's panel is the window's topmost view: no guide or cover dims it.
        const auto window = delegate->window();
        ASSERT_TRUE(window);
        // Climbs from the label to the view placed directly in the window, so the checks below
        // test the whole panel and not only the label.
        while (message->superview() && message->superview() != window)
            message = message->superview();
        // The last subview is the frontmost one.
        EXPECT_EQ(window->subviews().back(), message);
        EXPECT_TRUE(ui::testing::isShown(*message));
        EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
        EXPECT_FALSE(ui::testing::renderScreen(apptest::screenPath(
            stored ? "download-failed-with-a-stored-cycle" : "first-download-failed")));

        // The message goes after its 3 seconds.
        clock.advance(AppDelegate::kNetworkErrorSeconds);
        settle();
        EXPECT_FALSE(ui::testing::findByText(AppDelegate::kNetworkErrorMessage));
    }
}
