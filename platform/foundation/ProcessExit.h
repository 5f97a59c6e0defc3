#pragma once

// Ending the platform's threads at process exit. The first platform thread to start installs an
// exit handler that stops every run loop, wakes every platform thread (whose loops then return)
// and joins them and the worker pool, so that no platform thread outlives main().

namespace ns::detail {

/// Installs the exit handler once.
void ensureExitHandler();
/// Whether the process is exiting (the handler has started); new threads are refused then.
bool isExiting();

} // namespace ns::detail
