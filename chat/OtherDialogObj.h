#pragma once

// OtherDialogObj is one message of the support staff in the feedback chat, always shown as
// text. Archived as class "OtherDialogObj" (below "DialogObj"); an empty text is archived as nil.

#include <memory>
#include <string>

#include "chat/DialogObj.h"
#include "foundation/Coding.h"

class OtherDialogObj : public DialogObj, public ns::Coding {
public:
    static constexpr const char* kClassName = "OtherDialogObj";

    OtherDialogObj() = default;
    static std::shared_ptr<OtherDialogObj> make() { return std::make_shared<OtherDialogObj>(); }
    /// An independent copy (an archive snapshot taken on the main thread).
    std::shared_ptr<OtherDialogObj> copy() const { return std::make_shared<OtherDialogObj>(*this); }

    std::string className() const override { return kClassName; }

    /// The text shown.
    const std::string& otherMessage() const { return m_otherMessage; }
    void setOtherMessage(std::string value) { m_otherMessage = std::move(value); }
    /// Kept and archived; nothing sets it.
    const std::string& sendTime() const { return m_sendTime; }
    void setSendTime(std::string value) { m_sendTime = std::move(value); }
    /// The server's "msgType" of a history item.
    const std::string& messageType() const { return m_messageType; }
    void setMessageType(std::string value) { m_messageType = std::move(value); }
    /// Whole seconds since 1970, as text: the server's "msgTime", or when a send reply's answer
    /// arrived.
    const std::string& messageTime() const { return m_messageTime; }
    void setMessageTime(std::string value) { m_messageTime = std::move(value); }

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

private:
    std::string m_otherMessage;
    std::string m_sendTime;
    std::string m_messageType;
    std::string m_messageTime;
};
