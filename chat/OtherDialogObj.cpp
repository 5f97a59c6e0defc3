/*
 * Archives a staff message's four texts, each under its own key, and restores them from the same
 * keys. The class is registered under its archive name so that an unarchiver can rebuild it.
 */
#include "chat/OtherDialogObj.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

// The registration runs once, during static initialization, as a side effect of the comma
// expression; the bool only gives that call somewhere to live.
[[maybe_unused]] const bool kRegistered =
    (ns::registerCodingClass<OtherDialogObj>(OtherDialogObj::kClassName, {"DialogObj"}), true);

ns::Value textOrNil(const std::string& text)
{
    return text.empty() ? ns::Value() : ns::Value(text);
}

} // namespace

void OtherDialogObj::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeObject(textOrNil(m_otherMessage), "otherMessage");
    coder.encodeObject(textOrNil(m_sendTime), "sendTime");
    coder.encodeObject(textOrNil(m_messageType), "messageType");
    coder.encodeObject(textOrNil(m_messageTime), "messageTime");
}

void OtherDialogObj::initWithCoder(ns::KeyedUnarchiver& coder)
{
    // Each field is read under the key encodeWithCoder wrote it with, so renaming a key on one
    // side loses that field in archives already stored.
    auto text = [&](const char* key) { return coder.decodeObjectForKey(key).stringValue(); };
    m_otherMessage = text("otherMessage");
    m_sendTime = text("sendTime");
    m_messageType = text("messageType");
    m_messageTime = text("messageTime");
}
