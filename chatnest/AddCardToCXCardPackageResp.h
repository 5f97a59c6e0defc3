/*
 * Response that holds the shared card items in a vector. The getter returns a const reference,
 * which stays valid only while the response lives and until setCardAry replaces the vector.
 */
#pragma once

// Chatnest's answer to added cards: the cards it took.

#include <memory>
#include <vector>

#include "chatnest/BaseResp.h"

class CXCardItem;

class AddCardToCXCardPackageResp : public BaseResp {
public:
    const std::vector<std::shared_ptr<CXCardItem>>& cardAry() const { return m_cardAry; }
    void setCardAry(std::vector<std::shared_ptr<CXCardItem>> cardAry)
    {
        m_cardAry = std::move(cardAry);
    }

    std::string className() const override { return "AddCardToCXCardPackageResp"; }

private:
    std::vector<std::shared_ptr<CXCardItem>> m_cardAry;
};
