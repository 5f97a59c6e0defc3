// A process killed while it packs records it restored from the cache file, after each write
// between the cache file's mark and its removal (a fault-injection point per write), and at 50
// random packing steps one after the other: the starts that follow send every record that was
// kept exactly once. The killed process and the next start are children that run this program
// again (the disabled tests below) in one data directory, against the log service's stand-in in
// this process; a hook raises SIGKILL at the chosen step.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "analytics/Trackle.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

using Step = TrackleUtility::PackingStep;

constexpr const char* kHomeVariable = "QUORVANE_TRACKLE_KILL_HOME";
constexpr const char* kPortVariable = "QUORVANE_TRACKLE_KILL_PORT";
// The round's number, which names its events.
constexpr const char* kRoundVariable = "QUORVANE_TRACKLE_KILL_ROUND";
constexpr const char* kEventsVariable = "QUORVANE_TRACKLE_KILL_EVENTS";
// Where the kill falls: the step, or the n-th step of any kind, counted from the start call
// ("any:3"), or from the moment the round's records are in the cache file ("after:<step>").
constexpr const char* kKillVariable = "QUORVANE_TRACKLE_KILL_AT";
// The events a child kept in its cache file (and so must be sent), one name a line, in its home.
constexpr const char* kKeptFileName = "kept-events.txt";

constexpr Step kSteps[] = {Step::CacheFileMarked,       Step::EnvelopeWritten,
                           Step::ActivationFlagWritten, Step::SerialNumberWritten,
                           Step::ExchangeFileWritten,   Step::EventCountWritten,
                           Step::CacheFileRemoved};
constexpr const char* kStepNames[] = {
    "the cache file's mark", "the envelope",    "the activation flag",     "the serial number",
    "the exchange file",     "the event count", "the cache file's removal"};

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string keptFile(const std::string& home)
{
    return ns::path::appendingPathComponent(home, kKeptFileName);
}

// The child's start: the home the parent chose, and the stand-in in the parent as both hosts.
bool startChild()
{
    std::string home = variable(kHomeVariable);
    if (home.empty() || !ns::Sandbox::setUp(home))
        return false;
    TrackleHosts::setAllHosts("127.0.0.1:" + variable(kPortVariable));
    Trackle::startWithAppkey("KEY", 0, ns::Value());
    return true;
}

// A session starts (the cache file is restored, a send job may run) and its job ends.
void becomeActiveAndSend()
{
    ui::ApplicationLifecycle::becomeActive();
    ns::testing::drainMainLoop();
    ns::testing::runMainLoopUntil([] { return !TrackleJob::sharedInstance()->jobRunning(); });
}

// The session ends: its records go to the cache file.
void resignActive()
{
    ui::ApplicationLifecycle::resignActive();
    ns::testing::drainMainLoop();
}

// Nothing is left to send: no envelope file, no cache file, no record held, no job running.
bool settled()
{
    return !TrackleJob::sharedInstance()->jobRunning() && TrackleUtility::envelopeFiles().empty() &&
           !TrackleUtility::isExistAtPath(TrackleUtility::cacheFilePath()) &&
           !TrackleInternal::sharedInstance()->hasJob();
}

} // namespace

TEST(TrackleKillChild, DISABLED_keeps_records_and_is_killed_while_packing)
{
    if (!startChild())
        GTEST_SKIP() << "run only as a child of TrackleKill";
    const std::string at = variable(kKillVariable);
    const std::string round = variable(kRoundVariable);
    const int events = std::atoi(variable(kEventsVariable).c_str());
    bool armed = !at.starts_with("after:");
    int count = 0;
    TrackleUtility::setPackingStepHook([&](Step step) {
        if (!armed)
            return;
        bool kill = at.starts_with("any:")
                        ? ++count == std::atoi(at.c_str() + 4)
                        : std::to_string(static_cast<int>(step)) == at.substr(at.find(':') + 1);
        if (kill)
            std::raise(SIGKILL);
    });

    // What waits from an earlier run goes (or is packed) first.
    becomeActiveAndSend();
    std::vector<std::string> names;
    for (int index = 0; index < events; ++index) {
        names.push_back("R" + round + "E" + std::to_string(index));
        Trackle::event(names.back());
    }
    ns::testing::drainMainLoop();
    resignActive();
    ASSERT_TRUE(TrackleUtility::isExistAtPath(TrackleUtility::cacheFilePath()));
    {
        std::ofstream kept(keptFile(variable(kHomeVariable)), std::ios::app);
        for (const auto& name : names)
            kept << name << "\n";
    }
    armed = true;
    // The next session restores the cache file and packs its records.
    becomeActiveAndSend();
}

TEST(TrackleKillChild, DISABLED_starts_again_and_sends_what_waits)
{
    if (!startChild())
        GTEST_SKIP() << "run only as a child of TrackleKill";
    becomeActiveAndSend();
    // A waiting envelope goes before new ones are packed: a few sessions send everything.
    for (int session = 0; session < 6 && !settled(); ++session) {
        resignActive();
        becomeActiveAndSend();
    }
    EXPECT_TRUE(settled());
}

namespace {

class TrackleKill : public ::testing::Test {
protected:
    // Runs a child in `home`; its end.
    ns::testing::TestProcessEnd run(const std::string& test, const std::string& home,
                                    std::vector<std::string> variables = {})
    {
        variables.push_back(std::string(kHomeVariable) + "=" + home);
        variables.push_back(std::string(kPortVariable) + "=" +
                            std::to_string(m_peer->server.port()));
        // The child's own test sandbox goes inside this one, so it is removed with it.
        variables.push_back("TMPDIR=" + ns::Sandbox::temporaryDirectory());
        return ns::testing::runTestProcess("TrackleKillChild." + test, variables);
    }

    ns::testing::TestProcessEnd killWhilePacking(const std::string& home, int round, int events,
                                                 const std::string& at)
    {
        return run("DISABLED_keeps_records_and_is_killed_while_packing", home,
                   {std::string(kRoundVariable) + "=" + std::to_string(round),
                    std::string(kEventsVariable) + "=" + std::to_string(events),
                    std::string(kKillVariable) + "=" + at});
    }

    // How many times each event and each session reached the stand-in.
    std::map<std::string, int> sentEvents() const
    {
        std::map<std::string, int> sent;
        for (const auto& upload : m_peer->analytics.uploads()) {
            for (const auto& message : upload.entry.instant_msgs) {
                for (const auto& event : message.events)
                    ++sent[event.name];
            }
        }
        return sent;
    }
    std::map<std::string, int> sentSessions() const
    {
        std::map<std::string, int> sent;
        for (const auto& upload : m_peer->analytics.uploads()) {
            for (const auto& session : upload.entry.sessions)
                ++sent[session.id];
        }
        return sent;
    }

    static std::set<std::string> keptEvents(const std::string& home)
    {
        std::set<std::string> kept;
        std::ifstream file(keptFile(home));
        for (std::string line; std::getline(file, line);)
            kept.insert(line);
        return kept;
    }

    // Every kept event was sent once, and nothing (event or session) more than once.
    void expectEachSentOnce(const std::string& home)
    {
        std::map<std::string, int> events = sentEvents();
        for (const auto& name : keptEvents(home))
            EXPECT_EQ(events[name], 1) << name;
        for (const auto& [name, times] : events)
            EXPECT_LE(times, 1) << name;
        for (const auto& [id, times] : sentSessions())
            EXPECT_EQ(times, 1) << "session " << id;
        EXPECT_TRUE(m_peer->analytics.rejectedUploads().empty());
    }

    // The log service's stand-in, which the children upload to.
    struct Peer {
        devserver::Server server;
        devserver::AnalyticsServer analytics{server};
    };
    std::unique_ptr<Peer> m_peer = std::make_unique<Peer>();
};

} // namespace

TEST_F(TrackleKill, a_kill_after_any_write_of_a_packing_sends_each_record_once)
{
    for (size_t index = 0; index < std::size(kSteps); ++index) {
        SCOPED_TRACE(std::string("killed after ") + kStepNames[index]);
        m_peer = std::make_unique<Peer>();
        const std::string home = ns::path::appendingPathComponent(ns::Sandbox::temporaryDirectory(),
                                                                  "step-" + std::to_string(index));
        auto killed = killWhilePacking(home, 0, 3,
                                       "after:" + std::to_string(static_cast<int>(kSteps[index])));
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << killed.output;
        ASSERT_EQ(keptEvents(home).size(), 3u);

        auto next = run("DISABLED_starts_again_and_sends_what_waits", home);
        ASSERT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0) << next.output;
        expectEachSentOnce(home);
    }
}

TEST_F(TrackleKill, fifty_random_kills_while_packing_lose_and_repeat_nothing)
{
    const std::string home =
        ns::path::appendingPathComponent(ns::Sandbox::temporaryDirectory(), "random");
    // Fixed, so that a failure comes back the same: each round keeps 1 to 3 events and is killed
    // at its n-th packing step, which falls in the packing of what an earlier kill left or in
    // that of its own records, whichever comes first.
    std::mt19937 random(100);
    std::uniform_int_distribution<int> events(1, 3);
    std::uniform_int_distribution<int> nth(1, static_cast<int>(std::size(kSteps)));
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        const std::string at = "any:" + std::to_string(nth(random));
        SCOPED_TRACE("round " + std::to_string(round) + ", killed at step " + at);
        auto killed = killWhilePacking(home, round, events(random), at);
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << killed.output;
    }
    auto next = run("DISABLED_starts_again_and_sends_what_waits", home);
    ASSERT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0) << next.output;
    EXPECT_GE(keptEvents(home).size(), size_t{kRounds / 2});
    expectEachSentOnce(home);
}
