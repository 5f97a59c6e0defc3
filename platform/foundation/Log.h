#pragma once

// The system log. ns::log always prints (to standard error, with a time stamp and the process
// name, as the platform's log does); tests can install a sink to capture the lines instead.
// Traces (NS_TRACE) are diagnostic lines printed only while tracing is switched on; the app
// switches it with its settings' log switch. Both are safe to call from any thread.

#include <functional>
#include <string>
#include <string_view>

#include "foundation/Format.h"

namespace ns {

/// Prints one line to the system log, as it stands (no "%" processing).
void log(std::string_view message);

/// Prints one line formatted by ns::format, e.g. ns::log("reply %@", dictionary). Without
/// arguments the one-argument log() above prints the text as it stands.
template <typename First, typename... Rest>
void log(std::string_view format, const First& first, const Rest&... rest)
{
    log(std::string_view(ns::format(format, first, rest...)));
}

/// Receives every logged line (without the time-stamp prefix). An empty function restores
/// printing to standard error. Returns the previous sink.
using LogSink = std::function<void(std::string_view line)>;
LogSink setLogSink(LogSink sink);

/// Switches traces on or off (off at start).
void setTraceEnabled(bool enabled);
bool isTraceEnabled();

namespace detail {
/// Logs a trace line "%s [%d] \n%@": the function's name, the line, then the message.
void trace(std::string_view prettyFunction, int line, std::string_view message);
/// "Class::method" from a compiler's full function signature ("static int Class::method(int)").
std::string functionName(std::string_view prettyFunction);
} // namespace detail

} // namespace ns

/// Prints a trace line when tracing is on: the calling function's name and line, a new line,
/// then the message formatted by ns::format. The arguments are not evaluated when it is off.
#define NS_TRACE(...)                                                                              \
    do {                                                                                           \
        if (::ns::isTraceEnabled())                                                                \
            ::ns::detail::trace(__PRETTY_FUNCTION__, __LINE__, ::ns::format(__VA_ARGS__));         \
    } while (false)
