#include "foundation/MainThread.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ns {

namespace {

std::once_flag g_mainThreadOnce;
std::thread::id g_mainThreadId;

} // namespace

bool isMainThread()
{
    // The first caller becomes the main thread; call_once publishes the id to every later caller.
    std::call_once(g_mainThreadOnce, [] { g_mainThreadId = std::this_thread::get_id(); });
    return std::this_thread::get_id() == g_mainThreadId;
}

namespace detail {

void mainThreadAssertionFailed(const char* file, unsigned line, const char* function)
{
    std::fprintf(stderr, "%s:%u: %s must run on the main thread\n", file, line, function);
    std::abort();
}

} // namespace detail

} // namespace ns
