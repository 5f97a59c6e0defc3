#pragma once

// A web page to share, by its URL: a media object of a CXMediaMessage.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"

class CXWebpageObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXWebpageObject> object() { return std::make_shared<CXWebpageObject>(); }

    const std::optional<std::string>& webpageUrl() const { return m_webpageUrl; }
    void setWebpageUrl(std::optional<std::string> webpageUrl)
    {
        m_webpageUrl = std::move(webpageUrl);
    }

    std::string className() const override { return "CXWebpageObject"; }

private:
    std::optional<std::string> m_webpageUrl;
};
