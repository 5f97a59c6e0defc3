/*
 * Keeps a normal and a highlighted image and, on every change, puts whichever one applies into the
 * layer's contents; it also archives both images and the highlighted state.
 */
#include "uikit/ImageView.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Value.h"
#include "uikit/ImageObject.h"

namespace ui {

namespace {

// Registered during static initialization as "UIImageView", with "UIView" as its coding parent.
[[maybe_unused]] const bool g_codingRegistered =
    (ns::registerCodingClass<ImageView>("UIImageView", {"UIView"}), true);

} // namespace

ImageView::ImageView(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

// The frame sits at the origin with the image's size, and a null image gives a zero frame.
ImageView::ImageView(ImageRef image, ImageRef highlightedImage)
    : View(Rect(Point{}, image ? image->size() : Size{})), m_image(std::move(image)),
      m_highlightedImage(std::move(highlightedImage))
{
    setUserInteractionEnabled(false);
    showCurrentImage();
}

void ImageView::setImage(ImageRef image)
{
    m_image = std::move(image);
    showCurrentImage();
}

void ImageView::setHighlightedImage(ImageRef image)
{
    m_highlightedImage = std::move(image);
    showCurrentImage();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    showCurrentImage();
}

void ImageView::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    View::encodeWithCoder(coder);
    // Null images are not written at all.
    if (m_image)
        coder.encodeObject(ImageObject::valueWithImage(m_image), "UIImage");
    if (m_highlightedImage)
        coder.encodeObject(ImageObject::valueWithImage(m_highlightedImage), "UIHighlightedImage");
    coder.encodeBool(m_highlighted, "UIHighlighted");
}

void ImageView::initWithCoder(ns::KeyedUnarchiver& coder)
{
    View::initWithCoder(coder);
    m_image = ImageObject::imageValue(coder.decodeObjectForKey("UIImage"));
    m_highlightedImage = ImageObject::imageValue(coder.decodeObjectForKey("UIHighlightedImage"));
    m_highlighted = coder.decodeBoolForKey("UIHighlighted");
    // Refreshes the layer so it shows the restored images and state.
    showCurrentImage();
}

void ImageView::showCurrentImage()
{
    // While highlighted without a highlighted image, the normal image stays on show.
    layer()->setContents(m_highlighted && m_highlightedImage ? m_highlightedImage : m_image);
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size{};
}

} // namespace ui
