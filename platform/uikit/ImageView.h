#pragma once

// An image view: shows an image (or, while highlighted, its highlighted image) placed in its
// bounds by its content mode. It takes no touches by default; made with an image, it takes the
// image's size.

#include "uikit/View.h"

namespace ui {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = Rect());
    explicit ImageView(ImageRef image, ImageRef highlightedImage = nullptr);

    const ImageRef& image() const { return m_image; }
    void setImage(ImageRef image);
    const ImageRef& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(ImageRef image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    /// The image's size (zero without one).
    Size sizeThatFits(Size size) const override;

    std::string className() const override { return "UIImageView"; }

    /// Adds the two images and the highlighted state ("UIImageView").
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

private:
    void showCurrentImage();

    ImageRef m_image;
    ImageRef m_highlightedImage;
    bool m_highlighted = false;
};

} // namespace ui
