#pragma once

// Collects the log lines written while it lives, from any thread, and puts the previous sink
// back when it goes.

#include <mutex>
#include <string>
#include <vector>

#include "foundation/Log.h"

namespace ns::testing {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// A copy of the lines written so far, in order.
    std::vector<std::string> lines() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    LogSink m_previous;
};

} // namespace ns::testing
