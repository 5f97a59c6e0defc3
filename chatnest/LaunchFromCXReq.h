/*
 * A data holder: a shared CXMediaMessage, null until set, and optional lang and country texts.
 * CXMediaMessage is only declared, so code that reads the message must include its own header.
 */
#pragma once

// Chatnest launched the app with a message.

#include <memory>
#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class CXMediaMessage;

class LaunchFromCXReq : public BaseReq {
public:
    const std::shared_ptr<CXMediaMessage>& message() const { return m_message; }
    // Stores the pointer itself, so the message is shared with whoever set it.
    void setMessage(std::shared_ptr<CXMediaMessage> message) { m_message = std::move(message); }
    const std::optional<std::string>& lang() const { return m_lang; }
    void setLang(std::optional<std::string> lang) { m_lang = std::move(lang); }
    const std::optional<std::string>& country() const { return m_country; }
    void setCountry(std::optional<std::string> country) { m_country = std::move(country); }

    std::string className() const override { return "LaunchFromCXReq"; }

private:
    std::shared_ptr<CXMediaMessage> m_message;
    std::optional<std::string> m_lang;
    std::optional<std::string> m_country;
};
