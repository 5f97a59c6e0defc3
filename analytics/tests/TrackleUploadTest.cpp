// The whole way from the public calls to the log service's stand-in: the start call, the app's
// life cycle, an event and a game event become an activation entry and then an entry with the
// session and its events, packed, sent from the send queue and decoded by the stand-in's own
// classes. Then what a new user meets when a file waits from before: a damaged one, one packed
// under another app key, one the service refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/Trackle.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleCoding.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// Every timestamp the tests expect comes from this pinned start. In milliseconds it is 1432080000
// * 1000 = 1432080000000, the value carried by the activation, the session start and the event.
constexpr double kNow = 1432080000; // 2015-05-20 00:00:00 UTC

// Two jobs go out. The first, started by becoming active, carries only the activation (serial 1).
// The second, started by becoming active again after a resign, carries the closed session and the
// events logged in it (serial 2).
TEST(TrackleUpload, a_session_and_its_event_reach_the_log_service)
{
    devserver::Server server;
    devserver::AnalyticsServer analytics(server);
    TrackleHosts::setAllHosts("127.0.0.1:" + std::to_string(server.port()));
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(kNow));
    // A decoded upload alone is not enough: the job must also have ended, so that what it does
    // after the reply, such as removing the sent file, is finished before the checks read it.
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

    // Read while the session is open. Both the session and the instant message that carries its
    // events must bear this ID.
    std::string sessionID = TrackleInternal::sharedInstance()->sessionID();
    Trackle::event("UpdateStartDate");
    TrackleEvent::gameEvent("pay", ns::Dictionary{{"cash", 600}, {"item", "coins"}});
    // Drained before the clock moves, so both events are recorded at kNow, as the event timestamp
    // check below expects.
    ns::testing::drainMainLoop();
    // The session then spans 12.5 s: it ends at (1432080000 + 12.5) * 1000 = 1432080012500 ms and
    // lasts 12500 ms.
    clock.advance(12.5);
    // Resigning closes the session; becoming active again starts the job that packs it with its
    // events.
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(2); }))
        << analytics.rejectedUploads().size();

    auto second = analytics.uploads().at(1);
    EXPECT_EQ(second.envelope.serial_num, 2);
    // The activation went out in the first job and is not sent again.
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
    // An event logged with no properties arrives with one property under its own name, holding
    // empty text.
    EXPECT_EQ(message.events[0].properties.at("UpdateStartDate").string_value, "");
    ASSERT_EQ(message.game_events.size(), 1u);
    EXPECT_EQ(message.game_events[0].name, "pay");
    // The integer goes out as a long value and the text as a string value.
    EXPECT_EQ(message.game_events[0].properties.at("cash").long_value, 600);
    EXPECT_EQ(message.game_events[0].properties.at("item").string_value, "coins");
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
    EXPECT_TRUE(analytics.rejectedUploads().empty());
}

class TrackleWaitingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrackleApp::setSharedLogEnabled(true);
        TrackleHosts::setAllHosts("127.0.0.1:" + std::to_string(m_server.port()));
    }

    bool uploadsAnswered(size_t count) const
    {
        return m_analytics.uploads().size() + m_analytics.rejectedUploads().size() == count &&
               !TrackleJob::sharedInstance()->jobRunning();
    }

    // Writes the bytes where the client keeps an envelope stamped 1432079000000, before the client
    // starts, so the first job finds it as a file left from an earlier run. The log names it
    // 1432079000000_envelope.log.
    static std::string waitingFile(const ns::Data& bytes)
    {
        std::string path = TrackleUtility::generateEnvelopeFileNameWithTS("1432079000000");
        EXPECT_TRUE(ns::FileManager::defaultManager().createFileAtPath(path, bytes));
        return path;
    }

    // An envelope whose every field is set and whose checksum matches, around `entity`.
    static ns::Data envelopeBytes(const ns::Data& entity)
    {
        const std::string signature(64, 'a');
        const std::string guid(64, 'b');
        // The checksum is computed from the same signature, serial, time, length and guid passed
        // to the envelope, so the client's checks pass and only the entity decides what happens.
        TYEnvelope envelope("V1.0", "KEY", signature, 1, 1432079000, 5, entity, guid,
                            TrackleEnvelope::checksumOf(signature, 1, 1432079000, 5, guid), 0);
        return *trackle::encodeMessage(envelope);
    }

    static bool logged(const ns::testing::LogCapture& capture, const std::string& text)
    {
        auto lines = capture.lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    devserver::Server m_server;
    devserver::AnalyticsServer m_analytics{m_server};
    ns::testing::ManualClock m_clock{ns::Date::fromTimeIntervalSince1970(kNow)};
};

TEST_F(TrackleWaitingFile, a_damaged_file_goes_and_the_activation_is_delivered_in_that_job)
{
    ns::Data sound = envelopeBytes(ns::Data::fromString("zzzzz"));
    struct Case {
        const char* what;
        ns::Data bytes;
    };
    // The cut case keeps the first half of a well-formed envelope, so the file begins like an
    // envelope but cannot be read to the end.
    const Case cases[] = {{"garbage", ns::Data::fromString("garbage, not an envelope")},
                          {"a cut envelope", ns::Data(sound.bytes(), sound.length() / 2)}};
    size_t answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new user each time: fresh client objects, the activation message still due.
        ns::testing::runPerTestResets();
        // SetUp runs again after the resets so the hosts and the shared log setting apply to the
        // fresh client objects.
        SetUp();
        // Without the stored activation key, the activation message is due again, as it is on a
        // first start.
        TrackleConfig::removeConfigureWithKey(TrackleConfig::kActivateMessageKey);
        waitingFile(c.bytes);
        ns::testing::LogCapture capture;
        Trackle::startWithAppkey("KEY", 0, ns::Value());
        ui::ApplicationLifecycle::becomeActive();
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(answered + 1); }));
        ++answered;
        EXPECT_TRUE(logged(capture, "TYLOG: (Error   Applog) envelope 1432079000000_envelope.log "
                                    "removed: does not decode as an envelope"));
        EXPECT_TRUE(m_analytics.uploads().back().entry.__isset.activate_msg);
        EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
    }
    EXPECT_TRUE(m_analytics.rejectedUploads().empty());
}

// A file packed while the app key was OLDKEY goes out under OLDKEY, even after the client starts
// as NEWKEY.
TEST_F(TrackleWaitingFile, a_file_packed_under_another_app_key_is_accepted_under_its_own)
{
    TrackleApp::sharedInstance()->setAppid("OLDKEY");
    TrackleInternal::sharedInstance()->events().push_back(TYANEvent::make());
    // Packs the one event into an envelope file now, under the key set just above.
    TrackleInternal::sharedInstance()->generateEnvelopeFile();
    ASSERT_EQ(TrackleUtility::envelopeFiles().size(), 1u);

    Trackle::startWithAppkey("NEWKEY", 0, ns::Value());
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(1); }));
    EXPECT_TRUE(m_analytics.rejectedUploads().empty());
    ASSERT_EQ(m_analytics.uploads().size(), 1u);
    EXPECT_EQ(m_analytics.uploads()[0].appKey, "OLDKEY");
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
}

TEST_F(TrackleWaitingFile, a_refused_file_goes_and_later_records_are_delivered)
{
    // Sound to the client (every field, the checksum), but its entity does not inflate.
    std::string path = waitingFile(envelopeBytes(ns::Data::fromString("zzzzz")));

    ns::testing::LogCapture capture;
    Trackle::startWithAppkey("KEY", 0, ns::Value());
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(1); }));
    ASSERT_EQ(m_analytics.rejectedUploads().size(), 1u);
    EXPECT_EQ(m_analytics.rejectedUploads()[0], "entity does not inflate");
    EXPECT_TRUE(logged(capture, "TYLOG: (Response Applog) {\"fail\": \"error\"}"))
        << "a Response with code 0";
    // The refused file is deleted rather than kept for another attempt.
    EXPECT_FALSE(TrackleUtility::isExistAtPath(path));

    Trackle::event("UpdateStartDate");
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::becomeActive();
    // Two answers in all: the refusal, and the job carrying the activation and the event.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(2); }));
    auto uploads = m_analytics.uploads();
    // Only one upload was accepted, so the activation did not go out in the job that met the
    // refused file.
    ASSERT_EQ(uploads.size(), 1u);
    const auto& entry = uploads[0].entry;
    EXPECT_TRUE(entry.__isset.activate_msg);
    ASSERT_EQ(entry.instant_msgs.size(), 1u);
    EXPECT_EQ(entry.instant_msgs[0].events.at(0).name, "UpdateStartDate");
}

// A process killed between restoring its cache and packing it, in a child that runs this
// program again (the disabled test below) in this test's data directory.
constexpr const char* kHomeVariable = "QUORVANE_TRACKLE_KILLED_HOME";

// Disabled, so it runs only when the parent test below starts this program on it by name.
TEST(TrackleKilledChild, DISABLED_killed_after_restoring_its_cache)
{
    // The child's files go under the parent's home, which is passed in the environment.
    ns::Sandbox::setUp(std::getenv(kHomeVariable));
    // Nobody listens: the activation envelope waits, and the next job packs nothing new.
    int deadPort = devserver::Server().port();
    // The port comes from a server destroyed as soon as its port was read, so sends to it fail.
    TrackleHosts::setAllHosts("127.0.0.1:" + std::to_string(deadPort));
    auto jobEnded = [] { return !TrackleJob::sharedInstance()->jobRunning(); };
    Trackle::startWithAppkey("KEY", 0, ns::Value());
    ui::ApplicationLifecycle::becomeActive();
    // The first job cannot send, so the activation envelope stays on disk.
    ns::testing::runMainLoopUntil(jobEnded);
    Trackle::event("BeforeTheKill");
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
    // Becoming active again after the event, and waiting for that job to end, brings the child to
    // the point where it is killed.
    ui::ApplicationLifecycle::becomeActive();
    ns::testing::drainMainLoop();
    ns::testing::runMainLoopUntil(jobEnded);
    // SIGKILL ends the process at once, with no destructors or exit handlers, so its files stay on
    // disk exactly as they are.
    std::raise(SIGKILL);
}

TEST(TrackleKilled, the_next_start_restores_the_cache_and_sends_each_record_once)
{
    // Runs the disabled test in a child with this test's home and temporary directory, so the
    // child's files end up where this process looks.
    ns::testing::TestProcessEnd end = ns::testing::runTestProcess(
        "TrackleKilledChild.DISABLED_killed_after_restoring_its_cache",
        {std::string(kHomeVariable) + "=" + ns::Sandbox::homeDirectory(),
         "TMPDIR=" + ns::Sandbox::temporaryDirectory()});
    // The child must have died by SIGKILL. A pass or a failure in it means the state checked below
    // was never reached.
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    ASSERT_EQ(WTERMSIG(end.status), SIGKILL) << end.output;
    // The child wrote the user defaults; reloading lets this process see them.
    ns::UserDefaults::standardUserDefaults()->reload();
    ASSERT_TRUE(TrackleUtility::isExistAtPath(TrackleUtility::cacheFilePath())) << end.output;
    ASSERT_EQ(TrackleUtility::envelopeFiles().size(), 1u) << end.output;

    devserver::Server server;
    devserver::AnalyticsServer analytics(server);
    TrackleHosts::setAllHosts("127.0.0.1:" + std::to_string(server.port()));
    auto uploadsAnswered = [&](size_t count) {
        return analytics.uploads().size() == count && !TrackleJob::sharedInstance()->jobRunning();
    };
    // Three jobs follow, each started by becoming active, and the event must appear in exactly one
    // of them.
    Trackle::startWithAppkey("KEY", 0, ns::Value());
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(1); }));
    EXPECT_TRUE(analytics.uploads()[0].entry.__isset.activate_msg) << "what waited goes first";
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(2); }));
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
    ui::ApplicationLifecycle::becomeActive();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return uploadsAnswered(3); }));

    size_t sent = 0;
    for (const auto& upload : analytics.uploads()) {
        for (const auto& message : upload.entry.instant_msgs) {
            for (const auto& event : message.events)
                sent += event.name == "BeforeTheKill" ? 1 : 0;
        }
    }
    EXPECT_EQ(sent, 1u) << "restored once, packed once";
    EXPECT_TRUE(analytics.rejectedUploads().empty());
}

} // namespace
