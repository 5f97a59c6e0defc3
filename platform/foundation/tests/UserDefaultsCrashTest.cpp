// A process killed (SIGKILL) in the middle of a burst of user-defaults writes must leave a file
// that parses and holds one whole state: the one before the write under way, or a later one. The
// test runs this program again as the writer (the disabled test below, picked by a filter) and
// kills it at a different moment each round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"
#include "testmain/TestProcess.h"


using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::Value;

namespace {

constexpr const char* kFileVariable = "QUORVANE_CRASH_DEFAULTS_FILE";
constexpr const char* kReportFdVariable = "QUORVANE_CRASH_REPORT_FD";
constexpr int kReportFd = 3;

// State number n, spread over several keys and large enough that writing it takes a while.
void storeState(ns::UserDefaults& store, int64_t n)
{
    store.setInteger(n, "round");
    store.setObject(std::string(1000 + n % 1000, static_cast<char>('a' + n % 26)), "text");
    Array list;
    for (int64_t i = 0; i < n % 50; ++i)
        list.push_back(n);
    store.setObject(list, "list");
    store.setObject(Data(std::vector<uint8_t>(60000, static_cast<uint8_t>(n))), "blob");
}

// The state number the file holds when it holds one whole state; -1 when it does not.
int64_t stateIn(const Dictionary& stored)
{
    int64_t n = stored.get("round").integerValue();
    Array list;
    for (int64_t i = 0; i < n % 50; ++i)
        list.push_back(n);
    bool whole =
        stored.get("text") == Value(std::string(1000 + n % 1000, 'a' + n % 26)) &&
        stored.get("list") == Value(list) &&
        stored.get("blob") == Value(Data(std::vector<uint8_t>(60000, static_cast<uint8_t>(n)))) &&
        stored.size() == 4;
    return whole ? n : -1;
}

struct Writer {
    pid_t pid = -1;
    int reports = -1;
};

Writer startWriter(const std::string& file)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = ns::testing::spawnTestProcess(
        "UserDefaultsCrashWriter.DISABLED_writes_until_killed",
        {std::string(kFileVariable) + "=" + file,
         std::string(kReportFdVariable) + "=" + std::to_string(kReportFd),
         // The writer's own per-test sandbox goes inside ours, so it is removed with it.
         "TMPDIR=" + ns::Sandbox::temporaryDirectory()},
        &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid == -1) {
        ::close(fds[0]);
        return {};
    }
    return Writer{pid, fds[0]};
}

// What the writer reported before it was killed: the last state it began writing ("b <n>"
// before synchronize) and the last it finished ("e <n>" after); -1 when it said nothing.
struct Reports {
    int64_t begun = -1;
    int64_t finished = -1;
};

// Reads reports until the writer has begun `count` writes; none when it ended or went quiet.
std::optional<Reports> waitForBegun(int fd, int count)
{
    Reports reports;
    std::string pending;
    while (count > 0) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 60000) <= 0)
            return std::nullopt;
        char buffer[256];
        ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<size_t>(length));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            int64_t state = std::stoll(pending.substr(2, end - 2));
            if (pending[0] == 'b') {
                reports.begun = state;
                --count;
            } else {
                reports.finished = state;
            }
            pending.erase(0, end + 1);
        }
    }
    return reports;
}

// Waits until the writer creates the temporary file of a write (so that write is under way);
// events from before the call are dropped first. False when none comes.
bool waitForWriteUnderWay(int inotify, const std::string& temporaryPrefix)
{
    alignas(inotify_event) char buffer[4096];
    while (::read(inotify, buffer, sizeof buffer) > 0) {
    }
    for (;;) {
        pollfd watch{inotify, POLLIN, 0};
        if (::poll(&watch, 1, 60000) <= 0)
            return false;
        ssize_t length = ::read(inotify, buffer, sizeof buffer);
        for (ssize_t offset = 0; offset < length;) {
            auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && std::string_view(event->name).starts_with(temporaryPrefix))
                return true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

TEST(UserDefaultsCrashWriter, DISABLED_writes_until_killed)
{
    const char* file = std::getenv(kFileVariable);
    const char* reportFd = std::getenv(kReportFdVariable);
    if (!file || !reportFd)
        GTEST_SKIP() << "run only as the writer of UserDefaultsCrash";
    ns::UserDefaults store(file);
    int fd = std::atoi(reportFd);
    for (int64_t n = store.integerForKey("round") + 1;; ++n) {
        storeState(store, n);
        std::string begun = "b " + std::to_string(n) + "\n";
        std::string finished = "e " + std::to_string(n) + "\n";
        if (::write(fd, begun.data(), begun.size()) < 0 || !store.synchronize() ||
            ::write(fd, finished.data(), finished.size()) < 0) {
            return;
        }
    }
}

TEST(UserDefaultsCrash, a_writer_killed_mid_burst_leaves_the_old_or_the_new_state)
{
    std::string file =
        ns::path::appendingPathComponent(ns::Sandbox::preferencesDirectory(), "crash.plist");
    int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(::inotify_add_watch(inotify, ns::Sandbox::preferencesDirectory().c_str(), IN_CREATE),
              0);
    int64_t lastState = 0;
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Writer writer = startWriter(file);
        ASSERT_GT(writer.pid, 0);
        // Kill after a different number of writes each round: in even rounds as soon as the
        // writer says it begins a write (while it builds the file's bytes), in odd rounds once
        // the temporary file of a write appears (while the bytes go to disk).
        auto reports = waitForBegun(writer.reports, 1 + (round * 7) % 13);
        bool underWay = round % 2 == 0 || waitForWriteUnderWay(inotify, ".crash.plist.tmp-");
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ::waitpid(writer.pid, &status, 0);
        ::close(writer.reports);
        ASSERT_TRUE(reports && underWay) << "the writer stopped reporting";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // No file yet is the state before the first write: state 0.
        int64_t state = 0;
        if (ns::FileManager::defaultManager().fileExistsAtPath(file)) {
            std::optional<ns::Error> error;
            auto stored =
                ns::PropertyListSerialization::propertyListWithContentsOfFile(file, &error);
            ASSERT_TRUE(stored) << error->localizedDescription();
            ASSERT_TRUE(stored->isDictionary());
            state = stateIn(stored->asDictionary());
            ASSERT_NE(state, -1) << "the file holds a mixture of states";
        }
        // The old state is the one before the write under way; nothing finished is lost.
        EXPECT_GE(state, std::max(reports->finished, reports->begun - 1));
        EXPECT_GE(state, lastState);
        lastState = state;
    }
    ::close(inotify);
    // Each writer removed what the kill before it left; only the last kill's leftover remains.
    auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(
        ns::Sandbox::preferencesDirectory());
    ASSERT_TRUE(names);
    EXPECT_LE(std::count_if(
                  names->begin(), names->end(),
                  [](const std::string& name) { return name.starts_with(".crash.plist.tmp-"); }),
              1);
}
