/*
 * A data holder for six payment fields: five optional texts and timeStamp, each set on its own,
 * with no check between them. className overrides BaseReq's with the class's own fixed name.
 */
#pragma once

// Asks Chatnest to pay a prepared order.

#include <cstdint>
#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class PayReq : public BaseReq {
public:
    const std::optional<std::string>& partnerId() const { return m_partnerId; }
    void setPartnerId(std::optional<std::string> partnerId) { m_partnerId = std::move(partnerId); }
    const std::optional<std::string>& prepayId() const { return m_prepayId; }
    void setPrepayId(std::optional<std::string> prepayId) { m_prepayId = std::move(prepayId); }
    const std::optional<std::string>& nonceStr() const { return m_nonceStr; }
    void setNonceStr(std::optional<std::string> nonceStr) { m_nonceStr = std::move(nonceStr); }
    // Unsigned 32 bits, so it holds 0 to 4294967295 and starts at 0 until set.
    uint32_t timeStamp() const { return m_timeStamp; }
    void setTimeStamp(uint32_t timeStamp) { m_timeStamp = timeStamp; }
    const std::optional<std::string>& package() const { return m_package; }
    void setPackage(std::optional<std::string> package) { m_package = std::move(package); }
    // Stored as given; nothing here computes or checks it.
    const std::optional<std::string>& sign() const { return m_sign; }
    void setSign(std::optional<std::string> sign) { m_sign = std::move(sign); }

    std::string className() const override { return "PayReq"; }

private:
    std::optional<std::string> m_partnerId;
    std::optional<std::string> m_prepayId;
    std::optional<std::string> m_nonceStr;
    uint32_t m_timeStamp = 0;
    std::optional<std::string> m_package;
    std::optional<std::string> m_sign;
};
