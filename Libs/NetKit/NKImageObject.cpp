/*
 * Wraps an image as an object so it can travel in an ns::Value; valueWithImage and imageValue
 * convert both ways, with no image giving an absent value.
 */
#include "Libs/NetKit/NKImageObject.h"

#include "foundation/Format.h"

ns::Value NKImageObject::valueWithImage(cg::ImageRef image)
{
    if (!image)
        return ns::Value();
    return ns::Value(std::make_shared<NKImageObject>(std::move(image)));
}

cg::ImageRef NKImageObject::imageValue(const ns::Value& value)
{
    // A value holding any other object, or none, gives a null image.
    auto object = value.asObjectOf<NKImageObject>();
    return object ? object->image() : nullptr;
}

std::string NKImageObject::description() const
{
    cg::Size size = m_image->size();
    return ns::format("<%@: %p, {%g, %g} @%gx>", className(), static_cast<const void*>(this),
                      size.width, size.height, m_image->scale());
}
