#pragma once

// A video to share, by its URLs: a media object of a CXMediaMessage.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"

class CXVideoObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXVideoObject> object() { return std::make_shared<CXVideoObject>(); }

    const std::optional<std::string>& videoUrl() const { return m_videoUrl; }
    void setVideoUrl(std::optional<std::string> videoUrl) { m_videoUrl = std::move(videoUrl); }
    const std::optional<std::string>& videoLowBandUrl() const { return m_videoLowBandUrl; }
    void setVideoLowBandUrl(std::optional<std::string> videoLowBandUrl)
    {
        m_videoLowBandUrl = std::move(videoLowBandUrl);
    }

    std::string className() const override { return "CXVideoObject"; }

private:
    std::optional<std::string> m_videoUrl;
    std::optional<std::string> m_videoLowBandUrl;
};
