/*
 * Boxes images in values and archives them as PNG bytes together with their scale and orientation.
 * The class is registered under its archived name when the program starts. initWithCoder rebuilds
 * the image from those three keys.
 */
#include "uikit/ImageObject.h"

#include "coregraphics/ImageCodec.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace ui {

namespace {

constexpr const char* kPNGDataKey = "UIImagePNGData";
constexpr const char* kScaleKey = "UIImageScale";
constexpr const char* kOrientationKey = "UIImageOrientation";

[[maybe_unused]] const bool kRegistered =
    (ns::registerCodingClass<ImageObject>(ImageObject::kClassName), true);

} // namespace

ns::Value ImageObject::valueWithImage(ImageRef image)
{
    if (!image)
        return ns::Value();
    return ns::Value(std::make_shared<ImageObject>(std::move(image)));
}

ImageRef ImageObject::imageValue(const ns::Value& value)
{
    auto object = value.asObjectOf<ImageObject>();
    return object ? object->image() : nullptr;
}

void ImageObject::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // An object without an image writes no keys. Reading such an archive leaves the image null.
    if (!m_image)
        return;
    coder.encodeObject(ns::Value(cg::pngRepresentation(m_image)), kPNGDataKey);
    coder.encodeDouble(m_image->scale(), kScaleKey);
    coder.encodeInt(static_cast<int>(m_image->orientation()), kOrientationKey);
}

void ImageObject::initWithCoder(ns::KeyedUnarchiver& coder)
{
    ns::Value bytes = coder.decodeObjectForKey(kPNGDataKey);
    const ns::Data* png = bytes.ifData();
    // Missing or undecodable bytes leave the object without an image, so imageValue yields null.
    if (!png)
        return;
    auto decoded = cg::decodeImage(*png, nullptr);
    if (!decoded)
        return;
    int orientation = coder.decodeIntForKey(kOrientationKey);
    // An orientation outside the enum's range falls back to 0. A missing scale key reads as scale
    // 1.
    if (orientation < 0 || orientation > static_cast<int>(cg::Image::Orientation::RightMirrored))
        orientation = 0;
    double scale = coder.containsValueForKey(kScaleKey) ? coder.decodeDoubleForKey(kScaleKey) : 1;
    m_image = cg::Image::withBitmap(decoded->bitmap, scale,
                                    static_cast<cg::Image::Orientation>(orientation));
}

std::string ImageObject::description() const
{
    if (!m_image)
        return ns::format("<%@: %p, no image>", className(), static_cast<const void*>(this));
    Size size = m_image->size();
    return ns::format("<%@: %p, {%g, %g} @%gx>", className(), static_cast<const void*>(this),
                      size.width, size.height, m_image->scale());
}

} // namespace ui
