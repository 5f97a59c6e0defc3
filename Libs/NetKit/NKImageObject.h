#pragma once

// An image as an object, so that the image operation can hand its image through the
// value-typed success callback of the HTTP request operation (and the caller can take it out
// again). Immutable.

#include <string>

#include "coregraphics/Image.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class NKImageObject : public ns::Object {
public:
    explicit NKImageObject(cg::ImageRef image) : m_image(std::move(image)) {}

    /// A value holding the image; absent for no image.
    static ns::Value valueWithImage(cg::ImageRef image);
    /// The image held by `value`, or none.
    static cg::ImageRef imageValue(const ns::Value& value);

    const cg::ImageRef& image() const { return m_image; }

    std::string className() const override { return "UIImage"; }
    std::string description() const override;

private:
    cg::ImageRef m_image;
};
