/*
 * Wraps resource look-ups with skin prefixes and screen-size suffixes, and makes new images by
 * drawing into a fresh image context. It makes filled rectangles, crops handed to the
 * month-calendar helper, stretched, aspect-fit and aspect-fill scalings, and rotations. Every
 * scaling goes through scaled(), which draws the image into a chosen rectangle of a scale-1
 * context of the target size and logs when no image results. Rotation uses the same kind of
 * context. The degree and radian conversions sit outside the namespace.
 */
#include "framework/UIImage+Zol.h"

#include <algorithm>
#include <numbers>
#include <string>

#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Log.h"
#include "framework/Skin.h"
#include "framework/UIImage+MCCategory.h"
#include "uikit/Image.h"

namespace zol {

namespace {

// Draws into a new image context of exactly `size` at scale 1 and answers its image.
template <class Draw> ui::ImageRef drawnAtScaleOne(ui::Size size, const Draw& draw)
{
    cg::beginImageContext(size);
    ui::ImageRef result;
    // Without a current context the draw step is skipped and null is returned, but the context is
    // still ended so none is left open.
    if (cg::Context* context = cg::currentContext()) {
        draw(*context);
        result = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return result;
}

ui::ImageRef scaled(const cg::Image& image, ui::Size size, const ui::Rect& drawn)
{
    ui::ImageRef result =
        drawnAtScaleOne(size, [&](cg::Context& context) { image.drawInRect(context, drawn); });
    if (!result)
        ns::log("could not scale image");
    return result;
}

} // namespace

ui::ImageRef tImageNamed(std::string_view name)
{
    return ui::Image::named(Skin::selectedResourcePrefix() + std::string(name));
}

ui::ImageRef tAdaptiveImageNamed(std::string_view name)
{
    if (Utility::bigScreen())
        return tImageNamed(std::string(name) + "_5");
    return tImageNamed(name);
}

ui::ImageRef adaptiveImageNamed(std::string_view name)
{
    if (Utility::bigScreen())
        return ui::Image::named(std::string(name) + "_5");
    return ui::Image::named(name);
}

ui::ImageRef zolImageNamed(std::string_view name)
{
    if (!Utility::bigScreen())
        return ui::Image::named(name);
    // The "-zol5" form comes first where a picture has one; most have only the "-568h" form.
    if (ui::ImageRef tall =
            ui::Image::named(std::string(name) + "-zol5", ui::Image::Lookup::Optional))
        return tall;
    return ui::Image::named(std::string(name) + "-568h");
}

ui::ImageRef imageWithColor(const ui::Color& color, ui::Size size)
{
    // Scale 0 makes the context at the main screen's scale, unlike the scale-1 helper above.
    // Opaque false keeps a colour's transparency.
    cg::beginImageContextWithOptions(size, false, 0);
    ui::ImageRef image;
    if (cg::Context* context = cg::currentContext()) {
        context->setFillColor(color);
        cg::rectFill(ui::Rect(0, 0, size.width, size.height));
        image = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return image;
}

ui::ImageRef imageWithColor(const ui::Color& color)
{
    return imageWithColor(color, ui::Size{1, 1});
}

ui::ImageRef imageAtRect(const cg::Image& image, const ui::Rect& rect)
{
    return mccategory::imageCroppedToRect(image, rect);
}

ui::ImageRef imageByScalingProportionallyToMinimumSize(const cg::Image& image, ui::Size size)
{
    const ui::Size own = image.size();
    // Matching sizes draw the image unchanged into the full target rectangle.
    if (own == size)
        return scaled(image, size, ui::Rect(0, 0, size.width, size.height));
    const double widthFactor = size.width / own.width;
    const double heightFactor = size.height / own.height;
    // Example: a 200 × 100 image into 100 × 100 gives factors 0.5 and 1, so factor 1 and a drawn
    // 200 × 100. Since widthFactor < heightFactor, x = (100 - 200) / 2 = -50, cutting 50 off each
    // side.
    const double factor = std::max(widthFactor, heightFactor);
    ui::Rect drawn(0, 0, own.width * factor, own.height * factor);
    // Equal factors fill the target exactly, and the drawing stays at the origin.
    if (widthFactor > heightFactor)
        drawn.origin.y = (size.height - drawn.size.height) / 2;
    else if (widthFactor < heightFactor)
        drawn.origin.x = (size.width - drawn.size.width) / 2;
    return scaled(image, size, drawn);
}

ui::ImageRef imageByScalingProportionallyToSize(const cg::Image& image, ui::Size size)
{
    const ui::Size own = image.size();
    if (own == size)
        return scaled(image, size, ui::Rect(0, 0, size.width, size.height));
    const double widthFactor = size.width / own.width;
    const double heightFactor = size.height / own.height;
    // Example: a 200 × 100 image into 100 × 100 gives factors 0.5 and 1, so factor 0.5 and a drawn
    // 100 × 50. Since widthFactor < heightFactor, y = (100 - 50) / 2 = 25, leaving bands of 25
    // above and below.
    const double factor = std::min(widthFactor, heightFactor);
    ui::Rect drawn(0, 0, own.width * factor, own.height * factor);
    if (widthFactor < heightFactor)
        drawn.origin.y = (size.height - drawn.size.height) / 2;
    else if (widthFactor > heightFactor)
        drawn.origin.x = (size.width - drawn.size.width) / 2;
    return scaled(image, size, drawn);
}

ui::ImageRef imageByScalingToSize(const cg::Image& image, ui::Size size)
{
    return scaled(image, size, ui::Rect(0, 0, size.width, size.height));
}

ui::ImageRef imageRotatedByDegrees(const cg::Image& image, double degrees)
{
    const double radians = DegreesToRadians(degrees);
    const ui::Size own = image.size();
    // The bounding box of the turned rectangle: 100 × 50 turned 90 degrees gives about 50 × 100.
    const ui::Size turned = ui::AffineTransform::makeRotation(radians)
                                .apply(ui::Rect(0, 0, own.width, own.height))
                                .size;
    if (!image.bitmap())
        return nullptr;
    return drawnAtScaleOne(turned, [&](cg::Context& context) {
        // The order matters: move the origin to the new box's centre, rotate about it, then flip y
        // before drawing the bitmap centred on that point, so the image's centre lands on the
        // box's centre.
        context.translateCTM(turned.width / 2, turned.height / 2);
        context.rotateCTM(radians);
        context.scaleCTM(1, -1);
        context.drawImage(ui::Rect(-own.width / 2, -own.height / 2, own.width, own.height),
                          *image.bitmap());
    });
}

ui::ImageRef imageRotatedByRadians(const cg::Image& image, double radians)
{
    // Converts to degrees only for imageRotatedByDegrees to convert back.
    return imageRotatedByDegrees(image, RadiansToDegrees(radians));
}

} // namespace zol

double DegreesToRadians(double degrees)
{
    // Example: 90 gives π / 2, about 1.5708.
    return degrees * std::numbers::pi / 180;
}

double RadiansToDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}
