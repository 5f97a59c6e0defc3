#pragma once

// File modes do not bind root: a read-only file or folder is written all the same. Tests that
// need modes to hold run as a user they bind; when the test program runs as root, such a test
// runs again in a process of the user "nobody".

namespace newstest {

/// As root: runs the current test again in a new process of the user "nobody" (its own
/// temporary folder, this process's environment otherwise), waits for it, adds a failure when
/// it failed, and answers true; the caller then returns. Answers false where modes bind this
/// process already, and the caller runs the test itself.
bool ranAsUserBoundByModes();

} // namespace newstest
