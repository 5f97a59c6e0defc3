#pragma once

// Helpers of the news screens' tests: the news server's stand-in on loopback with a database
// file the test may change, a host screen in a navigation controller that shows the list by
// date and opens the article page as the module's root does, the Chatnest app's stand-in in a
// process of its own, and where screen PNGs go.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/NSString+Zol.h"
#include "devserver/NewsServer.h"
#include "devserver/Server.h"
#include "foundation/Locale.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/URL.h"
#include "framework/ZolViewController.h"
#include "news/NewsListViewControllerDelegate.h"
#include "news/NewsViewControllerDelegate.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/IndexPath.h"
#include "uikit/Types.h"

class ArticleRecord;
class News;
class NewsListCell;
class NewsListViewController;
class NewsViewController;
class TabbarNavigationController;

namespace ui {
class Button;
class NavigationController;
class Window;
} // namespace ui

namespace newstest {

/// How long the tests wait for what the network brings. The stand-in serves 8 connections at a
/// time and keeps an idle one open for 5 s, so on a busy machine a request may wait that long
/// for its turn.
inline constexpr std::chrono::seconds kNetworkWait{30};

/// The login token the tests store.
inline constexpr const char* kLoginToken = "user:login:0123456789abcdef0123456789abcdef";

/// Where a test writes the PNG `name`: build/test-screens/news/<name>.
std::string screenPath(const std::string& name);

/// An article as the store keeps it, with the stand-in server's thumbnail and page addresses.
std::shared_ptr<News> article(const devserver::NewsServer& server, int id);

/// Keeps the requests that reach it waiting on the server's threads until released: the tests'
/// way of holding a reply in flight.
class Gate {
public:
    /// Waits (on a server thread) until the gate is released.
    void pass();
    void release();
    /// How many requests are waiting now.
    size_t waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    size_t m_waiting = 0;
};

/// A "news/news_list/" reply of the articles, in the order given, as the stand-in writes them.
std::string pageReply(const devserver::NewsServer& server, const std::vector<int>& ids);

/// The module's root as far as the tests need it: the list by date as its child, and the
/// article page pushed for a tapped row or an article id, with the opener's back button.
class Host : public ZolViewController, public NewsListViewControllerDelegate {
public:
    Host();
    void viewDidLoad() override;
    void newsListView(NewsListViewController& listView,
                      const std::shared_ptr<News>& withANews) override;
    /// What the root's openDetailNewsViewWithNewsID does.
    void openDetailNewsViewWithNewsID(int32_t newsID);

    std::shared_ptr<NewsListViewController> list;
    std::shared_ptr<ui::Button> backButton;
};

/// The plug-ins grid as far as the news module needs it: the root of a tab that opens the
/// module as the grid does and hears its back button.
class Grid : public ZolViewController, public NewsViewControllerDelegate {
public:
    /// What the grid's showNews does; with an id, what showSpecificNews does. Without
    /// `asDelegate` the module gets no delegate.
    void showNews(std::optional<int32_t> specificNewsID = std::nullopt, bool asDelegate = true);
    /// Shows the tab bar and pops to the grid, as the grid does.
    void backButtonClick(ui::Button& button) override;

    /// What the grid makes of the app's server address: the news stand-in.
    std::optional<ns::URL> serverURL;
    /// The back button the grid made for the module.
    std::shared_ptr<ui::Button> backButton;
    int backTaps = 0;
};

/// Every URL opened into the app goes to the Chatnest SDK with the article page as delegate, as
/// the application delegate does.
class AppDelegate : public ui::ApplicationDelegate {
public:
    bool handleOpenURL(ui::Application&, const std::string& url) override;
};

/// chatnest-app started with the arguments and this test's pasteboards; stopped when the object
/// goes.
class RunningChatnest {
public:
    explicit RunningChatnest(std::vector<std::string> arguments);
    ~RunningChatnest();
    RunningChatnest(const RunningChatnest&) = delete;
    RunningChatnest& operator=(const RunningChatnest&) = delete;

    bool started() const { return m_pid > 0; }

private:
    int m_pid = -1;
};

/// Shanghai time, simplified Chinese texts, a 320 × 480 screen (unless set otherwise before
/// open()), instant animations, the clock at 10:00 on 1 June 2015, the news stand-in (45
/// articles, ids 1 to 45) as the module's server, and a stored login token.
class NewsScreenTest : public ::testing::Test {
protected:
    NewsScreenTest();
    ~NewsScreenTest() override;

    /// Runs SQL on the stand-in's database (its articles table: id, title, summary, date, tag,
    /// share_count).
    void serverSQL(const std::string& sql);
    /// Shows the host in a navigation controller in a window: the list starts loading.
    void open();
    /// Shows the grid as the root of the plug-ins tab and opens the news module from it as the
    /// grid does; with an id, as after a news push.
    void openModule(std::optional<int32_t> specificNewsID = std::nullopt, bool asDelegate = true);
    /// The module's root screen opened last, while it is in the tab's stack.
    std::shared_ptr<NewsViewController> moduleRoot() const;
    /// Pumps the main loop until the list's rows are these ids, in order ("45,44,...").
    bool waitForRows(const std::string& ids);
    /// The rows' ids, in order, joined by ",".
    std::string rowIDs() const;
    /// "from,from-1,...,to".
    static std::string idRange(int from, int to);
    /// The cell of a visible row, or null.
    std::shared_ptr<NewsListCell> cellAt(int row) const;
    /// The requests the stand-in received for the news path `name` ("news_list"), in order.
    std::vector<devserver::LoggedRequest> newsRequests(const std::string& name) const;
    /// The thumbnail requests received, by article id, in order.
    std::vector<int> thumbnailRequests() const;
    /// A finger put down on the list and moved by `dy` (down is positive), then lifted.
    void dragList(double dy);
    /// Lets the clock pass and runs what came due.
    void advance(double seconds);
    /// The PNG of the screen as seen.
    void writeScreen(const std::string& name);
    /// Waits until the list's thumbnail loads have ended.
    void settleThumbnails();
    /// Every picture and text the screens asked for was found.
    void expectNoMisses();

    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone;
    ns::Locale::ScopedCurrent locale;
    zol::LanguageProvider previousLanguage;
    std::string databasePath;
    devserver::Server server;
    std::unique_ptr<devserver::NewsServer> news;
    std::shared_ptr<AppDelegate> appDelegate = std::make_shared<AppDelegate>();
    std::shared_ptr<Host> host;
    std::shared_ptr<Grid> grid;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

} // namespace newstest
