/*
 * Lets a test that needs file modes to hold run under a user those modes bind. As root, it starts
 * a child process that runs only the current test as "nobody", in a private temporary folder,
 * waits for it and reports the outcome. Otherwise it returns false at once.
 */
#include "support/ModesBindingUser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testmain/TestProcess.h"

namespace newstest {

bool ranAsUserBoundByModes()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Fallback ids, used when the password database has no entry for "nobody".
    uid_t user = 65534;
    gid_t group = 65534;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
    // The child's sandbox and home go in a folder of its own: this test's sandbox is root's.
    char pattern[] = "/tmp/quorvane-nobody-XXXXXX";
    // The folder is handed to the child's user so the child can create its sandbox and home there.
    if (!::mkdtemp(pattern) || ::chown(pattern, user, group) != 0) {
        ADD_FAILURE() << "no folder for the user nobody: " << std::strerror(errno);
        // True even here, so the caller returns rather than running the test as root.
        return true;
    }
    const std::string folder = pattern;
    const pid_t child = ns::testing::spawnTestProcessAsUser(
        name, {"TMPDIR=" + folder, "HOME=" + folder}, user, group);
    int status = 0;
    // A pid of zero or less, or a failed wait, is reported as "did not start".
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    std::error_code ignored;
    // The folder is removed whatever the child's outcome.
    std::filesystem::remove_all(folder, ignored);
    EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << " as the user nobody: "
        << (!waited             ? std::string("did not start")
            : WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status)));
    return true;
}

} // namespace newstest
