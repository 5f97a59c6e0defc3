// The web authorisation: its states, the pages it loads, and what its screen shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chatnest/CXUIWebViewControll.h"
#include "TestAppId.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/WapAuthHandler.h"
#include "foundation/Bundle.h"
#include "foundation/Testing.h"
#include "testmain/LogCapture.h"
#include "uikit/Automation.h"
#include "uikit/Image.h"
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/ScrollView.h"
#include "uikit/ViewController.h"
#include "uikit/WebView.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

const std::string kAppId = kChatnestAppId;
const std::string kAuthorizeUrl = "http://open.chatnest.example/connect/oauth2/authorize?";

// Stands for the Chatnest service's pages: answers every load with a small page of its own.
class ServicePages : public ui::WebContentLoader {
public:
    // Records the URL, then answers the mobile check URL with the verification page and any other
    // URL with the authorisation page.
    std::shared_ptr<Handle> load(const ui::WebRequest& request, Completion completion) override
    {
        urls.push_back(request.url);
        std::string page =
            request.url.starts_with(WapAuthHandler::kMobileCheckUrl)
                ? "<html><head><title>Chatnest</title></head><body>"
                  "<h1>Chatnest 安全验证</h1><p>请在手机上确认登录 Quorvane。</p>"
                  "<p>Confirm on your phone to sign in to Quorvane.</p></body></html>"
                : "<html><body><p>授权 Quorvane 使用你的 Chatnest 帐号</p></body></html>";
        // The completion runs before load returns, with status 200 and no error, so a load
        // finishes within one main-loop pass.
        completion(
            ui::WebResponse{request.url, 200, "text/html", "utf-8", ns::Data::fromString(page)},
            std::nullopt);
        // Returns no handle, because by this point the load has already completed.
        return nullptr;
    }
    std::vector<std::string> urls;
};

// Uses QUORVANE_BUILD_DIR when it is set and not empty, otherwise the temp directory.
// create_directories does nothing if the directory already exists.
std::filesystem::path screensDirectory()
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "chatnest"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return directory;
}

ns::URL url(const std::string& text)
{
    // Dereferenced unchecked, so only well-formed URL text may be passed in.
    return *ns::URL::URLWithString(text);
}

class WapAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Screen::mainScreen()->reset();
        ui::Image::setResourceDirectory(ns::Bundle::mainBundle()->resourcePath());
        window->makeKeyAndVisible();
        window->setRootViewController(root);
        request->setScope("login");
        // The & and the space make escaping visible: they reach the authorisation URL as %26 and
        // %20.
        request->setState("a&b c");
    }

    // Begins, lets the presentation end and the page load through the service's pages.
    std::shared_ptr<CXUIWebViewControll> begin()
    {
        EXPECT_TRUE(handler->beginWapAuth(request, root, kAppId));
        auto screen = handler->getWebViewController();
        // view() is called so that webView() exists, and ServicePages is installed before the main
        // loop runs the first load.
        screen->view();
        screen->webView()->setContentLoader(pages);
        // The first step and drain start the presentation and the page load. The second step, one
        // transition long, finishes the presentation.
        clock.advance(0.1);
        ns::testing::drainMainLoop();
        clock.advance(ui::ViewController::kTransitionDuration);
        ns::testing::drainMainLoop();
        return screen;
    }

    std::string uidOf(const std::string& pageUrl)
    {
        // Takes everything after the last "uid=", on the assumption that uid is the URL's final
        // parameter.
        return pageUrl.substr(pageUrl.rfind("uid=") + 4);
    }

    ns::testing::ManualClock clock;
    ns::testing::LogCapture log;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<SendAuthReq> request = std::make_shared<SendAuthReq>();
    std::shared_ptr<ServicePages> pages = std::make_shared<ServicePages>();
    // A reference to the shared handler, so each test reuses the same instance.
    const std::shared_ptr<WapAuthHandler>& handler = WapAuthHandler::shareWapAuthHandlerInstance();
};

} // namespace

TEST_F(WapAuth, the_mobile_check_page_shows_in_a_modal_web_screen)
{
    auto screen = begin();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_EQ(pages->urls.size(), 1u);
    EXPECT_TRUE(pages->urls[0].starts_with(std::string(WapAuthHandler::kMobileCheckUrl) +
                                           "?appid=" + kAppId + "&uid="))
        << pages->urls[0];
    EXPECT_EQ(screen->webView()->frame(), ui::Screen::mainScreen()->bounds());
    EXPECT_EQ(screen->webView()->scrollView()->contentOffset().y, -64)
        << "the page starts below the status and navigation bars";
    // The web view delegate logs, in this order: the decision to load, the load's start and its
    // finish.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"shouldStartLoad", "startLoad", "FinishLoad"}));

    EXPECT_TRUE(automation::findByText("取消"));
    EXPECT_NE(screen->webView()->pageText().find("请在手机上确认登录"), std::string::npos);
    // Renders the screen to a PNG, then reads the file back to check that it holds a readable
    // image.
    auto path = (screensDirectory() / "WapAuthMobileCheck.png").string();
    auto error = automation::renderScreen(path);
    // localizedDescription is evaluated only when the assertion fails, that is, when error is set.
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_TRUE(ui::Image::withContentsOfFile(path));

    // Cancel: the screen goes, and the authorisation with it.
    ASSERT_TRUE(automation::tapText("取消"));
    clock.advance(ui::ViewController::kTransitionDuration);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(root->presentedViewController());
    // Cancelling already ended the authorisation, so there is nothing left for endWapAuth to end.
    EXPECT_FALSE(handler->endWapAuth());
}

TEST_F(WapAuth, the_callback_loads_the_authorisation_page_with_the_escaped_scope_and_state)
{
    auto callback = url(kAppId + "://wapoauth?url=" + kAuthorizeUrl);
    // With no authorisation running, even a well-formed callback is refused.
    EXPECT_FALSE(handler->handleWapOAuthOpenUrl(callback)) << "before any authorisation";
    EXPECT_FALSE(handler->endWapAuth()) << "idle";

    begin();
    std::string uid = uidOf(pages->urls.at(0));
    // A callback is refused if it has no url parameter, an empty one, or a scheme other than this
    // app's id.
    EXPECT_FALSE(handler->handleWapOAuthOpenUrl(url(kAppId + "://wapoauth")));
    EXPECT_FALSE(handler->handleWapOAuthOpenUrl(url(kAppId + "://wapoauth?url=")));
    EXPECT_FALSE(
        handler->handleWapOAuthOpenUrl(url("cx0000000000000001://wapoauth?url=" + kAuthorizeUrl)));
    EXPECT_EQ(pages->urls.size(), 1u) << "nothing loaded";

    // The callback is accepted, and the load it starts runs only when the main loop is drained.
    ASSERT_TRUE(handler->handleWapOAuthOpenUrl(callback));
    ns::testing::drainMainLoop();
    ASSERT_EQ(pages->urls.size(), 2u);
    // The authorisation URL gets the scope, the escaped state, and the same uid as the mobile
    // check page.
    EXPECT_EQ(pages->urls[1], kAuthorizeUrl + "scope=login&state=a%26b%20c&uid=" + uid);
    EXPECT_TRUE(root->presentedViewController()) << "still running";
}

TEST_F(WapAuth, a_second_authorisation_replaces_the_first_with_a_new_uid)
{
    auto first = begin();
    auto firstNavigation = root->presentedViewController();
    // A second begin presents a new navigation controller and a new screen, and loads its page
    // with a new uid.
    auto second = begin();
    EXPECT_NE(second, first);
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_NE(navigation, firstNavigation);
    EXPECT_EQ(navigation->topViewController(), second);
    ASSERT_EQ(pages->urls.size(), 2u);
    EXPECT_NE(uidOf(pages->urls[0]), uidOf(pages->urls[1]));

    // The first call ends the running authorisation, and the second finds nothing left to end.
    EXPECT_TRUE(handler->endWapAuth());
    EXPECT_FALSE(handler->endWapAuth());
}
