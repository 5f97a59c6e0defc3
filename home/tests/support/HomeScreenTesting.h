#pragma once

// The home screen's test bench: an application delegate that keeps the home screen, the window
// and the veil as the app's does; stand-ins, registered under the names the home screen makes by
// name, for the screens of other areas (each records what the home screen set on it); and a
// fixture that shows the home screen as the first tab of the tab shell, against the loopback
// cycle server, with a manual clock in Shanghai.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/AppDelegateServices.h"
#include "devserver/CycleServer.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "framework/ZolViewController.h"
#include "home/HistoryControllerInterface.h"
#include "home/LoginRegisterServiceInterface.h"
#include "home/LoginViewControllerInterface.h"
#include "home/PregnancyCoverInterface.h"
#include "home/TerminatePregnancyControllerInterface.h"
#include "home/TinyRegControllerInterface.h"
#include "support/ServerTesting.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Screen.h"
#include "uikit/View.h"

class HomeViewController;
class TabbarHandler;
class TabbarNavigationController;

namespace ui {
class Button;
class Window;
} // namespace ui

namespace hometest {

/// What the app's delegate does for the home screen: keeps it, the window and the veil, tells
/// whether the app is active (1 unless a test says otherwise) and counts the splash closings.
class HomeDelegate : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override {}
    void testMockData() override {}
    void testMockData1() override {}
    void switchTab() override {}
    std::shared_ptr<HomeScreenServices> homeViewController() const override;
    int32_t status() const override { return activeStatus; }
    std::shared_ptr<ui::Window> window() const override { return shownWindow; }
    void closeFakeSplashScreen() override { ++splashCloses; }

    std::shared_ptr<HomeViewController> home;
    int32_t activeStatus = 1;
    std::shared_ptr<ui::Window> shownWindow;
    int splashCloses = 0;
};

/// A screen of another area: a view with its class name as a label.
class StandInScreen : public ZolViewController {
public:
    explicit StandInScreen(std::string name) : m_name(std::move(name)) {}
    void viewDidLoad() override;
    int loads = 0;

private:
    std::string m_name;
};

class StandInHistory : public StandInScreen, public HistoryControllerInterface {
public:
    StandInHistory() : StandInScreen("HistoryController") {}
    void setInitAsDataSegment(bool onList) override { initAsDataSegment = onList; }
    std::optional<bool> initAsDataSegment;
};

class StandInLogin : public StandInScreen, public LoginViewControllerInterface {
public:
    StandInLogin() : StandInScreen("LoginViewController") {}
    void setStatus(int32_t value) override { status = value; }
    std::optional<int32_t> status;
};

class StandInTerminatePregnancy : public StandInScreen,
                                  public TerminatePregnancyControllerInterface {
public:
    StandInTerminatePregnancy() : StandInScreen("TerminatePregnancyController") {}
    void setBFreeLimits(bool value) override { freeLimits = value; }
    std::optional<bool> freeLimits;
};

/// The e-mail panel: a white card with a "提交" button that runs the submit block.
class StandInTinyReg : public ui::ViewController, public TinyRegControllerInterface {
public:
    void loadView() override;
    void setCurrentType(int32_t type) override { currentType = type; }
    void setOnSubmitSucceed(std::function<void()> block) override { onSubmit = std::move(block); }
    std::optional<int32_t> currentType;
    std::function<void()> onSubmit;
};

class StandInLoginRegisterService : public ns::Object, public LoginRegisterServiceInterface {
public:
    void setDelegate(std::weak_ptr<LoginRegisterServiceDelegate> value) override
    {
        delegate = std::move(value);
    }
    std::weak_ptr<LoginRegisterServiceDelegate> delegate;
};

/// The white pregnancy cover with its end-of-pregnancy button.
class StandInPregnancyCover : public ui::View, public PregnancyCoverInterface {
public:
    StandInPregnancyCover();
    std::shared_ptr<ui::Button> pregnancyIsOverButton() const override { return m_button; }
    void refreshText() override { ++textRefreshes; }
    int textRefreshes = 0;

private:
    std::shared_ptr<ui::Button> m_button;
};

/// The controls of the update offer on screen, joined by "+": "start", "end", "adjust", "label";
/// "" for none.
std::string shownOffer(const HomeViewController& home);
/// The update button of that name ("start", "end", "adjust").
std::shared_ptr<ui::Button> offeredButton(const HomeViewController& home, std::string_view name);

/// Registers the stand-ins under the names the home screen makes ("HistoryController", ...).
void registerStandIns();

enum class Look { Classic, Makeup };

/// The home screen as the first tab of the tab shell (a second tab beside it), in a window,
/// against the loopback cycle server, with the demo user's token, not pregnant, logged in, the
/// clock check answered, the history guide seen, no rebuild of the reminders (the rebuilds are
/// counted instead).
class HomeScreenFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Makes and shows the home screen in the skin on a screen of the size; answers when the
    /// window is idle and the clock check has come back.
    void show(Look look = Look::Classic, ui::Size screen = ui::Screen::kTallScreenSize);
    /// Stores a current-cycle record starting today with the default clock and the status.
    static void storeStatus(int64_t status);
    /// Uploads a period of the demo user to the cycle server: it started `daysAgo` days before
    /// today, with the period and cycle lengths; `endGiven` stores it with state 20.
    void uploadPeriod(int daysAgo, int periodDays, int cycleDays, bool endGiven);
    /// Starts a download and pumps until the screen has heard its outcome.
    void download();
    /// The window's root: the home tab's navigation controller.
    std::shared_ptr<TabbarNavigationController> homeTab() const;
    /// Whether the tab bar is on screen.
    bool tabbarShown() const;
    /// The text of the HUD on the navigation controller's view ("" without one).
    std::string hudText() const;

    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    core_testing::PointedServer pointed;
    devserver::CycleServer cycles{pointed.server(), ":memory:"};
    std::shared_ptr<HomeDelegate> delegate = std::make_shared<HomeDelegate>();
    std::shared_ptr<TabbarHandler> handler;
    std::vector<std::shared_ptr<TabbarNavigationController>> tabs;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<HomeViewController> home;
    std::vector<std::string> events;
    /// Rebuilds of the reminders asked of the queue.
    std::shared_ptr<std::atomic<int>> rebuilds = std::make_shared<std::atomic<int>>(0);
};

} // namespace hometest
