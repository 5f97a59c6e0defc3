#pragma once

// The system log. ns::log always prints (to standard error, with a time stamp and the process
// name, as the platform's log does); tests can install a sink to capture the lines instead.

#include <functional>
#include <string>
#include <string_view>

namespace ns {

/// Prints one line to the system log.
void log(std::string_view message);

/// Receives every logged line (without the time-stamp prefix). An empty function restores
/// printing to standard error. Returns the previous sink.
using LogSink = std::function<void(std::string_view line)>;
LogSink setLogSink(LogSink sink);

} // namespace ns
