#pragma once

// The application delegate's test bench: the app's delegate on the platform's life cycle, a
// manual clock in Shanghai, instant animations, a simplified Chinese user, a reachable network,
// and the loopback stand-ins of the makers' server (cycle, accounts, feedback, boot paths,
// analytics) that the settings resource points at.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "devserver/AccountServer.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/BootServer.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "support/ServerTesting.h"

class AppDelegate;

namespace apptest {

/// Where a test writes the PNG `name`: build/test-screens/app/<name>.png.
std::string screenPath(const std::string& name);

class LaunchTest : public ::testing::Test {
protected:
    LaunchTest();
    ~LaunchTest() override;

    /// Stores what a login leaves: the demo token, a device id, a stored position (so that no
    /// device record is due) and "register_ok" 1.
    void storeLogin();
    /// Launches the app (it becomes active at once) and waits until the activation's requests
    /// are answered and the app is quiet.
    void launch();
    /// Sends the app to the background and back, and waits as launch() does.
    void activateAgain();
    /// Pumps until no request is running and nothing is due on the main loop.
    void settle();
    /// The paths the server received since the last clearLog(), in order.
    std::vector<std::string> paths();
    size_t requestCount(std::string_view path);

    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    core_testing::PointedServer pointed;
    devserver::CycleServer cycles{pointed.server(), ":memory:"};
    devserver::AccountServer accounts{pointed.server(), cycles, ":memory:"};
    devserver::FeedbackServer feedback{pointed.server(), ":memory:"};
    devserver::BootServer boot{pointed.server(), [this](const std::string& token) {
                                   return std::optional<long long>(feedback.unreadCount(token));
                               }};
    devserver::AnalyticsServer analytics{pointed.server()};
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace apptest
