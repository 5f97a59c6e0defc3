#include "testmain/LogCapture.h"

namespace ns::testing {

LogCapture::LogCapture()
    : m_previous(setLogSink([this](std::string_view line) {
          std::lock_guard lock(m_mutex);
          m_lines.emplace_back(line);
      }))
{}

LogCapture::~LogCapture()
{
    setLogSink(std::move(m_previous));
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

} // namespace ns::testing
