/*
 * Redraws an image that is not tagged up into a new bitmap, with the turn and mirror its
 * orientation calls for baked into the pixels, and tags the result up. One transform is built in
 * two switches, the turn from the orientation's base case and then the mirror. A bitmap context of
 * the displayed size then draws the stored bitmap through it.
 */
#include "chat/UIImage+fixOrientation.h"

#include <numbers>

#include "coregraphics/Context.h"

namespace fixorientation {

ui::ImageRef fixOrientation(const ui::ImageRef& image)
{
    using Orientation = cg::Image::Orientation;
    // A null image, or one already up, comes back unchanged with no drawing.
    if (!image || image->orientation() == Orientation::Up)
        return image;
    const double width = image->size().width;
    const double height = image->size().height;
    const Orientation orientation = image->orientation();

    // The transform that stands the stored bitmap upright in a y-up bitmap context: first the
    // turn, then the mirror.
    auto transform = cg::AffineTransform::identity();
    switch (orientation) {
    case Orientation::Down:
    case Orientation::DownMirrored:
        // A half turn about the origin puts the picture at negative coordinates, and the shift by
        // the full size brings it back into the context.
        transform = transform.translate(width, height).rotate(std::numbers::pi);
        break;
    case Orientation::Left:
    case Orientation::LeftMirrored:
        // For a 640 × 960 display, the stored bitmap is drawn in the rect 960 × 640. Its corner
        // (960, 640) turns to (−640, 960), and the shift by 640 brings it to (0, 960).
        transform = transform.translate(width, 0).rotate(std::numbers::pi / 2);
        break;
    case Orientation::Right:
    case Orientation::RightMirrored:
        transform = transform.translate(0, height).rotate(-std::numbers::pi / 2);
        break;
    case Orientation::Up:
    case Orientation::UpMirrored: break;
    }
    switch (orientation) {
    case Orientation::UpMirrored:
    // The mirror is applied before the turn, in the drawn bitmap's own coordinates. For
    // quarter-turn cases those coordinates run over the height in x, so the flip is about the
    // height rather than the width.
    case Orientation::DownMirrored: transform = transform.translate(width, 0).scale(-1, 1); break;
    case Orientation::LeftMirrored:
    case Orientation::RightMirrored: transform = transform.translate(height, 0).scale(-1, 1); break;
    case Orientation::Up:
    case Orientation::Down:
    case Orientation::Left:
    case Orientation::Right: break;
    }

    auto context = cg::Context::bitmapContext(int(width), int(height), image->bitmap()->hasAlpha());
    // When no context can be made, the original image is returned rather than nothing.
    if (!context)
        return image;
    // The transform must be in place before drawing, since drawing goes through the current
    // matrix.
    context->concatCTM(transform);
    // The quarter-turn orientations store their bitmap with the sides swapped.
    const bool sidesSwapped =
        orientation == Orientation::Left || orientation == Orientation::Right ||
        orientation == Orientation::LeftMirrored || orientation == Orientation::RightMirrored;
    context->drawImage(sidesSwapped ? cg::Rect(0, 0, height, width) : cg::Rect(0, 0, width, height),
                       *image->bitmap());
    // Because the result is tagged up, calling this again on it returns it untouched.
    return cg::Image::withBitmap(context->makeBitmap(), 1, Orientation::Up);
}

} // namespace fixorientation
