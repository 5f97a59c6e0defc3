/*
 * Tests of the portal web screen against the loopback server: what its page request posts and how
 * it is encoded, how the timezone offset is rounded, where the navigation title comes from, what
 * showing the tab does to badges and the remembered gift, and that one instance serves the whole
 * process. Each test routes the portal path to a handler or to the stock portal page, stores the
 * values the body draws on, shows the portal on tab 2 of the tab shell, and then reads the
 * requests that the server logged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "devserver/PortalPage.h"
#include "devserver/Server.h"
#include "foundation/TimeZone.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "settings/WebViewController.h"
#include "support/SettingsTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/ClassRegistry.h"
#include "uikit/ImageView.h"
#include "uikit/WebView.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// The "&", "=" and space make this a test value for form encoding: decoded, each must come back
// inside the token field.
constexpr const char* kToken = "user:login:a&b=c d";

class WebViewControllerTest : public settingstest::ScreenTest {
protected:
    // The page request the web view sent (the title request carries the common parameters, the
    // device identifier among them).
    std::vector<devserver::LoggedRequest> pageRequests()
    {
        std::vector<devserver::LoggedRequest> found;
        // A request counts as a page request only when it has no "open_udid" field; the other
        // portal requests carry it.
        for (auto& request : pointed.server().requests(devserver::kPortalPath)) {
            if (!request.formField("open_udid"))
                found.push_back(std::move(request));
        }
        return found;
    }
    // The portal shown on tab 2, with the page loaded.
    void showPortal()
    {
        portal = WebViewController::controllerInstance();
        openTabs({std::make_shared<ZolViewController>(), portal}, 2);
        // Waits until the web view exists and has finished loading, so the tests can read the
        // logged requests and the title.
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return portal->webview() && !portal->webview()->isLoading(); }));
        automation::waitForIdle();
    }

    std::shared_ptr<WebViewController> portal;
};

// Keeps the field names in body order, so comparing with a list also checks their order.
std::vector<std::string> names(const devserver::Fields& fields)
{
    std::vector<std::string> keys;
    for (const auto& field : fields)
        keys.push_back(field.first);
    return keys;
}

} // namespace

TEST_F(WebViewControllerTest, the_page_is_posted_with_each_value_form_encoded)
{
    // The title request is answered without a title: only the page names the screen.
    pointed.server().handle(
        std::string(devserver::kPortalPath), [](const devserver::LoggedRequest& request) {
            auto reply = devserver::Reply::text(request.formField("open_udid")
                                                    ? std::string("<html><title>unfinished")
                                                    : devserver::portalPage(request.formFields));
            reply.contentType = "text/html; charset=utf-8";
            return reply;
        });
    PushIdSave::getFromSystem().setValueAndSave("0a1b2c3d");
    BrimolaToken::getFromSystem().setValueAndSave(kToken);
    DeviceServerId::getFromSystem().setValueAndSave("1001");
    showPortal();

    auto requests = pageRequests();
    ASSERT_EQ(requests.size(), 1u);
    const devserver::LoggedRequest& page = requests[0];
    EXPECT_EQ(page.method, "POST");
    EXPECT_EQ(page.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(page.body.find(' '), std::string::npos) << page.body;
    std::vector<std::string> expected = {"push_id",  "token",   "time_zone", "device_id",
                                         "app_type", "version", "language",  "timezone_offset"};
    // The "mac" field appears only when the device gives a MAC, and then second in the body;
    // otherwise the list has eight names.
    if (Utility::getDeviceMAC())
        expected.insert(expected.begin() + 1, "mac");
    EXPECT_EQ(names(page.formFields), expected);
    EXPECT_EQ(page.formField("push_id"), "0a1b2c3d");
    EXPECT_EQ(page.formField("token"), kToken) << "an \"&\" stays inside its value";
    EXPECT_EQ(page.formField("device_id"), "1001");
    EXPECT_EQ(page.formField("language"), "zh-Hans");
    EXPECT_EQ(page.formField("time_zone"), ns::TimeZone::defaultTimeZone().name());

    // The page shows what it received; its title becomes the screen's.
    EXPECT_EQ(navigationTitle(*portal), devserver::kPortalTitle);
    EXPECT_EQ(portal->webview()->frame(), ui::Rect(0, 0, 320, 548 - 93));
    writeScreen("portal");

    // Logged out, without a push token or a device id yet: those fields are left out.
    PushIdSave::removeFromSystem();
    BrimolaToken::removeFromSystem();
    DeviceServerId::removeFromSystem();
    // Builds the body directly, with no web view, after the stored values are removed.
    const devserver::Fields fields =
        devserver::parseFormFields(WebViewController::portalRequestBody());
    for (const char* missing : {"push_id", "token", "device_id"}) {
        for (const auto& field : fields)
            EXPECT_NE(field.first, missing);
    }
    // Of the eight or nine names above, only the three stored values drop out.
    EXPECT_EQ(fields.size(), expected.size() - 3);
}

TEST_F(WebViewControllerTest, the_offset_from_gmt_is_in_whole_hours_toward_zero)
{
    struct Case {
        int seconds;
        const char* offset;
    };
    // Truncation toward zero: 19800 s gives 5, -12600 s gives -3, and -1800 s gives 0, not -1.
    const Case cases[] = {
        {5 * 3600 + 1800, "5"}, {-(3 * 3600 + 1800), "-3"}, {8 * 3600, "8"}, {-1800, "0"}};
    for (const Case& zone : cases) {
        // The scoped default lasts only for this pass, so each case sees its own zone and the next
        // test sees the zone it started with.
        ns::TimeZone::ScopedDefault scoped(*ns::TimeZone::forSecondsFromGMT(zone.seconds));
        std::string offset;
        for (const auto& [name, value] :
             devserver::parseFormFields(WebViewController::portalRequestBody())) {
            if (name == "timezone_offset")
                offset = value;
        }
        EXPECT_EQ(offset, zone.offset) << zone.seconds;
    }
}

TEST_F(WebViewControllerTest, the_title_comes_from_the_second_request_before_the_page)
{
    // The page never comes: the title request alone names the screen.
    pointed.server().handle(
        std::string(devserver::kPortalPath), [](const devserver::LoggedRequest& request) {
            // The page request is never answered, so the web view keeps loading and only the title
            // request can set the title.
            if (!request.formField("open_udid"))
                return devserver::Reply::neverAnswer();
            auto reply =
                devserver::Reply::text("<html><head><title>礼物中心</title></head></html>");
            reply.contentType = "text/html; charset=utf-8";
            return reply;
        });
    portal = WebViewController::controllerInstance();
    portal->loadViewIfNeeded();
    // navigationTitle gives "" until a label is set as the title view.
    EXPECT_EQ(navigationTitle(*portal), "") << "empty at first";
    openTabs({std::make_shared<ZolViewController>(), portal}, 2);
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return navigationTitle(*portal) == "礼物中心"; }));
    EXPECT_TRUE(portal->webview()->isLoading());
    // Stops the load that the unanswered page request kept open.
    portal->webview()->stopLoading();
}

TEST_F(WebViewControllerTest, showing_the_tab_clears_its_badges_and_remembers_the_gift)
{
    devserver::servePortalPage(pointed.server());
    auto handler = TabbarHandler::sharedTabbarHandler();
    portal = WebViewController::controllerInstance();
    // setGiftIdShowing only stores the id here; the assertion below shows it is not saved until
    // the tab is shown.
    portal->setGiftIdShowing("12");
    openTabs({std::make_shared<ZolViewController>(), portal}, 1);
    handler->showBadgeIn(WebViewController::kPortalTab);
    handler->addBadge();
    ASSERT_TRUE(tabHasDot(2));
    EXPECT_TRUE(LastGiftQestion::getFromSystem().value() == std::nullopt);

    // Shows the portal, then tab 1, twice; the second showing must neither bring the dot back nor
    // send another page request.
    for (int showing = 0; showing < 2; ++showing) {
        handler->touchDownAtItemAtIndex(WebViewController::kPortalTab);
        // The window's root is replaced with the handler's current controller after each touch, so
        // the newly chosen tab is what gets laid out.
        window->setRootViewController(handler->currentController());
        automation::waitForIdle();
        EXPECT_FALSE(tabHasDot(2));
        EXPECT_FALSE(handler->badgeImageView());
        EXPECT_EQ(LastGiftQestion::getFromSystem().value(), "12");
        handler->touchDownAtItemAtIndex(1);
        window->setRootViewController(handler->currentController());
        automation::waitForIdle();
    }
    // Only the first showing loads the page.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return !pageRequests().empty(); }));
    EXPECT_EQ(pageRequests().size(), 1u);
}

TEST_F(WebViewControllerTest, there_is_one_portal_screen_a_process)
{
    std::shared_ptr<WebViewController> seen[2];
    // Both threads ask at the same time, and both must get the same instance.
    std::thread other([&] { seen[0] = WebViewController::sharedWebViewController(); });
    seen[1] = WebViewController::sharedWebViewController();
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(WebViewController::controllerInstance(), seen[1]);
    EXPECT_FALSE(ui::ClassRegistry::make("WebViewController")) << "no second one by name";
}
