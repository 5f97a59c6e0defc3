/*
 * Implements a per-thread run loop. A mutex-guarded store holds posted tasks, timers, signal
 * sources and descriptor sources, each tagged with the modes it runs in. Each runInternal pass
 * fires due timers, runs tasks and performs signalled sources, then sleeps in ppoll on an eventfd
 * plus the watched descriptors until the next timer, the limit or a wake. Other threads queue work
 * and write the eventfd to cut the sleep short, and a process-wide list of eventfds lets wakeAll
 * rouse every loop when the clock changes. Callbacks run outside the mutex. Only the owning thread
 * may run a loop: the main loop is a lazy singleton, and other threads get theirs through a
 * thread_local binding that terminates the loop when the thread ends.
 */
#include "foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "foundation/Clock.h"
#include "foundation/FileDescriptorSource.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoopSource.h"
#include "foundation/Timer.h"

namespace ns {

namespace {

// A repeating timer more periods behind than this (manual clock moved a long way) skips to its
// latest period instead of firing for each, so a long jump never means millions of firings.
constexpr double kMaxCatchUpPeriods = 1000;
// Fire dates are sums of doubles: a manual clock moved on by 0.1 and then 0.07 may stop a hair
// short of a timer set 0.17 ahead. A timer this close to due counts as due.
constexpr double kDueSlack = 1e-6;
// The longest single wait; a loop waiting for a far limit simply waits again.
constexpr double kMaxWaitSeconds = 3600;

// An item scheduled in the common modes matches only the default mode. For example, a task posted
// with {common} runs when the loop runs the default mode, but not when it runs a mode called
// "tracking". An empty mode list matches nothing.
bool activeIn(const RunLoop::Modes& modes, const std::string& mode)
{
    for (const auto& scheduled : modes) {
        if (scheduled == mode || (scheduled == kRunLoopCommonModes && mode == kDefaultRunLoopMode))
            return true;
    }
    return false;
}

// Keeps a mode list free of duplicates, so adding the same item twice in one mode leaves a single
// listing.
void addMode(RunLoop::Modes& modes, const std::string& mode)
{
    if (std::find(modes.begin(), modes.end(), mode) == modes.end())
        modes.push_back(mode);
}

// Returns true once the last mode is gone; the removeSource overloads then drop the whole entry.
bool removeMode(RunLoop::Modes& modes, const std::string& mode)
{
    modes.erase(std::remove(modes.begin(), modes.end(), mode), modes.end());
    return modes.empty();
}

std::string runnableMode(const std::string& mode)
{
    // Nothing runs "in" the common modes; running there means running in the default mode.
    return mode == kRunLoopCommonModes ? std::string(kDefaultRunLoopMode) : mode;
}

// `seq` is the posting order; runTasks compares it with a snapshot so that tasks posted during a
// pass wait for the next pass.
struct TaskEntry {
    uint64_t seq;
    RunLoop::Task task;
    RunLoop::Modes modes;
};

// `seq` breaks ties between equal fire dates and keeps timers added mid-pass out of that pass.
// `firing` marks a repeating timer whose block is running outside the lock, so it is neither
// picked again nor used for the sleep length meanwhile.
struct TimerEntry {
    std::shared_ptr<Timer> timer;
    RunLoop::Modes modes;
    uint64_t seq;
    bool firing = false;
};

struct SignalEntry {
    std::shared_ptr<RunLoopSource> source;
    RunLoop::Modes modes;
};

struct DescriptorEntry {
    std::shared_ptr<FileDescriptorSource> source;
    RunLoop::Modes modes;
};

} // namespace

// The containers, the sequence counters and knownModes are guarded by `mutex`. `wakeFd` and
// `isMainLoop` are set before the loop is shared, and the remaining flags are atomics read without
// the lock.
struct RunLoop::Impl {
    mutable std::mutex mutex;
    std::deque<TaskEntry> tasks;
    std::vector<TimerEntry> timers;
    std::vector<SignalEntry> signalSources;
    std::vector<DescriptorEntry> descriptorSources;
    uint64_t nextTaskSeq = 0;
    uint64_t nextTimerSeq = 0;
    // Every mode the loop has scheduled something in or run in, the default one first.
    RunLoop::Modes knownModes{kDefaultRunLoopMode};

    // An eventfd counter: each write adds to it and one read clears it, so many wakes before the
    // loop looks collapse into a single ppoll return.
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    // Set when the loop's thread ends (or the process exits): runs return at once, posts drop.
    std::atomic<bool> terminated{false};
    bool isMainLoop = false;
    // Used only by loops other than the main one; the main loop asks isMainThread instead.
    std::atomic<std::thread::id> owner{};

    void wake() const
    {
        uint64_t one = 1;
        // A full counter (never in practice) already means "wake up"; nothing else can fail here.
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
    // The descriptor is non-blocking, so reading an already cleared counter fails at once instead
    // of blocking the loop.
    void drainWake() const
    {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(wakeFd, &count, sizeof count);
    }
    bool isOwnerThread() const
    {
        return isMainLoop ? isMainThread() : owner.load() == std::this_thread::get_id();
    }
    void noteModeLocked(const std::string& mode)
    {
        if (mode != kRunLoopCommonModes)
            addMode(knownModes, mode);
    }
    // Reports work that can run without waiting: a task in `mode`, or a valid source that is
    // signalled. Timers and descriptors are left to the timeout and the poll set.
    bool hasRunnableWorkLocked(const std::string& mode) const
    {
        for (const auto& task : tasks) {
            if (activeIn(task.modes, mode))
                return true;
        }
        for (const auto& entry : signalSources) {
            if (entry.source->isValid() && entry.source->isSignalled() &&
                activeIn(entry.modes, mode))
                return true;
        }
        return false;
    }
};

namespace {

// The wake-up descriptor of every live loop, so that a change of the clock can wake them all.
struct LoopRegistry {
    std::mutex mutex;
    std::vector<int> wakeFds;
};

LoopRegistry& registry()
{
    static NoDestructor<LoopRegistry> instance;
    return *instance;
}

} // namespace

// The calling thread's loop; when the thread ends, its loop stops accepting work and releases
// what it held, on this thread.
struct RunLoop::ThreadBinding {
    std::shared_ptr<RunLoop> loop;
    // threadDidExit terminates the loop: it drops pending work and sets `terminated`, so later
    // posts are discarded.
    ~ThreadBinding()
    {
        if (loop)
            loop->threadDidExit();
    }
};

RunLoop::ThreadBinding& RunLoop::threadBinding()
{
    // thread_local, so the binding's destructor runs as the owning thread exits.
    thread_local ThreadBinding binding;
    return binding;
}

// A loop without a wake descriptor could not be interrupted, so failing to create one aborts the
// process. Registering the descriptor lets wakeAll reach this loop.
RunLoop::RunLoop(Key) : m_impl(std::make_unique<Impl>())
{
    m_impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_impl->wakeFd < 0) {
        std::perror("RunLoop: eventfd");
        std::abort();
    }
    std::lock_guard lock(registry().mutex);
    registry().wakeFds.push_back(m_impl->wakeFd);
}

// The descriptor is unregistered under the registry mutex before it is closed, so wakeAll never
// writes to it after the close, nor to whatever later reuses its number.
RunLoop::~RunLoop()
{
    {
        std::lock_guard lock(registry().mutex);
        auto& fds = registry().wakeFds;
        fds.erase(std::remove(fds.begin(), fds.end(), m_impl->wakeFd), fds.end());
    }
    ::close(m_impl->wakeFd);
}

std::shared_ptr<RunLoop> RunLoop::make()
{
    return std::make_shared<RunLoop>(Key{});
}

std::shared_ptr<RunLoop> RunLoop::main()
{
    // The static initialiser runs once, and isMainLoop is set before any caller can see the loop.
    static NoDestructor<std::shared_ptr<RunLoop>> mainLoop([] {
        isMainThread(); // the first touch of the platform fixes which thread is main
        auto loop = make();
        loop->m_impl->isMainLoop = true;
        return loop;
    }());
    return *mainLoop;
}

// On the main thread this always returns the main loop and never a binding. Any other thread gets
// a loop created lazily and owned by that thread.
std::shared_ptr<RunLoop> RunLoop::current()
{
    if (isMainThread())
        return main();
    auto& binding = threadBinding();
    if (!binding.loop) {
        binding.loop = make();
        binding.loop->m_impl->owner = std::this_thread::get_id();
    }
    return binding.loop;
}

// Setting both the owner and the binding lets this thread run the loop and ties the loop's
// termination to this thread's exit.
void RunLoop::adoptCurrentThread()
{
    m_impl->owner = std::this_thread::get_id();
    threadBinding().loop = shared_from_this();
}

// The writes happen under the registry mutex, so a loop destructor cannot close a descriptor while
// this loop is writing to it.
void RunLoop::wakeAll()
{
    std::lock_guard lock(registry().mutex);
    uint64_t one = 1;
    for (int fd : registry().wakeFds)
        [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

// An empty task is ignored. After the move the task is set to null explicitly, because a
// moved-from std::function is not guaranteed empty and the check below relies on it to know
// whether the task was queued.
void RunLoop::perform(Task task, const Modes& modes)
{
    if (!task)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->terminated.load()) {
            for (const auto& mode : modes)
                m_impl->noteModeLocked(mode);
            // The task keeps its own copy of `modes`. A task with no modes matches no mode, so it
            // stays queued and never runs.
            m_impl->tasks.push_back({m_impl->nextTaskSeq++, std::move(task), modes});
            task = nullptr;
        }
    }
    if (task) {
        // Dropped: released here, outside the lock, since its captures may post again.
        task = nullptr;
        return;
    }
    // The loop's own thread is not waiting: its next pass finds the task before it sleeps.
    // Only another thread must interrupt a wait.
    if (!m_impl->isOwnerThread())
        m_impl->wake();
}

// Does nothing for a null, invalid or terminated case, or when attach refuses the timer. Adding a
// timer already in the loop adds a mode to its entry instead of a second entry.
void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode)
{
    if (!timer || !timer->isValid() || m_impl->terminated.load())
        return;
    if (!timer->attach(shared_from_this()))
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->noteModeLocked(mode);
        auto found = std::find_if(m_impl->timers.begin(), m_impl->timers.end(),
                                  [&](const TimerEntry& e) { return e.timer == timer; });
        if (found != m_impl->timers.end())
            addMode(found->modes, mode);
        else
            m_impl->timers.push_back({timer, {mode}, m_impl->nextTimerSeq++});
    }
    // Invalidated while being added: take it out again.
    if (!timer->isValid())
        removeTimer(timer.get());
    // The loop's own thread sets up its next wait with the new timer; only another thread must
    // interrupt a wait that does not know of it.
    if (!m_impl->isOwnerThread())
        m_impl->wake();
}

// `released` takes the loop's reference out of the entry and is destroyed only after the lock is
// released, so if it was the last reference the timer is freed outside the mutex.
void RunLoop::removeTimer(const Timer* timer)
{
    std::shared_ptr<Timer> released;
    {
        std::lock_guard lock(m_impl->mutex);
        auto found = std::find_if(m_impl->timers.begin(), m_impl->timers.end(),
                                  [&](const TimerEntry& e) { return e.timer.get() == timer; });
        if (found == m_impl->timers.end())
            return;
        released = std::move(found->timer);
        m_impl->timers.erase(found);
    }
}

// Unlike the other add methods, this one wakes the loop even when called from the owning thread.
void RunLoop::addSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode)
{
    if (!source || !source->isValid() || m_impl->terminated.load())
        return;
    source->attach(shared_from_this());
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->noteModeLocked(mode);
        auto& entries = m_impl->signalSources;
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const SignalEntry& e) { return e.source == source; });
        if (found != entries.end())
            addMode(found->modes, mode);
        else
            entries.push_back({source, {mode}});
    }
    if (!source->isValid())
        removeSignalSource(source.get());
    m_impl->wake();
}

// Removes only `mode`; the entry goes once no modes remain. `released` is declared before the
// lock, so it is destroyed after the unlock.
void RunLoop::removeSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode)
{
    std::shared_ptr<RunLoopSource> released;
    std::lock_guard lock(m_impl->mutex);
    auto& entries = m_impl->signalSources;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const SignalEntry& e) { return e.source == source; });
    if (found != entries.end() && removeMode(found->modes, mode)) {
        released = std::move(found->source);
        entries.erase(found);
    }
}

// Drops the source's entry in every mode at once; addSource uses it when the source became invalid
// while being added.
void RunLoop::removeSignalSource(const RunLoopSource* source)
{
    std::shared_ptr<RunLoopSource> released;
    std::lock_guard lock(m_impl->mutex);
    auto& entries = m_impl->signalSources;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const SignalEntry& e) { return e.source.get() == source; });
    if (found != entries.end()) {
        released = std::move(found->source);
        entries.erase(found);
    }
}

void RunLoop::addSource(const std::shared_ptr<FileDescriptorSource>& source,
                        const std::string& mode)
{
    if (!source || !source->isValid() || m_impl->terminated.load())
        return;
    source->attach(shared_from_this());
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->noteModeLocked(mode);
        auto& entries = m_impl->descriptorSources;
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const DescriptorEntry& e) { return e.source == source; });
        if (found != entries.end())
            addMode(found->modes, mode);
        else
            entries.push_back({source, {mode}});
    }
    if (!source->isValid())
        removeDescriptorSource(source.get());
    // The loop's own thread watches the descriptor from its next wait on; only another thread
    // must interrupt a wait that does not know of it.
    if (!m_impl->isOwnerThread())
        m_impl->wake();
}

// The wake makes a sleeping ppoll return, so the next pass rebuilds its poll set without this
// descriptor.
void RunLoop::removeSource(const std::shared_ptr<FileDescriptorSource>& source,
                           const std::string& mode)
{
    std::shared_ptr<FileDescriptorSource> released;
    {
        std::lock_guard lock(m_impl->mutex);
        auto& entries = m_impl->descriptorSources;
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const DescriptorEntry& e) { return e.source == source; });
        if (found != entries.end() && removeMode(found->modes, mode)) {
            released = std::move(found->source);
            entries.erase(found);
        }
    }
    m_impl->wake();
}

void RunLoop::removeDescriptorSource(const FileDescriptorSource* source)
{
    std::shared_ptr<FileDescriptorSource> released;
    {
        std::lock_guard lock(m_impl->mutex);
        auto& entries = m_impl->descriptorSources;
        auto found = std::find_if(entries.begin(), entries.end(), [&](const DescriptorEntry& e) {
            return e.source.get() == source;
        });
        if (found != entries.end()) {
            released = std::move(found->source);
            entries.erase(found);
        }
    }
    m_impl->wake();
}

bool RunLoop::isOwnThread() const
{
    return m_impl->isOwnerThread();
}

void RunLoop::wakeUp()
{
    m_impl->wake();
}

// The flag is consumed by the first runInternal check that sees it. It therefore ends one run
// only, and a stop issued while nothing runs makes the next run return Stopped at once.
void RunLoop::stop()
{
    m_impl->stopRequested.store(true);
    m_impl->wake();
}

RunLoop::Modes RunLoop::allModes() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->knownModes;
}

// Unlike hasRunnableWorkLocked, this also counts valid timers, descriptor sources and unsignalled
// sources, that is, anything that could ever produce work in this mode.
bool RunLoop::hasInputs(const std::string& requestedMode) const
{
    std::string mode = runnableMode(requestedMode);
    std::lock_guard lock(m_impl->mutex);
    for (const auto& task : m_impl->tasks) {
        if (activeIn(task.modes, mode))
            return true;
    }
    for (const auto& entry : m_impl->timers) {
        if (entry.timer->isValid() && activeIn(entry.modes, mode))
            return true;
    }
    for (const auto& entry : m_impl->signalSources) {
        if (entry.source->isValid() && activeIn(entry.modes, mode))
            return true;
    }
    for (const auto& entry : m_impl->descriptorSources) {
        if (entry.source->isValid() && activeIn(entry.modes, mode))
            return true;
    }
    return false;
}

namespace {

// Holds everything swapped out of the loop, so it is destroyed after the lock is released.
struct Contents {
    std::deque<TaskEntry> tasks;
    std::vector<TimerEntry> timers;
    std::vector<SignalEntry> signalSources;
    std::vector<DescriptorEntry> descriptorSources;
};

} // namespace

// Empties the loop under the lock and clears any pending stop, then invalidates the removed timers
// outside the lock. The dropped tasks and sources are destroyed when this method returns.
void RunLoop::resetForTesting()
{
    Contents dropped;
    {
        std::lock_guard lock(m_impl->mutex);
        dropped.tasks.swap(m_impl->tasks);
        dropped.timers.swap(m_impl->timers);
        dropped.signalSources.swap(m_impl->signalSources);
        dropped.descriptorSources.swap(m_impl->descriptorSources);
        m_impl->knownModes = {kDefaultRunLoopMode};
        m_impl->stopRequested.store(false);
    }
    for (auto& entry : dropped.timers)
        entry.timer->invalidate();
}

// `terminated` is set before the reset, so perform and the add methods, which check it, drop
// anything posted meanwhile instead of refilling the loop. The wake lets a sleeping run return
// Finished.
void RunLoop::terminate()
{
    m_impl->terminated.store(true);
    resetForTesting();
    m_impl->wake();
}

void RunLoop::threadDidExit()
{
    terminate();
}

// HandledSource and TimedOut simply start another runMode; only Stopped and Finished end the loop.
void RunLoop::run()
{
    while (true) {
        auto result = runMode(kDefaultRunLoopMode, Date::distantFuture());
        if (result == RunResult::Stopped || result == RunResult::Finished)
            return;
    }
}

// Returns at the first result other than HandledSource: TimedOut at the limit, Stopped or
// Finished.
void RunLoop::runUntil(Date limit)
{
    while (true) {
        auto result = runMode(kDefaultRunLoopMode, limit);
        if (result != RunResult::HandledSource)
            return;
    }
}

RunLoop::RunResult RunLoop::runMode(const std::string& mode, Date limit)
{
    return runInternal(runnableMode(mode), limit, std::chrono::steady_clock::time_point::max(),
                       false);
}

// A fired timer counts as handled here, and `maxWait` bounds real time whatever the clock service
// reads. With a zero `maxWait`, one pass handles ready work and then returns TimedOut before
// polling, so descriptors are not checked.
bool RunLoop::runOnce(std::chrono::nanoseconds maxWait, const std::string& mode)
{
    auto realLimit = std::chrono::steady_clock::now() + maxWait;
    return runInternal(runnableMode(mode), Date::distantFuture(), realLimit, true) ==
           RunResult::HandledSource;
}

int RunLoop::fireDueTimers(const std::string& mode)
{
    int fired = 0;
    uint64_t passSeq;
    {
        std::lock_guard lock(m_impl->mutex);
        // Snapshots the next sequence number, so only timers with a lower `seq` are eligible in
        // this pass.
        passSeq = m_impl->nextTimerSeq; // timers added during this pass wait for the next one
    }
    while (!m_impl->terminated.load()) {
        std::shared_ptr<Timer> timer;
        double scheduledFor = 0;
        {
            std::lock_guard lock(m_impl->mutex);
            double now = Clock::now();
            TimerEntry* best = nullptr;
            double bestDate = 0;
            // Picks the earliest due timer, with ties going to the lower `seq`. For two timers
            // both due at 10.0 with seqs 3 and 5, seq 3 fires first.
            for (auto& entry : m_impl->timers) {
                if (entry.firing || entry.seq >= passSeq || !entry.timer->isValid() ||
                    !activeIn(entry.modes, mode))
                    continue;
                double date = entry.timer->fireSeconds();
                // For example, a fire date of 0.17 counts as due when the clock reads 0.1699999.
                if (date > now + kDueSlack)
                    continue;
                if (!best || date < bestDate || (date == bestDate && entry.seq < best->seq)) {
                    best = &entry;
                    bestDate = date;
                }
            }
            if (!best)
                break;
            timer = best->timer;
            scheduledFor = bestDate;
            // A repeating timer stays in the list, marked as firing, while its block runs.
            if (timer->repeats()) {
                best->firing = true;
            } else {
                // A one-shot timer leaves the loop before its block runs, so that a nested run
                // of the loop inside the block never fires it again.
                m_impl->timers.erase(m_impl->timers.begin() + (best - m_impl->timers.data()));
            }
        }

        // The block runs without the lock, so it can add, remove or reschedule timers, or run the
        // loop again.
        timer->fireScheduled();
        ++fired;

        if (!timer->repeats()) {
            timer->invalidate();
            continue;
        }
        std::lock_guard lock(m_impl->mutex);
        auto found = std::find_if(m_impl->timers.begin(), m_impl->timers.end(),
                                  [&](const TimerEntry& e) { return e.timer == timer; });
        // The timer was removed during its block, so there is nothing left to reschedule.
        if (found == m_impl->timers.end())
            continue;
        found->firing = false;
        // A block that moved its own fire date has chosen the next firing itself.
        if (!timer->isValid() || timer->fireSeconds() != scheduledFor)
            continue;
        // For example, with an interval of 1 and a firing scheduled for 10, if the real clock
        // reads 13.5 then behind is 3 and next is 14. If a manual clock reads 13.5 instead, next
        // stays 11; since the timer is still eligible in this pass, the loop fires it for 11, 12
        // and 13 in turn. When a manual clock is more than 1000 periods behind, the timer skips
        // ahead instead.
        double interval = timer->timeInterval();
        double next = scheduledFor + interval;
        double now = Clock::now();
        if (next <= now) {
            double behind = std::floor((now - scheduledFor) / interval);
            if (!Clock::isManual() || behind > kMaxCatchUpPeriods)
                next = scheduledFor + (behind + 1) * interval;
        }
        timer->setNextFireDate(next);
    }
    return fired;
}

// Runs eligible tasks in posting order; tasks in other modes stay queued in place. A requested
// stop ends the pass after the current task and leaves the rest queued.
int RunLoop::runTasks(const std::string& mode)
{
    uint64_t passSeq;
    {
        std::lock_guard lock(m_impl->mutex);
        passSeq = m_impl->nextTaskSeq; // tasks posted while this pass runs wait for the next one
    }
    int ran = 0;
    while (!m_impl->terminated.load()) {
        Task task;
        {
            std::lock_guard lock(m_impl->mutex);
            auto& tasks = m_impl->tasks;
            auto found = std::find_if(tasks.begin(), tasks.end(), [&](const TaskEntry& e) {
                return e.seq < passSeq && activeIn(e.modes, mode);
            });
            if (found == tasks.end())
                break;
            task = std::move(found->task);
            tasks.erase(found);
        }
        // The task runs without the lock, so it may post more work or run the loop again.
        task();
        // Released before the next task runs: whoever waits for this task's end is told now.
        task = nullptr;
        ++ran;
        if (m_impl->stopRequested.load())
            break;
    }
    return ran;
}

// The signalled sources are collected under the lock and performed outside it. A source is
// performed only when takeSignal succeeds at that moment, so one whose signal was already taken,
// by a nested run for example, is skipped.
int RunLoop::performSignalledSources(const std::string& mode)
{
    std::vector<std::shared_ptr<RunLoopSource>> signalled;
    {
        std::lock_guard lock(m_impl->mutex);
        for (const auto& entry : m_impl->signalSources) {
            if (entry.source->isSignalled() && activeIn(entry.modes, mode))
                signalled.push_back(entry.source);
        }
    }
    int performed = 0;
    for (const auto& source : signalled) {
        if (m_impl->terminated.load())
            break;
        if (!source->isValid() || !source->takeSignal())
            continue;
        if (auto callback = source->callback()) {
            callback();
            ++performed;
        }
    }
    return performed;
}

// Running a loop from a thread that does not own it aborts the process.
RunLoop::RunResult RunLoop::runInternal(const std::string& mode, Date limit,
                                        std::chrono::steady_clock::time_point realLimit,
                                        bool returnAfterTimers)
{
    if (!m_impl->isOwnerThread()) {
        std::fprintf(stderr, "RunLoop: a run loop can only be run by its own thread\n");
        std::abort();
    }
    // Keeps the loop alive while it runs, even if its thread's binding goes meanwhile.
    auto self = shared_from_this();
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->noteModeLocked(mode);
    }
    // `limit` is measured with the clock service, which may be manual; `realLimit` is measured
    // separately with the steady clock.
    const double limitSeconds = limit.timeIntervalSince1970();

    while (true) {
        if (m_impl->terminated.load())
            return RunResult::Finished;
        if (m_impl->stopRequested.exchange(false))
            return RunResult::Stopped;

        // The order is timers, then tasks, then signalled sources. In runMode, timer firings alone
        // do not end the run: the pass continues and the loop sleeps again.
        int timersFired = fireDueTimers(mode);
        int handled = runTasks(mode);
        handled += performSignalledSources(mode);
        if (m_impl->terminated.load())
            return RunResult::Finished;
        if (m_impl->stopRequested.exchange(false))
            return RunResult::Stopped;
        if (handled > 0 || (returnAfterTimers && timersFired > 0))
            return RunResult::HandledSource;

        // Each limit is checked against its own clock.
        double now = Clock::now();
        if (now >= limitSeconds)
            return RunResult::TimedOut;
        auto steadyNow = std::chrono::steady_clock::now();
        if (steadyNow >= realLimit)
            return RunResult::TimedOut;

        // Decide how long to sleep and on which descriptors.
        std::vector<pollfd> pollSet{{m_impl->wakeFd, POLLIN, 0}};
        std::vector<std::shared_ptr<FileDescriptorSource>> watched;
        double waitSeconds = std::numeric_limits<double>::infinity();
        {
            std::lock_guard lock(m_impl->mutex);
            // When runnable work is already pending, the timeout is zero and the poll only
            // collects descriptor readiness.
            if (m_impl->hasRunnableWorkLocked(mode)) {
                waitSeconds = 0;
            } else if (!Clock::isManual()) {
                // Real time: sleep until the next timer or the limit. Manual time only moves
                // through the clock service, which wakes every loop, so there is nothing to
                // time then.
                double until = limitSeconds;
                for (const auto& entry : m_impl->timers) {
                    if (!entry.firing && entry.timer->isValid() && activeIn(entry.modes, mode))
                        until = std::min(until, entry.timer->fireSeconds());
                }
                // For example, with a timer at now + 2.5 and the limit at now + 10, the wait is
                // 2.5 seconds. Timers that are firing are left out. Under a manual clock the wait
                // stays infinite unless realLimit bounds it.
                waitSeconds = std::max(0.0, until - now);
            }
            // Sources with no requested events, or not active in `mode`, are left out of the poll
            // set.
            for (const auto& entry : m_impl->descriptorSources) {
                unsigned events = entry.source->events();
                if (!entry.source->isValid() || events == FileDescriptorSource::kNone ||
                    !activeIn(entry.modes, mode))
                    continue;
                short pollEvents = 0;
                if (events & FileDescriptorSource::kReadable)
                    pollEvents |= POLLIN;
                if (events & FileDescriptorSource::kWritable)
                    pollEvents |= POLLOUT;
                pollSet.push_back({entry.source->fd(), pollEvents, 0});
                watched.push_back(entry.source);
            }
        }
        if (realLimit != std::chrono::steady_clock::time_point::max()) {
            double realLeft = std::chrono::duration<double>(realLimit - steadyNow).count();
            waitSeconds = std::min(waitSeconds, realLeft);
        }

        timespec timeout{};
        timespec* timeoutArg = nullptr;
        // An infinite wait passes a null timeout, so ppoll blocks until a wake or a descriptor is
        // ready. A finite wait is capped at 3600 seconds; 2.5, for example, becomes 2 seconds and
        // 500000000 nanoseconds.
        if (std::isfinite(waitSeconds)) {
            waitSeconds = std::min(waitSeconds, kMaxWaitSeconds);
            timeout.tv_sec = static_cast<time_t>(waitSeconds);
            timeout.tv_nsec =
                static_cast<long>((waitSeconds - static_cast<double>(timeout.tv_sec)) * 1e9);
            timeoutArg = &timeout;
        }
        int ready = ::ppoll(pollSet.data(), pollSet.size(), timeoutArg, nullptr);
        if (ready < 0) {
            // An interrupted wait restarts the pass, which checks termination and stop again.
            if (errno == EINTR)
                continue;
            std::perror("RunLoop: ppoll");
            std::abort();
        }
        // The counter is cleared so that the next ppoll blocks instead of returning at once.
        if (pollSet[0].revents & POLLIN)
            m_impl->drainWake();

        int descriptorsHandled = 0;
        // Slot 0 is the wake descriptor, so poll slot i pairs with watched[i - 1].
        for (size_t i = 1; i < pollSet.size(); ++i) {
            short revents = pollSet[i].revents;
            if (revents == 0)
                continue;
            auto& source = watched[i - 1];
            unsigned readyEvents = FileDescriptorSource::kNone;
            if (revents & (POLLIN | POLLPRI))
                readyEvents |= FileDescriptorSource::kReadable;
            if (revents & POLLOUT)
                readyEvents |= FileDescriptorSource::kWritable;
            if (revents & (POLLERR | POLLHUP | POLLNVAL))
                readyEvents |= FileDescriptorSource::kError;
            // A closed descriptor would be reported on every pass; report it once and stop.
            if (revents & POLLNVAL)
                source->setEvents(FileDescriptorSource::kNone);
            // Skips sources invalidated earlier in this pass, for example by a previous callback.
            if (!source->isValid())
                continue;
            if (auto callback = source->callback()) {
                callback(source->fd(), readyEvents);
                ++descriptorsHandled;
            }
        }
        // Only descriptor callbacks count as handled here. A timeout or a bare wake starts another
        // pass, which fires timers and checks the limits again.
        if (descriptorsHandled > 0)
            return RunResult::HandledSource;
    }
}

} // namespace ns
