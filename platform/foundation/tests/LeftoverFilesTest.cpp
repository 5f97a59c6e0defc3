// Temporary files of writes cut short: which a sweep removes (those of processes that have
// ended, and old unmarked ones) and which it leaves (a running process's, anything else).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Sandbox.h"
#include "testmain/TestProcess.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Name of the environment variable that carries the target path to the peer process. The peer
// reads it back with getenv, so both sides must use this same constant.
constexpr const char* kTargetVariable = "QUORVANE_LEFTOVER_TARGET";
// Descriptor number the peer writes its report line to. The parent dup2's its pipe's write end
// onto this number when spawning, so both processes must agree on it.
constexpr int kReportFd = 3;

// Builds paths under the "sweep" folder of the sandbox's temporary directory. With no name it
// returns the folder itself. For example, folder("a.plist") gives "<temporary>/sweep/a.plist".
std::string folder(std::string_view name = "")
{
    std::string path = ns::Sandbox::temporaryDirectory() + "/sweep";
    return name.empty() ? path : path + "/" + std::string(name);
}

// Uses symlink_status, so a link is judged as itself and never through its target. The error-code
// overload turns failures into false instead of an exception.
bool exists(const std::string& path)
{
    std::error_code code;
    return fs::exists(fs::symlink_status(path, code));
}

// Creates the parent folders first, so that names with a folder part such as "Library/..." can be
// written. An ASSERT failure here returns only from this helper, not from the calling test.
void write(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(path, ns::Data::fromString("x")));
}

// The id of a process that has ended: one started here and waited for.
pid_t endedProcess()
{
    // Runs "true", found through PATH, with this process's environment, then reaps it. The id
    // therefore names no running process, unless the system has reused it. A failure in either
    // spawn or wait returns 0, which callers reject with ASSERT_GT.
    pid_t ended = 0;
    char* const arguments[] = {const_cast<char*>("true"), nullptr};
    if (::posix_spawnp(&ended, "true", nullptr, nullptr, arguments, environ) != 0 ||
        ::waitpid(ended, nullptr, 0) != ended)
        return 0;
    return ended;
}

} // namespace

TEST(LeftoverFiles, a_sweep_removes_the_temporary_files_of_ended_processes_and_nothing_else)
{
    const pid_t ended = endedProcess();
    ASSERT_GT(ended, 0);
    // This process's id as text, used both to check the mark and to build names that carry this
    // id.
    const std::string self = std::to_string(::getpid());
    // The tag this process puts into its own temporary names. It must begin with the pid and a
    // dot: pid 4242 gives "4242.<suffix>".
    const std::string mark = ns::temporaryFileMark();
    ASSERT_TRUE(mark.starts_with(self + ".")) << mark;
    // One file name, relative to the sweep folder, paired with whether the sweep is expected to
    // remove it.
    struct Case {
        const char* what;
        std::string name;
        bool removed;
    };
    // Names follow ".<target>.tmp-<tag>-<unique>", where the tag is "<pid>.<suffix>" or a bare
    // "<pid>". A name with this pid but another suffix counts as an earlier process's, unless the
    // mark happens to equal it. The bare-pid form with this id is removed. Names tagged with the
    // parent's pid stay, because the parent is running.
    const Case cases[] = {
        {"an ended process's", ".a.plist.tmp-" + std::to_string(ended) + ".0badf00d-Ab3dE9", true},
        {"an earlier version's of an ended process",
         ".a.plist.tmp-" + std::to_string(ended) + "-Ab3dE9", true},
        {"an earlier process's with this id", ".a.plist.tmp-" + self + ".0badf00d-Ab3dE9",
         mark != self + ".0badf00d"},
        {"an earlier version's with this id", ".a.plist.tmp-" + self + "-Ab3dE9", true},
        {"in a folder", "Library/.b.plist.tmp-" + std::to_string(ended) + ".0badf00d-x1Y2z3", true},
        {"this process's", ".a.plist.tmp-" + mark + "-Ab3dE9", false},
        {"a running process's", ".a.plist.tmp-" + std::to_string(::getppid()) + ".0badf00d-Ab3dE9",
         false},
        {"a running process's, earlier version",
         ".a.plist.tmp-" + std::to_string(::getppid()) + "-Ab3dE9", false},
        {"unmarked and new", ".a.plist.tmp-Ab3dE9", false},
        {"not a temporary file", "a.plist", false},
        {"a longer unique part", ".notes.tmp-longer1", false},
        {"no target name", "..tmp-" + std::to_string(ended) + ".0badf00d-Ab3dE9", false},
    };
    // Every case file is created with the content "x" before any sweep.
    for (const Case& c : cases)
        write(folder(c.name));
    // An unmarked one an hour old cannot be in use by any write.
    write(folder(".old.plist.tmp-Zz9yX8"));
    // Backdated 61 minutes, just past the hour, so the age rule rather than a process tag decides
    // its fate.
    fs::last_write_time(folder(".old.plist.tmp-Zz9yX8"),
                        fs::file_time_type::clock::now() - std::chrono::minutes(61));
    // Folders and links with a leftover's name stay, and the sweep does not follow links.
    const std::string linked = ".l.plist.tmp-" + std::to_string(ended) + ".0badf00d-Ab3dE9";
    write(ns::Sandbox::temporaryDirectory() + "/elsewhere/" + linked);
    fs::create_directory_symlink(ns::Sandbox::temporaryDirectory() + "/elsewhere", folder("link"));
    // A directory bearing a leftover's name; it is expected to stay.
    fs::create_directory(folder(".d.plist.tmp-" + std::to_string(ended) + ".0badf00d-Ab3dE9"));

    // Expected count for the Folder-depth pass: the old unmarked file plus each removed case not
    // under "Library/". Usually that is 1 + 4 = 5; it is 4 when the mark equals self +
    // ".0badf00d".
    size_t inFolder = 1; // the old unmarked one
    for (const Case& c : cases)
        inFolder += c.removed && !c.name.starts_with("Library/");
    EXPECT_EQ(ns::removeLeftoverTemporaryFiles(folder(), ns::SweepDepth::Folder), inFolder)
        << "the folder's own only";
    // cases[4] sits in "Library/", and a Folder-depth sweep does not descend into subfolders.
    EXPECT_TRUE(exists(folder(cases[4].name)));
    // The Tree-depth pass finds just the "Library/" leftover, since the first pass already took
    // the rest.
    EXPECT_EQ(ns::removeLeftoverTemporaryFiles(folder(), ns::SweepDepth::Tree), 1u);
    // A file's presence after both passes must be the inverse of its removed flag.
    for (const Case& c : cases)
        EXPECT_EQ(exists(folder(c.name)), !c.removed) << c.what;
    EXPECT_FALSE(exists(folder(".old.plist.tmp-Zz9yX8")));
    EXPECT_TRUE(exists(ns::Sandbox::temporaryDirectory() + "/elsewhere/" + linked));
    EXPECT_TRUE(exists(folder(".d.plist.tmp-" + std::to_string(ended) + ".0badf00d-Ab3dE9")));
}

TEST(LeftoverFiles, a_sweep_for_one_file_removes_only_that_files_leftovers)
{
    const pid_t ended = endedProcess();
    ASSERT_GT(ended, 0);
    // A tag of an ended process, so only the target-name part decides which files match.
    const std::string tail = ".tmp-" + std::to_string(ended) + ".0badf00d-Ab3dE9";
    // Three leftovers: one for a.plist, one for b.plist, and one whose target name ends with
    // ".a.plist" without being it.
    for (const char* name : {".a.plist", ".b.plist", ".a.plist.a.plist"})
        write(folder(name + tail));
    // Takes the target's path, not a temporary name. Only ".a.plist.tmp-..." must go, so the match
    // is not a suffix test.
    EXPECT_EQ(ns::removeLeftoverTemporaryFilesOf(folder("a.plist")), 1u);
    EXPECT_FALSE(exists(folder(".a.plist" + tail)));
    EXPECT_TRUE(exists(folder(".b.plist" + tail)));
    EXPECT_TRUE(exists(folder(".a.plist.a.plist" + tail)));
}

// A writer killed with its temporary file in place: while it runs the file stays, however often
// the folder is swept; once it is gone the next sweep removes it.
TEST(LeftoverFiles, a_killed_writers_temporary_file_goes_with_the_first_sweep_after_its_end)
{
    // The writer creates its file beside the target, so this folder must exist before it starts.
    fs::create_directories(folder());
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2'd copy at kReportFd is still
    // inherited, because dup2 clears close-on-exec on the new descriptor.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    // Starts the disabled peer test below by name. It hands the target path through
    // kTargetVariable and sets TMPDIR to the sandbox's temporary directory.
    const pid_t writer = ns::testing::spawnTestProcess(
        "LeftoverFilesPeer.DISABLED_holds_a_temporary_file_until_killed",
        {std::string(kTargetVariable) + "=" + folder("LocalNotifications.plist"),
         "TMPDIR=" + ns::Sandbox::temporaryDirectory()},
        &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ASSERT_GT(writer, 0);
    std::string reported;
    // Reads one byte at a time until the newline, and each byte may wait up to 60 seconds.
    for (char c = 0; c != '\n';) {
        pollfd watch{fds[0], POLLIN, 0};
        ASSERT_EQ(::poll(&watch, 1, 60000), 1) << "the writer said nothing";
        ASSERT_EQ(::read(fds[0], &c, 1), 1) << "the writer ended early";
        if (c != '\n')
            reported += c;
    }
    ::close(fds[0]);
    // The writer's temporary file must exist and be named after the target, with a leading dot and
    // ".tmp-".
    ASSERT_TRUE(exists(reported));
    EXPECT_EQ(fs::path(reported).filename().string().rfind(".LocalNotifications.plist.tmp-", 0),
              0u);

    // While the writer runs, its file stays, even in a Tree-depth sweep.
    EXPECT_EQ(ns::removeLeftoverTemporaryFiles(folder(), ns::SweepDepth::Tree), 0u);
    EXPECT_TRUE(exists(reported)) << "a running writer's file stays";
    // SIGKILL gives the writer no chance to remove its own file. The waitpid reaps it, so its id
    // no longer names a running process.
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The same sweep now removes exactly the killed writer's file.
    EXPECT_EQ(ns::removeLeftoverTemporaryFiles(folder(), ns::SweepDepth::Tree), 1u);
    EXPECT_FALSE(exists(reported));
}

// Run by the test above in a process of its own: an atomic write's temporary file made, the
// write never finished.
TEST(LeftoverFilesPeer, DISABLED_holds_a_temporary_file_until_killed)
{
    // The target path set by the test above; the variable is absent when this test is run any
    // other way.
    const char* target = std::getenv(kTargetVariable);
    ASSERT_TRUE(target);
    auto file = ns::createTemporaryFileBeside(target, nullptr);
    ASSERT_TRUE(file);
    // The path is sent with a trailing newline, which is where the parent's byte-by-byte read
    // stops.
    const std::string line = file->path + "\n";
    ASSERT_EQ(::write(kReportFd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // Loops on pause forever, so the temporary file stays in place until the parent's SIGKILL ends
    // the process.
    for (;;)
        ::pause();
}
