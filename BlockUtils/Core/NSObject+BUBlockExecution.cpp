#include "BlockUtils/Core/NSObject+BUBlockExecution.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dispatch/Queue.h"
#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Class.h"

namespace blockutils {

namespace {

constexpr const char* kSourceFile = "BlockUtils/Core/NSObject+BUBlockExecution";
constexpr const char* kBlockNotNil = "Invalid parameter not satisfying: block != nil";

const rt::Selector& onQueueSelector()
{
    static const rt::Selector selector("bu_performBlock:onQueue:afterDelay:");
    return selector;
}

// The class forms are class methods of the root class.
rt::Id rootClass()
{
    rt::Class* root = rt::getClass("NSObject");
    return root ? root->object() : nullptr;
}

// Whole nanoseconds of a delay; negative (and not-a-number) counts as zero, and a delay beyond
// the dispatch clock's range waits as long as it can.
int64_t delayInNanoseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    double nanoseconds = seconds * double(dispatch::kNanosecondsPerSecond);
    if (nanoseconds >= double(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(nanoseconds);
}

// What a handle and its scheduled call share: the flag and the one copy of the caller's block.
// The flag is atomic: a cancel may come from another thread than the queue's.
struct PendingCall {
    std::atomic<bool> cancelled{false};
    PlainBlock call;
};

// Schedules `call` (the caller's block, bound to its object) and answers its handle. The
// scheduled call calls the handle, so a block with state of its own sees every call.
CancellationHandle schedule(PlainBlock call, const std::shared_ptr<dispatch::Queue>& queue,
                            double delay)
{
    if (!queue)
        throw ns::Exception("NSInvalidArgumentException",
                            "bu_performBlock:onQueue:afterDelay: needs a queue");
    auto pending = std::make_shared<PendingCall>();
    pending->call = std::move(call);
    CancellationHandle handle = [pending](bool cancel) {
        if (cancel) {
            pending->cancelled.store(true);
            return;
        }
        if (!pending->cancelled.load())
            pending->call();
    };
    dispatch::after(dispatch::time(dispatch::kTimeNow, delayInNanoseconds(delay)), queue,
                    [handle] { handle(false); });
    return handle;
}

} // namespace

CancellationHandle bu_performBlock(const rt::Id& object, ObjectBlock block, double afterDelay)
{
    return bu_performBlock(object, std::move(block), dispatch::mainQueue(), afterDelay);
}

CancellationHandle bu_performBlock(PlainBlock block, double afterDelay)
{
    return bu_performBlock(std::move(block), dispatch::mainQueue(), afterDelay);
}

CancellationHandle bu_performBlockInBackground(const rt::Id& object, ObjectBlock block,
                                               double afterDelay)
{
    return bu_performBlock(object, std::move(block),
                           dispatch::globalQueue(dispatch::kQueuePriorityBackground), afterDelay);
}

CancellationHandle bu_performBlockInBackground(PlainBlock block, double afterDelay)
{
    return bu_performBlock(std::move(block),
                           dispatch::globalQueue(dispatch::kQueuePriorityBackground), afterDelay);
}

CancellationHandle bu_performBlock(const rt::Id& object, ObjectBlock block,
                                   const std::shared_ptr<dispatch::Queue>& onQueue,
                                   double afterDelay)
{
    if (!block)
        rt::assertionFailure(onQueueSelector(), object, kSourceFile, 34, kBlockNotNil);
    // The object is kept with the block until the call has run and the handle is gone.
    return schedule(
        [object, block = std::move(block)] {
            if (block)
                block(object);
        },
        onQueue, afterDelay);
}

CancellationHandle bu_performBlock(PlainBlock block,
                                   const std::shared_ptr<dispatch::Queue>& onQueue,
                                   double afterDelay)
{
    if (!block)
        rt::assertionFailure(onQueueSelector(), rootClass(), kSourceFile, 55, kBlockNotNil);
    return schedule(
        [block = std::move(block)] {
            if (block)
                block();
        },
        onQueue, afterDelay);
}

void bu_cancelBlock(const CancellationHandle& handle)
{
    static const rt::Selector kCancel("bu_cancelBlock:");
    if (!handle) {
        rt::assertionFailure(kCancel, rootClass(), kSourceFile, 74, kBlockNotNil);
        return;
    }
    handle(true);
}

} // namespace blockutils
