/*
 * Support for news screen tests. NewsScreenTest fixes the clock, time zone, locale and language,
 * starts a local news server backed by an SQLite file, and stores a login token. A test then shows
 * either a Host, which embeds the news list and pushes the shared detail page, or a Grid inside a
 * tab bar, which opens the full news module. Helpers wait for rows, read logged requests, drag the
 * list and render the screen. Gate holds threads until released, and pageReply builds the JSON a
 * list request answers with.
 */
#include "support/NewsScreenTesting.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sqlite3.h>
#include <sys/wait.h>

#include "chatnest/CXApi.h"
#include "core/BrimolaToken.h"
#include "foundation/Format.h"
#include "foundation/JSONSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIImage+Zol.h"
#include "news/ArticleThumbnails.h"
#include "news/Common.h"
#include "news/DetailNewsViewController.h"
#include "news/News.h"
#include "news/NewsListCell.h"
#include "news/NewsListViewController.h"
#include "news/NewsViewController.h"
#include "support/UIKitTestSupport.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/NavigationController.h"
#include "uikit/Pasteboard.h"
#include "uikit/Screen.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

namespace newstest {

// With the build-directory variable set and nonempty, screens go under test-screens/news there,
// otherwise into a folder in the system temporary directory; the folder is created on each call.
std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "news"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / name).string();
}

// Text fields stay unset when the server has no such article, but the URLs and date are always
// set. The day is 1 + id % 28, so id 30 gives May 3 and no id gives a day past 28.
std::shared_ptr<News> article(const devserver::NewsServer& server, int id)
{
    auto stored = server.article(id);
    auto news = std::make_shared<News>();
    news->setNewsID(id);
    if (stored) {
        news->setHeader(stored->title);
        news->setIntroduction(stored->summary);
        news->setTag(stored->tag);
    }
    news->setImgURL(
        ns::URL::URLWithString(server.baseURL() + "news/thumb/" + std::to_string(id) + ".png"));
    news->setReleaseDate(ns::testing::localDate(2015, 5, 1 + id % 28));
    news->setDetailNewsURL(server.baseURL() + "news/page/" + std::to_string(id) + "?lang=zh-Hans");
    return news;
}

// m_waiting counts blocked threads, so a test can see when a worker has reached the gate. Once
// released, the gate stays open and later calls return at once.
void Gate::pass()
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_changed.wait(lock, [this] { return m_open; });
    --m_waiting;
}

void Gate::release()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

size_t Gate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

// Ids with no stored article are skipped and the rest keep their order; thumbnails and page URLs
// are built as in article(), so both describe an article the same way.
std::string pageReply(const devserver::NewsServer& server, const std::vector<int>& ids)
{
    ns::Array list;
    for (int id : ids) {
        auto stored = server.article(id);
        if (!stored)
            continue;
        const std::string number = std::to_string(id);
        list.push_back(ns::Dictionary{
            {"id", id},
            {"title", stored->title},
            {"describe", stored->summary},
            {"thumbnails", server.baseURL() + "news/thumb/" + number + ".png"},
            {"timestamp", stored->date},
            {"url", server.baseURL() + "news/page/" + number + "?lang=zh-Hans"},
            {"tag", stored->tag},
        });
    }
    return ns::JSONSerialization::dataWithJSONObject(
               ns::Dictionary{{"status", 0}, {"news_list", list}})
        .toString();
}

Host::Host() = default;

// shared_from_this needs the Host to be owned by a shared_ptr before its view loads, as open()
// arranges.
void Host::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    backButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, 30));
    backButton->setImage(ui::Image::named("home_screen_back"), ui::kControlStateNormal);
    backButton->setBackgroundImage(ui::Image::named("bar_button_background"),
                                   ui::kControlStateHighlighted);
    list = std::make_shared<NewsListViewController>();
    list->setDelegate(std::static_pointer_cast<NewsListViewControllerDelegate>(
        std::static_pointer_cast<Host>(shared_from_this())));
    addChildViewController(list);
    view()->addSubview(list->view());
}

// The detail page is one shared instance; when it is already on top, a second selection does not
// push it again.
void Host::newsListView(NewsListViewController&, const std::shared_ptr<News>& withANews)
{
    auto page = DetailNewsViewController::shareInstance();
    if (navigationController()->topViewController() == page)
        return;
    page->setANews(withANews);
    page->setBackBtn(backButton);
    navigationController()->pushViewController(page, true);
}

void Host::openDetailNewsViewWithNewsID(int32_t newsID)
{
    auto page = DetailNewsViewController::shareInstance();
    if (navigationController()->topViewController() == page)
        return;
    // The article is cleared before the id is set, so the page loads by id and does not show an
    // earlier article.
    page->setANews(nullptr);
    page->setNewsID(newsID);
    page->setBackBtn(backButton);
    navigationController()->pushViewController(page, true);
}

// The grid must sit in a TabbarNavigationController. The back button takes the size of its
// background image, or zero size without one, and the specific article is opened only after the
// module is pushed.
void Grid::showNews(std::optional<int32_t> specificNewsID, bool asDelegate)
{
    auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigationController());
    tab->hideTabbar();
    const ui::ImageRef background = zol::tImageNamed("bar_button_background");
    backButton = std::make_shared<ui::Button>(
        ui::Rect(ui::Point{}, background ? background->size() : ui::Size{}));
    backButton->setImage(zol::tImageNamed("home_screen_back"), ui::kControlStateNormal);
    backButton->setBackgroundImage(background, ui::kControlStateHighlighted);
    auto news = std::make_shared<NewsViewController>();
    news->setBackButton(backButton);
    news->setWebServiceURL(serverURL);
    news->setToken(BrimolaToken::getFromSystem().value());
    if (asDelegate)
        news->setDelegate(std::static_pointer_cast<NewsViewControllerDelegate>(
            std::static_pointer_cast<Grid>(shared_from_this())));
    tab->pushViewController(news, true);
    if (specificNewsID)
        news->openDetailNewsViewWithNewsID(*specificNewsID);
}

// backTaps lets a test count taps; the tab bar comes back before the stack is popped to the grid.
void Grid::backButtonClick(ui::Button&)
{
    ++backTaps;
    auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigationController());
    tab->showTabbar();
    tab->popToRootViewControllerAnimated(true);
}

// False for text that is not a URL; otherwise CXApi decides, with the shared detail page as the
// target.
bool AppDelegate::handleOpenURL(ui::Application&, const std::string& text)
{
    auto url = ns::URL::URLWithString(text);
    return url && CXApi::handleOpenURL(*url, DetailNewsViewController::shareInstance());
}

// The program path is prepended as the first argument, relative to "." when the build directory is
// unset; the pasteboard directory is passed on so both processes share a pasteboard.
RunningChatnest::RunningChatnest(std::vector<std::string> arguments)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    arguments.insert(arguments.begin(),
                     std::string(build ? build : ".") + "/chatnest/standin/chatnest-app");
    m_pid = ns::testing::spawnProgram(
        std::move(arguments),
        {std::string(ui::Pasteboard::kDirectoryVariable) + "=" + ui::Pasteboard::directory()});
}

// Only a process that was actually started is stopped, then reaped so it leaves no zombie.
RunningChatnest::~RunningChatnest()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// previousLanguage keeps the provider replaced here, so the destructor can restore it.
NewsScreenTest::NewsScreenTest()
    : clock(ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 2015, 6, 1, 10)),
      zone(*ns::TimeZone::named("Asia/Shanghai")), locale(ns::Locale("zh_CN")),
      previousLanguage(zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); })),
      databasePath(ns::Sandbox::temporaryDirectory() + "/news-server.sqlite")
{
    // The toolkit is reset before the server starts and the shared settings are written, so
    // nothing from an earlier test remains.
    uitest::resetToolkit();
    ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
    ui::testing::setInstantAnimations(true);
    news = std::make_unique<devserver::NewsServer>(server, databasePath, "/api/");
    Common::shareInstance()->setWebUrl(ns::URL::URLWithString(news->baseURL()));
    Common::shareInstance()->setToken(kLoginToken);
    auto token = BrimolaToken::getFromSystem();
    token.setValueAndSave(kLoginToken);
    ui::Application::sharedApplication()->setDelegate(appDelegate);
}

// Thumbnail writes settle first, so none lands after the test is gone.
NewsScreenTest::~NewsScreenTest()
{
    settleThumbnails();
    zol::setCurrentLanguageProvider(previousLanguage);
}

// A failed open returns from this method through ASSERT_EQ. The busy timeout lets a write wait up
// to 5000 ms for the server's readers.
void NewsScreenTest::serverSQL(const std::string& sql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath.c_str(), &database), SQLITE_OK);
    // The stand-in may be reading at that moment.
    sqlite3_busy_timeout(database, 5000);
    char* message = nullptr;
    int result = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(database);
}

// Waits up to kNetworkWait; when the wait times out, the method returns anyway.
void NewsScreenTest::settleThumbnails()
{
    // No thumbnail file of a list that goes is still being written afterwards.
    ns::testing::runMainLoopUntil([] { return ArticleThumbnails::inFlightEverywhere() == 0; },
                                  newstest::kNetworkWait);
}

// Thumbnails of a screen shown earlier settle before the new Host is made by make_shared, ahead of
// its view loading.
void NewsScreenTest::open()
{
    settleThumbnails();
    host = std::make_shared<Host>();
    navigation = std::make_shared<ui::NavigationController>(host);
    window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    ui::testing::waitForIdle();
}

// The grid is shown and left idle before showNews, because showNews goes through the grid's tab
// controller.
void NewsScreenTest::openModule(std::optional<int32_t> specificNewsID, bool asDelegate)
{
    settleThumbnails();
    grid = std::make_shared<Grid>();
    grid->serverURL = ns::URL::URLWithString(news->baseURL());
    auto tab = std::make_shared<TabbarNavigationController>(grid);
    TabbarHandler::sharedTabbarHandler()->setupControllers({tab}, 0);
    navigation = tab;
    window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    ui::testing::waitForIdle();
    grid->showNews(specificNewsID, asDelegate);
    ui::testing::waitForIdle();
}

// The first NewsViewController in the stack, or null when there is none or nothing is shown.
std::shared_ptr<NewsViewController> NewsScreenTest::moduleRoot() const
{
    if (!navigation)
        return nullptr;
    for (const auto& screen : navigation->viewControllers()) {
        if (auto root = std::dynamic_pointer_cast<NewsViewController>(screen))
            return root;
    }
    return nullptr;
}

// Comma-joined ids in list order, such as "3,2,1"; empty when no Host or list exists.
std::string NewsScreenTest::rowIDs() const
{
    std::string ids;
    if (!host || !host->list)
        return ids;
    for (const auto& record : host->list->newsArray())
        ids += (ids.empty() ? "" : ",") + std::to_string(record->newsID());
    return ids;
}

// On timeout, the failure names the rows actually shown; the result lets the caller stop early.
bool NewsScreenTest::waitForRows(const std::string& ids)
{
    // Rows read from the store are there before the first reply; the table shows them only
    // once that reply (or its failure) has come, and a test that goes on earlier races it.
    bool shown = ns::testing::runMainLoopUntil(
        [&] { return rowIDs() == ids && !host->list->newsTableView()->isHidden(); },
        newstest::kNetworkWait);
    if (!shown)
        ADD_FAILURE() << "the rows are " << rowIDs();
    ui::testing::waitForIdle();
    return shown;
}

// Counts in whichever direction the ends give, both ends included: (3, 1) gives "3,2,1", (1, 3)
// gives "1,2,3", and (2, 2) gives "2".
std::string NewsScreenTest::idRange(int from, int to)
{
    std::string ids;
    for (int id = from; from >= to ? id >= to : id <= to; id += from >= to ? -1 : 1)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    return ids;
}

std::shared_ptr<NewsListCell> NewsScreenTest::cellAt(int row) const
{
    return std::dynamic_pointer_cast<NewsListCell>(
        host->list->newsTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
}

std::vector<devserver::LoggedRequest> NewsScreenTest::newsRequests(const std::string& name) const
{
    return server.requests(news->path(name));
}

// atoi stops at ".png", so "news/thumb/12.png" yields 12; ids come in request order, with repeats
// kept.
std::vector<int> NewsScreenTest::thumbnailRequests() const
{
    std::vector<int> ids;
    const std::string prefix = news->basePath() + "news/thumb/";
    for (const auto& request : server.requests()) {
        if (request.path.rfind(prefix, 0) == 0)
            ids.push_back(std::atoi(request.path.c_str() + prefix.size()));
    }
    return ids;
}

// A downward drag starts 60 points from the top and an upward one 60 from the bottom, at
// mid-width: with a height of 500, dy of -200 starts at y 440.
void NewsScreenTest::dragList(double dy)
{
    auto table = host->list->newsTableView();
    ui::Rect frame = table->bounds();
    ui::Point start{frame.origin.x + frame.size.width / 2,
                    frame.origin.y + (dy > 0 ? 60.0 : frame.size.height - 60)};
    ASSERT_TRUE(ui::testing::dragFrom(table, start, ui::Size{0, dy}, 20));
    ui::testing::waitForIdle();
}

// The fixed clock moves first, so work queued on the main loop that runs next sees the new time.
void NewsScreenTest::advance(double seconds)
{
    clock.advance(seconds);
    ns::testing::drainMainLoop();
}

// The name of a failed render is given in the failure.
void NewsScreenTest::writeScreen(const std::string& name)
{
    ui::testing::waitForIdle();
    auto error = ui::testing::renderScreen(screenPath(name));
    EXPECT_FALSE(error) << name;
}

// No image name or localization key was missed during the test.
void NewsScreenTest::expectNoMisses()
{
    EXPECT_EQ(ui::Image::missedNames(), std::vector<std::string>());
    EXPECT_EQ(zol::testing::localizeMisses(), std::vector<std::string>());
}

} // namespace newstest
