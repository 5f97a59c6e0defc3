#pragma once

// A request that travels between the app and Chatnest; the kinds derive from it.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Object.h"

class BaseReq : public ns::Object {
public:
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    const std::optional<std::string>& openID() const { return m_openID; }
    void setOpenID(std::optional<std::string> openID) { m_openID = std::move(openID); }

    std::string className() const override { return "BaseReq"; }

private:
    int32_t m_type = 0;
    std::optional<std::string> m_openID;
};
