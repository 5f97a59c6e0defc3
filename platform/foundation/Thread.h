#pragma once

// ns::Thread is a thread of the platform: it has a name, its own run loop (made before it
// starts, so work can be posted to it at once) and a cancelled flag its body may poll. The main
// thread and threads the platform did not start are represented too, through current() and
// mainThread(). Every thread the platform starts ends at process exit: its run loop stops and it
// is cancelled, so a body that loops must return once isCancelled() is set (or simply call
// runLoop()->run(), which returns then).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Object.h"
#include "foundation/ProcessExit.h"

namespace ns {

class RunLoop;

class Thread : public Object, public std::enable_shared_from_this<Thread> {
    struct Key {};

public:
    using Body = std::function<void()>;

    /// A new thread that will run `body` once started.
    static std::shared_ptr<Thread> make(Body body, std::string name = {});
    /// Starts a new thread running `body` at once; the caller need not keep it.
    static std::shared_ptr<Thread> detachNewThread(Body body, std::string name = {});
    /// Starts a new thread whose body runs its run loop until the thread is cancelled or the
    /// process exits; work reaches it through performOnThread() or its runLoop().
    static std::shared_ptr<Thread> startThreadWithRunLoop(std::string name);

    /// The calling thread (a platform thread, the main thread, or any other thread).
    static std::shared_ptr<Thread> current();
    /// The main thread.
    static std::shared_ptr<Thread> mainThread();
    /// Whether the calling thread is the main thread.
    static bool isMainThread();

    Thread(Key, Body body, std::string name);
    ~Thread() override;

    /// Starts the thread; later calls, and calls while the process exits, do nothing.
    void start();
    /// Sets the flag the body polls, and stops the current run of the thread's loop so that a
    /// body waiting there sees it.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    bool isExecuting() const;
    bool isFinished() const;
    /// Blocks until the body has returned (never call it on the thread itself).
    void waitUntilFinished();

    /// Whether this is the main thread.
    bool isMain() const;
    std::string name() const;
    /// Names the thread (shown by debuggers; the system keeps the first 15 bytes).
    void setName(std::string name);
    /// The thread's run loop.
    std::shared_ptr<RunLoop> runLoop() const { return m_runLoop; }

    std::string className() const override { return "NSThread"; }
    std::string description() const override;

private:
    enum class Status { NotStarted, Executing, Finished };
    friend void detail::ensureExitHandler();
    static void endAllThreadsAtExit();
    static std::shared_ptr<Thread> adopt(std::shared_ptr<RunLoop> loop, bool isMain);
    void run();
    void markFinished();

    mutable std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    Body m_body;
    std::string m_name;
    Status m_status = Status::NotStarted;
    std::atomic<bool> m_cancelled{false};
    bool m_isMain = false;
    bool m_runsLoopUntilCancelled = false;
    std::atomic<bool> m_started{false};
    std::shared_ptr<RunLoop> m_runLoop;
};

} // namespace ns
