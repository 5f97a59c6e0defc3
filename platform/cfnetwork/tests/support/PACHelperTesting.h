#pragma once

// Helpers of the PAC script tests: the helper processes (quorvane-pac) this test program has
// started, as the system shows them, to check that a stopped script leaves none running.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace cf::testing {

struct PACHelperProcess {
    pid_t pid = 0;
    /// As /proc shows it: 'R' running (or waiting for a processor), 'S' waiting for a question,
    /// 'Z' ended but not reaped.
    char state = '?';
};

/// A process as its /proc "stat" shows it.
struct ProcessStatus {
    std::string name;
    /// 'R' running, 'S' waiting, 'Z' ended but not reaped, ...
    char state = '?';
    pid_t parent = 0;
};

/// The status of process `pid`; none once it has gone, even while its file is being read.
std::optional<ProcessStatus> processStatus(pid_t pid);

/// The helper processes of `parent` (this process unless given) that have not been reaped.
std::vector<PACHelperProcess> pacHelperProcesses(pid_t parent = 0);

/// The names of this process's threads, as the system shortens them (15 bytes at most).
std::vector<std::string> threadNames();

/// The process ids of those in `state`.
std::vector<pid_t> pacHelpersIn(char state);

} // namespace cf::testing
