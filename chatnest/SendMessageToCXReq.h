/*
 * A plain request value holding optional text, a shared media message, a flag that chooses between
 * them, and a scene number. Each field has a getter and a setter; the setter takes its argument by
 * value and moves it in. className reports the type's name.
 */
#pragma once

// Sends a text (bText) or a media message to a Chatnest chat (scene 0) or the timeline (1).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "chatnest/BaseReq.h"

class CXMediaMessage;

class SendMessageToCXReq : public BaseReq {
public:
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text) { m_text = std::move(text); }
    const std::shared_ptr<CXMediaMessage>& message() const { return m_message; }
    void setMessage(std::shared_ptr<CXMediaMessage> message) { m_message = std::move(message); }
    bool bText() const { return m_bText; }
    void setBText(bool bText) { m_bText = bText; }
    int32_t scene() const { return m_scene; }
    void setScene(int32_t scene) { m_scene = scene; }

    std::string className() const override { return "SendMessageToCXReq"; }

private:
    std::optional<std::string> m_text;
    std::shared_ptr<CXMediaMessage> m_message;
    // By default the request is not text and goes to scene 0.
    bool m_bText = false;
    int32_t m_scene = 0;
};
