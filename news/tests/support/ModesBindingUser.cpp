#include "support/ModesBindingUser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace newstest {

namespace {

std::string executablePath()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path;
}

} // namespace

bool ranAsUserBoundByModes()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    uid_t user = 65534;
    gid_t group = 65534;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
    // The child's sandbox and home go in a folder of its own: this test's sandbox is root's.
    char pattern[] = "/tmp/quorvane-nobody-XXXXXX";
    if (!::mkdtemp(pattern) || ::chown(pattern, user, group) != 0) {
        ADD_FAILURE() << "no folder for the user nobody: " << std::strerror(errno);
        return true;
    }
    const std::string folder = pattern;

    std::vector<std::string> arguments = {executablePath(), "--gtest_filter=" + name};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (!entry.starts_with("TMPDIR=") && !entry.starts_with("HOME="))
            environment.push_back(entry);
    }
    environment.push_back("TMPDIR=" + folder);
    environment.push_back("HOME=" + folder);
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls between fork and exec: other threads of this process may have held
        // locks at the fork. The groups go first, while the process may still change them.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, group, group, group) != 0 ||
            ::syscall(SYS_setresuid, user, user, user) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << " as the user nobody: "
        << (!waited             ? std::string("did not start")
            : WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status)));
    return true;
}

} // namespace newstest
