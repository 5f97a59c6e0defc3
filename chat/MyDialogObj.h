#pragma once

// MyDialogObj is one of the user's own messages of the feedback chat, a text, photo or voice
// message, sent from this device or read back from the server's history. Besides its content it
// carries where its media files are (in Documents, or on the server) and its send state, which
// the bubbles show:
//
//   isSendServer  isSendDidSuccess  state
//   false         any               being sent
//   true          true              sent (every message read from the server)
//   true          false             failed
//
// Archived as class "MyDialogObj" (below "DialogObj"); the success flag goes under the key
// "isSendDidisSendDidSuccess", which archives already on devices carry. An empty text stands
// for no value and is archived as nil.
//
// A message sent from this device also keeps the "createTime" of its latest uploads (archived
// under "createTimes"): the server's history returns it as the item's "msgTime", which is how a
// message stored by the server whose answer never arrived is known again in the history.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chat/DialogObj.h"
#include "foundation/Coding.h"

class MyDialogObj : public DialogObj, public ns::Coding {
public:
    static constexpr const char* kClassName = "MyDialogObj";
    /// The message types, as the chat's type list holds them and the server's "msgType" says.
    static constexpr const char* kTextType = "text";
    static constexpr const char* kImageType = "image";
    static constexpr const char* kMusicType = "music";

    MyDialogObj() = default;
    static std::shared_ptr<MyDialogObj> make() { return std::make_shared<MyDialogObj>(); }
    /// An independent copy (an archive snapshot taken on the main thread).
    std::shared_ptr<MyDialogObj> copy() const { return std::make_shared<MyDialogObj>(*this); }

    std::string className() const override { return kClassName; }

    /// "text", "image" or "music".
    const std::string& myType() const { return m_myType; }
    void setMyType(std::string value) { m_myType = std::move(value); }
    /// The text of a text message; for a message read from the server, its "msgContent" (the
    /// file's address for a photo or voice message).
    const std::string& myMessage() const { return m_myMessage; }
    void setMyMessage(std::string value) { m_myMessage = std::move(value); }
    /// Local time of the message, "yyyy-MM-dd HH:mm:ss".
    const std::string& sendTime() const { return m_sendTime; }
    void setSendTime(std::string value) { m_sendTime = std::move(value); }
    /// Whole seconds since 1970 when a photo was taken into the chat; names its files.
    const std::string& sendTimeInterval() const { return m_sendTimeInterval; }
    void setSendTimeInterval(std::string value) { m_sendTimeInterval = std::move(value); }
    /// Full path of a photo's thumbnail.
    const std::string& mySmallImagePath() const { return m_mySmallImagePath; }
    void setMySmallImagePath(std::string value) { m_mySmallImagePath = std::move(value); }
    /// Address of a server photo.
    const std::string& myImageUrl() const { return m_myImageUrl; }
    void setMyImageUrl(std::string value) { m_myImageUrl = std::move(value); }
    /// File name of a server photo that is not on the device.
    const std::string& myImageName() const { return m_myImageName; }
    void setMyImageName(std::string value) { m_myImageName = std::move(value); }
    /// Full path of the photo on the device.
    const std::string& myImagePath() const { return m_myImagePath; }
    void setMyImagePath(std::string value) { m_myImagePath = std::move(value); }
    /// Address of a server voice message.
    const std::string& myVoiceUrl() const { return m_myVoiceUrl; }
    void setMyVoiceUrl(std::string value) { m_myVoiceUrl = std::move(value); }
    /// Full path of the voice message's AMR file on the device.
    const std::string& myVoicePath() const { return m_myVoicePath; }
    void setMyVoicePath(std::string value) { m_myVoicePath = std::move(value); }
    /// Base name of the WAV file made for playing.
    const std::string& myVoiceWavName() const { return m_myVoiceWavName; }
    void setMyVoiceWavName(std::string value) { m_myVoiceWavName = std::move(value); }
    /// Base name of the AMR file.
    const std::string& myVoiceAmrName() const { return m_myVoiceAmrName; }
    void setMyVoiceAmrName(std::string value) { m_myVoiceAmrName = std::move(value); }
    /// The duration in milliseconds, as text.
    const std::string& myVoiceTime() const { return m_myVoiceTime; }
    void setMyVoiceTime(std::string value) { m_myVoiceTime = std::move(value); }
    /// An answer to the last upload came (success or failure).
    bool isSendServer() const { return m_isSendServer; }
    void setIsSendServer(bool value) { m_isSendServer = value; }
    /// The server holds the message.
    bool isSendDidSuccess() const { return m_isSendDidSuccess; }
    void setIsSendDidSuccess(bool value) { m_isSendDidSuccess = value; }
    /// The message's media must still be fetched from the server.
    bool isSourceFromServer() const { return m_isSourceFromServer; }
    void setIsSourceFromServer(bool value) { m_isSourceFromServer = value; }

    /// The "createTime" (whole seconds since 1970) of each of the latest uploads, oldest first.
    const std::vector<int64_t>& createTimes() const { return m_createTimes; }
    /// An upload begins with this "createTime".
    void addCreateTime(int64_t seconds);
    /// The seconds the message may have been created in, as the history's "msgTime" gives
    /// them: its uploads' "createTime", or for a message stored before those were kept, the
    /// second it was made (a photo's stamp, else its local time).
    std::vector<int64_t> creationSeconds() const;

    /// Whether `other` holds the same message, field for field (a copy of it, or it read back
    /// from the archive).
    bool hasSameContent(const MyDialogObj& other) const;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

private:
    std::string m_myType;
    std::string m_myMessage;
    std::string m_sendTime;
    std::string m_sendTimeInterval;
    std::string m_mySmallImagePath;
    std::string m_myImageUrl;
    std::string m_myImageName;
    std::string m_myImagePath;
    std::string m_myVoiceUrl;
    std::string m_myVoicePath;
    std::string m_myVoiceWavName;
    std::string m_myVoiceAmrName;
    std::string m_myVoiceTime;
    std::vector<int64_t> m_createTimes;
    bool m_isSendServer = false;
    bool m_isSendDidSuccess = false;
    bool m_isSourceFromServer = false;
};
