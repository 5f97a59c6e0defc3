/*
 * Lays out a view, draws its layer tree into an offscreen bitmap context at a chosen scale and
 * wraps the pixels as an image, optionally writing that image as a PNG.
 */
#include "uikit/Rendering.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Error.h"
#include "foundation/MainThread.h"
#include "uikit/Screen.h"
#include "uikit/View.h"

namespace ui {

ImageRef renderToImage(View& view, double scale)
{
    ns::assertMainThread();
    // Zero or a negative scale takes the main screen's scale, which is 2 after Screen::reset.
    if (scale <= 0)
        scale = Screen::mainScreen()->scale();
    view.layoutIfNeeded();
    displayLayerTree(*view.layer());
    Rect bounds = view.bounds();
    if (bounds.isEmpty())
        return nullptr;
    auto context = cg::Context::imageContext(bounds.size, false, scale);
    if (!context)
        return nullptr;
    // Shifting by the bounds origin makes a view scrolled to (0, 100) draw its visible part at the
    // bitmap's top-left corner.
    context->translateCTM(-bounds.origin.x, -bounds.origin.y);
    // A hidden view still yields an image of its size, with nothing drawn into it.
    if (!view.isHidden())
        renderLayerContents(*view.layer(), *context, view.alpha());
    return cg::Image::withBitmap(context->makeBitmap(), scale);
}

std::optional<ns::Error> renderToPNG(View& view, const std::string& path)
{
    ImageRef image = renderToImage(view);
    if (!image) {
        return ns::Error::withDescription(
            "UIKitErrorDomain", 1, "nothing to render for " + path + ": the view has no area");
    }
    return cg::writePNG(image, path);
}

} // namespace ui
