#pragma once

// Image views made in one call from the app's image look-ups, framed at a point with the
// image's own size. Main thread only.

#include <memory>
#include <string_view>

#include "uikit/Types.h"

namespace ui {
class ImageView;
} // namespace ui

namespace zol {

/// An image view of the skin's image of that name (zol::tImageNamed) at the origin; an empty
/// view of no size when there is no such image.
std::shared_ptr<ui::ImageView> imageNamed(std::string_view name, ui::Point origin);
/// The same with the screen-size form of the picture (zol::zolImageNamed).
std::shared_ptr<ui::ImageView> zolImageNamed(std::string_view name, ui::Point origin);

} // namespace zol
