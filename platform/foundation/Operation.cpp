#include "foundation/Operation.h"

#include <algorithm>

#include "foundation/OperationQueue.h"
#include "foundation/WorkerPool.h"

namespace ns {

Operation::Operation() = default;

Operation::~Operation() = default;

void Operation::start()
{
    if (isFinished() || isExecuting())
        return;
    if (isCancelled()) {
        finish();
        return;
    }
    if (!isReady() || !beginExecuting())
        return;
    main();
    finish();
}

void Operation::main() {}

void Operation::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_state == State::Finished)
            return;
        m_cancelled = true;
    }
    stateDidChange();
}

bool Operation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool Operation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Executing;
}

bool Operation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Finished;
}

bool Operation::isReady() const
{
    if (isCancelled())
        return true;
    // Dependencies are asked outside the lock: their own isFinished() may take locks of theirs.
    for (const auto& dependency : dependencies()) {
        if (!dependency->isFinished())
            return false;
    }
    return true;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation)
{
    if (!operation || operation.get() == this)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_dependencies.begin(), m_dependencies.end(), operation) !=
            m_dependencies.end())
            return;
        m_dependencies.push_back(operation);
    }
    {
        std::lock_guard lock(operation->m_mutex);
        operation->m_dependents.push_back(weak_from_this());
    }
    stateDidChange();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_dependencies.begin(), m_dependencies.end(), operation);
        if (found == m_dependencies.end())
            return;
        m_dependencies.erase(found);
    }
    {
        std::lock_guard lock(operation->m_mutex);
        std::erase_if(operation->m_dependents, [this](const std::weak_ptr<Operation>& dependent) {
            auto locked = dependent.lock();
            return !locked || locked.get() == this;
        });
    }
    stateDidChange();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

int Operation::queuePriority() const
{
    std::lock_guard lock(m_mutex);
    return m_priority;
}

void Operation::setQueuePriority(int priority)
{
    std::lock_guard lock(m_mutex);
    m_priority = priority;
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completionBlock = std::move(block);
}

std::function<void()> Operation::completionBlock() const
{
    std::lock_guard lock(m_mutex);
    return m_completionBlock;
}

std::string Operation::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Operation::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

void Operation::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    m_finishedChanged.wait(lock, [this] { return m_finishReported; });
}

bool Operation::beginExecuting()
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Pending)
        return false;
    m_state = State::Executing;
    return true;
}

void Operation::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Finished)
            return;
        m_state = State::Finished;
    }
    stateDidChange();
}

void Operation::stateDidChange()
{
    // The news travels on a background thread: the caller may hold its own locks (or be the main
    // thread), while the queue asks other operations whether they are ready and the completion
    // block must run in the background.
    auto self = weak_from_this().lock();
    if (!self)
        return; // being destroyed, or never shared: no queue or dependent can know of it
    bool alone;
    bool completionBlock;
    {
        std::lock_guard lock(m_mutex);
        completionBlock = static_cast<bool>(m_completionBlock);
        alone = m_queue.expired() && m_dependents.empty() && !completionBlock;
    }
    // Without a queue, dependents or completion block only a waitUntilFinished() is told: that
    // needs no other thread, and an operation run on its own saves a wake-up of one. The end of
    // one without a completion block needs none either: its queue frees the slot and its
    // dependents' queues are told, neither asking any operation anything before a pass of
    // their own on a worker.
    if (alone || (!completionBlock && isFinished())) {
        processStateChange();
        return;
    }
    WorkerPool::shared().submit(WorkerPool::kBookkeepingPriority,
                                [self] { self->processStateChange(); });
}

void Operation::processStateChange()
{
    bool finished = isFinished();
    std::function<void()> completion;
    std::vector<std::shared_ptr<Operation>> dependents;
    std::shared_ptr<OperationQueue> ownQueue;
    {
        std::lock_guard lock(m_mutex);
        if (finished && !m_finishReported) {
            m_finishReported = true;
            completion = std::move(m_completionBlock);
            m_completionBlock = nullptr;
            for (const auto& dependent : m_dependents) {
                if (auto locked = dependent.lock())
                    dependents.push_back(std::move(locked));
            }
        }
        ownQueue = m_queue.lock();
    }
    if (finished)
        m_finishedChanged.notify_all();
    if (ownQueue)
        ownQueue->operationStateDidChange(shared_from_this());
    for (const auto& dependent : dependents) {
        if (auto dependentQueue = dependent->queue())
            dependentQueue->scheduleSoon();
    }
    if (completion)
        completion();
}

bool Operation::attachToQueue(const std::shared_ptr<OperationQueue>& queue)
{
    std::lock_guard lock(m_mutex);
    if (m_inQueue)
        return false;
    m_inQueue = true;
    m_queue = queue;
    return true;
}

void Operation::detachFromQueue(const OperationQueue* queue)
{
    std::lock_guard lock(m_mutex);
    auto current = m_queue.lock();
    if (current && current.get() != queue)
        return;
    m_inQueue = false;
    m_queue.reset();
}

std::shared_ptr<OperationQueue> Operation::queue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.lock();
}

} // namespace ns
