/*
 * A data holder adding to BaseResp one optional text, returnKey, absent until set; className gives
 * the class's own fixed name.
 */
#pragma once

// Chatnest's answer to a payment.

#include <optional>
#include <string>

#include "chatnest/BaseResp.h"

class PayResp : public BaseResp {
public:
    const std::optional<std::string>& returnKey() const { return m_returnKey; }
    void setReturnKey(std::optional<std::string> returnKey) { m_returnKey = std::move(returnKey); }

    std::string className() const override { return "PayResp"; }

private:
    std::optional<std::string> m_returnKey;
};
