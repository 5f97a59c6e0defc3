#pragma once

// Helpers shared by the JSON library's tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Value.h"

namespace jsontest {

/// Deep equality that also compares kinds: the integer 1, the decimal 1.0 and a float 1 differ
/// here (they are equal for ns::Value's ==), and so do the two float zeros.
::testing::AssertionResult identical(const ns::Value& expected, const ns::Value& actual);

/// The contents of a file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

/// Captures ns::log lines for the life of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
    ns::LogSink m_previous;
};

} // namespace jsontest
