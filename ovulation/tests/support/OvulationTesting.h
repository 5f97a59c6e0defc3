#pragma once

// The ovulation tools' test bench: the toolkit reset for a simplified-Chinese user on a
// 320 × 568 screen in the classic skin; an application delegate whose home screen records the
// reminder rebuilds it is asked for (with the reminder keys as they stood at each); stand-ins
// for the screens the hub opens by class name; the plug-ins tab with a screen pushed over it, as
// the plug-ins grid pushes the hub; and where screen PNGs go.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "devserver/CycleServer.h"
#include "devserver/OvulationServer.h"
#include "foundation/Testing.h"
#include "framework/ZolViewController.h"
#include "support/ServerTesting.h"
#include "uikit/ApplicationDelegate.h"

class OvulationSuperClassViewController;
class TabbarNavigationController;

namespace ui {
class ViewController;
class Window;
} // namespace ui

namespace ovutest {

/// A fresh toolkit and a simplified-Chinese user, the classic skin, instant animations.
void resetToolkit();
/// Where a test writes the PNG `name`: build/test-screens/ovulation/<name>.png.
std::string screenPath(const std::string& name);
/// Renders the screen to screenPath(name) and fails the test when that fails.
void render(const std::string& name);

/// Stores the strip brand list as the brand list screen does.
void storeBrands(const std::vector<std::string>& brands);

/// The reminder keys the hub writes, in method order; none for an absent key.
using ReminderKeys = std::array<std::optional<std::string>, 4>;
ReminderKeys reminderKeys();

/// The home screen as far as the ovulation tools reach it: it records each rebuild request.
class HomeRecorder : public HomeScreenServices {
public:
    void scheduleNotification() override { rebuilds.push_back(reminderKeys()); }
    void refreshViewAndAddLeadRegisterCover() override {}
    void synchronzieWithServer() override {}
    void initLoginPop() override {}
    void showLoginViewPop() override {}
    void DownloadMenstruationError(const ns::Error&) override {}
    void getMenstruation() override {}
    void noMenstruationData() override {}

    /// The reminder keys as they stood at each request.
    std::vector<ReminderKeys> rebuilds;
};

class Delegate : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override {}
    void testMockData() override {}
    void testMockData1() override {}
    void switchTab() override {}
    std::shared_ptr<HomeScreenServices> homeViewController() const override { return home; }

    std::shared_ptr<HomeRecorder> home = std::make_shared<HomeRecorder>();
};

/// A screen of the next steps (a record screen, the chart): a label with its class name.
class StandInScreen : public ZolViewController {
public:
    explicit StandInScreen(std::string name) : m_name(std::move(name)) {}
    void viewDidLoad() override;
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};
/// Registers stand-ins under the names of the four record screens and the chart.
void registerStandIns();

/// The cycle and ovulation stand-ins on a loopback server the settings point at, with the demo
/// user logged in.
class RecordServer {
public:
    RecordServer();

    devserver::Server& server() { return pointed.server(); }

    core_testing::PointedServer pointed;
    devserver::CycleServer cycles{pointed.server(), ":memory:"};
    devserver::OvulationServer records{pointed.server(), cycles, ":memory:"};
};

/// The plug-ins tab in a key window (the app's delegate installed), with screens pushed over
/// its root as the plug-ins grid pushes them.
class PluginsTab {
public:
    PluginsTab();
    ~PluginsTab();
    PluginsTab(const PluginsTab&) = delete;
    PluginsTab& operator=(const PluginsTab&) = delete;

    /// Hides the tab bar, pushes the screen and waits until it shows.
    void push(const std::shared_ptr<ui::ViewController>& screen);
    /// The screen on top.
    std::shared_ptr<ui::ViewController> top() const;
    /// The screens on the stack, bottom first (the tab's root included).
    std::vector<std::shared_ptr<ui::ViewController>> stack() const;
    /// Whether the tab shell's bar is seen.
    bool tabBarShown() const;
    const std::shared_ptr<TabbarNavigationController>& navigation() const { return m_navigation; }
    const std::shared_ptr<Delegate>& delegate() const { return m_delegate; }

private:
    std::shared_ptr<Delegate> m_delegate;
    std::shared_ptr<TabbarNavigationController> m_navigation;
    std::shared_ptr<ui::Window> m_window;
};

/// Taps the hub's record button of the method (0 temperature, 1 mucus, 2 LH strips, 3 saliva)
/// and waits until the screen has its views (its fetch answered).
std::shared_ptr<OvulationSuperClassViewController> openRecordScreen(PluginsTab& tab, int method);
/// Taps the screen's save button (the right one) and waits until the save has been answered.
void tapSave(OvulationSuperClassViewController& screen, RecordServer& server);
/// Taps the screen's left bar button and waits for the transition.
void tapCancel(OvulationSuperClassViewController& screen);
/// Taps OK (or cancel) on the screen's sheet and waits until it has closed.
void closeSheet(OvulationSuperClassViewController& screen, bool ok);
/// The last save the server received: its form fields.
devserver::LoggedRequest lastSave(RecordServer& server);

/// A record screen's test: the hub on the plug-ins tab over the stand-in servers, the demo user
/// logged in, a manual clock (today is 2015-06-01) in Shanghai.
class RecordScreenTest : public ::testing::Test {
protected:
    void SetUp() override;

    /// Stores the demo user's value of the type for today.
    void storeToday(const std::string& type, const std::string& value,
                    const std::string& brands = "");
    /// Opens the method's record screen from the hub (see openRecordScreen).
    template <class Screen> std::shared_ptr<Screen> open(int method)
    {
        auto screen = std::dynamic_pointer_cast<Screen>(openRecordScreen(*tab, method));
        EXPECT_TRUE(screen);
        return screen;
    }
    /// Taps save on a screen that must refuse: the hint shows for its two seconds and nothing
    /// is sent.
    void expectSaveRefused(OvulationSuperClassViewController& screen);

    ns::testing::ManualClock clock;
    RecordServer servers;
    std::unique_ptr<PluginsTab> tab;
};

} // namespace ovutest
