/*
 * Installs a sink that appends each line, under a mutex, to a co-owned vector; destruction
 * reinstates the earlier sink.
 */
#include "testmain/LogCapture.h"

namespace ns::testing {

// m_lines is declared before m_previous, so it already exists when the lambda copies it.
LogCapture::LogCapture()
    : m_previous(setLogSink([lines = m_lines](std::string_view line) {
          std::lock_guard lock(lines->mutex);
          lines->lines.emplace_back(line);
      }))
{}

LogCapture::~LogCapture()
{
    setLogSink(std::move(m_previous));
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_lines->mutex);
    return m_lines->lines;
}

} // namespace ns::testing
