#pragma once

// Pixel probes for drawing tests: read a context's pixel at a point of its base space, and
// count pixels that pass a test inside a rectangle.

#include <functional>
#include <iosfwd>

#include "coregraphics/Bitmap.h"
#include "coregraphics/Context.h"

namespace cgtest {

/// The pixel under the point (base-space units) of the context, whatever its scale and origin.
cg::Pixel pixelAt(const cg::Context& context, double x, double y);
/// How many pixels of the bitmap inside the rectangle (in pixels) pass the test.
int countPixels(const cg::Bitmap& bitmap, const cg::Rect& pixels,
                const std::function<bool(cg::Pixel)>& test);
bool isDark(cg::Pixel pixel);
/// Within a tolerance per channel (scaling and antialiasing move channels by a step or two).
bool near(cg::Pixel pixel, cg::Pixel expected, int tolerance = 2);

} // namespace cgtest

namespace cg {
/// Prints pixels in test failures as (r, g, b, a).
void PrintTo(const Pixel& pixel, std::ostream* stream);
} // namespace cg
