#pragma once

// Runs one test of the current test program in a new process: for tests that need a second
// process (a peer sharing files, a writer to kill mid-write).

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace ns::testing {

/// Starts the program `arguments` name (its path first) with this process's environment plus
/// `variables` ("NAME=value", each replacing one of the same name) and the file actions given
/// (none: the child inherits the descriptors). Answers the child's pid, or -1 when it did not
/// start.
pid_t spawnProgram(std::vector<std::string> arguments, const std::vector<std::string>& variables,
                   const posix_spawn_file_actions_t* actions = nullptr);

/// Starts this program again running only `test` ("Suite.name", disabled tests included), with
/// this process's environment plus `variables` ("NAME=value") and the file actions given (none:
/// the child inherits the descriptors). Answers the child's pid, or -1 when it did not start.
pid_t spawnTestProcess(const std::string& test, const std::vector<std::string>& variables,
                       const posix_spawn_file_actions_t* actions = nullptr);

/// The same, the child running as the user and group given (this process must be allowed to
/// switch: root), without supplementary groups and without file actions.
pid_t spawnTestProcessAsUser(const std::string& test, const std::vector<std::string>& variables,
                             uid_t user, gid_t group);

/// The exit status of a finished child; -1 when it did not exit normally or was not waited for.
int waitForTestProcess(pid_t pid);

/// How a test run in a new process ended.
struct TestProcessEnd {
    /// The wait status (WIFSIGNALED, WTERMSIG, ...); 0 when it did not start.
    int status = 0;
    /// What it wrote to its standard output and error.
    std::string output;
};

/// Runs `test` as spawnTestProcess does, its standard output and error going to one file in the
/// sandbox's tmp directory, and waits for it to end.
TestProcessEnd runTestProcess(const std::string& test, const std::vector<std::string>& variables);

} // namespace ns::testing
