// The news module's root screen opened as the plug-ins grid opens it, against the news stand-in:
// the switch in the navigation bar and the pages it swaps, the back button, opening an article
// by id, the module's settings; and the module run as an app of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chatnest/CXApiRegister.h"
#include "core/ChatnestAppId.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/StatusHUD.h"
#include "framework/TabbarHandler.h"
#include "news/Common.h"
#include "news/DetailNewsViewController.h"
#include "news/KeyWordsNewListViewController.h"
#include "news/NSFileManager+Directory.h"
#include "news/News.h"
#include "news/NewsAppDelegate.h"
#include "news/NewsListViewController.h"
#include "news/NewsSearchViewController.h"
#include "news/NewsViewController.h"
#include "support/NewsScreenTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Pasteboard.h"
#include "uikit/Screen.h"
#include "uikit/SegmentedControl.h"
#include "uikit/WebView.h"
#include "uikit/Window.h"

using devserver::LoggedRequest;
using devserver::Reply;
using newstest::NewsScreenTest;

namespace automation = ui::testing;

namespace {

// Fixture with accessors and waits for the module root that the base fixture's openModule shows.
// Every helper dereferences moduleRoot() without a check, so call them only after the module has
// been opened.
class NewsRoot : public NewsScreenTest {
protected:
    NewsViewController& root() { return *moduleRoot(); }
    ui::SegmentedControl& segment() { return *root().segment(); }
    // The page in front of the other.
    ui::View* frontPage()
    {
        // Walks the root view's subviews from last to first, because the last subview is drawn on
        // top. The first of the two page views met is the frontmost one. Returns nullptr if
        // neither page is a subview.
        const auto& subviews = root().view()->subviews();
        for (auto each = subviews.rbegin(); each != subviews.rend(); ++each) {
            if (*each == root().newsListViewController()->view() ||
                *each == root().newsSearchViewController()->view())
                return each->get();
        }
        return nullptr;
    }
    ui::View* listPage() { return root().newsListViewController()->view().get(); }
    ui::View* groupsPage() { return root().newsSearchViewController()->view().get(); }
    // A tap in the middle of a segment.
    void tapSegment(int index)
    {
        // The x is the centre of a segment in the 160-point switch, whose two segments are 80
        // points wide: index 0 taps x 40, index 1 taps x 120. The y of 15 is half the switch's
        // 30-point height.
        ASSERT_TRUE(automation::tapAt(root().segment(), ui::Point{40.0 + 80 * index, 15}));
        automation::waitForIdle();
        // An ASSERT in this void helper leaves only the helper, so the calling test keeps running
        // after a failed tap.
        ASSERT_EQ(segment().selectedSegmentIndex(), index);
    }
    bool waitForListRows()
    {
        // A full first page of the date list is 20 rows. Returns false if it has not arrived
        // within newstest::kNetworkWait.
        return ns::testing::runMainLoopUntil(
            [&] { return root().newsListViewController()->newsArray().size() == 20; },
            newstest::kNetworkWait);
    }
    ui::ImageRef background(unsigned state)
    {
        // The switch's background for one control state at default bar metrics. The tests compare
        // it with named images to see which side is drawn as on.
        return segment().backgroundImage(state, ui::BarMetrics::Default);
    }
    std::shared_ptr<DetailNewsViewController> page() const
    {
        // Goes through shareInstance on every call, so each check sees whatever detail page it
        // currently returns.
        return DetailNewsViewController::shareInstance();
    }
    // The page has shown the address of the article with this id.
    bool waitForArticle(int id)
    {
        // For id 30 this is "news/page/30". It is matched as a substring of the request URL, so a
        // query after it, such as the language, does not matter.
        const std::string address = "news/page/" + std::to_string(id);
        return ns::testing::runMainLoopUntil(
            [&] {
                auto web = page()->webView();
                // The article counts as shown only once loading has finished and a request exists,
                // so an earlier article still loading cannot pass.
                return !web->isLoading() && web->request() &&
                       web->request()->url.find(address) != std::string::npos;
            },
            newstest::kNetworkWait);
    }
};

} // namespace

// The module opens on the date list with the right-hand images. Each tap then brings forward the
// matching page and swaps both background images.
TEST_F(NewsRoot, opens_on_the_list_by_date_and_the_switch_swaps_the_pages)
{
    openModule();
    ASSERT_TRUE(moduleRoot());
    EXPECT_EQ(segment().superview().get(), navigation->navigationBar().get())
        << "in the bar itself, not as the title view";
    EXPECT_EQ(segment().selectedSegmentIndex(), NewsViewController::kByDateSegment);
    EXPECT_EQ(segment().titleForSegmentAtIndex(0), "关键词");
    EXPECT_EQ(segment().titleForSegmentAtIndex(1), "按日期");
    EXPECT_EQ(frontPage(), listPage());
    EXPECT_EQ(background(ui::kControlStateSelected), ui::Image::named("news_button_right_on"));
    EXPECT_EQ(background(ui::kControlStateNormal), ui::Image::named("news_button_left_off"));
    ASSERT_TRUE(waitForListRows());
    writeScreen("news-root-by-date.png");

    // A tap on the segment already selected changes nothing.
    struct Step {
        int tapped;
        bool groupsInFront;
        const char* selectedImage;
        const char* normalImage;
    };
    // The order 0, 0, 1, 1, 0 repeats a tap on each segment and switches in both directions. The
    // selected state always uses the tapped side's "on" image, and the normal state uses the other
    // side's "off" image.
    const Step steps[] = {
        {0, true, "news_button_left_on", "news_button_right_off"},
        {0, true, "news_button_left_on", "news_button_right_off"},
        {1, false, "news_button_right_on", "news_button_left_off"},
        {1, false, "news_button_right_on", "news_button_left_off"},
        {0, true, "news_button_left_on", "news_button_right_off"},
    };
    for (const Step& step : steps) {
        tapSegment(step.tapped);
        EXPECT_EQ(segment().selectedSegmentIndex(), step.tapped);
        EXPECT_EQ(frontPage(), step.groupsInFront ? groupsPage() : listPage())
            << "after a tap on " << step.tapped;
        EXPECT_EQ(background(ui::kControlStateSelected), ui::Image::named(step.selectedImage));
        EXPECT_EQ(background(ui::kControlStateNormal), ui::Image::named(step.normalImage));
    }
    // After the last step the keyword groups are in front, so the keyword text appears only once
    // the groups page has drawn its reply.
    ASSERT_TRUE(automation::waitForText("痛经"));
    writeScreen("news-root-keyword-groups.png");
    expectNoMisses();
}

TEST_F(NewsRoot, the_switch_sits_in_the_middle_of_the_bar_on_each_screen_width)
{
    // openModule runs again after each resize, so the switch is laid out for that width.
    for (const ui::Size size : {ui::Screen::kShortScreenSize, ui::Size{375, 667}}) {
        ui::Screen::mainScreen()->setSize(size);
        openModule();
        // The 160-wide switch is centred: at width 375 the x is 375 / 2 - 80 = 107.5. Its y is 7
        // and its height 30.
        EXPECT_EQ(segment().frame(), ui::Rect(size.width / 2 - 80, 7, 160, 30)) << size.width;
    }
}

// With the grid as delegate, the back tap reaches it once (backTaps 1). Without a delegate it is
// not counted, yet the module still pops back to the grid. In both cases the tab bar reappears and
// the root is released.
TEST_F(NewsRoot, back_goes_to_the_delegate_or_without_one_back_to_the_grid)
{
    for (const bool asDelegate : {true, false}) {
        openModule(std::nullopt, asDelegate);
        const auto& tabBar = TabbarHandler::sharedTabbarHandler()->tabbarView();
        ASSERT_TRUE(tabBar);
        EXPECT_TRUE(tabBar->isHidden());
        // A weak pointer, so the test itself does not keep the root alive when it checks that the
        // pop released it.
        std::weak_ptr<NewsViewController> opened = moduleRoot();
        auto items = root().navigationItem()->leftBarButtonItems();
        ASSERT_FALSE(items.empty());
        // The grid's back button is the last left item, shown through its custom view.
        EXPECT_EQ(items.back()->customView(), grid->backButton);

        ASSERT_TRUE(automation::tap(grid->backButton));
        automation::waitForIdle();
        EXPECT_EQ(grid->backTaps, asDelegate ? 1 : 0);
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "back at the grid";
        EXPECT_FALSE(tabBar->isHidden());
        EXPECT_TRUE(opened.expired());
        // Any SegmentedControl still among the bar's subviews would be the switch left behind by
        // the popped root.
        for (const auto& subview : navigation->navigationBar()->subviews())
            EXPECT_FALSE(std::dynamic_pointer_cast<ui::SegmentedControl>(subview))
                << "the switch leaves the bar with its screen";
    }
}

TEST_F(NewsRoot, without_a_back_button_the_bar_has_no_left_item)
{
    openModule();
    // Made directly rather than through openModule, so it is given no back button.
    auto bare = std::make_shared<NewsViewController>();
    navigation->pushViewController(bare, true);
    automation::waitForIdle();
    EXPECT_TRUE(bare->navigationItem()->leftBarButtonItems().empty());
    // Both roots put their switches into the same navigation bar, so the covered root's switch
    // must hide while the new one is shown.
    EXPECT_TRUE(segment().isHidden()) << "the first root's switch hides while it is covered";
    EXPECT_FALSE(bare->segment()->isHidden());
}

// openModule(30) goes straight to article 30, as a push would. Selecting the first list row then
// opens the newest article, 45. A later open by id from the root replaces it. A further open while
// the page is already on top is ignored.
TEST_F(NewsRoot, an_article_opened_by_id_replaces_the_one_read_before_and_waits_while_on_top)
{
    openModule(30);
    ASSERT_EQ(automation::visibleViewController(), page()) << "opened as after a news push";
    EXPECT_EQ(page()->newsID(), 30);
    EXPECT_EQ(page()->backBtn(), grid->backButton);
    ASSERT_TRUE(waitForArticle(30));

    auto back = automation::goBack();
    ASSERT_TRUE(back) << back.message();
    automation::waitForIdle();
    ASSERT_TRUE(waitForListRows());
    ASSERT_TRUE(automation::selectRow(root().newsListViewController()->newsTableView(),
                                      ui::IndexPath::forRow(0, 0)));
    automation::waitForIdle();
    ASSERT_EQ(automation::visibleViewController(), page());
    ASSERT_TRUE(waitForArticle(45)) << "the newest article, from the list";

    // Back at the root, then the article of a push.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    root().openDetailNewsViewWithNewsID(12);
    automation::waitForIdle();
    ASSERT_TRUE(waitForArticle(12)) << "not the article read before";
    ASSERT_TRUE(page()->aNews());
    EXPECT_EQ(page()->aNews()->newsID(), 12);
    // Both counts are taken before the second open, so equal counts afterwards show it neither
    // fetched nor pushed anything.
    const size_t fetches = newsRequests("news_object").size();
    const size_t depth = navigation->viewControllers().size();
    root().openDetailNewsViewWithNewsID(7);
    automation::waitForIdle();
    EXPECT_EQ(page()->newsID(), 12) << "nothing while the page is on top";
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    EXPECT_EQ(newsRequests("news_object").size(), fetches);
}

TEST_F(NewsRoot, the_bar_keeps_the_skins_colour_on_every_way_to_the_lists)
{
    // Switches to the makeup skin before the module opens.
    Skin::useMakeup();
    // The makeup skin's pink bar, not a white one, beside the right item in the status bar's
    // strip of its picture.
    auto expectPinkBar = [](const char* way) {
        automation::waitForIdle();
        // The point (315, 10) lies in the status bar strip beside the right item. Red above 200,
        // green below 150 and blue above 120 is read as the skin's pink rather than white.
        const cg::Pixel pixel = uitest::pixelAt(automation::renderScreenImage(), 315, 10);
        EXPECT_TRUE(pixel.red > 200 && pixel.green < 150 && pixel.blue > 120)
            << way << ": " << int(pixel.red) << "," << int(pixel.green) << "," << int(pixel.blue);
    };

    // The same colour check follows each way into and out of the lists: a push's article, a row's
    // article, a later push, a keyword's list and its article, and the groups page.
    openModule(30);
    ASSERT_EQ(automation::visibleViewController(), page()) << "opened as after a news push";
    expectPinkBar("a push's article");
    ASSERT_TRUE(automation::goBack());
    expectPinkBar("the list, back from a push's article");
    ASSERT_TRUE(waitForListRows());
    ASSERT_TRUE(automation::selectRow(root().newsListViewController()->newsTableView(),
                                      ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(automation::goBack());
    expectPinkBar("the list, back from a row's article");
    root().openDetailNewsViewWithNewsID(12);
    ASSERT_TRUE(waitForArticle(12));
    ASSERT_TRUE(automation::goBack());
    expectPinkBar("the list, back from a later push's article");

    // Brings the keyword groups forward so a keyword can be tapped to open its own list.
    tapSegment(0);
    ASSERT_TRUE(automation::waitForText("痛经"));
    ASSERT_TRUE(automation::tapText("痛经"));
    expectPinkBar("a keyword's list");
    // The stored rows are there before the reply; its loading notice covers them until then.
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] {
            return !root().keyWordsNewListViewController()->keyWordsNews().empty() &&
                   !StatusHUD::isVisible();
        },
        newstest::kNetworkWait));
    automation::waitForIdle();
    // The row is selected only after the wait, so the tap lands on a stored row rather than on the
    // loading notice.
    const auto selected = automation::selectRow(root().keyWordsNewListViewController()->tableView(),
                                                ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(selected) << selected.message();
    ASSERT_TRUE(automation::goBack());
    expectPinkBar("a keyword's list, back from its article");
    // The first goBack leaves the keyword list's article, this one leaves the keyword list itself
    // for the groups page.
    ASSERT_TRUE(automation::goBack());
    expectPinkBar("the keyword groups");
}

TEST_F(NewsRoot, a_token_set_after_the_view_loaded_reaches_the_settings_but_not_the_pages)
{
    // The groups request is closed without an answer, so the groups page shows its retry button,
    // which has a zero frame while hidden.
    server.reply(news->path("tag_list"), Reply::closeWithoutAnswer());
    openModule();
    EXPECT_EQ(Common::shareInstance()->token(), newstest::kLoginToken);
    EXPECT_EQ(Common::shareInstance()->webUrl()->absoluteString(), news->baseURL());
    tapSegment(NewsViewController::kKeyWordsSegment);
    const auto& retry = root().newsSearchViewController()->reLoadButton();
    // A nonzero height means the first load has failed and the retry button is on screen.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return retry->frame().size.height > 0; },
                                              newstest::kNetworkWait));

    // The token changes only after the view and its pages exist, which is the case under test.
    root().setToken(std::string("user:login:later"));
    EXPECT_EQ(Common::shareInstance()->token(), "user:login:later");
    // A connection closed without an answer may be tried again by the client: the retry's
    // request is whatever comes after those of the first load.
    const size_t firstLoad = newsRequests("tag_list").size();
    ASSERT_TRUE(automation::tapText("点击这里,重新加载..."));
    // The tap hides the retry button at once (a zero frame) while the reload runs; it shows again
    // only when the reload fails.
    EXPECT_EQ(retry->frame(), ui::Rect());
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] {
            return newsRequests("tag_list").size() > firstLoad && retry->frame().size.height > 0;
        },
        newstest::kNetworkWait));
    for (const LoggedRequest& request : newsRequests("tag_list"))
        EXPECT_EQ(devserver::parseFormFields(request.body).front().second, newstest::kLoginToken)
            << "each page's client keeps the token it was made with";
}

TEST_F(NewsRoot, a_new_root_starts_with_the_default_settings_until_the_opener_gives_its_own)
{
    // Only constructed: its view is never loaded, and Common is read right after.
    NewsViewController opened;
    EXPECT_EQ(Common::shareInstance()->webUrl()->absoluteString(),
              NewsViewController::kDefaultWebServiceURL);
    EXPECT_EQ(Common::shareInstance()->token(), NewsViewController::kFallbackToken);
    // The fallback token is 43 characters long.
    EXPECT_EQ(std::string(NewsViewController::kFallbackToken).size(), 43u);
    opened.setWebServiceURL(ns::URL::URLWithString(news->baseURL()));
    // std::nullopt stands for a logged-out user, and Common then holds no token at all.
    opened.setToken(std::nullopt);
    EXPECT_EQ(Common::shareInstance()->webUrl()->absoluteString(), news->baseURL());
    EXPECT_FALSE(Common::shareInstance()->token()) << "a logged-out user has no token";
}

// Launch alone must build the window and its navigation stack with the module root on top, and
// load that root's view.
TEST(NewsAppDelegate, runs_the_module_as_an_app_of_its_own)
{
    auto delegate = std::make_shared<NewsAppDelegate>();
    ui::Application::sharedApplication()->setDelegate(delegate);
    ASSERT_TRUE(ui::ApplicationLifecycle::launch());
    ASSERT_TRUE(delegate->window());
    EXPECT_EQ(ui::Window::keyWindow(), delegate->window());
    EXPECT_EQ(delegate->window()->frame(), ui::Screen::mainScreen()->bounds());
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->navController());
    EXPECT_EQ(delegate->navController()->topViewController(), delegate->viewController());
    EXPECT_TRUE(delegate->viewController()->isViewLoaded());
    // Both pages ask the module's default server, where nothing answers.
    auto& root = *delegate->viewController();
    // Both pages call the module's default server, where nothing answers. The list shows its table
    // and the groups page its retry button once both requests have failed.
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] {
            return !root.newsListViewController()->newsTableView()->isHidden() &&
                   root.newsSearchViewController()->reLoadButton()->frame().size.height > 0;
        },
        newstest::kNetworkWait));
    auto board =
        ui::Pasteboard::pasteboardWithName(CXApiRegister::getRegisterPasteboardName(), false);
    // value_or turns a missing register into an empty dictionary, so the check fails plainly
    // instead of reading an empty optional.
    EXPECT_TRUE(CXApiRegister::getRegisterDictionary(board)
                    .value_or(ns::Dictionary())
                    .contains(kChatnestAppId))
        << "registered with Chatnest";
    // openURL returns false for a URL that does not come from that SDK.
    EXPECT_FALSE(ui::ApplicationLifecycle::openURL("https://example.invalid/page"))
        << "only the Chatnest SDK's URLs are handled";
    // Clears the delegate so later tests do not run against this app.
    ui::Application::sharedApplication()->setDelegate({});
}

TEST(NSFileManagerDirectory, names_the_sandbox_directories_and_bundle_resources)
{
    const std::string home = ns::homeDirectory();
    // The helpers are compared with the sandbox's own paths; the documents directory is the home
    // path plus "/Documents".
    EXPECT_EQ(directory::homeDir(), home);
    EXPECT_EQ(directory::documentsDir(), home + "/Documents");
    EXPECT_EQ(directory::cachesDir(), ns::Sandbox::cachesDirectory());
    EXPECT_EQ(directory::tmpDir(), ns::temporaryDirectory());
    // The lookup gives a value for a resource the bundle holds and nothing for one it lacks.
    EXPECT_TRUE(directory::getFilePathInBundle("webProList", "plist"));
    EXPECT_FALSE(directory::getFilePathInBundle("noSuchResource", "plist"));
}
