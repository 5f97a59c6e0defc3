#pragma once

// The platform's raised exceptions (a name such as "NSInvalidArgumentException", a reason and
// user info) as a C++ exception. Only programming errors raise; expected failures are ns::Error.
// An exception records the return addresses of the stack that made it, so that a crash report
// can show where it was raised.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace ns {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, Dictionary userInfo = Dictionary());
    /// An exception that stands for a crash elsewhere: it carries `callStack` (the crashed
    /// thread's return addresses, innermost first) instead of the stack that made it.
    Exception(std::string name, std::string reason, Dictionary userInfo,
              std::vector<uintptr_t> callStack);

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const Dictionary& userInfo() const { return m_userInfo; }
    const char* what() const noexcept override { return m_reason.c_str(); }

    /// The return addresses of the stack where the exception was made, innermost first.
    const std::vector<uintptr_t>& callStackReturnAddresses() const { return m_callStack; }
    /// One line for each return address, as backtrace_symbols writes them.
    std::vector<std::string> callStackSymbols() const;

private:
    std::string m_name;
    std::string m_reason;
    Dictionary m_userInfo;
    std::vector<uintptr_t> m_callStack;
};

/// The platform's symbolizer: one line for each address, as backtrace_symbols writes them
/// ("program(function+0x1c) [0x55d0c2a1b2c3]").
std::vector<std::string> symbolsForReturnAddresses(const std::vector<uintptr_t>& addresses);

} // namespace ns
