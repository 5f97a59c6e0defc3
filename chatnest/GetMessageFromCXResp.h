/*
 * A data holder for the reply: an optional text, a shared CXMediaMessage and a bText flag that
 * starts false. CXMediaMessage is only declared here, so the header compiles without its
 * definition, and setMessage keeps the pointer, sharing the message with the caller.
 */
#pragma once

// The app's answer to Chatnest's request for content.

#include <memory>
#include <optional>
#include <string>

#include "chatnest/BaseResp.h"

class CXMediaMessage;

class GetMessageFromCXResp : public BaseResp {
public:
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text) { m_text = std::move(text); }
    const std::shared_ptr<CXMediaMessage>& message() const { return m_message; }
    void setMessage(std::shared_ptr<CXMediaMessage> message) { m_message = std::move(message); }
    bool bText() const { return m_bText; }
    void setBText(bool bText) { m_bText = bText; }

    std::string className() const override { return "GetMessageFromCXResp"; }

private:
    std::optional<std::string> m_text;
    std::shared_ptr<CXMediaMessage> m_message;
    bool m_bText = false;
};
