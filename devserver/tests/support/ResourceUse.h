#pragma once

// What a piece of work costs the test process, for the stand-ins' tests against hostile
// requests: the rise of the peak resident memory it causes, and the CPU time of the calling
// thread it takes. Each is the least of a few runs, so that a moment of noise (another thread
// allocating, the machine's load) does not count against the work.

#include <functional>

namespace devserver::testing {

/// Whether resident memory means anything here: not under ThreadSanitizer, whose shadow memory
/// grows with every byte the work touches.
bool residentMemoryIsMeasurable();

/// How far the process's peak resident memory rose above its resident size while `work` ran,
/// in KiB: the peak is reset first (/proc/self/clear_refs), so the figure is what the work
/// added at its height, on any thread of the process. The least of `runs` runs.
long peakGrowthKiB(const std::function<void()>& work, int runs = 3);

/// Whether memory freed goes back to be reused at once, so that what a process keeps shows in
/// its resident size: not under AddressSanitizer, which holds freed blocks in quarantine, nor
/// where resident memory is not measurable at all.
bool freedMemoryIsReused();

/// The process's resident memory now, in KiB.
long residentKiB();

/// The CPU time the calling thread spent in `work`, in milliseconds; the least of `runs` runs.
double threadMilliseconds(const std::function<void()>& work, int runs = 3);

} // namespace devserver::testing
