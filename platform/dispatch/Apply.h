#pragma once

// dispatch::apply: a loop whose iterations run concurrently on the global worker pool.

#include <cstddef>

#include "foundation/FunctionRef.h"

namespace dispatch {

/// Calls `block(i)` for every i in 0 ..< iterations, concurrently on the platform's worker
/// threads with the calling thread taking part, and returns once every call has ended. The
/// block must be safe to run in parallel with itself. An exception raised by a call stops the
/// remaining iterations and is raised again here once the calls under way have ended.
void apply(size_t iterations, ns::FunctionRef<void(size_t index)> block);

} // namespace dispatch
