#pragma once

// Redraws a camera photo so that its pixels stand upright, before the feedback chat scales and
// sends it (a picture's orientation tag is lost once it is written as PNG).

#include "uikit/Types.h"

namespace fixorientation {

/// The image redrawn upright, orientation up, one pixel per point of the image's displayed
/// size; the image itself when it is already up (or has no whole pixel to draw).
ui::ImageRef fixOrientation(const ui::ImageRef& image);

} // namespace fixorientation
