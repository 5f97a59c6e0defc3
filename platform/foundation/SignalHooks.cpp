#include "foundation/SignalHooks.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "foundation/MainThread.h"

namespace ns {

namespace {

// Room for the handler and what a sanitizer adds to it; far more than the few frames used.
constexpr size_t kAlternateStackSize = 64 * 1024;

std::array<std::atomic<SignalHook>, NSIG> g_hooks{};
// The pipe from the handlers to the crash thread, made with the thread on the first hook.
int g_pipe[2] = {-1, -1};
std::once_flag g_crashThreadOnce;
std::atomic<pid_t> g_crashThreadId{0};
std::atomic<bool> g_crashing{false};

// What the handler notes of the crashed thread, published to the crash thread by the release
// store of the frame count before the pipe write (only the first crash gets this far).
constexpr int kMaxCrashFrames = 128;
void* g_crashFrames[kMaxCrashFrames];
std::atomic<int> g_crashFrameCount{0};
std::atomic<bool> g_crashOnMainThread{false};
// The crash thread's picture of the signal its hook runs for.
CrashSignal g_currentCrash;

// The instruction the signal interrupted, from the handler's context; 0 where unknown.
uintptr_t interruptedAddress(void* context)
{
    if (!context)
        return 0;
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(machine->pc);
#else
    (void)machine;
    return 0;
#endif
}

// Notes the interrupted stack, starting at the interrupted instruction so that the handler's
// own frames are left out. backtrace() was called once before any hook was set, so it no longer
// loads anything and only walks the stack here.
void noteCrashedThread(void* context)
{
    int count = ::backtrace(g_crashFrames, kMaxCrashFrames);
    uintptr_t interrupted = interruptedAddress(context);
    int first = 0;
    for (int i = 0; interrupted && i < count; ++i) {
        if (reinterpret_cast<uintptr_t>(g_crashFrames[i]) == interrupted) {
            first = i;
            break;
        }
    }
    for (int i = first; i < count; ++i)
        g_crashFrames[i - first] = g_crashFrames[i];
    g_crashOnMainThread.store(detail::isKnownMainThread(), std::memory_order_relaxed);
    g_crashFrameCount.store(count > first ? count - first : 0, std::memory_order_release);
}

// Ends the process with `signalNumber` from inside its handler: with the default action back,
// the signal raised now (blocked while the handler runs) is delivered as the handler returns,
// and a fault that returns simply happens again.
void endWithSignal(int signalNumber)
{
    restoreDefaultSignalAction(signalNumber);
    raise(signalNumber);
}

void onSignal(int signalNumber, siginfo_t*, void* context)
{
    int savedErrno = errno;
    if (g_crashing.exchange(true) || gettid() == g_crashThreadId.load() || g_pipe[1] < 0) {
        endWithSignal(signalNumber);
        errno = savedErrno;
        return;
    }
    noteCrashedThread(context);
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &signalNumber, sizeof signalNumber);
    // The crash thread ends the process; this thread only waits for it, with a bound for a hook
    // that never returns.
    for (int waited = 0; waited < kCrashHookTimeoutSeconds * 10; ++waited) {
        timespec tenth{0, 100'000'000};
        nanosleep(&tenth, nullptr);
    }
    endWithSignal(signalNumber);
    errno = savedErrno;
}

sigset_t crashSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kCrashSignals)
        sigaddset(&set, signalNumber);
    return set;
}

void crashThreadMain()
{
    g_crashThreadId.store(gettid());
    pthread_setname_np(pthread_self(), "ns.crash");
    // A signal sent to the whole process must reach a thread whose handler can hand it over.
    sigset_t crashSignals = crashSignalSet();
    pthread_sigmask(SIG_BLOCK, &crashSignals, nullptr);
    while (true) {
        int signalNumber = 0;
        ssize_t got = read(g_pipe[0], &signalNumber, sizeof signalNumber);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof signalNumber))
            return;
        if (signalNumber <= 0 || signalNumber >= NSIG)
            continue;
        int frames = g_crashFrameCount.load(std::memory_order_acquire);
        g_currentCrash.signalNumber = signalNumber;
        g_currentCrash.onMainThread = g_crashOnMainThread.load(std::memory_order_relaxed);
        for (int i = 0; i < frames; ++i)
            g_currentCrash.returnAddresses.push_back(reinterpret_cast<uintptr_t>(g_crashFrames[i]));
        if (SignalHook hook = g_hooks[static_cast<size_t>(signalNumber)].load())
            hook(signalNumber);
        restoreDefaultCrashSignalActions();
        restoreDefaultSignalAction(signalNumber);
        pthread_sigmask(SIG_UNBLOCK, &crashSignals, nullptr);
        raise(signalNumber);
        // Only a signal whose default action is to go on gets here.
        _exit(128 + signalNumber);
    }
}

void startCrashThread()
{
    if (pipe2(g_pipe, O_CLOEXEC) != 0) {
        std::perror("SignalHooks: pipe2");
        return;
    }
    // Never joined: it waits on the pipe for the life of the process.
    std::thread(crashThreadMain).detach();
}

struct AlternateStack {
    void* memory = nullptr;
    ~AlternateStack()
    {
        if (!memory)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(memory, kAlternateStackSize);
    }
};

thread_local AlternateStack t_alternateStack;

} // namespace

CrashSignal currentCrashSignal()
{
    if (gettid() != g_crashThreadId.load())
        return {};
    return g_currentCrash;
}

void setSignalHook(int signalNumber, SignalHook hook)
{
    if (signalNumber <= 0 || signalNumber >= NSIG || signalNumber == SIGKILL ||
        signalNumber == SIGSTOP)
        return;
    if (!hook) {
        restoreDefaultSignalAction(signalNumber);
        return;
    }
    std::call_once(g_crashThreadOnce, [] {
        // The first backtrace() loads the unwinder; a signal handler must not be the one to.
        void* warmUp[1];
        ::backtrace(warmUp, 1);
        startCrashThread();
    });
    detail::ensureAlternateSignalStack();
    g_hooks[static_cast<size_t>(signalNumber)].store(hook);
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void restoreDefaultSignalAction(int signalNumber)
{
    if (signalNumber <= 0 || signalNumber >= NSIG)
        return;
    g_hooks[static_cast<size_t>(signalNumber)].store(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void restoreDefaultCrashSignalActions()
{
    for (int signalNumber : kCrashSignals)
        restoreDefaultSignalAction(signalNumber);
    restoreDefaultSignalAction(SIGPIPE);
}

namespace detail {

void ensureAlternateSignalStack()
{
    if (t_alternateStack.memory)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // the thread has one already (a sanitizer's, say)
    void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackSize);
        return;
    }
    t_alternateStack.memory = memory;
}

} // namespace detail

} // namespace ns
