#pragma once

// Helpers of the framework's tests: the toolkit reset with the bundle's images, pictures made to
// order, and where screen PNGs go.

#include <string>

#include "uikit/Types.h"

namespace fwtest {

/// A fresh toolkit (screen 320 × 568 at scale 2) whose named images come from the bundle.
void resetToolkitWithBundleImages();
/// An image of the size in points at the scale, the left half one colour, the right the other.
ui::ImageRef halves(ui::Size size, const ui::Color& left, const ui::Color& right, double scale = 1);
/// Where a test writes the PNG `name`: build/test-screens/framework/<name>.
std::string screenPath(const std::string& name);

} // namespace fwtest
