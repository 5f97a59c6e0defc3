/*
 * Request that holds a list of shared card items. The setter takes the vector by value and moves
 * it in, so passing a temporary costs no element copies.
 */
#pragma once

// Adds cards to the user's Chatnest card package.

#include <memory>
#include <vector>

#include "chatnest/BaseReq.h"

class CXCardItem;

class AddCardToCXCardPackageReq : public BaseReq {
public:
    const std::vector<std::shared_ptr<CXCardItem>>& cardAry() const { return m_cardAry; }
    void setCardAry(std::vector<std::shared_ptr<CXCardItem>> cardAry)
    {
        m_cardAry = std::move(cardAry);
    }

    std::string className() const override { return "AddCardToCXCardPackageReq"; }

private:
    std::vector<std::shared_ptr<CXCardItem>> m_cardAry;
};
