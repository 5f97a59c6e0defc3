/*
 * A response that adds an optional language and country to what BaseResp carries; both stay empty
 * until set.
 */
#pragma once

// Chatnest's answer to a sent message.

#include <optional>
#include <string>

#include "chatnest/BaseResp.h"

class SendMessageToCXResp : public BaseResp {
public:
    const std::optional<std::string>& lang() const { return m_lang; }
    void setLang(std::optional<std::string> lang) { m_lang = std::move(lang); }
    const std::optional<std::string>& country() const { return m_country; }
    void setCountry(std::optional<std::string> country) { m_country = std::move(country); }

    std::string className() const override { return "SendMessageToCXResp"; }

private:
    // The SDK test expects a command-2010 record to reach the delegate as this type.
    std::optional<std::string> m_lang;
    std::optional<std::string> m_country;
};
