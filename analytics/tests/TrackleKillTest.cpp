// A process killed while it packs records it restored from the cache file, after each write
// between the cache file's mark and its removal (a fault-injection point per write), also in a
// device's first packing, which carries the activation, and at 50 random packing steps, ten in a
// row in each of five data directories: the starts that follow send every record that was kept,
// and the activation, exactly once. The killed processes and the next starts are
// children that run this program again (the disabled tests below), each in its data directory,
// against the log service's stand-in in this process; a hook raises SIGKILL at the chosen step.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "uikit/Device.h"

namespace {

using Step = TrackleUtility::PackingStep;

constexpr const char* kHomeVariable = "QUORVANE_TRACKLE_KILL_HOME";
constexpr const char* kPortVariable = "QUORVANE_TRACKLE_KILL_PORT";
// The round's number, which names its events.
constexpr const char* kRoundVariable = "QUORVANE_TRACKLE_KILL_ROUND";
constexpr const char* kEventsVariable = "QUORVANE_TRACKLE_KILL_EVENTS";
// Where the kill falls: the n-th step of any kind, counted from the start call ("any:3"), the
// first step of a kind from the start call ("first:<step>"), or the first from the moment the
// round's records are in the cache file ("after:<step>").
constexpr const char* kKillVariable = "QUORVANE_TRACKLE_KILL_AT";
// The events a child kept in its cache file (and so must be sent), one name a line, in its home.
constexpr const char* kKeptFileName = "kept-events.txt";

constexpr Step kSteps[] = {Step::CacheFileMarked,     Step::ActivationMarkWritten,
                           Step::EnvelopeWritten,     Step::ActivationFlagWritten,
                           Step::SerialNumberWritten, Step::ExchangeFileWritten,
                           Step::EventCountWritten,   Step::CacheFileRemoved};
// The steps' names, which name the homes of the children killed after them.
constexpr const char* kStepNames[] = {"cache-file-marked",     "activation-mark-written",
                                      "envelope-written",      "activation-flag-written",
                                      "serial-number-written", "exchange-file-written",
                                      "event-count-written",   "cache-file-removed"};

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

// A device that has never sent anything keeps a session's records without packing them (it has no
// network), so that its first packing holds the activation and those records together.
TEST(TrackleKillChild, DISABLED_keeps_records_offline_on_a_fresh_device)
{
    if (!startChild())
        GTEST_SKIP() << "run only as a child of TrackleKill";
    // A phone (not a simulator, always on line) without a network interface.
    ui::Device::currentDevice()->setMachine("iPhone7,2");
    ui::Device::currentDevice()->setIPv4InterfaceNames(std::vector<std::string>{});
    becomeActiveAndSend();
    const std::string round = variable(kRoundVariable);
    std::ofstream kept(keptFile(variable(kHomeVariable)), std::ios::app);
    for (int index = 0; index < std::atoi(variable(kEventsVariable).c_str()); ++index) {
        const std::string name = "R" + round + "E" + std::to_string(index);
        Trackle::event(name);
        kept << name << "\n";
    }
    ns::testing::drainMainLoop();
    resignActive();
    EXPECT_TRUE(TrackleUtility::isExistAtPath(TrackleUtility::cacheFilePath()));
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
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
    // One more session with a record: what is packed now carries nothing sent already (the
    // activation included).
    const std::string home = variable(kHomeVariable);
    const std::string name = ns::path::lastPathComponent(home) + "-later";
    std::ofstream(keptFile(home), std::ios::app) << name << "\n";
    Trackle::event(name);
    ns::testing::drainMainLoop();
    resignActive();
    becomeActiveAndSend();
    EXPECT_TRUE(settled());
}

namespace {

// A child running in its own home, its output going to a file beside it.
struct Child {
    pid_t pid = -1;
    std::string home;
    std::string output;
};

class TrackleKill : public ::testing::Test {
protected:
    // Starts a child in `home`; children in other homes may run meanwhile.
    Child start(const std::string& test, const std::string& home,
                std::vector<std::string> variables = {})
    {
        variables.push_back(std::string(kHomeVariable) + "=" + home);
        variables.push_back(std::string(kPortVariable) + "=" + std::to_string(m_server.port()));
        // The child's own test sandbox goes inside this one, so it is removed with it.
        variables.push_back("TMPDIR=" + ns::Sandbox::temporaryDirectory());
        Child child{-1, home, home + ".output.txt"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        child.pid = ns::testing::spawnTestProcess("TrackleKillChild." + test, variables, &actions);
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    Child startKilledWhilePacking(const std::string& home, int round, int events,
                                  const std::string& at)
    {
        return start("DISABLED_keeps_records_and_is_killed_while_packing", home,
                     {std::string(kRoundVariable) + "=" + std::to_string(round),
                      std::string(kEventsVariable) + "=" + std::to_string(events),
                      std::string(kKillVariable) + "=" + at});
    }

    // Waits for each child; true when each was killed (`killed`) or passed.
    static bool endAsExpected(const std::vector<Child>& children, bool killed)
    {
        bool all = true;
        for (const Child& child : children) {
            int status = 0;
            bool ended = child.pid > 0 && ::waitpid(child.pid, &status, 0) == child.pid;
            bool expected = ended && (killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                             : WIFEXITED(status) && WEXITSTATUS(status) == 0);
            if (!expected) {
                std::stringstream output;
                output << std::ifstream(child.output).rdbuf();
                ADD_FAILURE() << child.home << " ended with status " << status << ":\n"
                              << output.str();
            }
            all = all && expected;
        }
        return all;
    }

    static std::set<std::string> keptEvents(const std::string& home)
    {
        std::set<std::string> kept;
        std::ifstream file(keptFile(home));
        for (std::string line; std::getline(file, line);)
            kept.insert(line);
        return kept;
    }

    // Every event kept in the homes was sent once, and nothing (event or session) more than
    // once.
    void expectEachSentOnce(const std::vector<std::string>& homes)
    {
        std::map<std::string, int> events;
        std::map<std::string, int> sessions;
        for (const auto& upload : m_analytics.uploads()) {
            for (const auto& message : upload.entry.instant_msgs) {
                for (const auto& event : message.events)
                    ++events[event.name];
            }
            for (const auto& session : upload.entry.sessions)
                ++sessions[session.id];
        }
        for (const auto& home : homes) {
            for (const auto& name : keptEvents(home))
                EXPECT_EQ(events[name], 1) << name;
        }
        for (const auto& [name, times] : events)
            EXPECT_LE(times, 1) << name;
        for (const auto& [id, times] : sessions)
            EXPECT_EQ(times, 1) << "session " << id;
        EXPECT_TRUE(m_analytics.rejectedUploads().empty());
    }

    // Each home, whose children kept `keptEach` records, starts again and sends what waits:
    // every record kept arrives once.
    void startAgainAndExpectEachSentOnce(const std::vector<std::string>& homes, size_t keptEach)
    {
        std::vector<Child> next;
        for (const auto& home : homes) {
            EXPECT_EQ(keptEvents(home).size(), keptEach) << home;
            next.push_back(start("DISABLED_starts_again_and_sends_what_waits", home));
        }
        ASSERT_TRUE(endAsExpected(next, false));
        expectEachSentOnce(homes);
    }

    // Each installation (an envelope signature: one a home) sent its activation once.
    void expectOneActivationEach(size_t installations)
    {
        std::map<std::string, std::vector<int64_t>> activations;
        for (const auto& upload : m_analytics.uploads()) {
            auto& times = activations[upload.envelope.signature];
            if (upload.entry.__isset.activate_msg)
                times.push_back(upload.entry.activate_msg.ts);
        }
        EXPECT_EQ(activations.size(), installations);
        for (const auto& [signature, times] : activations)
            EXPECT_EQ(times.size(), 1u) << "installation " << signature;
    }

    static std::string homeNamed(const std::string& name)
    {
        return ns::path::appendingPathComponent(ns::Sandbox::temporaryDirectory(), name);
    }

    // The log service's stand-in, which every child uploads to.
    devserver::Server m_server;
    devserver::AnalyticsServer m_analytics{m_server};
};

} // namespace

// Each step in a home of its own, all at once; a child's events are named by its step.
TEST_F(TrackleKill, a_kill_after_any_write_of_a_packing_sends_each_record_once)
{
    std::vector<std::string> homes;
    std::vector<Child> killed;
    for (size_t index = 0; index < std::size(kSteps); ++index) {
        // Only a device's first packing writes the activation's mark.
        if (kSteps[index] == Step::ActivationMarkWritten)
            continue;
        homes.push_back(homeNamed(std::string("killed-after-") + kStepNames[index]));
        killed.push_back(
            startKilledWhilePacking(homes.back(), static_cast<int>(index), 3,
                                    "after:" + std::to_string(static_cast<int>(kSteps[index]))));
    }
    ASSERT_TRUE(endAsExpected(killed, true));
    startAgainAndExpectEachSentOnce(homes, 3);
}

// On a fresh device the first packing holds the activation too: killed after any of its writes,
// the next start sends the activation once, with the records.
TEST_F(TrackleKill, a_kill_after_any_write_of_the_first_packing_sends_the_activation_once)
{
    std::vector<std::string> homes;
    std::vector<Child> offline;
    for (size_t index = 0; index < std::size(kSteps); ++index) {
        homes.push_back(homeNamed(std::string("fresh-killed-after-") + kStepNames[index]));
        offline.push_back(start("DISABLED_keeps_records_offline_on_a_fresh_device", homes.back(),
                                {std::string(kRoundVariable) + "=" + std::to_string(index),
                                 std::string(kEventsVariable) + "=2"}));
    }
    ASSERT_TRUE(endAsExpected(offline, false));
    ASSERT_TRUE(m_analytics.uploads().empty());
    std::vector<Child> killed;
    for (size_t index = 0; index < std::size(kSteps); ++index)
        killed.push_back(
            startKilledWhilePacking(homes[index], static_cast<int>(index + 100), 1,
                                    "first:" + std::to_string(static_cast<int>(kSteps[index]))));
    ASSERT_TRUE(endAsExpected(killed, true));
    startAgainAndExpectEachSentOnce(homes, 2);
    expectOneActivationEach(homes.size());
}

TEST_F(TrackleKill, fifty_random_kills_while_packing_lose_and_repeat_nothing)
{
    // Five homes, ten kills in a row in each, the homes side by side. Fixed, so that a failure
    // comes back the same: each run keeps 1 to 3 events and is killed at its n-th packing step,
    // which falls in the packing of what an earlier kill left or in that of its own records,
    // whichever comes first.
    constexpr int kHomes = 5;
    constexpr int kKillsEach = 10;
    std::mt19937 random(100);
    std::uniform_int_distribution<int> events(1, 3);
    // At most the steps of one packing of restored records (a device's first packing alone
    // writes the activation's mark), so that each run is killed.
    std::uniform_int_distribution<int> nth(1, static_cast<int>(std::size(kSteps)) - 1);
    std::vector<std::string> homes;
    for (int home = 0; home < kHomes; ++home)
        homes.push_back(homeNamed("random-" + std::to_string(home)));
    for (int kill = 0; kill < kKillsEach; ++kill) {
        std::vector<Child> killed;
        std::string places;
        for (int home = 0; home < kHomes; ++home) {
            const std::string at = "any:" + std::to_string(nth(random));
            places += " " + at;
            killed.push_back(
                startKilledWhilePacking(homes[home], home * 100 + kill, events(random), at));
        }
        SCOPED_TRACE("kill " + std::to_string(kill) + " of each home, at" + places);
        ASSERT_TRUE(endAsExpected(killed, true));
    }
    std::vector<Child> next;
    size_t kept = 0;
    for (const auto& home : homes) {
        kept += keptEvents(home).size();
        next.push_back(start("DISABLED_starts_again_and_sends_what_waits", home));
    }
    ASSERT_TRUE(endAsExpected(next, false));
    EXPECT_GE(kept, size_t{kHomes * kKillsEach / 2}) << "most runs kept their events";
    expectEachSentOnce(homes);
}
