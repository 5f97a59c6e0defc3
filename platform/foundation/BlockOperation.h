#pragma once

// An operation whose work is a list of closures, run one after another by main().

#include <functional>
#include <memory>
#include <vector>

#include "foundation/Operation.h"

namespace ns {

class BlockOperation : public Operation {
public:
    /// A new operation that runs `block`.
    static std::shared_ptr<BlockOperation> make(std::function<void()> block);

    /// Adds a closure to run after those already added; only before the operation starts.
    void addExecutionBlock(std::function<void()> block);
    void main() override;

    std::string className() const override { return "NSBlockOperation"; }

private:
    std::mutex m_blocksMutex;
    std::vector<std::function<void()>> m_blocks;
};

} // namespace ns
