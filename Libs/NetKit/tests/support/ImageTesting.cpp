/*
 * Draws a bitmap of the given size filled with one colour and returns it encoded as PNG, for test
 * replies of known size and colour.
 */
#include "support/ImageTesting.h"

#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"

namespace netkit_testing {

ns::Data pngOfSize(int width, int height, const cg::Color& color)
{
    auto context = cg::Context::bitmapContext(width, height, true);
    context->setFillColor(color);
    context->fillRect(cg::Rect(0, 0, width, height));
    return cg::pngRepresentation(cg::Image::withBitmap(context->makeBitmap()));
}

} // namespace netkit_testing
