#pragma once

// The process's uncaught-exception handler. An ns::Exception that nothing catches (one that
// escapes the main run loop out of main(), a platform thread's body or a worker job) ends in
// std::terminate; the handler is called there with the exception, on the thread that raised
// it, before the process ends abnormally (SIGABRT). The crash reporter hooks in here.

namespace ns {

class Exception;

using UncaughtExceptionHandler = void (*)(const Exception& exception);

/// Makes `handler` the uncaught-exception handler, replacing any other; nullptr removes it.
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
/// The installed handler, or nullptr.
UncaughtExceptionHandler uncaughtExceptionHandler();

} // namespace ns
