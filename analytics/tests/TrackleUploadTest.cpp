// The whole way from the public calls to the log service's stand-in: the start call, the app's
// life cycle, an event and a game event become an activation entry and then an entry with the
// session and its events, packed, sent from the send queue and decoded by the stand-in's own
// classes.

#include <gtest/gtest.h>

#include <string>

#include "analytics/Trackle.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

constexpr double kNow = 1432080000; // 2015-05-20 00:00:00 UTC

TEST(TrackleUpload, a_session_and_its_event_reach_the_log_service)
{
    devserver::Server server;
    devserver::AnalyticsServer analytics(server);
    TrackleHosts::setAllHosts("127.0.0.1:" + std::to_string(server.port()));
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(kNow));
    auto uploadsAnswered = [&](size_t count) {
        return analytics.uploads().size() == count && !TrackleJob::sharedInstance()->jobRunning();
    };

    Trackle::startWithAppkey("KEY", 0, ns::Value());
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(1); }))
        << analytics.rejectedUploads().size();
    auto first = analytics.uploads().at(0);
    EXPECT_EQ(first.entry.activate_msg.ts, int64_t(kNow * 1000));
    EXPECT_TRUE(first.entry.sessions.empty());
    EXPECT_EQ(first.envelope.serial_num, 1);

    std::string sessionID = TrackleInternal::sharedInstance()->sessionID();
    Trackle::event("UpdateStartDate");
    TrackleEvent::gameEvent("pay", ns::Dictionary{{"cash", 600}, {"item", "coins"}});
    ns::testing::drainMainLoop();
    clock.advance(12.5);
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(2); }))
        << analytics.rejectedUploads().size();

    auto second = analytics.uploads().at(1);
    EXPECT_EQ(second.envelope.serial_num, 2);
    EXPECT_FALSE(second.entry.__isset.activate_msg);
    ASSERT_EQ(second.entry.sessions.size(), 1u);
    const auto& session = second.entry.sessions[0];
    EXPECT_EQ(session.id, sessionID);
    EXPECT_EQ(session.start_time, int64_t(kNow * 1000));
    EXPECT_EQ(session.end_time, int64_t((kNow + 12.5) * 1000));
    EXPECT_EQ(session.duration, 12500);
    ASSERT_EQ(second.entry.instant_msgs.size(), 1u);
    const auto& message = second.entry.instant_msgs[0];
    EXPECT_EQ(message.id, sessionID);
    ASSERT_EQ(message.events.size(), 1u);
    EXPECT_EQ(message.events[0].name, "UpdateStartDate");
    EXPECT_EQ(message.events[0].ts, int64_t(kNow * 1000));
    EXPECT_EQ(message.events[0].properties.at("UpdateStartDate").string_value, "");
    ASSERT_EQ(message.game_events.size(), 1u);
    EXPECT_EQ(message.game_events[0].name, "pay");
    EXPECT_EQ(message.game_events[0].properties.at("cash").long_value, 600);
    EXPECT_EQ(message.game_events[0].properties.at("item").string_value, "coins");
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
    EXPECT_TRUE(analytics.rejectedUploads().empty());
}

} // namespace
