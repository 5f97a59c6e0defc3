#pragma once

// The account screens' test bench: an application delegate that records what the screens ask of
// it and keeps the app's language, a home screen that records what the login tells it, and a
// fixture with the loopback cycle and account stand-ins, a manual clock in Shanghai and the
// screen shown in a navigation stack of a window.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "devserver/AccountServer.h"
#include "devserver/CycleServer.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "support/ServerTesting.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Screen.h"

class ZolNavigationController;

namespace ui {
class ViewController;
class Window;
} // namespace ui

namespace accounttest {

/// What the home screen heard, in order ("getMenstruation", "noMenstruationData", "error").
class RecordingHome : public HomeScreenServices {
public:
    void getMenstruation() override { calls.push_back("getMenstruation"); }
    void noMenstruationData() override { calls.push_back("noMenstruationData"); }
    void DownloadMenstruationError(const ns::Error&) override { calls.push_back("error"); }
    void scheduleNotification() override {}
    void refreshViewAndAddLeadRegisterCover() override {}
    void synchronzieWithServer() override {}
    void initLoginPop() override {}
    void showLoginViewPop() override {}

    std::vector<std::string> calls;
};

/// The app's delegate as the account screens see it: the requests are recorded
/// ("showLoginAsRoot", "showRealLoginAsRoot", "requestForInfo", "reloadApps",
/// "applicationDidBecomeActive", "language:<code>"); the language is kept here, and localize()
/// follows it.
class AccountDelegate : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override { calls.push_back("showLoginAsRoot"); }
    void testMockData() override {}
    void testMockData1() override {}
    void switchTab() override {}
    std::shared_ptr<HomeScreenServices> homeViewController() const override { return home; }
    void requestForInfo() override { calls.push_back("requestForInfo"); }
    std::string currentLanguage() const override { return language; }
    void setCurrentLanguage(const std::string& code) override;
    void reloadApps() override { calls.push_back("reloadApps"); }
    void showRealLoginAsRoot() override { calls.push_back("showRealLoginAsRoot"); }
    void applicationDidBecomeActive(ui::Application&) override
    {
        calls.push_back("applicationDidBecomeActive");
    }

    std::shared_ptr<RecordingHome> home = std::make_shared<RecordingHome>();
    std::string language = "zh-Hans";
    std::vector<std::string> calls;
};

/// Where a test writes the PNG `name`: build/test-screens/account/<name>.png.
std::string screenPath(const std::string& name);

class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Shows `root` as the root of a new navigation controller, the window's root, on a screen
    /// of the size; answers the navigation controller once the window is idle.
    std::shared_ptr<ZolNavigationController> show(std::shared_ptr<ui::ViewController> root,
                                                  ui::Size screen = ui::Screen::kTallScreenSize);
    /// A period of the demo user on the cycle server, started three days ago.
    void uploadDemoPeriod();
    /// The text of the HUD on the window's root view ("" without one).
    std::string hudText() const;
    /// The text of the topmost HUD on the screen's navigation controller's view, else on the
    /// screen's own view ("" without one).
    static std::string hudTextOf(ui::ViewController& screen);
    /// Presents `screen` in a navigation controller of its own over a plain root screen shown in
    /// the window, as the home screen presents its forms; answers that navigation controller.
    std::shared_ptr<ZolNavigationController> present(std::shared_ptr<ui::ViewController> screen);
    /// Opens the bundle's country list for the current language as the launch does.
    static void openCountryList();

    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    core_testing::PointedServer pointed;
    devserver::CycleServer cycles{pointed.server(), ":memory:"};
    devserver::AccountServer accounts{pointed.server(), cycles, ":memory:"};
    std::shared_ptr<AccountDelegate> delegate = std::make_shared<AccountDelegate>();
    std::shared_ptr<ui::Window> window;
    /// The usage events reported, in order.
    std::vector<std::string> events;
};

} // namespace accounttest
