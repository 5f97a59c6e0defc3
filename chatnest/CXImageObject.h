#pragma once

// An image to share, by its data or its URL: a media object of a CXMediaMessage.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"

class CXImageObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXImageObject> object() { return std::make_shared<CXImageObject>(); }

    const std::optional<ns::Data>& imageData() const { return m_imageData; }
    void setImageData(std::optional<ns::Data> imageData) { m_imageData = std::move(imageData); }
    const std::optional<std::string>& imageUrl() const { return m_imageUrl; }
    void setImageUrl(std::optional<std::string> imageUrl) { m_imageUrl = std::move(imageUrl); }

    std::string className() const override { return "CXImageObject"; }

private:
    std::optional<ns::Data> m_imageData;
    std::optional<std::string> m_imageUrl;
};
