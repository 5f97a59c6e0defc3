#pragma once

// The main thread is the thread that first touches the platform (the program's main(), the test
// program's main thread). Objects that live on it check their callers with assertMainThread().

#include <source_location>

namespace ns {

/// Whether the calling thread is the main thread.
bool isMainThread();

namespace detail {
[[noreturn]] void mainThreadAssertionFailed(const std::source_location& where);
}

/// Aborts with the caller's location when called off the main thread (checked unless NDEBUG).
inline void assertMainThread(const std::source_location& where = std::source_location::current())
{
#ifndef NDEBUG
    if (!isMainThread())
        detail::mainThreadAssertionFailed(where);
#else
    (void)where;
#endif
}

} // namespace ns
