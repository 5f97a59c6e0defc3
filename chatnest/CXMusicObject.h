/*
 * Holds four optional URL texts, each absent until it is set and stored as given. Nothing is
 * checked when a URL is set; the cxlimits sizes apply only when the message that carries this
 * object is packed.
 */
#pragma once

// Music to share, by its page and data URLs: a media object of a CXMediaMessage.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"

class CXMusicObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXMusicObject> object() { return std::make_shared<CXMusicObject>(); }

    const std::optional<std::string>& musicUrl() const { return m_musicUrl; }
    // Setters take their value by value and move it in, so an rvalue string is stored without
    // copying.
    void setMusicUrl(std::optional<std::string> musicUrl) { m_musicUrl = std::move(musicUrl); }
    const std::optional<std::string>& musicLowBandUrl() const { return m_musicLowBandUrl; }
    void setMusicLowBandUrl(std::optional<std::string> musicLowBandUrl)
    {
        m_musicLowBandUrl = std::move(musicLowBandUrl);
    }
    const std::optional<std::string>& musicDataUrl() const { return m_musicDataUrl; }
    void setMusicDataUrl(std::optional<std::string> musicDataUrl)
    {
        m_musicDataUrl = std::move(musicDataUrl);
    }
    const std::optional<std::string>& musicLowBandDataUrl() const { return m_musicLowBandDataUrl; }
    void setMusicLowBandDataUrl(std::optional<std::string> musicLowBandDataUrl)
    {
        m_musicLowBandDataUrl = std::move(musicLowBandDataUrl);
    }

    // The literal type name lets code that holds this as an ns::Object, such as CXMediaMessage's
    // media object, read which kind it is.
    std::string className() const override { return "CXMusicObject"; }

private:
    // An absent URL and an empty one are distinct values here, though cxlimits::hasText treats
    // both as no text.
    std::optional<std::string> m_musicUrl;
    std::optional<std::string> m_musicLowBandUrl;
    std::optional<std::string> m_musicDataUrl;
    std::optional<std::string> m_musicLowBandDataUrl;
};
