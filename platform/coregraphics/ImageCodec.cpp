/*
 * Recognises image formats by their leading bytes and decodes them into Bitmaps: PNG through
 * cairo's stream reader, JPEG through libjpeg with the Exif orientation read from its APP1
 * markers, and TIFF, GIF, BMP, ICO and CUR through the pixbuf decoder. Each decoder refuses images
 * past kMaxSide or kMaxDecodedPixels before it allocates pixels. Encoding runs the other way:
 * colorSurface makes an opaque colour surface, which cairo writes as PNG or libjpeg writes as JPEG
 * with a small Exif block for any orientation other than Up. writePNG encodes the upright image
 * and writes it to a temporary file that is then renamed over the target.
 */
#include "coregraphics/ImageCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <jpeglib.h>

#include "coregraphics/CairoHandles.h"
#include "coregraphics/PixbufDecoder.h"
#include "foundation/LeftoverFiles.h"

namespace cg {

namespace {

using detail::CairoPtr;
using detail::SurfacePtr;

// Decoded bitmaps beyond this many pixels are refused: a hostile file must not exhaust memory.
constexpr uint64_t kMaxDecodedPixels = 64ull * 1024 * 1024;
// Either side above this is refused even when the pixel count fits: 40000 x 10 is only 400,000
// pixels but is still refused.
constexpr int kMaxSide = 32767;

// Every decoding failure is reported in kImageErrorDomain with one of the ImageErrorCode values.
ns::Error imageError(int64_t code, const std::string& description)
{
    return ns::Error::withDescription(kImageErrorDomain, code, description);
}

// Data shorter than the prefix gives false, with no read past its end. An empty prefix matches any
// data.
bool hasPrefix(const ns::Data& data, std::initializer_list<uint8_t> prefix)
{
    return data.length() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.bytes());
}

// Makes any cairo image surface one of the formats a Bitmap holds.
SurfacePtr normalized(SurfacePtr surface)
{
    // ARGB32 and RGB24 surfaces are returned as they are. Any other format (A8, for example) is
    // painted into a new ARGB32 surface of the same size.
    cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)
        return surface;
    SurfacePtr converted(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                    cairo_image_surface_get_width(surface.get()),
                                                    cairo_image_surface_get_height(surface.get())));
    CairoPtr cr(cairo_create(converted.get()));
    // SOURCE copies the pixels, alpha included, instead of blending them over the new surface's
    // transparent start.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), surface.get(), 0, 0);
    cairo_paint(cr.get());
    return converted;
}

// An opaque copy for encoders that know no masks: a mask's samples become grey levels.
SurfacePtr colorSurface(const Bitmap& bitmap)
{
    // A colour bitmap is not copied. The result is a retained handle on the bitmap's own surface.
    if (!bitmap.isMask() && cairo_image_surface_get_format(bitmap.surface()) != CAIRO_FORMAT_A8)
        return detail::retain(bitmap.surface());
    int width = bitmap.width();
    int height = bitmap.height();
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    // cairo requires a flush before its pixel memory is written directly, and mark_dirty
    // afterwards.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, which may be more than width * 4, so each row is addressed
        // from the stride.
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            Pixel pixel = bitmap.pixel(x, y);
            // Packed as 0xAARRGGBB in a native 32-bit word, cairo's layout, with the alpha byte
            // set to full.
            row[x] = 0xFF000000u | (uint32_t(pixel.red) << 16) | (uint32_t(pixel.green) << 8) |
                     pixel.blue;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// PNG, through cairo's libpng reader and writer.

struct ReadCursor {
    // The unread part of the PNG bytes. readFromMemory moves it forward on each read.
    const uint8_t* bytes;
    size_t remaining;
};

cairo_status_t readFromMemory(void* closure, unsigned char* out, unsigned int length)
{
    auto* cursor = static_cast<ReadCursor*>(closure);
    // A read past the end fails instead of padding, so truncated PNG data ends as a cairo read
    // error.
    if (length > cursor->remaining)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, cursor->bytes, length);
    cursor->bytes += length;
    cursor->remaining -= length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length)
{
    // Appending is not checked, so the PNG writer always sees success.
    static_cast<ns::Data*>(closure)->append(bytes, length);
    return CAIRO_STATUS_SUCCESS;
}

// Width and height from the IHDR chunk, read before decoding to refuse giant images.
bool pngDimensions(const ns::Data& data, uint32_t& width, uint32_t& height)
{
    // The 8 signature bytes, the 4-byte chunk length and the 4-byte chunk type come first. Width
    // and height follow at offsets 16 and 20, so 24 bytes is the least that holds both. The chunk
    // type itself is not checked.
    if (data.length() < 24)
        return false;
    auto readBig = [&](size_t at) {
        const uint8_t* p = data.bytes() + at;
        // Big-endian: the bytes 00 00 01 00 read as 256.
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    width = readBig(16);
    height = readBig(20);
    return true;
}

std::optional<DecodedImage> decodePNG(const ns::Data& data, std::optional<ns::Error>* error)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!pngDimensions(data, width, height)) {
        if (error)
            *error = imageError(kImageErrorCorruptData, "PNG data is truncated");
        return std::nullopt;
    }
    // This runs before any decoding, so no surface is allocated for a refused image. The product
    // is taken in 64 bits to avoid overflow. For example, 10000 x 10000 is 100,000,000 pixels,
    // over the 67,108,864 limit, so it is refused although each side is below kMaxSide.
    if (width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxDecodedPixels) {
        if (error)
            *error = imageError(kImageErrorTooLarge, "PNG image of " + std::to_string(width) +
                                                         " x " + std::to_string(height) +
                                                         " pixels is too large");
        return std::nullopt;
    }
    ReadCursor cursor{data.bytes(), data.length()};
    // cairo reads through the cursor. On failure it returns an error surface rather than null, so
    // the status is checked, not the pointer.
    SurfacePtr surface(cairo_image_surface_create_from_png_stream(readFromMemory, &cursor));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error =
                imageError(kImageErrorCorruptData, std::string("PNG data cannot be decoded: ") +
                                                       cairo_status_to_string(status));
        return std::nullopt;
    }
    // No orientation is read from PNG here, so a PNG is always Up.
    return DecodedImage{Bitmap::adopt(normalized(std::move(surface))), Image::Orientation::Up};
}

// JPEG, through libjpeg-turbo. Its errors long-jump out of the library, so the decoding and
// encoding cores below keep no object with a destructor alive across a library call.

struct JpegErrorManager {
    // base must stay the first member, because jpegErrorExit casts the library's err pointer back
    // to the whole struct.
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // The jump returns to the setjmp in decodeJpegCore or encodeJpegCore, which then cleans up and
    // reports failure.
    longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped. Only fatal errors reach jpegErrorExit.
void jpegSilence(j_common_ptr, int) {}

// The byte order comes from the TIFF header's "MM" (big-endian) or "II" (little-endian).
uint16_t readTiff16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
}

uint32_t readTiff32(const uint8_t* p, bool bigEndian)
{
    return bigEndian
               ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
               : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// The Exif orientation (1 to 8) of an APP1 marker, or 0 when it has none.
int exifOrientation(const uint8_t* data, size_t length)
{
    static const uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    // 14 bytes is the least that holds the 6-byte Exif header and the 8-byte TIFF header (byte
    // order, magic number, first IFD offset).
    if (length < 14 || std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0)
        return 0;
    const uint8_t* tiff = data + 6;
    size_t tiffLength = length - 6;
    bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return 0;
    // The IFD offset counts from the start of the TIFF header. It must leave room for the 2-byte
    // entry count.
    uint32_t ifd = readTiff32(tiff + 4, bigEndian);
    if (ifd > tiffLength || tiffLength - ifd < 2)
        return 0;
    uint16_t count = readTiff16(tiff + ifd, bigEndian);
    // Each entry is 12 bytes: tag, type, count, then the value. A SHORT value sits in the first
    // two bytes of the value field, at entry + 8. An entry that runs past the end stops the search
    // with 0.
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = ifd + 2 + size_t(i) * 12;
        if (entry + 12 > tiffLength)
            return 0;
        if (readTiff16(tiff + entry, bigEndian) == 0x0112)
            return readTiff16(tiff + entry + 8, bigEndian);
    }
    return 0;
}

Image::Orientation orientationFromExif(int value)
{
    // Values outside 2 to 8, including 0 for no tag and 1, give Up.
    switch (value) {
    case 2: return Image::Orientation::UpMirrored;
    case 3: return Image::Orientation::Down;
    case 4: return Image::Orientation::DownMirrored;
    case 5: return Image::Orientation::LeftMirrored;
    case 6: return Image::Orientation::Right;
    case 7: return Image::Orientation::RightMirrored;
    case 8: return Image::Orientation::Left;
    default: return Image::Orientation::Up;
    }
}

int exifFromOrientation(Image::Orientation orientation)
{
    // Indexed by the Orientation enum's value, this is the inverse of orientationFromExif. For
    // example, Left (2) gives 8, and orientationFromExif(8) gives Left.
    static constexpr int kValues[] = {1, 3, 8, 6, 2, 4, 5, 7};
    return kValues[static_cast<int>(orientation)];
}

enum class JpegResult { Decoded, TooLarge, Failed };

// Only plain pointers go in and out, since a longjmp past a destructor would skip it. On Decoded,
// *out holds a new RGB24 surface that the caller owns. On Failed, message holds the text.
JpegResult decodeJpegCore(const uint8_t* bytes, size_t length, cairo_surface_t** out,
                          int* orientation, char* message)
{
    jpeg_decompress_struct info;
    JpegErrorManager manager;
    // volatile, so the value assigned after setjmp is still right when the jump returns here.
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = jpegErrorExit;
    manager.base.emit_message = jpegSilence;
    // Reached a second time when the library fails: the decoder is destroyed, any surface is freed
    // and the library's message is copied out.
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        std::memcpy(message, manager.message, JMSG_LENGTH_MAX);
        return JpegResult::Failed;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    // APP1 markers must be requested before the header is read, or the library does not keep them.
    // The 0xFFFF limit keeps each one whole.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        // The first APP1 marker that yields an orientation wins. Markers that yield 0 let later
        // ones try.
        if (marker->marker == JPEG_APP0 + 1 && !*orientation)
            *orientation = exifOrientation(marker->data, marker->data_length);
    }
    // Checked after the header gives the size but before start_decompress, so a refused image
    // allocates no output.
    if (info.image_width > kMaxSide || info.image_height > kMaxSide ||
        uint64_t(info.image_width) * info.image_height > kMaxDecodedPixels) {
        jpeg_destroy_decompress(&info);
        return JpegResult::TooLarge;
    }
    // CMYK and YCCK files are decoded as four CMYK bytes per pixel and converted in place below.
    // Everything else decodes directly into cairo's layout.
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Decoding straight into cairo's pixel layout (blue, green, red, unused on little-endian).
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    // A failed cairo allocation does not longjmp, so this path cleans up directly.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        std::snprintf(message, JMSG_LENGTH_MAX, "no memory for the decoded image");
        return JpegResult::Failed;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // With an Adobe marker the samples are used as they are; without one, each is inverted first.
    // Either way, a sample of 255 then means no ink.
    bool adobeInverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = data + size_t(info.output_scanline) * size_t(stride);
        jpeg_read_scanlines(&info, &row, 1);
        if (!cmyk)
            continue;
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            unsigned char* p = row + x * 4;
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!adobeInverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Each channel is the ink complement times k / 255, written as blue, green, red, then
            // 255. For example, c 255 (no cyan) with k 128 gives red 128.
            p[0] = static_cast<unsigned char>(y * k / 255);
            p[1] = static_cast<unsigned char>(m * k / 255);
            p[2] = static_cast<unsigned char>(c * k / 255);
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    *out = surface;
    return JpegResult::Decoded;
}

std::optional<DecodedImage> decodeJPEG(const ns::Data& data, std::optional<ns::Error>* error)
{
    cairo_surface_t* surface = nullptr;
    int orientation = 0;
    char message[JMSG_LENGTH_MAX] = {};
    JpegResult result =
        decodeJpegCore(data.bytes(), data.length(), &surface, &orientation, message);
    if (result != JpegResult::Decoded) {
        if (error)
            *error = result == JpegResult::TooLarge
                         ? imageError(kImageErrorTooLarge, "JPEG image is too large to decode")
                         : imageError(kImageErrorCorruptData,
                                      std::string("JPEG data cannot be decoded: ") + message);
        return std::nullopt;
    }
    // Bitmap::adopt takes ownership of the surface. An Exif value of 0 (no tag) gives Up.
    return DecodedImage{Bitmap::adopt(SurfacePtr(surface)), orientationFromExif(orientation)};
}

// A minimal Exif block holding only the orientation tag.
std::vector<uint8_t> exifBlock(int orientation)
{
    // Only the low byte of the orientation value is set, which covers 1 to 8.
    return {'E',  'x',
            'i',  'f',
            0,    0,
            'M',  'M',
            0,    42,
            0,    0,
            0,    8, // big-endian TIFF, IFD at 8
            0,    1, // one entry
            0x01, 0x12,
            0,    3,
            0,    0,
            0,    1, // orientation, SHORT, count 1
            0,    static_cast<uint8_t>(orientation),
            0,    0, // its value
            0,    0,
            0,    0}; // no next IFD
}

// Same longjmp rules as decodeJpegCore. On success, *buffer is the output buffer from
// jpeg_mem_dest, which the caller must free.
bool encodeJpegCore(cairo_surface_t* surface, int quality, const uint8_t* exif, size_t exifLength,
                    unsigned char** buffer, unsigned long* size, char* message)
{
    jpeg_compress_struct info;
    JpegErrorManager manager;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = jpegErrorExit;
    manager.base.emit_message = jpegSilence;
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&info);
        std::memcpy(message, manager.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    // Premultiplied pixels read without their alpha: transparent parts come out black.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // An APP1 marker is only accepted after start_compress and before the first scanline.
    if (exif)
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, static_cast<unsigned int>(exifLength));
    // Rows are read straight out of the cairo surface, which the caller has flushed.
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = data + size_t(info.next_scanline) * size_t(stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::optional<DecodedImage> decodeImage(const ns::Data& data, std::optional<ns::Error>* error)
{
    // Signatures are tested in this order, and the first match picks the decoder.
    if (hasPrefix(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return decodePNG(data, error);
    if (hasPrefix(data, {0xFF, 0xD8, 0xFF}))
        return decodeJPEG(data, error);
    std::optional<detail::PixbufFormat> format;
    // TIFF starts with "II" and 42 in little-endian, or "MM" and 42 in big-endian.
    if (hasPrefix(data, {'I', 'I', 42, 0}) || hasPrefix(data, {'M', 'M', 0, 42}))
        format = detail::PixbufFormat::Tiff;
    else if (hasPrefix(data, {'G', 'I', 'F', '8', '7', 'a'}) ||
             hasPrefix(data, {'G', 'I', 'F', '8', '9', 'a'}))
        format = detail::PixbufFormat::Gif;
    else if (hasPrefix(data, {'B', 'M'}))
        format = detail::PixbufFormat::Bmp;
    else if (hasPrefix(data, {0, 0, 1, 0}) || hasPrefix(data, {0, 0, 2, 0}))
        format = detail::PixbufFormat::Icon; // an icon or a cursor file
    if (format) {
        // The pixbuf path gets the same pixel and side limits, and fills in its own error.
        auto decoded = detail::decodeWithPixbuf(data, *format, kMaxDecodedPixels, kMaxSide, error);
        if (!decoded)
            return std::nullopt;
        // The pixbuf decoder's raw tag value is mapped the same way as JPEG's.
        return DecodedImage{decoded->bitmap, orientationFromExif(decoded->orientationTag)};
    }
    if (error)
        *error = imageError(kImageErrorUnsupportedFormat,
                            data.empty() ? "image data is empty"
                                         : "image data is in none of the formats read (PNG, "
                                           "JPEG, GIF, TIFF, BMP, ICO, CUR)");
    return std::nullopt;
}

ns::Data pngRepresentation(const ImageRef& image)
{
    ns::Data data;
    // A missing image, a missing bitmap or a failed write each give empty data, never a partial
    // PNG.
    if (!image || !image->bitmap())
        return data;
    SurfacePtr surface = colorSurface(*image->bitmap());
    if (cairo_surface_write_to_png_stream(surface.get(), appendToData, &data) !=
        CAIRO_STATUS_SUCCESS)
        return ns::Data();
    return data;
}

ns::Data jpegRepresentation(const ImageRef& image, double quality)
{
    if (!image || !image->bitmap())
        return ns::Data();
    SurfacePtr surface = colorSurface(*image->bitmap());
    cairo_surface_flush(surface.get());
    // The quality is clamped to 0–1, then scaled and rounded: 0.85 gives 85, and 0.004 gives 0,
    // which is raised to 1 below.
    int libjpegQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    std::vector<uint8_t> exif;
    // Up writes no Exif block. Any other orientation is recorded so a reader can turn the stored
    // pixels.
    if (image->orientation() != Image::Orientation::Up)
        exif = exifBlock(exifFromOrientation(image->orientation()));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    bool encoded =
        encodeJpegCore(surface.get(), std::max(1, libjpegQuality),
                       exif.empty() ? nullptr : exif.data(), exif.size(), &buffer, &size, message);
    ns::Data data;
    if (encoded)
        data = ns::Data(buffer, size);
    // The buffer is freed on both paths, because the library may have allocated it before failing.
    // free(nullptr) does nothing.
    std::free(buffer);
    return data;
}

std::optional<ns::Error> writePNG(const ImageRef& image, const std::string& path)
{
    // Every failure is a POSIX-domain error that carries the path, both in its description and
    // under the file-path key.
    auto failure = [&](int code, const std::string& reason) {
        return ns::Error(ns::kPOSIXErrorDomain, code,
                         ns::Dictionary{{ns::kLocalizedDescriptionKey,
                                         "cannot write PNG file " + path + ": " + reason},
                                        {ns::kFilePathErrorKey, path}});
    };
    if (!image || !image->bitmap())
        return failure(EINVAL, "no image");
    // Encoded from the upright image, so the file's pixels appear as the image does on screen and
    // need no orientation tag.
    ns::Data data = pngRepresentation(image->upright());
    if (data.empty())
        return failure(EIO, "the image cannot be encoded");
    // Named by this process, so that a start after a kill removes it (LeftoverFiles.h).
    int errorNumber = 0;
    // The temporary file sits beside the target, in the same directory, so the final rename stays
    // within one file system.
    auto file = ns::createTemporaryFileBeside(path, &errorNumber);
    if (!file)
        return failure(errorNumber, std::strerror(errorNumber));
    const std::string temporary = file->path;
    const int fd = file->fd;
    const uint8_t* bytes = data.bytes();
    size_t left = data.length();
    // write may store fewer bytes than asked. The loop goes on from where it stopped and retries
    // on EINTR.
    while (left > 0) {
        ssize_t written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A return of 0 may leave errno unset, so EIO is used then.
            int code = errno ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            return failure(code, std::strerror(code));
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    // fsync runs before the rename so the bytes reach the disk before the name points at them.
    // errno is saved at once, because close may change it.
    int synced = ::fsync(fd);
    int syncError = errno;
    int closed = ::close(fd);
    if (synced != 0 || closed != 0) {
        int code = synced != 0 ? syncError : errno;
        ::unlink(temporary.c_str());
        return failure(code, std::strerror(code));
    }
    // A failed rename leaves the target untouched and removes the temporary file.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return failure(code, std::strerror(code));
    }
    return std::nullopt;
}

} // namespace cg
