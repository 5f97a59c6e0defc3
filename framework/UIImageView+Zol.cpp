/*
 * Both factories look up an image and pass it to placed(), which frames a new image view at the
 * origin with the image's size.
 */
#include "framework/UIImageView+Zol.h"

#include "framework/UIImage+Zol.h"
#include "uikit/ImageView.h"

namespace zol {

namespace {

std::shared_ptr<ui::ImageView> placed(ui::ImageRef image, ui::Point origin)
{
    auto view = std::make_shared<ui::ImageView>(image);
    // A null image gives a zero-size frame instead of reading through null.
    view->setFrame(ui::Rect(origin, image ? image->size() : ui::Size{}));
    return view;
}

} // namespace

std::shared_ptr<ui::ImageView> imageNamed(std::string_view name, ui::Point origin)
{
    return placed(tImageNamed(name), origin);
}

std::shared_ptr<ui::ImageView> zolImageNamed(std::string_view name, ui::Point origin)
{
    return placed(zolImageNamed(name), origin);
}

} // namespace zol
