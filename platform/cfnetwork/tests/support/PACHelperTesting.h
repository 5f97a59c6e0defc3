#pragma once

// Helpers of the PAC script tests: the helper processes (quorvane-pac) this test program has
// started, as the system shows them, to check that a stopped script leaves none running.

#include <sys/types.h>

#include <vector>

namespace cf::testing {

struct PACHelperProcess {
    pid_t pid = 0;
    /// As /proc shows it: 'R' running (or waiting for a processor), 'S' waiting for a question,
    /// 'Z' ended but not reaped.
    char state = '?';
};

/// The helper processes of `parent` (this process unless given) that have not been reaped.
std::vector<PACHelperProcess> pacHelperProcesses(pid_t parent = 0);

/// The process ids of those in `state`.
std::vector<pid_t> pacHelpersIn(char state);

} // namespace cf::testing
