/*
 * Runs platform threads and stands in for threads the platform did not start. Each Thread owns a
 * run loop, a status guarded by its mutex and a cancelled flag. start() puts the std::thread,
 * together with a strong reference to its owner, into a process-wide registry. run() then executes
 * on the new thread: it runs the body once, or runs the loop until cancelled, and finishes with
 * markFinished(), which wakes any waiters. The first start() installs an atexit handler; at exit
 * it takes the registry, cancels every thread, terminates each loop, and joins each thread or
 * detaches it after a timeout.
 */
#include "foundation/Thread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <pthread.h>

#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/SignalHooks.h"
#include "foundation/WorkerPool.h"

namespace ns {

namespace {

// How long process exit waits for one platform thread to end before giving up on it.
constexpr auto kExitJoinTimeout = std::chrono::seconds(10);

// Holds the owner strongly, so the Thread outlives its run until the registry joins or detaches
// the std::thread.
struct StartedThread {
    std::thread thread;
    std::shared_ptr<Thread> owner;
};

// The mutex also orders start() against endAllThreadsAtExit(), so no thread is added once the exit
// sweep has taken the list.
struct ThreadRegistry {
    std::mutex mutex;
    std::vector<StartedThread> threads;
};

ThreadRegistry& threadRegistry()
{
    // NoDestructor keeps the registry alive through static destruction, while the atexit handler
    // may still read it.
    static NoDestructor<ThreadRegistry> registry;
    return *registry;
}

// Stored only by the exit handler, under the registry mutex; start() reads it under that same
// mutex.
std::atomic<bool> g_exiting{false};
std::once_flag g_exitHandlerOnce;

// Set by run() for started threads and by current() for adopted ones; current() does not store the
// main thread here.
thread_local std::shared_ptr<Thread> t_currentThread;

// Uses pthread_self(), so it names only the calling thread and must run on the thread it names; a
// 20-byte name keeps its first 15 bytes.
void applyName(const std::string& name)
{
    if (name.empty())
        return;
    // The system limit is 16 bytes with the terminating zero.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace

namespace detail {

void ensureExitHandler()
{
    // call_once registers the handler a single time however many threads start, and only in
    // processes that start one.
    std::call_once(g_exitHandlerOnce, [] { std::atexit([] { Thread::endAllThreadsAtExit(); }); });
}

bool isExiting()
{
    return g_exiting.load(std::memory_order_acquire);
}

} // namespace detail

Thread::Thread(Key, Body body, std::string name)
    : m_body(std::move(body)), m_name(std::move(name)), m_runLoop(RunLoop::make())
{}

Thread::~Thread() = default;

std::shared_ptr<Thread> Thread::make(Body body, std::string name)
{
    return std::make_shared<Thread>(Key{}, std::move(body), std::move(name));
}

std::shared_ptr<Thread> Thread::detachNewThread(Body body, std::string name)
{
    auto thread = make(std::move(body), std::move(name));
    thread->start();
    return thread;
}

// The body stays empty; the flag makes run() spin the loop instead, and it is set before start()
// creates the std::thread that reads it.
std::shared_ptr<Thread> Thread::startThreadWithRunLoop(std::string name)
{
    auto thread = make({}, std::move(name));
    thread->m_runsLoopUntilCancelled = true;
    thread->start();
    return thread;
}

// Status is Executing at once and m_started stays false, so start() creates no thread for it and
// cancel() only sets the flag.
std::shared_ptr<Thread> Thread::adopt(std::shared_ptr<RunLoop> loop, bool isMain)
{
    auto thread = make({}, {});
    thread->m_runLoop = std::move(loop);
    thread->m_isMain = isMain;
    thread->m_status = Status::Executing;
    return thread;
}

// The main thread always maps to the single mainThread() object; any other unknown thread is
// adopted once and then cached.
std::shared_ptr<Thread> Thread::current()
{
    if (t_currentThread)
        return t_currentThread;
    if (ns::isMainThread())
        return mainThread();
    t_currentThread = adopt(RunLoop::current(), false);
    return t_currentThread;
}

std::shared_ptr<Thread> Thread::mainThread()
{
    // Built once, by whichever thread calls first, around the main run loop.
    static NoDestructor<std::shared_ptr<Thread>> main(adopt(RunLoop::main(), true));
    return *main;
}

bool Thread::isMainThread()
{
    return ns::isMainThread();
}

bool Thread::isMain() const
{
    return m_isMain;
}

void Thread::start()
{
    detail::ensureExitHandler();
    {
        std::lock_guard lock(m_mutex);
        // Only the first call moves the status from NotStarted, so repeated calls return here.
        if (m_status != Status::NotStarted)
            return;
        m_status = Status::Executing;
    }
    m_started = true;
    auto& registry = threadRegistry();
    std::lock_guard lock(registry.mutex);
    // Once exit has begun no std::thread is created, but the status becomes Finished so
    // waitUntilFinished() does not block for ever.
    if (detail::isExiting()) {
        markFinished();
        return;
    }
    // Threads that have ended are joined here, so that finished threads never pile up.
    std::erase_if(registry.threads, [](StartedThread& started) {
        // An owner reporting Finished has passed markFinished(), the last step of run(), so this
        // join only waits for the thread's final return.
        if (!started.owner->isFinished())
            return false;
        started.thread.join();
        return true;
    });
    auto self = shared_from_this();
    // Both the lambda and the registry hold self, so the caller may drop its pointer, as
    // detachNewThread() allows.
    registry.threads.push_back({std::thread([self] { self->run(); }), self});
}

void Thread::run()
{
    // Set first, so that current() and setName() called from the body see this object.
    t_currentThread = shared_from_this();
    m_runLoop->adoptCurrentThread();
    detail::ensureAlternateSignalStack();
    Body body;
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        // Moving the body out leaves m_body empty and lets its captures be released below, on this
        // thread.
        body = std::move(m_body);
        name = m_name;
    }
    applyName(name);
    if (m_runsLoopUntilCancelled) {
        // Each pass returns when cancel() stops the loop; the flag then ends the loop, as does a
        // Finished result from runMode.
        while (!isCancelled()) {
            auto result = m_runLoop->runMode(kDefaultRunLoopMode, Date::distantFuture());
            if (result == RunLoop::RunResult::Finished)
                break;
        }
    } else if (body) {
        body();
    }
    // The body's captures are released on the thread that ran it.
    body = nullptr;
    markFinished();
}

void Thread::markFinished()
{
    {
        // The status changes under the lock before notify_all, so the predicates in
        // waitUntilFinished() and the exit handler see Finished.
        std::lock_guard lock(m_mutex);
        m_status = Status::Finished;
    }
    m_finishedChanged.notify_all();
}

void Thread::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
    // A body waiting in its run loop returns from that run and sees the flag. Threads the
    // platform did not start (the main thread among them) only get the flag.
    if (m_started)
        m_runLoop->stop();
}

bool Thread::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_status == Status::Executing;
}

bool Thread::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_status == Status::Finished;
}

void Thread::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    // The predicate form returns at once for a finished thread and survives spurious wakeups.
    m_finishedChanged.wait(lock, [this] { return m_status == Status::Finished; });
}

std::string Thread::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Thread::setName(std::string name)
{
    // Checked before any change, because applyName() can only rename the calling thread; from
    // another thread only the stored name changes.
    bool onThisThread = t_currentThread.get() == this;
    {
        std::lock_guard lock(m_mutex);
        m_name = name;
    }
    if (onThisThread)
        applyName(name);
}

std::string Thread::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<NSThread: " + std::string(address) + ">{name = " + name() +
           (m_isMain ? ", main" : "") + "}";
}

// Runs from atexit. It sets g_exiting and takes the list in one locked step, so a racing start()
// either registers first or creates nothing. Then it cancels and terminates every loop so that
// bodies can return, and shuts the worker pool down before the waits. With three threads of which
// one is stuck, two are joined; the stuck one is detached after 10 s.
void Thread::endAllThreadsAtExit()
{
    std::vector<StartedThread> threads;
    {
        auto& registry = threadRegistry();
        std::lock_guard lock(registry.mutex);
        g_exiting.store(true, std::memory_order_release);
        threads.swap(registry.threads);
    }
    // Nothing runs the main loop any more: drop its work so that no thread waits for it.
    RunLoop::main()->terminate();
    for (auto& started : threads) {
        started.owner->m_cancelled.store(true, std::memory_order_release);
        started.owner->m_runLoop->terminate();
    }
    WorkerPool::shared().shutdown();
    for (auto& started : threads) {
        auto& owner = *started.owner;
        std::unique_lock lock(owner.m_mutex);
        bool ended = owner.m_finishedChanged.wait_for(
            lock, kExitJoinTimeout, [&] { return owner.m_status == Status::Finished; });
        // Released before owner.name() below, which takes the same mutex.
        lock.unlock();
        if (ended) {
            started.thread.join();
        } else {
            std::fprintf(stderr, "Thread \"%s\" did not end at exit; it is left running\n",
                         owner.name().c_str());
            started.thread.detach();
        }
    }
}

} // namespace ns
