#pragma once

// ns::Operation is one piece of work that an ns::OperationQueue runs on a background thread,
// after the operations it depends on have finished. A plain subclass overrides main(). An
// asynchronous one overrides start() and isConcurrent(): start() begins the work
// (beginExecuting()) and returns, and the work calls finish() when it is done. A subclass that
// keeps its own state (its own isReady/isExecuting/isFinished/isCancelled) calls
// stateDidChange() after each change instead: that is how its queue learns that a slot is free
// or an operation became ready. Every method is safe from any thread.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace ns {

class OperationQueue;

class Operation : public Object, public std::enable_shared_from_this<Operation> {
public:
    /// The platform's queue priorities; any value may be used, higher runs first.
    static constexpr int kQueuePriorityVeryLow = -8;
    static constexpr int kQueuePriorityLow = -4;
    static constexpr int kQueuePriorityNormal = 0;
    static constexpr int kQueuePriorityHigh = 4;
    static constexpr int kQueuePriorityVeryHigh = 8;

    Operation();
    ~Operation() override;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    /// Runs the operation: a cancelled one finishes without running main(); one that is not
    /// ready, or has already started, is left as it is. Otherwise main() runs and the operation
    /// finishes. Queues call it on a background thread.
    virtual void start();
    /// The work of a plain operation.
    virtual void main();
    /// Marks the operation cancelled; a cancelled operation that has not started becomes ready
    /// (whatever its dependencies) so that its queue can finish it without running its work.
    virtual void cancel();

    virtual bool isCancelled() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    /// Every dependency has finished (or the operation is cancelled).
    virtual bool isReady() const;
    /// Whether start() only begins the work, which finishes later.
    virtual bool isConcurrent() const { return false; }

    /// Makes this operation wait for `operation` to finish; the dependency is kept alive.
    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    int queuePriority() const;
    void setQueuePriority(int priority);

    /// A closure run once, on a background thread, after the operation has finished; it is
    /// released after it ran.
    virtual void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    std::string name() const;
    void setName(std::string name);

    /// Blocks until the operation has finished.
    void waitUntilFinished();

    std::string className() const override { return "NSOperation"; }

protected:
    /// Moves a not-yet-started operation to executing; false when it had already started or
    /// finished (so start() must do nothing more).
    bool beginExecuting();
    /// Moves the operation to finished (from executing, or from not started); later calls do
    /// nothing.
    void finish();
    /// Tells the operation's queue, its dependents and its completion block that readiness,
    /// executing or finished may have changed. The built-in state calls it itself; subclasses
    /// with their own state call it after each change, holding no lock that isReady() or
    /// isFinished() of another operation could need. The end of an operation without a
    /// completion block is taken in on the calling thread (its queue's slot is free when this
    /// returns), so its own isFinished() must not need a lock the caller holds.
    void stateDidChange();

private:
    friend class OperationQueue;
    enum class State { Pending, Executing, Finished };

    void processStateChange();
    bool attachToQueue(const std::shared_ptr<OperationQueue>& queue);
    void detachFromQueue(const OperationQueue* queue);
    std::shared_ptr<OperationQueue> queue() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    State m_state = State::Pending;
    bool m_cancelled = false;
    bool m_finishReported = false;
    int m_priority = kQueuePriorityNormal;
    std::string m_name;
    std::function<void()> m_completionBlock;
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::weak_ptr<Operation>> m_dependents;
    std::weak_ptr<OperationQueue> m_queue;
    bool m_inQueue = false;
};

} // namespace ns
