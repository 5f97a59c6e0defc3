#pragma once

// Blocks run once after a delay on a dispatch queue: the main queue, the background-priority
// global queue, or a given one. Each call answers a cancellation handle: calling it with true
// cancels the pending call, with false runs the block at once on the calling thread unless it
// was cancelled. The handle and the pending call share the block and, for the forms with an
// object, the object, both kept until the call has run (or been skipped) and the handle is gone.
//
// A delay is in seconds; negative counts as zero, and even zero runs on the queue's next turn,
// never inside the scheduling call. A cancel made from another thread just as the call comes due
// may come too late: the block then runs.

#include <functional>
#include <memory>

#include "runtime/Id.h"

namespace dispatch {
class Queue;
} // namespace dispatch

namespace blockutils {

/// Cancels (true) or runs now unless cancelled (false) the call it was returned for.
using CancellationHandle = std::function<void(bool cancel)>;
using ObjectBlock = std::function<void(const rt::Id& object)>;
using PlainBlock = std::function<void()>;

/// Calls `block` with `object` on the main queue after `afterDelay` seconds.
CancellationHandle bu_performBlock(const rt::Id& object, ObjectBlock block, double afterDelay);
/// Calls `block` on the main queue after the delay.
CancellationHandle bu_performBlock(PlainBlock block, double afterDelay);
/// Calls `block` with `object` on the background-priority global queue after the delay.
CancellationHandle bu_performBlockInBackground(const rt::Id& object, ObjectBlock block,
                                               double afterDelay);
/// Calls `block` on the background-priority global queue after the delay.
CancellationHandle bu_performBlockInBackground(PlainBlock block, double afterDelay);
/// Calls `block` with `object` on `onQueue` (not null) after the delay.
CancellationHandle bu_performBlock(const rt::Id& object, ObjectBlock block,
                                   const std::shared_ptr<dispatch::Queue>& onQueue,
                                   double afterDelay);
/// Calls `block` on `onQueue` (not null) after the delay.
CancellationHandle bu_performBlock(PlainBlock block,
                                   const std::shared_ptr<dispatch::Queue>& onQueue,
                                   double afterDelay);

/// Cancels the call `handle` was returned for; cancelling twice, or after the call ran, does
/// nothing.
void bu_cancelBlock(const CancellationHandle& handle);

} // namespace blockutils
