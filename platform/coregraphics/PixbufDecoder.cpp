#include "coregraphics/PixbufDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace cg::detail {

namespace {

// One decode at a time: gdk-pixbuf's loader modules share glib state (its module table, its
// slice allocator) whose locking is not visible to the thread checker, and not every loader was
// written for concurrent use. These formats are rare and small (icons, thumbnails), so
// serialising them costs little.
std::mutex& decodeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Fed in slices so that a header announcing a giant image stops the feeding before the loader
// allocates its pixels.
constexpr size_t kSliceLength = 16 * 1024;

struct LoaderRelease {
    void operator()(GdkPixbufLoader* loader) const
    {
        // Closing an unfinished loader reports an error that nobody wants here.
        gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
    }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, LoaderRelease>;

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, ErrorRelease>;

const char* loaderName(PixbufFormat format)
{
    switch (format) {
    case PixbufFormat::Tiff: return "tiff";
    case PixbufFormat::Gif: return "gif";
    case PixbufFormat::Bmp: return "bmp";
    case PixbufFormat::Icon: return "ico";
    }
    return "";
}

const char* formatTitle(PixbufFormat format)
{
    switch (format) {
    case PixbufFormat::Tiff: return "TIFF";
    case PixbufFormat::Gif: return "GIF";
    case PixbufFormat::Bmp: return "BMP";
    case PixbufFormat::Icon: return "icon";
    }
    return "";
}

struct SizeCheck {
    uint64_t maxPixels;
    int maxSide;
    int width = 0;
    int height = 0;
    bool tooLarge = false;
};

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer closure)
{
    auto* check = static_cast<SizeCheck*>(closure);
    check->width = width;
    check->height = height;
    if (width > check->maxSide || height > check->maxSide ||
        uint64_t(width) * uint64_t(height) > check->maxPixels) {
        check->tooLarge = true;
        // A size of zero makes the loader give up before it allocates the pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The pixbuf's pixels (8-bit RGB or RGBA, not premultiplied) in cairo's layout: RGB24 when
// opaque, premultiplied ARGB32 otherwise.
SurfaceHandle surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (hasAlpha ? 4 : 3))
        return nullptr;
    SurfaceHandle surface(cairo_image_surface_create(
        hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface.get());
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guint8* in = source + size_t(y) * size_t(rowstride);
        auto* out = reinterpret_cast<uint32_t*>(target + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x, in += channels) {
            uint32_t alpha = hasAlpha ? in[3] : 255;
            auto premultiply = [alpha](uint32_t sample) { return (sample * alpha + 127) / 255; };
            out[x] = (alpha << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) |
                     premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

ns::Error decodingError(int64_t code, const std::string& description)
{
    return ns::Error::withDescription(kImageErrorDomain, code, description);
}

} // namespace

std::optional<PixbufImage> decodeWithPixbuf(const ns::Data& data, PixbufFormat format,
                                            uint64_t maxPixels, int maxSide,
                                            std::optional<ns::Error>* error)
{
    auto fail = [&](int64_t code, const std::string& reason) -> std::optional<PixbufImage> {
        if (error)
            *error = decodingError(code, reason);
        return std::nullopt;
    };
    const std::string title = formatTitle(format);
    std::lock_guard lock(decodeMutex());
    GError* rawError = nullptr;
    LoaderPtr loader(gdk_pixbuf_loader_new_with_type(loaderName(format), &rawError));
    GErrorPtr loaderError(rawError);
    if (!loader)
        return fail(kImageErrorUnsupportedFormat,
                    "no decoder for " + title + " images: " +
                        (loaderError ? loaderError->message : "the loader is missing"));
    SizeCheck check{maxPixels, maxSide};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &check);

    const uint8_t* bytes = data.bytes();
    size_t remaining = data.length();
    while (remaining > 0 && !check.tooLarge) {
        size_t slice = std::min(remaining, kSliceLength);
        rawError = nullptr;
        if (!gdk_pixbuf_loader_write(loader.get(), bytes, slice, &rawError)) {
            GErrorPtr writeError(rawError);
            if (check.tooLarge)
                break;
            return fail(kImageErrorCorruptData,
                        title + " data cannot be decoded: " +
                            (writeError ? writeError->message : "unknown error"));
        }
        bytes += slice;
        remaining -= slice;
    }
    if (check.tooLarge)
        return fail(kImageErrorTooLarge, title + " image of " + std::to_string(check.width) +
                                             " x " + std::to_string(check.height) +
                                             " pixels is too large");
    rawError = nullptr;
    gboolean closed = gdk_pixbuf_loader_close(loader.get(), &rawError);
    GErrorPtr closeError(rawError);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!closed || !pixbuf)
        return fail(kImageErrorCorruptData,
                    title + " data cannot be decoded: " +
                        (closeError ? closeError->message : "the image is incomplete"));
    SurfaceHandle surface = surfaceFromPixbuf(pixbuf);
    if (!surface)
        return fail(kImageErrorCorruptData, title + " image has a pixel layout that is not read");
    // The TIFF loader reports the orientation tag as an option and leaves the pixels as stored.
    const char* tag = gdk_pixbuf_get_option(pixbuf, "orientation");
    int orientationTag = tag ? std::atoi(tag) : 1;
    return PixbufImage{Bitmap::adopt(std::move(surface)), orientationTag};
}

} // namespace cg::detail
