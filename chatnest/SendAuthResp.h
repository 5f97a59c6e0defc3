/*
 * A data holder of four optional texts, each absent until set. state is where the state sent with
 * a SendAuthReq comes back; nothing here compares the two, so a caller that needs them to match
 * must check it itself.
 */
#pragma once

// Chatnest's answer to an authorisation: a code on success.

#include <optional>
#include <string>

#include "chatnest/BaseResp.h"

class SendAuthResp : public BaseResp {
public:
    const std::optional<std::string>& code() const { return m_code; }
    void setCode(std::optional<std::string> code) { m_code = std::move(code); }
    const std::optional<std::string>& state() const { return m_state; }
    void setState(std::optional<std::string> state) { m_state = std::move(state); }
    const std::optional<std::string>& lang() const { return m_lang; }
    void setLang(std::optional<std::string> lang) { m_lang = std::move(lang); }
    const std::optional<std::string>& country() const { return m_country; }
    void setCountry(std::optional<std::string> country) { m_country = std::move(country); }

    std::string className() const override { return "SendAuthResp"; }

private:
    std::optional<std::string> m_code;
    std::optional<std::string> m_state;
    std::optional<std::string> m_lang;
    std::optional<std::string> m_country;
};
