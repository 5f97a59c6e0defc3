#include "foundation/OperationQueue.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "foundation/BlockOperation.h"
#include "foundation/Exception.h"
#include "foundation/Operation.h"
#include "foundation/WorkerPool.h"

namespace ns {

namespace {

constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";

} // namespace

OperationQueue::OperationQueue() = default;

OperationQueue::~OperationQueue()
{
    // Operations that never started are dropped with the queue (only a suspended queue, or one
    // no longer shared, can be destroyed with operations left).
    for (auto& entry : m_entries)
        entry.operation->detachFromQueue(this);
}

std::shared_ptr<OperationQueue> OperationQueue::make()
{
    return std::make_shared<OperationQueue>();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    if (operation->isFinished())
        throw Exception(kInvalidArgumentException,
                        "[NSOperationQueue addOperation:]: operation is finished and cannot be "
                        "enqueued");
    if (operation->isExecuting())
        throw Exception(kInvalidArgumentException,
                        "[NSOperationQueue addOperation:]: operation is executing and cannot be "
                        "enqueued");
    if (!operation->attachToQueue(shared_from_this()))
        throw Exception(kInvalidArgumentException,
                        "[NSOperationQueue addOperation:]: operation is already enqueued on a "
                        "queue");
    std::shared_ptr<OperationQueue> released;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({operation, m_nextSeq++, false});
        updateKeepAliveLocked(released);
    }
    // An operation that finished on its own before it was added to the list is taken out here.
    if (operation->isFinished())
        operationStateDidChange(operation);
    scheduleSoon();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(BlockOperation::make(std::move(block)));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Operation>> operations;
    operations.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        operations.push_back(entry.operation);
    return operations;
}

size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard lock(m_mutex);
        m_maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    scheduleSoon();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    std::shared_ptr<OperationQueue> released;
    {
        std::lock_guard lock(m_mutex);
        m_suspended = suspended;
        updateKeepAliveLocked(released);
    }
    if (!suspended)
        scheduleSoon();
}

void OperationQueue::cancelAllOperations()
{
    for (const auto& operation : operations())
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_mutex);
    m_emptied.wait(lock, [this] { return m_entries.empty(); });
}

std::string OperationQueue::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void OperationQueue::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

std::string OperationQueue::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<NSOperationQueue: " + std::string(address) + ">{name = '" + name() + "'}";
}

void OperationQueue::updateKeepAliveLocked(std::shared_ptr<OperationQueue>& released)
{
    bool wanted = !m_entries.empty() && !m_suspended;
    if (wanted && !m_keepAlive)
        m_keepAlive = weak_from_this().lock();
    else if (!wanted && m_keepAlive)
        released = std::move(m_keepAlive); // dropped by the caller once the lock is released
}

void OperationQueue::operationStateDidChange(const std::shared_ptr<Operation>& operation)
{
    if (operation->isFinished()) {
        std::shared_ptr<OperationQueue> released;
        bool removed = false;
        bool waiting = true;
        {
            std::lock_guard lock(m_mutex);
            auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                      [&](const Entry& e) { return e.operation == operation; });
            if (found != m_entries.end()) {
                if (found->started)
                    --m_startedCount;
                m_entries.erase(found);
                removed = true;
                waiting = std::any_of(m_entries.begin(), m_entries.end(),
                                      [](const Entry& e) { return !e.started; });
                if (m_entries.empty())
                    m_emptied.notify_all();
                updateKeepAliveLocked(released);
            }
        }
        if (removed)
            operation->detachFromQueue(this);
        // A freed slot matters only to operations that have not started yet.
        if (!waiting)
            return;
    }
    scheduleSoon();
}

void OperationQueue::scheduleSoon()
{
    std::weak_ptr<OperationQueue> weakSelf = weak_from_this();
    // A queue set up in its constructor has no owner yet and nothing to run: a pass marked as
    // queued then would never run, and no later pass would be queued.
    if (weakSelf.expired())
        return;
    if (m_passQueued.exchange(true))
        return;
    WorkerPool::shared().submit(WorkerPool::kBookkeepingPriority, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->schedulePass();
    });
}

void OperationQueue::schedulePass()
{
    // Cleared first: a change that arrives while this pass runs queues another pass.
    m_passQueued.store(false);

    std::vector<std::pair<std::shared_ptr<Operation>, uint64_t>> waiting;
    {
        std::lock_guard lock(m_mutex);
        if (m_suspended)
            return;
        int limit = m_maxConcurrent < 0 ? INT_MAX : m_maxConcurrent;
        if (m_startedCount >= limit)
            return;
        for (const auto& entry : m_entries) {
            if (!entry.started)
                waiting.emplace_back(entry.operation, entry.seq);
        }
    }
    // Priorities and readiness are read outside the queue's lock: operations answer under
    // locks of their own.
    std::vector<std::pair<int, size_t>> order;
    order.reserve(waiting.size());
    for (size_t i = 0; i < waiting.size(); ++i)
        order.emplace_back(waiting[i].first->queuePriority(), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // Every operation but the last one chosen starts as a job of its own; the last one starts
    // on this worker, which has nothing else to do, saving a hand-over to another thread.
    std::shared_ptr<Operation> startHere;
    int startHerePriority = 0;
    for (const auto& [priority, index] : order) {
        const auto& operation = waiting[index].first;
        if (!operation->isReady())
            continue;
        {
            std::lock_guard lock(m_mutex);
            int limit = m_maxConcurrent < 0 ? INT_MAX : m_maxConcurrent;
            if (m_suspended || m_startedCount >= limit)
                break;
            auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                      [&](const Entry& e) { return e.operation == operation; });
            if (found == m_entries.end() || found->started)
                continue;
            found->started = true;
            ++m_startedCount;
        }
        if (startHere) {
            WorkerPool::shared().submit(startHerePriority,
                                        [previous = std::move(startHere)] { previous->start(); });
        }
        startHere = operation;
        startHerePriority = priority;
    }
    if (startHere)
        startHere->start();
}

} // namespace ns
