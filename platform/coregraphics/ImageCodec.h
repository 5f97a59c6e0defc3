#pragma once

// Image file formats: decoding for Image::withData (PNG, JPEG, and through gdk-pixbuf TIFF, GIF,
// BMP, ICO and CUR, each recognised by its signature), and the encodings the app asks for (PNG,
// JPEG at a quality) plus writing a PNG file. Safe on any thread.

#include <optional>
#include <string>

#include "coregraphics/Bitmap.h"
#include "coregraphics/Image.h"
#include "foundation/Data.h"
#include "foundation/Error.h"

namespace cg {

/// The decoding layer's error domain and codes.
inline constexpr const char* kImageErrorDomain = "CGImageErrorDomain";
enum ImageErrorCode : int64_t {
    kImageErrorUnsupportedFormat = 1,
    kImageErrorCorruptData = 2,
    kImageErrorTooLarge = 3,
};

/// A decoded image file: its pixels and, for JPEG and TIFF, the orientation its tag gives.
struct DecodedImage {
    BitmapRef bitmap;
    Image::Orientation orientation = Image::Orientation::Up;
};

/// Decodes PNG, JPEG, TIFF, GIF (its first frame), BMP, ICO or CUR bytes (an icon file's
/// largest entry), recognised by their signature; anything else is kImageErrorUnsupportedFormat.
/// The error says what failed.
std::optional<DecodedImage> decodeImage(const ns::Data& data, std::optional<ns::Error>* error);

/// The image's bitmap as PNG bytes, as stored (the orientation is not applied); empty for no
/// image.
ns::Data pngRepresentation(const ImageRef& image);
/// The image's bitmap as JPEG bytes at the quality (0 smallest to 1 best), alpha dropped, with
/// the orientation recorded in an Exif tag; empty for no image.
ns::Data jpegRepresentation(const ImageRef& image, double quality);
/// Writes the image, drawn upright, as a PNG file; written to a temporary file renamed into
/// place, so the path never holds half a file. Returns the error on failure.
std::optional<ns::Error> writePNG(const ImageRef& image, const std::string& path);

} // namespace cg
