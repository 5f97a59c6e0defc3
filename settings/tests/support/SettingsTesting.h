#pragma once

// Helpers of the settings screens' tests: where screen PNGs go, an application delegate that
// does for the plug-ins grid what the app's does (language, tab reload, version) and schedules
// local notifications as the app's does, a home screen that counts the reminder rebuilds asked
// of it, and a fixture that shows the tab shell with the grid as the root of tab 1, against the
// loopback stand-in server.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "core/ZolAppDelegate.h"
#include "foundation/Testing.h"
#include "framework/ZolViewController.h"
#include "support/ServerTesting.h"
#include "uikit/Types.h"

class AppsController;
class TabbarNavigationController;

namespace ui {
class BarButtonItem;
class Button;
class ViewController;
class Window;
} // namespace ui

namespace settingstest {

/// Where a test writes the PNG `name`: build/test-screens/settings/<name>.png.
std::string screenPath(const std::string& name);

/// Makes `language` ("en", "zh-Hant", ...) the user's preferred language.
void setLanguage(const std::string& language);

/// The home screen as the settings screens reach it: counts the reminder rebuilds asked of it
/// and passes them on to `rebuilder` (the real home screen) when there is one.
class HomeServicesStandIn : public HomeScreenServices {
public:
    void scheduleNotification() override;
    void refreshViewAndAddLeadRegisterCover() override {}
    void synchronzieWithServer() override {}
    void initLoginPop() override {}
    void showLoginViewPop() override {}
    void getMenstruation() override {}
    void noMenstruationData() override {}
    void DownloadMenstruationError(const ns::Error&) override {}

    int rebuildRequests = 0;
    std::shared_ptr<HomeScreenServices> rebuilder;
};

/// What the app's delegate does for the grid: the language choice recorded, the tab bar rebuilt
/// and every tab root loaded again on reloadApps, isLatest as the test sets it; the home screen
/// is `home`, and local notifications are scheduled as the app's delegate schedules them.
class AppDelegate : public ZolAppDelegate, public AppDelegateServices {
public:
    std::shared_ptr<HomeScreenServices> homeViewController() const override { return home; }
    std::shared_ptr<ui::Window> window() const override { return ZolAppDelegate::window(); }
    void closeFakeSplashScreen() override { ZolAppDelegate::closeFakeSplashScreen(); }
    void showLoginAsRoot() override {}
    void testMockData() override {}
    void testMockData1() override {}
    void switchTab() override {}
    void setCurrentLanguage(const std::string& language) override;
    void reloadApps() override;
    bool isLatest() const override { return latest; }

    bool latest = true;
    std::vector<std::string> languages;
    int reloads = 0;
    std::shared_ptr<HomeServicesStandIn> home = std::make_shared<HomeServicesStandIn>();
};

/// The feedback chat, standing in under its class name: it keeps what its opener set through the
/// class runtime, shows its back item, and its back item tells the delegate it was left
/// ("dialogBoxBackToSomeView:").
class DialogBoxViewController : public ZolViewController {
    UI_CLASS(DialogBoxViewController)

    void viewDidLoad() override;

    std::weak_ptr<ns::Object> delegate;
    ns::Value token;
    std::shared_ptr<ui::BarButtonItem> backItem;
    std::string hostUrl;
    std::string title;
    std::optional<ui::Font> titleFont;
    std::optional<ui::Color> titleColor;
    /// Set only by setIsCommingSetView:.
    std::optional<bool> comingSet;
};

/// Follows the app's requests for one server path from their start to the end of their
/// callbacks: a request's operation lives until its success or failure block has run on the
/// main thread, so a request whose operation is gone has been answered and the answer handled.
/// A test that waits for that knows no earlier reply is still on its way to overwrite what it
/// checks, and that a reply which changes nothing has had its chance to.
class RequestTracker {
public:
    explicit RequestTracker(std::string path);
    ~RequestTracker();
    RequestTracker(const RequestTracker&) = delete;
    RequestTracker& operator=(const RequestTracker&) = delete;

    /// How many requests for the path have started.
    size_t started() const;
    /// Pumps the main loop until `count` requests have started and every one has been
    /// answered and handled; false after the time-out.
    bool waitUntilHandled(size_t count);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/// Simplified Chinese, the classic skin, a 320 × 568 screen, instant animations, a manual
/// clock, the stand-in server as the app's server, a clock the server agrees with, and a
/// reachable network.
class ScreenTest : public ::testing::Test {
protected:
    ScreenTest();
    ~ScreenTest() override;

    /// The tab shell in a window: tab 0 a plain root, tab 1 the grid (made as the app makes
    /// it), tab 1 shown.
    void openGrid();
    /// Shows `root` as the root of tab 1 instead of the grid.
    void openTab(const std::shared_ptr<ui::ViewController>& root);
    /// The tab shell with a plain root on tab 0 and these roots on the tabs after it, tab
    /// `selected` shown.
    void openTabs(const std::vector<std::shared_ptr<ui::ViewController>>& roots, size_t selected);
    /// Taps the grid's icon titled `iconTitle` as a finger taps it and lets its action run;
    /// answers the screen on top of tab 1 afterwards.
    std::shared_ptr<ui::ViewController> tapGridIcon(std::string_view iconTitle);
    /// The grid, then tapGridIcon.
    std::shared_ptr<ui::ViewController> openFromGrid(std::string_view iconTitle);
    /// The preference uploads the stand-in server has received.
    std::vector<devserver::LoggedRequest> preferenceUploads();
    /// Waits for the one preference upload and checks the "pregnancy" it sent, or, with none
    /// expected, checks that none went.
    void expectPregnancyUpload(std::optional<int64_t> pregnancy);
    /// Checks the alert on screen (no title, the message, the buttons) and taps `button`; with
    /// no message, checks that no alert shows.
    void answerAlert(const char* message, const std::vector<std::string>& buttons, int button);
    /// The controller on top of tab 1's stack.
    std::shared_ptr<ui::ViewController> topScreen() const;
    /// The text of the screen's navigation title.
    static std::string navigationTitle(ui::ViewController& screen);
    /// Whether the tab bar is in a window and not hidden.
    bool tabbarShown() const;
    /// Whether tab `index` wears its dot.
    bool tabHasDot(size_t index) const;
    /// Lets the clock pass and runs what came due.
    void advance(double seconds);
    /// Writes the PNG of the screen.
    void writeScreen(const std::string& name);
    /// Every picture and text the screens asked for was found.
    void expectNoMisses();

    ns::testing::ManualClock clock;
    core_testing::PointedServer pointed;
    std::shared_ptr<AppDelegate> appDelegate = std::make_shared<AppDelegate>();
    std::shared_ptr<AppsController> grid;
    std::vector<std::shared_ptr<TabbarNavigationController>> tabs;
    std::shared_ptr<ui::Window> window;
};

} // namespace settingstest
