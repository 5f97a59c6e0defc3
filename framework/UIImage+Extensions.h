#pragma once

// The second set of image operations: cropping, stretching and turning are the same operations
// as those of UIImage+Zol.h (one implementation serves both names), and scaling to a height.

#include "framework/UIImage+Zol.h"

namespace extensions {

using zol::imageAtRect;
using zol::imageByScalingToSize;
using zol::imageRotatedByDegrees;
using zol::imageRotatedByRadians;

/// Scaled to `height` points with its aspect kept, at scale 1.
ui::ImageRef compressThisImageWithHeight(const cg::Image& image, double height);

} // namespace extensions
