#pragma once

// Decoding of the image formats beyond PNG and JPEG (TIFF, GIF, BMP, ICO and CUR) through
// gdk-pixbuf's loaders. ImageCodec recognises the format by its signature and names the loader,
// so gdk-pixbuf never guesses a format on its own. Internal to coregraphics; safe on any thread.

#include <cstdint>
#include <optional>

#include "coregraphics/ImageCodec.h"

namespace cg::detail {

/// The pixbuf loaders the codec uses, by the format a signature identified.
enum class PixbufFormat { Tiff, Gif, Bmp, Icon };

/// What a loader gives: the pixels and the orientation tag (1 to 8, the values Exif shares
/// with TIFF; 1 for formats without one).
struct PixbufImage {
    BitmapRef bitmap;
    int orientationTag = 1;
};

/// Decodes `data` with the loader of `format`: a GIF gives its first frame, an icon file its
/// largest entry, a TIFF its orientation tag. Images larger than `maxPixels` (or wider or
/// higher than `maxSide`) are refused before their pixels are decoded.
std::optional<PixbufImage> decodeWithPixbuf(const ns::Data& data, PixbufFormat format,
                                            uint64_t maxPixels, int maxSide,
                                            std::optional<ns::Error>* error);

} // namespace cg::detail
