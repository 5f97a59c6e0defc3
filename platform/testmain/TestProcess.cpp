#include "testmain/TestProcess.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Sandbox.h"

extern char** environ;

namespace ns::testing {

namespace {

std::string executablePath()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path;
}

// A program's command line with this process's environment plus `variables`, as the exec
// functions take them.
struct Command {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;

    Command(std::vector<std::string> commandLine, const std::vector<std::string>& variables)
        : arguments(std::move(commandLine))
    {
        // The variables given replace those of the same name: the environment's first entry of
        // a name is the one a program reads, so a second TMPDIR would go unseen.
        auto nameOf = [](const std::string& variable) {
            return variable.substr(0, variable.find('='));
        };
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            const bool replaced =
                std::any_of(variables.begin(), variables.end(), [&](const std::string& given) {
                    return nameOf(given) == nameOf(entry);
                });
            if (!replaced)
                environment.push_back(entry);
        }
        environment.insert(environment.end(), variables.begin(), variables.end());
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
};

// This program's command line running only `test`.
std::vector<std::string> testArguments(const std::string& test)
{
    return {executablePath(), "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
}

} // namespace

pid_t spawnProgram(std::vector<std::string> arguments, const std::vector<std::string>& variables,
                   const posix_spawn_file_actions_t* actions)
{
    Command command(std::move(arguments), variables);
    pid_t pid = -1;
    if (::posix_spawn(&pid, command.argv[0], actions, nullptr, command.argv.data(),
                      command.envp.data()) != 0)
        return -1;
    return pid;
}

pid_t spawnTestProcess(const std::string& test, const std::vector<std::string>& variables,
                       const posix_spawn_file_actions_t* actions)
{
    return spawnProgram(testArguments(test), variables, actions);
}

pid_t spawnTestProcessAsUser(const std::string& test, const std::vector<std::string>& variables,
                             uid_t user, gid_t group)
{
    Command command(testArguments(test), variables);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls between fork and exec: other threads of this process may have held
        // locks at the fork. The groups go first, while the process may still change them.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, group, group, group) != 0 ||
            ::syscall(SYS_setresuid, user, user, user) != 0)
            ::_exit(126);
        ::execve(command.argv[0], command.argv.data(), command.envp.data());
        ::_exit(127);
    }
    return pid;
}

int waitForTestProcess(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestProcessEnd runTestProcess(const std::string& test, const std::vector<std::string>& variables)
{
    std::string output = ns::Sandbox::temporaryDirectory() + "/" + test + ".output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = spawnTestProcess(test, variables, &actions);
    posix_spawn_file_actions_destroy(&actions);
    TestProcessEnd end;
    if (pid == -1 || ::waitpid(pid, &end.status, 0) != pid)
        return end;
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    end.output = text.str();
    return end;
}

} // namespace ns::testing
