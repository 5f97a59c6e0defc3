/*
 * Runs the collections' walks. A concurrent walk hands the positions to the shared worker pool,
 * with one stop flag for that call. Otherwise a plain loop visits positions forward or backward
 * and checks the block's stop flag before each position. A mutation found during a walk is
 * formatted into the platform exception's message and thrown.
 */
#include "foundation/Enumeration.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "foundation/Exception.h"
#include "foundation/WorkerPool.h"

namespace ns::detail {

void walk(size_t count, EnumerationOptions options, FunctionRef<void(size_t, bool&)> visit)
{
    if (hasOption(options, EnumerationOptions::Concurrent)) {
        // Each call has its own flag; one that sets it keeps the calls not yet started from
        // running.
        std::atomic<bool> stopped{false};
        WorkerPool::shared().apply(count, [&](size_t position) {
            // The flag only skips calls that have not started, so relaxed order is enough; calls
            // already running still finish.
            if (stopped.load(std::memory_order_relaxed))
                return;
            bool stop = false;
            visit(position, stop);
            if (stop)
                stopped.store(true, std::memory_order_relaxed);
        });
        return;
    }
    bool stop = false;
    if (hasOption(options, EnumerationOptions::Reverse)) {
        // The test comes before the decrement, so count 0 makes no call and count 3 visits 2, 1
        // and 0 without the size_t wrapping.
        for (size_t position = count; position-- > 0 && !stop;)
            visit(position, stop);
        return;
    }
    for (size_t position = 0; position < count && !stop; ++position)
        visit(position, stop);
}

void raiseMutatedWhileEnumerated(const char* className, const void* address)
{
    // snprintf cuts a message longer than 159 bytes instead of overrunning the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "*** Collection <%s: %p> was mutated while being enumerated.",
                  className, address);
    throw Exception("NSGenericException", text);
}

} // namespace ns::detail
