#pragma once

// ns::OperationQueue runs ns::Operations on the platform's background threads: at most
// maxConcurrentOperationCount at a time (no limit by default), the ready ones first by queue
// priority and then in the order added. A suspended queue starts nothing new. An operation
// holds its slot from start() until it reports itself finished. A queue is always owned through
// std::shared_ptr; while it has operations and is not suspended it keeps itself alive, so work
// added to it is never dropped with the last outside reference.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace ns {

class Operation;

class OperationQueue : public Object, public std::enable_shared_from_this<OperationQueue> {
public:
    /// No fixed limit: as many operations at once as the platform's threads allow.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    /// A new queue, running, with the default limit.
    static std::shared_ptr<OperationQueue> make();
    OperationQueue();
    ~OperationQueue() override;
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    /// Adds `operation`; it starts once it is ready and a slot is free. Throws ns::Exception
    /// "NSInvalidArgumentException" for an operation that is already in a queue, executing or
    /// finished.
    virtual void addOperation(const std::shared_ptr<Operation>& operation);
    /// Adds a BlockOperation running `block`.
    void addOperationWithBlock(std::function<void()> block);
    /// The operations not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    /// Changes the limit at any time; a lower limit lets running operations finish.
    void setMaxConcurrentOperationCount(int count);

    bool isSuspended() const;
    virtual void setSuspended(bool suspended);

    /// Cancels every operation in the queue.
    virtual void cancelAllOperations();
    /// Blocks until the queue has no operations left.
    void waitUntilAllOperationsAreFinished();

    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSOperationQueue"; }
    std::string description() const override;

private:
    friend class Operation;
    struct Entry {
        std::shared_ptr<Operation> operation;
        uint64_t seq;
        bool started;
    };

    void operationStateDidChange(const std::shared_ptr<Operation>& operation);
    void scheduleSoon();
    void schedulePass();
    void updateKeepAliveLocked(std::shared_ptr<OperationQueue>& released);

    mutable std::mutex m_mutex;
    std::condition_variable m_emptied;
    std::vector<Entry> m_entries;
    int m_startedCount = 0;
    uint64_t m_nextSeq = 0;
    int m_maxConcurrent = kDefaultMaxConcurrentOperationCount;
    bool m_suspended = false;
    std::string m_name;
    std::shared_ptr<OperationQueue> m_keepAlive;
    std::atomic<bool> m_passQueued{false};
};

} // namespace ns
