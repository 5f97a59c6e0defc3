#pragma once

// Collects the log lines written while it lives, from any thread, and puts the previous sink
// back when it goes.

#include <memory>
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
    // Shared with the sink: a line that another thread is writing just as the capture goes
    // (its logger took the sink before it was put back) lands in lines still alive.
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    LogSink m_previous;
};

} // namespace ns::testing
