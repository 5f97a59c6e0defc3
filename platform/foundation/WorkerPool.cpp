#include "foundation/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include "foundation/NoDestructor.h"
#include "foundation/ProcessExit.h"
#include "foundation/SignalHooks.h"

namespace ns {

namespace {

// How long process exit waits for jobs still running before leaving their threads behind.
constexpr auto kExitJoinTimeout = std::chrono::seconds(10);

struct QueuedJob {
    int priority;
    uint64_t seq;
    WorkerPool::Job job;
};

struct RunsLater {
    bool operator()(const QueuedJob& a, const QueuedJob& b) const
    {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.seq > b.seq;
    }
};

thread_local bool t_isWorker = false;

} // namespace

struct WorkerPool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<QueuedJob> jobs; // a heap ordered by RunsLater: the next job at the front
    std::vector<std::thread> threads;
    std::condition_variable exited;
    uint64_t nextSeq = 0;
    int idle = 0;
    int live = 0;
    bool stopping = false;
};

WorkerPool::WorkerPool() : m_impl(std::make_unique<Impl>()) {}

WorkerPool::~WorkerPool() = default;

WorkerPool& WorkerPool::shared()
{
    static NoDestructor<WorkerPool> pool;
    return *pool;
}

bool WorkerPool::isWorkerThread()
{
    return t_isWorker;
}

void WorkerPool::submit(int priority, Job job)
{
    if (!job)
        return;
    detail::ensureExitHandler();
    std::unique_lock lock(m_impl->mutex);
    if (m_impl->stopping || detail::isExiting()) {
        lock.unlock();
        return; // the job is released here, outside the lock
    }
    m_impl->jobs.push_back({priority, m_impl->nextSeq++, std::move(job)});
    std::push_heap(m_impl->jobs.begin(), m_impl->jobs.end(), RunsLater{});
    // Grow when more jobs wait than threads are idle: a busy pool must not hold new work back
    // behind jobs that block.
    if (static_cast<int>(m_impl->jobs.size()) > m_impl->idle &&
        static_cast<int>(m_impl->threads.size()) < kMaxThreads) {
        ++m_impl->live;
        m_impl->threads.emplace_back([this] { workerLoop(); });
    }
    lock.unlock();
    m_impl->wake.notify_one();
}

void WorkerPool::workerLoop()
{
    t_isWorker = true;
    pthread_setname_np(pthread_self(), "ns.worker");
    detail::ensureAlternateSignalStack();
    std::unique_lock lock(m_impl->mutex);
    while (true) {
        ++m_impl->idle;
        m_impl->wake.wait(lock, [this] { return m_impl->stopping || !m_impl->jobs.empty(); });
        --m_impl->idle;
        if (m_impl->stopping) {
            --m_impl->live;
            m_impl->exited.notify_all();
            return;
        }
        std::pop_heap(m_impl->jobs.begin(), m_impl->jobs.end(), RunsLater{});
        Job job = std::move(m_impl->jobs.back().job);
        m_impl->jobs.pop_back();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    decltype(m_impl->jobs) dropped;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        threads.swap(m_impl->threads);
        dropped.swap(m_impl->jobs);
    }
    m_impl->wake.notify_all();
    bool allEnded;
    {
        std::unique_lock lock(m_impl->mutex);
        allEnded =
            m_impl->exited.wait_for(lock, kExitJoinTimeout, [this] { return m_impl->live == 0; });
    }
    if (!allEnded)
        std::fprintf(stderr, "WorkerPool: a job did not end at exit; its thread is left running\n");
    for (auto& thread : threads) {
        if (allEnded)
            thread.join();
        else
            thread.detach();
    }
}

namespace {

// One apply() call shared with its helper jobs. A helper registers as running before it takes
// an index, so once the indexes are all handed out (or an exception stopped the handing out),
// the caller only has to wait until no helper runs: one that starts later finds nothing to do
// and never touches the caller's block.
struct ApplyState {
    explicit ApplyState(size_t count, FunctionRef<void(size_t)> work)
        : iterations(count), block(work)
    {}

    const size_t iterations;
    const FunctionRef<void(size_t)> block;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable helpersDone;
    int running = 0;
    std::exception_ptr error;

    void work()
    {
        while (true) {
            size_t index = next.fetch_add(1);
            if (index >= iterations || failed.load())
                return;
            try {
                block(index);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error)
                    error = std::current_exception();
                failed.store(true);
                return;
            }
        }
    }
};

} // namespace

void WorkerPool::apply(size_t iterations, FunctionRef<void(size_t)> block)
{
    if (iterations == 0)
        return;
    auto state = std::make_shared<ApplyState>(iterations, block);
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    size_t helpers = std::min<size_t>(iterations - 1, cores - 1);
    for (size_t i = 0; i < helpers; ++i) {
        submit(0, [state] {
            {
                std::lock_guard lock(state->mutex);
                ++state->running;
            }
            state->work();
            std::lock_guard lock(state->mutex);
            if (--state->running == 0)
                state->helpersDone.notify_all();
        });
    }
    state->work();
    std::exception_ptr error;
    {
        std::unique_lock lock(state->mutex);
        state->helpersDone.wait(lock, [&] { return state->running == 0; });
        // Taken out, so that the exception is released on this thread and not by whichever
        // helper drops the state last.
        error = std::move(state->error);
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace ns
