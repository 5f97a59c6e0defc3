/*
 * A plain data holder: lang and country are optional texts, absent until set, and className
 * overrides BaseReq's with the class's own fixed name.
 */
#pragma once

// Chatnest asks the app for content to send.

#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class GetMessageFromCXReq : public BaseReq {
public:
    const std::optional<std::string>& lang() const { return m_lang; }
    void setLang(std::optional<std::string> lang) { m_lang = std::move(lang); }
    const std::optional<std::string>& country() const { return m_country; }
    void setCountry(std::optional<std::string> country) { m_country = std::move(country); }

    std::string className() const override { return "GetMessageFromCXReq"; }

private:
    std::optional<std::string> m_lang;
    std::optional<std::string> m_country;
};
