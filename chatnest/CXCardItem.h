/*
 * Holds one card's id, extra message and state, which are stored as given. cxlimits::kName (1024)
 * limits the id and cxlimits::kExtMsg (2048) limits the message, but only when the card is packed.
 */
#pragma once

// One card of a card-package request or answer.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Object.h"

class CXCardItem : public ns::Object {
public:
    const std::optional<std::string>& cardId() const { return m_cardId; }
    void setCardId(std::optional<std::string> cardId) { m_cardId = std::move(cardId); }
    const std::optional<std::string>& extMsg() const { return m_extMsg; }
    void setExtMsg(std::optional<std::string> extMsg) { m_extMsg = std::move(extMsg); }
    uint32_t cardState() const { return m_cardState; }
    void setCardState(uint32_t cardState) { m_cardState = cardState; }

    std::string className() const override { return "CXCardItem"; }

private:
    std::optional<std::string> m_cardId;
    std::optional<std::string> m_extMsg;
    // The state is zero until it is set.
    uint32_t m_cardState = 0;
};
