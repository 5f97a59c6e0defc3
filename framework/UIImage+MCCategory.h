#pragma once

// Image helpers of the month calendar: resource images for the screen's scale, and cropping.
// The month view's arrows use imageNamedMC(); so do screens of other areas.

#include <string_view>

#include "uikit/Types.h"

namespace mccategory {

/// The resource "<name>@2x.png" on a screen of scale above 1, "<name>.png" otherwise, as an
/// image of the screen's scale, orientation up. Null when that file is missing: there is no
/// fallback to the other scale. Main thread only (reads the main screen).
ui::ImageRef imageNamedMC(std::string_view name);
/// The part of the image inside `rect`, in the image's pixel coordinates (scale 1, orientation
/// up); null when the rectangle misses the image.
ui::ImageRef imageCroppedToRect(const cg::Image& image, const ui::Rect& rect);
/// The square at the origin whose side is the smaller of the image's width and height.
ui::ImageRef squareImage(const cg::Image& image);

} // namespace mccategory
