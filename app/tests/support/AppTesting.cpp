/*
 * Sets up the app-launch test bench. The constructor turns on instant animations, loads images
 * from the bundle, marks every network target reachable, prefers simplified Chinese, points the
 * analytics hosts at the loopback server, and then installs a new AppDelegate. Tests seed a login
 * with storeLogin, drive the life cycle with launch or activateAgain, and read the server's log
 * through paths and requestCount. The destructor settles, hides the window and lifts the host and
 * network overrides.
 */
#include "support/AppTesting.h"

#include <cstdlib>
#include <filesystem>

#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"
#include "analytics/TrackleHosts.h"
#include "app/AppDelegate.h"
#include "core/BrimolaToken.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Bundle.h"
#include "foundation/CurlEngine.h"
#include "foundation/UserDefaults.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/Image.h"
#include "uikit/Window.h"

namespace apptest {

std::string screenPath(const std::string& name)
{
    // An unset or empty QUORVANE_BUILD_DIR sends pictures to the system temp folder; with "/b" and
    // name "x" the path is /b/test-screens/app/x.png.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path folder = build && *build
                                       ? std::filesystem::path(build) / "test-screens" / "app"
                                       : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    return (folder / (name + ".png")).string();
}

LaunchTest::LaunchTest() : clock(ns::testing::localDate(2015, 6, 15, 9, 30))
{
    ui::testing::setInstantAnimations(true);
    // Images by name come from the bundle, as after the platform's launch.
    ui::Image::setResourceDirectory(ns::Bundle::mainBundle()->resourcePath());
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{std::string("zh-Hans")},
                                                        "AppleLanguages");
    // This runs before the delegate is made, so the app's first requests already reach
    // pointed.server().
    TrackleHosts::setAllHosts("127.0.0.1:" + std::to_string(pointed.server().port()));
    delegate = std::make_shared<AppDelegate>();
    ui::Application::sharedApplication()->setDelegate(delegate);
}

LaunchTest::~LaunchTest()
{
    // Pending work finishes before the window is hidden and the global overrides below are undone.
    settle();
    if (auto window = delegate->window())
        window->setHidden(true);
    // nullopt lifts the host override for later tests.
    TrackleHosts::setAllHosts(std::nullopt);
    sc::NetworkConditions::reset();
}

void LaunchTest::storeLogin()
{
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    DeviceServerId::getFromSystem().setValueAndSave(std::string("1001"));
    Utility::setUD("latitude", std::string("+31.2304000"));
    Utility::setUD("register_ok", 1);
}

void LaunchTest::settle()
{
    int calm = 0;
    // The assertion fails if runMainLoopUntil gives up before the condition holds.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] {
        const bool busy = ns::testing::drainMainLoop() > 0 ||
                          ns::CurlEngine::runningTransferCount() > 0 ||
                          NKNetworkActivityIndicatorManager::sharedManager()->activityCount() > 0;
        // A busy pass resets the count, so five quiet passes in a row are needed; quiet, quiet,
        // busy and then five quiet passes take eight passes.
        calm = busy ? 0 : calm + 1;
        return calm >= 5;
    }));
}

void LaunchTest::launch()
{
    ui::ApplicationLifecycle::launch();
    settle();
}

void LaunchTest::activateAgain()
{
    ui::ApplicationLifecycle::enterBackground();
    // Settling here lets the background's work end before the foreground starts.
    settle();
    ui::ApplicationLifecycle::enterForeground();
    settle();
}

std::vector<std::string> LaunchTest::paths()
{
    std::vector<std::string> found;
    for (const auto& request : pointed.server().requests())
        found.push_back(request.path);
    return found;
}

size_t LaunchTest::requestCount(std::string_view path)
{
    return pointed.server().requests(path).size();
}

} // namespace apptest
