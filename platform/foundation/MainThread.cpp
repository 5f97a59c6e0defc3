#include "foundation/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ns {

namespace {

std::once_flag g_mainThreadOnce;
std::thread::id g_mainThreadId;
// Set once g_mainThreadId holds the main thread; read by signal handlers, which may not wait.
std::atomic<bool> g_mainThreadKnown{false};

} // namespace

bool isMainThread()
{
    // The first caller becomes the main thread; call_once publishes the id to every later caller.
    std::call_once(g_mainThreadOnce, [] {
        g_mainThreadId = std::this_thread::get_id();
        g_mainThreadKnown.store(true, std::memory_order_release);
    });
    return std::this_thread::get_id() == g_mainThreadId;
}

namespace detail {

bool isKnownMainThread() noexcept
{
    return g_mainThreadKnown.load(std::memory_order_acquire) &&
           std::this_thread::get_id() == g_mainThreadId;
}

void mainThreadAssertionFailed(const char* file, unsigned line, const char* function)
{
    std::fprintf(stderr, "%s:%u: %s must run on the main thread\n", file, line, function);
    std::abort();
}

} // namespace detail

} // namespace ns
