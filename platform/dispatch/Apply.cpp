/*
 * Hands every dispatch::apply call to the shared worker pool's apply.
 */
#include "dispatch/Apply.h"

#include "foundation/WorkerPool.h"

namespace dispatch {

void apply(size_t iterations, ns::FunctionRef<void(size_t index)> block)
{
    ns::WorkerPool::shared().apply(iterations, block);
}

} // namespace dispatch
