/*
 * Holds a media message laid out flat. It has CXMediaMessage's texts and thumbnail, and in place
 * of one media object it has an objectType number and generic URL, extra-information and file
 * fields. Every field is optional except objectType, and each is stored as given. The sizes in
 * cxlimits are tested only when a message is packed, never in these setters.
 */
#pragma once

// The flat form of a media message, with the exchange record's generic media fields side by
// side: what a ShowMessageFromCXReq or LaunchFromCXReq record carries.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"

class CXMediaInternalMessage {
public:
    /// A new, empty message.
    static std::shared_ptr<CXMediaInternalMessage> message()
    {
        return std::make_shared<CXMediaInternalMessage>();
    }

    using Text = std::optional<std::string>;
    using Bytes = std::optional<ns::Data>;

    const Text& title() const { return m_title; }
    void setTitle(Text title) { m_title = std::move(title); }
    const Text& description() const { return m_description; }
    void setDescription(Text description) { m_description = std::move(description); }
    const Bytes& thumbData() const { return m_thumbData; }
    // Setters take their value by value and move it in, so passing an rvalue Data stores it
    // without a second copy.
    void setThumbData(Bytes thumbData) { m_thumbData = std::move(thumbData); }
    const Text& mediaTagName() const { return m_mediaTagName; }
    void setMediaTagName(Text name) { m_mediaTagName = std::move(name); }
    const Text& messageExt() const { return m_messageExt; }
    void setMessageExt(Text ext) { m_messageExt = std::move(ext); }
    const Text& messageAction() const { return m_messageAction; }
    void setMessageAction(Text action) { m_messageAction = std::move(action); }
    uint64_t objectType() const { return m_objectType; }
    void setObjectType(uint64_t type) { m_objectType = type; }
    const Text& mediaUrl() const { return m_mediaUrl; }
    void setMediaUrl(Text url) { m_mediaUrl = std::move(url); }
    const Text& mediaLowBandUrl() const { return m_mediaLowBandUrl; }
    void setMediaLowBandUrl(Text url) { m_mediaLowBandUrl = std::move(url); }
    const Text& mediaDataUrl() const { return m_mediaDataUrl; }
    void setMediaDataUrl(Text url) { m_mediaDataUrl = std::move(url); }
    const Text& mediaLowBandDataUrl() const { return m_mediaLowBandDataUrl; }
    void setMediaLowBandDataUrl(Text url) { m_mediaLowBandDataUrl = std::move(url); }
    const Text& extInfo() const { return m_extInfo; }
    void setExtInfo(Text info) { m_extInfo = std::move(info); }
    const Text& fileExt() const { return m_fileExt; }
    void setFileExt(Text ext) { m_fileExt = std::move(ext); }
    const Bytes& fileData() const { return m_fileData; }
    void setFileData(Bytes data) { m_fileData = std::move(data); }

private:
    Text m_title;
    Text m_description;
    Bytes m_thumbData;
    Text m_mediaTagName;
    Text m_messageExt;
    Text m_messageAction;
    // The object type is zero until it is set.
    uint64_t m_objectType = 0;
    // These four URLs have the same shape as CXMusicObject's four: a URL and a data URL, each with
    // a low band form.
    Text m_mediaUrl;
    Text m_mediaLowBandUrl;
    Text m_mediaDataUrl;
    Text m_mediaLowBandDataUrl;
    // The extra information, file extension and file data have the same shape as the fields of
    // CXAppExtendObject and CXFileObject.
    Text m_extInfo;
    Text m_fileExt;
    Bytes m_fileData;
};
