#include "uikit/ImageView.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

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

void ImageView::showCurrentImage()
{
    layer()->setContents(m_highlighted && m_highlightedImage ? m_highlightedImage : m_image);
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size{};
}

} // namespace ui
