/*
 * Gives CXMediaMessage its one out-of-line method, turning an image into thumbnail JPEG bytes.
 */
#include "chatnest/CXMediaMessage.h"

#include "coregraphics/ImageCodec.h"

namespace {

constexpr double kThumbnailQuality = 0.6;

} // namespace

void CXMediaMessage::setThumbImage(const ui::ImageRef& image)
{
    if (!image)
        return;
    m_thumbData = cg::jpegRepresentation(image, kThumbnailQuality);
}
