// A process killed (SIGKILL) in the middle of a burst of user-defaults writes must leave a file
// that parses and holds one whole state: the last one it finished writing, or a later one. The
// test runs this program again as the writer (the disabled test below, picked by a filter) and
// kills it at a different moment each round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"

extern char** environ;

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

std::string executablePath()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path;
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
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(kFileVariable) + "=" + file);
    environment.push_back(std::string(kReportFdVariable) + "=" + std::to_string(kReportFd));
    // The writer's own per-test sandbox goes inside ours, so it is removed with it.
    environment.push_back("TMPDIR=" + ns::Sandbox::temporaryDirectory());
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = executablePath();
    std::string filter = "--gtest_filter=UserDefaultsCrashWriter.DISABLED_writes_until_killed";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return {};
    }
    return Writer{pid, fds[0]};
}

// Reads the writer's reports ("<state>\n" after each finished write) until `count` arrived;
// answers the last state reported, or -1 when the writer ended or went quiet.
int64_t waitForReports(int fd, int count)
{
    int64_t last = -1;
    std::string pending;
    while (count > 0) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 60000) <= 0)
            return -1;
        char buffer[256];
        ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            return -1;
        pending.append(buffer, static_cast<size_t>(length));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            last = std::stoll(pending.substr(0, end));
            pending.erase(0, end + 1);
            --count;
        }
    }
    return last;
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
        if (!store.synchronize())
            return;
        std::string report = std::to_string(n) + "\n";
        if (::write(fd, report.data(), report.size()) < 0)
            return;
    }
}

TEST(UserDefaultsCrash, a_writer_killed_mid_burst_leaves_the_old_or_the_new_state)
{
    std::string file =
        ns::path::appendingPathComponent(ns::Sandbox::preferencesDirectory(), "crash.plist");
    int64_t lastFinished = 0;
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Writer writer = startWriter(file);
        ASSERT_GT(writer.pid, 0);
        // Kill after a different number of finished writes each round: the kill lands while
        // the next write is under way.
        int64_t reported = waitForReports(writer.reports, 1 + (round * 7) % 13);
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ::waitpid(writer.pid, &status, 0);
        ::close(writer.reports);
        ASSERT_NE(reported, -1) << "the writer stopped reporting";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        std::optional<ns::Error> error;
        auto stored = ns::PropertyListSerialization::propertyListWithContentsOfFile(file, &error);
        ASSERT_TRUE(stored) << error->localizedDescription();
        ASSERT_TRUE(stored->isDictionary());
        int64_t state = stateIn(stored->asDictionary());
        ASSERT_NE(state, -1) << "the file holds a mixture of states";
        EXPECT_GE(state, reported) << "a finished write was lost";
        EXPECT_GT(state, lastFinished);
        lastFinished = state;
    }
    // Each writer removed what the kill before it left; only the last kill's leftover remains.
    auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(
        ns::Sandbox::preferencesDirectory());
    ASSERT_TRUE(names);
    EXPECT_LE(std::count_if(
                  names->begin(), names->end(),
                  [](const std::string& name) { return name.starts_with(".crash.plist.tmp-"); }),
              1);
}
