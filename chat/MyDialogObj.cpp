#include "chat/MyDialogObj.h"

#include <tuple>

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

[[maybe_unused]] const bool kRegistered =
    (ns::registerCodingClass<MyDialogObj>(MyDialogObj::kClassName, {"DialogObj"}), true);

// Archives already on devices carry the success flag under this key.
constexpr const char* kSendSuccessKey = "isSendDidisSendDidSuccess";

ns::Value textOrNil(const std::string& text)
{
    return text.empty() ? ns::Value() : ns::Value(text);
}

} // namespace

bool MyDialogObj::hasSameContent(const MyDialogObj& other) const
{
    auto fields = [](const MyDialogObj& m) {
        return std::tie(m.m_myType, m.m_myMessage, m.m_sendTime, m.m_sendTimeInterval,
                        m.m_mySmallImagePath, m.m_myImageUrl, m.m_myImageName, m.m_myImagePath,
                        m.m_myVoiceUrl, m.m_myVoicePath, m.m_myVoiceWavName, m.m_myVoiceAmrName,
                        m.m_myVoiceTime, m.m_isSendServer, m.m_isSendDidSuccess,
                        m.m_isSourceFromServer);
    };
    return fields(*this) == fields(other);
}

void MyDialogObj::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeObject(textOrNil(m_myType), "myType");
    coder.encodeObject(textOrNil(m_myMessage), "myMessage");
    coder.encodeObject(textOrNil(m_sendTime), "sendTime");
    coder.encodeObject(textOrNil(m_sendTimeInterval), "sendTimeInterval");
    coder.encodeObject(textOrNil(m_mySmallImagePath), "mySmallImagePath");
    coder.encodeObject(textOrNil(m_myImageUrl), "myImageUrl");
    coder.encodeObject(textOrNil(m_myImageName), "myImageName");
    coder.encodeObject(textOrNil(m_myImagePath), "myImagePath");
    coder.encodeObject(textOrNil(m_myVoicePath), "myVoicePath");
    coder.encodeObject(textOrNil(m_myVoiceWavName), "myVoiceWavName");
    coder.encodeObject(textOrNil(m_myVoiceAmrName), "myVoiceAmrName");
    coder.encodeObject(textOrNil(m_myVoiceTime), "myVoiceTime");
    coder.encodeObject(textOrNil(m_myVoiceUrl), "myVoiceUrl");
    coder.encodeBool(m_isSendServer, "isSendServer");
    coder.encodeBool(m_isSendDidSuccess, kSendSuccessKey);
    coder.encodeBool(m_isSourceFromServer, "isSourceFromServer");
}

void MyDialogObj::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto text = [&](const char* key) { return coder.decodeObjectForKey(key).stringValue(); };
    m_myType = text("myType");
    m_myMessage = text("myMessage");
    m_sendTime = text("sendTime");
    m_sendTimeInterval = text("sendTimeInterval");
    m_mySmallImagePath = text("mySmallImagePath");
    m_myImageUrl = text("myImageUrl");
    m_myImageName = text("myImageName");
    m_myImagePath = text("myImagePath");
    m_myVoicePath = text("myVoicePath");
    m_myVoiceWavName = text("myVoiceWavName");
    m_myVoiceAmrName = text("myVoiceAmrName");
    m_myVoiceTime = text("myVoiceTime");
    m_myVoiceUrl = text("myVoiceUrl");
    m_isSendServer = coder.decodeBoolForKey("isSendServer");
    m_isSendDidSuccess = coder.decodeBoolForKey(kSendSuccessKey);
    m_isSourceFromServer = coder.decodeBoolForKey("isSourceFromServer");
}
