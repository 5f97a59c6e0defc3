/*
 * Redraws an image into a new context sized to a target height, with the width scaled by the same
 * factor.
 */
#include "framework/UIImage+Extensions.h"

#include "coregraphics/ImageContext.h"

namespace extensions {

ui::ImageRef compressThisImageWithHeight(const cg::Image& image, double height)
{
    const ui::Size own = image.size();
    // Example: a 200 × 100 image at height 50 gives factor 2 and a 100 × 50 result.
    const double factor = own.height / height;
    const ui::Size size{own.width / factor, own.height / factor};
    cg::beginImageContext(size);
    ui::ImageRef result;
    if (cg::Context* context = cg::currentContext()) {
        image.drawInRect(*context, ui::Rect(0, 0, size.width, size.height));
        result = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return result;
}

} // namespace extensions
