#pragma once

// An answer that travels between the app and Chatnest; the kinds derive from it. errCode 0 is
// success.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Object.h"

class BaseResp : public ns::Object {
public:
    int32_t errCode() const { return m_errCode; }
    void setErrCode(int32_t errCode) { m_errCode = errCode; }
    const std::optional<std::string>& errStr() const { return m_errStr; }
    void setErrStr(std::optional<std::string> errStr) { m_errStr = std::move(errStr); }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }

    std::string className() const override { return "BaseResp"; }

private:
    int32_t m_errCode = 0;
    std::optional<std::string> m_errStr;
    int32_t m_type = 0;
};
