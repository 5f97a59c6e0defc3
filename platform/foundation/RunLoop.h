#pragma once

// ns::RunLoop is the event loop of one thread: it runs tasks posted to it (from any thread),
// fires its timers on the clock service's time, performs signalled sources and waits on file
// descriptors, and otherwise sleeps in poll() until one of them needs it. Each thread has one,
// made on first use; the main thread's is RunLoop::main(). A thread runs its own loop; every
// other method may be called from any thread.
//
// Timers, tasks and sources are scheduled in modes. A loop running in a mode handles only what
// is scheduled in that mode; kRunLoopCommonModes stands for the common set, which is the default
// mode. kDefaultRunLoopMode is where most work goes; a private mode lets a thread wait for one
// thing without running anything else.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Date.h"

namespace ns {

class Timer;
class RunLoopSource;
class FileDescriptorSource;

/// The mode in which run loops normally run.
inline constexpr const char* kDefaultRunLoopMode = "default";
/// Scheduling in this pseudo-mode makes an item run in every common mode (the default mode).
inline constexpr const char* kRunLoopCommonModes = "common";

class RunLoop : public std::enable_shared_from_this<RunLoop> {
    struct Key {};

public:
    using Task = std::function<void()>;
    using Modes = std::vector<std::string>;

    /// Why one run of the loop returned.
    enum class RunResult {
        Finished,      ///< the loop's thread is ending (process exit): nothing will run any more
        Stopped,       ///< stop() was called
        TimedOut,      ///< the limit came first
        HandledSource, ///< a task, a source or a file descriptor was handled
    };

    explicit RunLoop(Key);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    /// The calling thread's run loop, made on first use.
    static std::shared_ptr<RunLoop> current();
    /// The main thread's run loop.
    static std::shared_ptr<RunLoop> main();
    /// Wakes every run loop of the process so that each looks at its timers again (the clock
    /// service calls it whenever manual time moves).
    static void wakeAll();

    /// Queues `task` to run on this loop's thread when it runs in one of `modes`; posts from one
    /// thread run in the order posted. A loop whose thread has ended drops the task at once.
    void perform(Task task, const Modes& modes = {kRunLoopCommonModes});
    /// Schedules `timer` in `mode`. A timer belongs to one run loop (it may be in several modes
    /// of it); adding it to a second loop, or adding an invalid timer, does nothing.
    void addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode);
    /// Schedules a signalled source in `mode` until it is removed or invalidated.
    void addSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode);
    void removeSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode);
    /// Watches a file descriptor in `mode` until the source is removed or invalidated.
    void addSource(const std::shared_ptr<FileDescriptorSource>& source, const std::string& mode);
    void removeSource(const std::shared_ptr<FileDescriptorSource>& source, const std::string& mode);

    /// Interrupts the loop's wait so that it looks at its timers and sources again.
    void wakeUp();
    /// Makes the innermost run of this loop return RunResult::Stopped (or the next run, when
    /// the loop is not running).
    void stop();

    /// Runs in the default mode until stop() or the end of the thread.
    void run();
    /// Runs in the default mode until `limit` (clock-service time), stop() or the thread's end.
    void runUntil(Date limit);
    /// Runs in `mode` until one task or source has been handled, `limit` (clock-service time)
    /// has come, or stop(); timers due meanwhile fire without ending the run.
    RunResult runMode(const std::string& mode, Date limit);
    /// Handles what is due in `mode`; when nothing was, waits at most `maxWait` of real time for
    /// something to happen and handles that. Answers whether anything (a timer included) ran.
    /// Test helpers pump the main loop with it: its bound is real time even with a manual clock.
    bool runOnce(std::chrono::nanoseconds maxWait, const std::string& mode = kDefaultRunLoopMode);

    /// The modes of the loop: the default mode first, then every mode something was scheduled
    /// in or the loop ran in (the common-modes pseudo-mode is not one).
    Modes allModes() const;
    /// Whether the loop has anything scheduled that `mode` would handle now or later: a task,
    /// a valid timer or a source.
    bool hasInputs(const std::string& mode = kDefaultRunLoopMode) const;
    /// Invalidates every timer, drops every task and source and forgets the modes; test set-up
    /// calls it on the main loop so that nothing one test left behind reaches the next.
    void resetForTesting();

private:
    friend class Timer;
    friend class RunLoopSource;
    friend class FileDescriptorSource;
    friend class Thread;
    struct Impl;
    struct ThreadBinding;
    static ThreadBinding& threadBinding();

    static std::shared_ptr<RunLoop> make();
    void adoptCurrentThread();
    /// Whether the calling thread is the one that runs this loop.
    bool isOwnThread() const;
    void terminate();
    void threadDidExit();
    void removeTimer(const Timer* timer);
    void removeSignalSource(const RunLoopSource* source);
    void removeDescriptorSource(const FileDescriptorSource* source);
    RunResult runInternal(const std::string& mode, Date limit,
                          std::chrono::steady_clock::time_point realLimit, bool returnAfterTimers);
    int fireDueTimers(const std::string& mode);
    int runTasks(const std::string& mode);
    int performSignalledSources(const std::string& mode);

    std::unique_ptr<Impl> m_impl;
};

} // namespace ns
