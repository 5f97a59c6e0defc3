#pragma once

// The main thread is the thread that first touches the platform (the program's main(), the test
// program's main thread). Objects that live on it check their callers with assertMainThread().

namespace ns {

/// Whether the calling thread is the main thread.
bool isMainThread();

namespace detail {
[[noreturn]] void mainThreadAssertionFailed(const char* file, unsigned line, const char* function);
/// Whether the calling thread is the main thread, once one is known (false before); safe inside
/// a signal handler, where isMainThread() is not.
bool isKnownMainThread() noexcept;
} // namespace detail

/// Aborts with the caller's location when called off the main thread (checked unless NDEBUG).
/// The location comes from the compiler's builtins rather than std::source_location, which the
/// clang of the fuzzing build does not offer with this standard library.
inline void assertMainThread(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                             const char* function = __builtin_FUNCTION())
{
#ifndef NDEBUG
    if (!isMainThread())
        detail::mainThreadAssertionFailed(file, line, function);
#else
    (void)file;
    (void)line;
    (void)function;
#endif
}

} // namespace ns
