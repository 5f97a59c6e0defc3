/*
 * Loads scale-specific PNG resources from the bundle and crops images through their bitmaps. The
 * square crop reuses the rectangle crop.
 */
#include "framework/UIImage+MCCategory.h"

#include <algorithm>

#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "framework/MCGlobal.h"
#include "uikit/Screen.h"

namespace mccategory {

ui::ImageRef imageNamedMC(std::string_view name)
{
    const double scale = ui::Screen::mainScreen()->scale();
    const std::string file = ns::format("%@%@.png", name, scale > 1 ? "@2x" : "");
    const std::optional<ns::Data> contents =
        ns::FileManager::defaultManager().contentsAtPath(MCGlobal::fullBundlePath(file));
    if (!contents)
        return nullptr;
    return cg::Image::withData(*contents, scale > 1 ? scale : 1);
}

ui::ImageRef imageCroppedToRect(const cg::Image& image, const ui::Rect& rect)
{
    // An image without a bitmap gives null instead of a crop.
    if (!image.bitmap())
        return nullptr;
    return cg::Image::withBitmap(image.bitmap()->cropped(rect));
}

ui::ImageRef squareImage(const cg::Image& image)
{
    const ui::Size size = image.size();
    const double side = std::min(size.width, size.height);
    return imageCroppedToRect(image, ui::Rect(0, 0, side, side));
}

} // namespace mccategory
