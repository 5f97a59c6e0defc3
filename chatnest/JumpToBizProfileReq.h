/*
 * A data holder: username and extMsg are optional texts, absent until set, and profileType is a
 * 32-bit integer starting at 0 that this class gives no meaning to.
 */
#pragma once

// Opens a business profile in Chatnest.

#include <cstdint>
#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class JumpToBizProfileReq : public BaseReq {
public:
    const std::optional<std::string>& username() const { return m_username; }
    void setUsername(std::optional<std::string> username) { m_username = std::move(username); }
    const std::optional<std::string>& extMsg() const { return m_extMsg; }
    void setExtMsg(std::optional<std::string> extMsg) { m_extMsg = std::move(extMsg); }
    int32_t profileType() const { return m_profileType; }
    void setProfileType(int32_t profileType) { m_profileType = profileType; }

    // The fixed name returned in place of BaseReq's.
    std::string className() const override { return "JumpToBizProfileReq"; }

private:
    std::optional<std::string> m_username;
    std::optional<std::string> m_extMsg;
    int32_t m_profileType = 0;
};
