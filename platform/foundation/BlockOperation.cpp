/*
 * Keeps closures in a mutex-guarded list and runs them in the order added when main() is called.
 */
#include "foundation/BlockOperation.h"

namespace ns {

std::shared_ptr<BlockOperation> BlockOperation::make(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void BlockOperation::addExecutionBlock(std::function<void()> block)
{
    if (!block)
        return;
    std::lock_guard lock(m_blocksMutex);
    m_blocks.push_back(std::move(block));
}

void BlockOperation::main()
{
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(m_blocksMutex);
        // The closures run outside the lock, and any added while they run stay queued and do not
        // run in this call.
        blocks.swap(m_blocks);
    }
    for (auto& block : blocks)
        block();
}

} // namespace ns
