#pragma once

// The platform's background threads: one shared pool that runs operation queues' work,
// operations' completion blocks and the dispatch library's global and serial queues. Jobs run
// by priority (higher first), in submission order within a priority. The pool grows a thread
// whenever every thread is busy, up to a cap, so jobs that block for a while do not starve the
// rest; its threads end at process exit.

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

#include "foundation/FunctionRef.h"

namespace ns {

class WorkerPool {
public:
    using Job = std::function<void()>;

    /// The priority of the platform's own short bookkeeping jobs (operation state changes,
    /// queue scheduling), which must never wait behind long work.
    static constexpr int kBookkeepingPriority = std::numeric_limits<int>::max();
    /// The most threads the pool makes.
    static constexpr int kMaxThreads = 64;

    /// The process's pool.
    static WorkerPool& shared();

    /// Queues `job`; a job submitted while the process exits is dropped.
    void submit(int priority, Job job);
    /// Whether the calling thread is one of the pool's.
    static bool isWorkerThread();

    /// Calls `block(i)` for every i in 0 ..< iterations, concurrently on the pool's threads
    /// with the calling thread taking part, and returns once every call has ended. The first
    /// exception a call raises stops handing out further indexes and is raised again here.
    void apply(size_t iterations, FunctionRef<void(size_t)> block);

    /// Stops every thread after its current job and joins them (process exit).
    void shutdown();

    WorkerPool();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    struct Impl;
    void workerLoop();
    std::unique_ptr<Impl> m_impl;
};

} // namespace ns
