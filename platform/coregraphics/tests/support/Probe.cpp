/*
 * Test helpers that read back what a drawing test rendered and compare pixels. pixelAt renders the
 * context into a bitmap and converts a point in base units to the pixel under it. countPixels runs
 * a predicate such as isDark or near over a rectangle of pixels. PrintTo makes failing pixel
 * assertions show the four channels.
 */
#include "support/Probe.h"

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace cgtest {

cg::Pixel pixelAt(const cg::Context& context, double x, double y)
{
    cg::BitmapRef bitmap = context.makeBitmap();
    // The scale turns base units into pixels, so x = 10 at scale 2 reads column 20.
    double px = x * context.scale();
    double py = y * context.scale();
    // With a bottom-left origin, y is flipped against the pixel height. For example, y = 10 at
    // scale 2 in a 100-pixel-high context reads row 80.
    if (context.origin() == cg::Context::Origin::BottomLeft)
        py = context.pixelHeight() - py;
    // Flooring picks the pixel that contains the point, so 20.7 reads pixel 20.
    return bitmap->pixel(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)));
}

int countPixels(const cg::Bitmap& bitmap, const cg::Rect& pixels,
                const std::function<bool(cg::Pixel)>& test)
{
    int count = 0;
    // The bounds are truncated to ints and the range is half-open. A rectangle from 0 to 3 visits
    // pixels 0, 1 and 2.
    for (int y = static_cast<int>(pixels.minY()); y < static_cast<int>(pixels.maxY()); ++y) {
        for (int x = static_cast<int>(pixels.minX()); x < static_cast<int>(pixels.maxX()); ++x) {
            if (test(bitmap.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

bool isDark(cg::Pixel pixel)
{
    return pixel.alpha > 128 && pixel.red < 100 && pixel.green < 100 && pixel.blue < 100;
}

bool near(cg::Pixel pixel, cg::Pixel expected, int tolerance)
{
    // Each channel is checked on its own. At tolerance 2, a red of 202 against 200 passes and 203
    // fails.
    return std::abs(pixel.red - expected.red) <= tolerance &&
           std::abs(pixel.green - expected.green) <= tolerance &&
           std::abs(pixel.blue - expected.blue) <= tolerance &&
           std::abs(pixel.alpha - expected.alpha) <= tolerance;
}

} // namespace cgtest

namespace cg {

void PrintTo(const Pixel& pixel, std::ostream* stream)
{
    *stream << "(" << int(pixel.red) << ", " << int(pixel.green) << ", " << int(pixel.blue) << ", "
            << int(pixel.alpha) << ")";
}

} // namespace cg
