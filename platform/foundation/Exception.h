#pragma once

// The platform's raised exceptions (a name such as "NSInvalidArgumentException", a reason and
// user info) as a C++ exception. Only programming errors raise; expected failures are ns::Error.

#include <stdexcept>
#include <string>

#include "foundation/Value.h"

namespace ns {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, Dictionary userInfo = Dictionary())
        : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo))
    {}

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const Dictionary& userInfo() const { return m_userInfo; }
    const char* what() const noexcept override { return m_reason.c_str(); }

private:
    std::string m_name;
    std::string m_reason;
    Dictionary m_userInfo;
};

} // namespace ns
