#pragma once

// The app's image look-ups and small image operations. The themed look-ups put the prefix of the
// skin in force before the name ("cos_" in the makeup skin), the adaptive ones ask for the "_5"
// form on a big screen, and the tall look-up finds the big-screen form of a full-screen picture.
// The other operations make new images and leave the one they are given unchanged. Look-ups and
// one-colour images read the main screen and the skin: main thread only.

#include <string_view>

#include "uikit/Types.h"

namespace zol {

/// The image named by the skin's prefix followed by `name`; null when there is none (the
/// unprefixed name is not tried).
ui::ImageRef tImageNamed(std::string_view name);
/// tImageNamed of `name` + "_5" on a big screen, of `name` otherwise.
ui::ImageRef tAdaptiveImageNamed(std::string_view name);
/// `name` + "_5" on a big screen, `name` otherwise; no skin prefix.
ui::ImageRef adaptiveImageNamed(std::string_view name);
/// On a big screen `name` + "-zol5", else `name` + "-568h" (the plain name is not tried); on
/// other screens `name`. Null when nothing is found.
ui::ImageRef zolImageNamed(std::string_view name);

/// An image of `size` points at the screen's scale, filled with the colour (a pattern tiles).
ui::ImageRef imageWithColor(const ui::Color& color, ui::Size size);
/// The same, 1 × 1 point.
ui::ImageRef imageWithColor(const ui::Color& color);

/// The part of the image's bitmap inside `rect`, in pixels; null when the rectangle misses it.
ui::ImageRef imageAtRect(const cg::Image& image, const ui::Rect& rect);
/// Scaled to cover `size` with its aspect kept, the overflow cut off evenly on both sides
/// (aspect fill), at scale 1.
ui::ImageRef imageByScalingProportionallyToMinimumSize(const cg::Image& image, ui::Size size);
/// Scaled to fit inside `size` with its aspect kept, centred (aspect fit), at scale 1.
ui::ImageRef imageByScalingProportionallyToSize(const cg::Image& image, ui::Size size);
/// Stretched to `size`, at scale 1.
ui::ImageRef imageByScalingToSize(const cg::Image& image, ui::Size size);
/// Turned clockwise by the angle about its centre, in an image of the turned bounding box at
/// scale 1.
ui::ImageRef imageRotatedByRadians(const cg::Image& image, double radians);
ui::ImageRef imageRotatedByDegrees(const cg::Image& image, double degrees);

} // namespace zol

/// d × π ÷ 180.
double DegreesToRadians(double degrees);
/// r × 180 ÷ π.
double RadiansToDegrees(double radians);
