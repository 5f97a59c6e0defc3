#pragma once

// An image as an object ("UIImage"), so that images travel in values (user info, the image
// picker's media information) and take part in keyed archives: an archived image is its bitmap
// as PNG bytes (as stored, the orientation not applied) with its scale and orientation, and
// comes back with all three. The class is registered for unarchiving whenever this file is
// linked, which any reader of images from values is (through imageValue). Immutable once made.

#include <string>

#include "foundation/Coding.h"
#include "foundation/Value.h"
#include "uikit/Types.h"

namespace ui {

class ImageObject : public ns::Object, public ns::Coding {
public:
    /// The archived class name.
    static constexpr const char* kClassName = "UIImage";

    /// An empty object for the unarchiver to fill.
    ImageObject() = default;
    explicit ImageObject(ImageRef image) : m_image(std::move(image)) {}

    /// A value holding the image; absent for no image.
    static ns::Value valueWithImage(ImageRef image);
    /// The image held by `value`, or null (for other values, and for an archive whose image
    /// bytes could not be decoded).
    static ImageRef imageValue(const ns::Value& value);

    const ImageRef& image() const { return m_image; }

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string className() const override { return kClassName; }
    std::string description() const override;

private:
    ImageRef m_image;
};

} // namespace ui
