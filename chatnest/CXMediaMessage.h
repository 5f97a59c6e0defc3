#pragma once

// A message with media for Chatnest: texts, a thumbnail and one media object (a CXImageObject,
// CXMusicObject, CXVideoObject, CXWebpageObject, CXFileObject, CXAppExtendObject or
// CXEmoticonObject). The limits on its fields are tested when it is packed, not when set.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "uikit/Types.h"

class CXMediaMessage {
public:
    /// A new, empty message.
    static std::shared_ptr<CXMediaMessage> message() { return std::make_shared<CXMediaMessage>(); }

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    const std::optional<std::string>& description() const { return m_description; }
    void setDescription(std::optional<std::string> description)
    {
        m_description = std::move(description);
    }
    const std::optional<ns::Data>& thumbData() const { return m_thumbData; }
    void setThumbData(std::optional<ns::Data> thumbData) { m_thumbData = std::move(thumbData); }
    const std::optional<std::string>& mediaTagName() const { return m_mediaTagName; }
    void setMediaTagName(std::optional<std::string> name) { m_mediaTagName = std::move(name); }
    const std::optional<std::string>& messageExt() const { return m_messageExt; }
    void setMessageExt(std::optional<std::string> ext) { m_messageExt = std::move(ext); }
    const std::optional<std::string>& messageAction() const { return m_messageAction; }
    void setMessageAction(std::optional<std::string> action)
    {
        m_messageAction = std::move(action);
    }
    const std::shared_ptr<ns::Object>& mediaObject() const { return m_mediaObject; }
    void setMediaObject(std::shared_ptr<ns::Object> object) { m_mediaObject = std::move(object); }

    /// The thumbnail becomes the image's JPEG at quality 0.6, as it is (not scaled); a null
    /// image keeps the thumbnail there was.
    void setThumbImage(const ui::ImageRef& image);

private:
    std::optional<std::string> m_title;
    std::optional<std::string> m_description;
    std::optional<ns::Data> m_thumbData;
    std::optional<std::string> m_mediaTagName;
    std::optional<std::string> m_messageExt;
    std::optional<std::string> m_messageAction;
    std::shared_ptr<ns::Object> m_mediaObject;
};
