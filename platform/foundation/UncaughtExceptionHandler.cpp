#include "foundation/UncaughtExceptionHandler.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "foundation/Exception.h"

namespace ns {

namespace {

std::atomic<UncaughtExceptionHandler> g_handler{nullptr};
std::terminate_handler g_previousTerminate = nullptr;
std::once_flag g_terminateHookOnce;
// A handler that itself ends in std::terminate on this thread is not called a second time.
thread_local bool t_handling = false;

[[noreturn]] void onTerminate()
{
    UncaughtExceptionHandler handler = g_handler.load();
    if (handler && !t_handling) {
        t_handling = true;
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const Exception& exception) {
                handler(exception);
            } catch (...) {
                // Only the platform's exceptions reach the handler; others end as they are.
            }
        }
    }
    // The standard library's handler names the exception on stderr, then aborts.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    std::call_once(g_terminateHookOnce,
                   [] { g_previousTerminate = std::set_terminate(onTerminate); });
    g_handler.store(handler);
}

UncaughtExceptionHandler uncaughtExceptionHandler()
{
    return g_handler.load();
}

} // namespace ns
