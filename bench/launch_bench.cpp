// The app's launch: from the platform's launch call to the first home screen laid out in the
// window and rendered (at the screen's scale 2), for a first installation (logged out) and for
// a returning user (the demo account logged in on an earlier run, the makeup skin), each on a
// fresh device: an empty sandbox, a new in-process stand-in server and a new delegate. Beside
// them, a bare window with one view rendered the same way; it is far smaller than a launch
// (SQLite, the user defaults, the screens' views and their text), so it is printed to show
// what rendering alone costs, not as a ratio.
//
//   build/release/bench/launch_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"
#include "analytics/TrackleHosts.h"
#include "app/AppDelegate.h"
#include "app/DemoLogin.h"
#include "app/LocalServer.h"
#include "app/Program.h"
#include "foundation/Bundle.h"
#include "foundation/CurlEngine.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"
#include "home/HomeViewController.h"
#include "runtime/Loading.h"
#include "systemconfiguration/NetworkConditions.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/Image.h"
#include "uikit/Window.h"

namespace {

constexpr std::chrono::seconds kTimeout{30};

bool quiet()
{
    return ns::testing::drainMainLoop() == 0 && ns::CurlEngine::runningTransferCount() == 0 &&
           NKNetworkActivityIndicatorManager::sharedManager()->activityCount() == 0;
}

// A fresh device: its own sandbox, the stand-in server with its settings pointed at it, a
// simplified Chinese user on a reachable network; a returning user is logged in first.
class Device {
public:
    explicit Device(bool returning)
    {
        ns::RunLoop::main()->resetForTesting();
        ns::testing::runPerTestResets();
        ns::Sandbox::setUpTemporary();
        ns::Bundle::setMainBundlePath(QUORVANE_RESOURCES_DIR);
        ui::Image::setResourceDirectory(ns::Bundle::mainBundle()->resourcePath());
        ui::testing::setInstantAnimations(true);
        sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{std::string("zh-Hans")},
                                                            "AppleLanguages");
        m_server = std::make_unique<LocalServer>(ns::Sandbox::homeDirectory() + "/" +
                                                 LocalServer::kDatabaseFileName);
        Program::pointSettingsAt(m_server->baseURL());
        TrackleHosts::setAllHosts(m_server->host());
        if (returning) {
            auto login = std::make_shared<DemoLogin>(m_server.get());
            bool done = false;
            login->start([&](std::optional<std::string> error) {
                if (error)
                    std::fprintf(stderr, "launch_bench: the demo login failed: %s\n",
                                 error->c_str());
                done = true;
            });
            ns::testing::pumpMainLoopUntil([&] { return done; }, kTimeout);
            ns::UserDefaults::standardUserDefaults()->setObject(1, "current_theme");
        }
        m_delegate = std::make_shared<AppDelegate>();
        ui::Application::sharedApplication()->setDelegate(m_delegate);
    }

    ~Device()
    {
        // The activation's requests end before the server goes.
        ns::testing::pumpMainLoopUntil(quiet, kTimeout);
        if (auto window = m_delegate->window())
            window->setHidden(true);
        ui::Application::sharedApplication()->setDelegate(nullptr);
        m_delegate.reset();
        ns::RunLoop::main()->resetForTesting();
        TrackleHosts::setAllHosts(std::nullopt);
        sc::NetworkConditions::reset();
        m_server.reset();
        ns::Sandbox::tearDown();
    }

private:
    std::unique_ptr<LocalServer> m_server;
    std::shared_ptr<AppDelegate> m_delegate;
};

bool homeShown()
{
    auto home = HomeViewController::shared();
    return home && home->isViewLoaded() && ui::testing::isShown(*home->view());
}

void launchToHome(benchmark::State& state, bool returning)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<Device>(returning);
        state.ResumeTiming();

        ui::ApplicationLifecycle::launch();
        if (!ns::testing::pumpMainLoopUntil(homeShown, kTimeout)) {
            state.SkipWithError("the home screen did not show");
            break;
        }
        ui::testing::flushDisplay();
        ui::ImageRef picture = ui::testing::renderScreenImage();
        benchmark::DoNotOptimize(picture);

        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
}

void BM_LaunchFirstInstallation(benchmark::State& state)
{
    launchToHome(state, false);
}

void BM_LaunchReturningUser(benchmark::State& state)
{
    launchToHome(state, true);
}

void BM_BareWindowRender(benchmark::State& state)
{
    ns::Sandbox::setUpTemporary();
    auto window = std::make_shared<ui::Window>();
    auto view = std::make_shared<ui::View>(window->bounds());
    view->setBackgroundColor(ui::Color::whiteColor());
    window->addSubview(view);
    window->makeKeyAndVisible();
    for (auto _ : state) {
        view->setNeedsDisplay();
        ui::testing::flushDisplay();
        ui::ImageRef picture = ui::testing::renderScreenImage();
        benchmark::DoNotOptimize(picture);
    }
    window->setHidden(true);
    ns::Sandbox::tearDown();
}

} // namespace

BENCHMARK(BM_LaunchFirstInstallation)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(10);
BENCHMARK(BM_LaunchReturningUser)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(10);
BENCHMARK(BM_BareWindowRender)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // This thread is the platform's main thread; classes' load entries run first, as at a
    // launch.
    ns::isMainThread();
    rt::runLoadEntries();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
