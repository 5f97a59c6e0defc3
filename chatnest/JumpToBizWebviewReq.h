/*
 * A data holder: webType is a 32-bit integer starting at 0 that this class gives no meaning to,
 * and tousrname and extMsg are optional texts, absent until set.
 */
#pragma once

// Opens a business web view in Chatnest.

#include <cstdint>
#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class JumpToBizWebviewReq : public BaseReq {
public:
    int32_t webType() const { return m_webType; }
    void setWebType(int32_t webType) { m_webType = webType; }
    const std::optional<std::string>& tousrname() const { return m_tousrname; }
    void setTousrname(std::optional<std::string> tousrname) { m_tousrname = std::move(tousrname); }
    const std::optional<std::string>& extMsg() const { return m_extMsg; }
    void setExtMsg(std::optional<std::string> extMsg) { m_extMsg = std::move(extMsg); }

    // The fixed name returned in place of BaseReq's.
    std::string className() const override { return "JumpToBizWebviewReq"; }

private:
    int32_t m_webType = 0;
    std::optional<std::string> m_tousrname;
    std::optional<std::string> m_extMsg;
};
