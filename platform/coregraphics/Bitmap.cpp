/*
 * Wraps cairo image surfaces as shared, const bitmaps in the ARGB32, RGB24 or A8 format. A mask is
 * A8 holding coverage, 255 minus its grey sample, so a dark sample paints; pixel turns that back
 * into grey. imageMask makes a mask from any bitmap through its luminance over white. cropped
 * copies a region, and withMask keeps colour in proportion to another bitmap's coverage, stretched
 * over this bitmap's bounds. createCoverage builds that coverage. Every new surface goes through
 * adopt, which checks it and flushes it.
 */
#include "coregraphics/Bitmap.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/CairoHandles.h"

namespace cg {

namespace {

using detail::CairoPtr;
using detail::SurfacePtr;

// Rec. 601 luma weights, in 1/256ths so the sums stay integral.
uint8_t luminance(unsigned red, unsigned green, unsigned blue)
{
    // The weights add up to 256, and the 128 rounds before the shift by 8. Example: white gives
    // (256·255 + 128) >> 8 = 255.
    return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

// Reads a premultiplied pixel of an ARGB32 or RGB24 surface as colour over white, for masks.
uint8_t luminanceOverWhite(uint32_t argb, bool hasAlpha)
{
    // The channels are premultiplied, so adding 255 − alpha lays the colour over white. Example:
    // black at alpha 128 gives 127 per channel, and a fully transparent pixel gives white. The min
    // clamps channels above 255.
    unsigned alpha = hasAlpha ? (argb >> 24) : 255;
    unsigned red = ((argb >> 16) & 0xFF) + (255 - alpha);
    unsigned green = ((argb >> 8) & 0xFF) + (255 - alpha);
    unsigned blue = (argb & 0xFF) + (255 - alpha);
    return luminance(std::min(red, 255u), std::min(green, 255u), std::min(blue, 255u));
}

// cairo answers a failed creation with a surface in an error status rather than null; imageMask
// checks that status.
SurfacePtr createSurface(cairo_format_t format, int width, int height)
{
    return SurfacePtr(cairo_image_surface_create(format, width, height));
}

} // namespace

void SurfaceRelease::operator()(cairo_surface_t* surface) const
{
    cairo_surface_destroy(surface);
}

BitmapRef Bitmap::adopt(SurfaceHandle surface, bool isMask)
{
    // Returns null for a null surface, a failed one, a non-image surface or any other format. The
    // flush makes pending drawing reach memory before pixels are read directly.
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_A8)
        return nullptr;
    cairo_surface_flush(surface.get());
    return std::make_shared<const Bitmap>(Passkey(), std::move(surface), isMask);
}

Bitmap::Bitmap(Passkey, SurfaceHandle surface, bool isMask)
    : m_surface(std::move(surface)), m_isMask(isMask)
{}

BitmapRef Bitmap::imageMask(const Bitmap& source)
{
    int width = source.width();
    int height = source.height();
    SurfacePtr mask = createSurface(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(mask.get());
    unsigned char* out = cairo_image_surface_get_data(mask.get());
    int outStride = cairo_image_surface_get_stride(mask.get());
    const unsigned char* in = cairo_image_surface_get_data(source.surface());
    int inStride = cairo_image_surface_get_stride(source.surface());
    cairo_format_t format = cairo_image_surface_get_format(source.surface());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t sample;
            if (format == CAIRO_FORMAT_A8) {
                // A mask of a mask keeps its samples: stored coverage is the inverted sample.
                sample = source.isMask() ? 255 - in[y * inStride + x] : in[y * inStride + x];
            } else {
                // cairo stores ARGB32 and RGB24 as native-endian 32-bit words, so each row is read
                // as uint32_t.
                uint32_t argb = reinterpret_cast<const uint32_t*>(in + y * inStride)[x];
                sample = luminanceOverWhite(argb, format == CAIRO_FORMAT_ARGB32);
            }
            // Stored as coverage: a dark sample paints.
            out[y * outStride + x] = 255 - sample;
        }
    }
    // Required after writing a surface's memory directly, so that cairo sees the new pixels.
    cairo_surface_mark_dirty(mask.get());
    return adopt(std::move(mask), true);
}

int Bitmap::width() const
{
    return cairo_image_surface_get_width(m_surface.get());
}

int Bitmap::height() const
{
    return cairo_image_surface_get_height(m_surface.get());
}

bool Bitmap::hasAlpha() const
{
    // Masks answer false although they are A8, and RGB24 has no alpha.
    return !m_isMask && cairo_image_surface_get_format(m_surface.get()) != CAIRO_FORMAT_RGB24;
}

Pixel Bitmap::pixel(int x, int y) const
{
    // A point outside the bounds answers a default Pixel.
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return Pixel{};
    const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
    int stride = cairo_image_surface_get_stride(m_surface.get());
    cairo_format_t format = cairo_image_surface_get_format(m_surface.get());
    if (format == CAIRO_FORMAT_A8) {
        uint8_t coverage = data[y * stride + x];
        // A mask reads as opaque grey; an A8 bitmap that is not a mask reads as black with the
        // stored value as alpha.
        if (m_isMask) {
            uint8_t sample = 255 - coverage;
            return Pixel{sample, sample, sample, 255};
        }
        return Pixel{0, 0, 0, coverage};
    }
    uint32_t argb = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
    unsigned alpha = format == CAIRO_FORMAT_ARGB32 ? argb >> 24 : 255;
    // Alpha 0 answers a default Pixel and keeps the division below away from zero.
    if (alpha == 0)
        return Pixel{};
    auto unpremultiply = [alpha](unsigned value) {
        // Undoes premultiplication with rounding. Example: alpha 128 with a stored red of 64 gives
        // (64·255 + 64) / 128 = 128.
        return static_cast<uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
    };
    return Pixel{unpremultiply((argb >> 16) & 0xFF), unpremultiply((argb >> 8) & 0xFF),
                 unpremultiply(argb & 0xFF), static_cast<uint8_t>(alpha)};
}

BitmapRef Bitmap::cropped(const Rect& rect) const
{
    // The rectangle is rounded outward to whole pixels and clipped to the bounds; an empty result
    // answers null.
    Rect area = rect.integral().intersection(Rect(0, 0, width(), height()));
    if (area.isEmpty())
        return nullptr;
    int x = static_cast<int>(area.minX());
    int y = static_cast<int>(area.minY());
    int w = static_cast<int>(area.width());
    int h = static_cast<int>(area.height());
    SurfacePtr result = createSurface(cairo_image_surface_get_format(m_surface.get()), w, h);
    CairoPtr cr(cairo_create(result.get()));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    // The SOURCE operator with an offset of −x, −y copies the region's pixels exactly, alpha
    // included, into the new surface's origin.
    cairo_set_source_surface(cr.get(), m_surface.get(), -x, -y);
    cairo_paint(cr.get());
    // Destroying the cairo context first finishes its drawing before adopt flushes and wraps the
    // surface.
    cr.reset();
    return adopt(std::move(result), m_isMask);
}

BitmapRef Bitmap::withMask(const Bitmap& mask) const
{
    int w = width();
    int h = height();
    // The result is ARGB32 even for an RGB24 source, so it can carry the mask's coverage as alpha.
    // It is adopted as a colour bitmap.
    SurfacePtr result = createSurface(CAIRO_FORMAT_ARGB32, w, h);
    SurfacePtr coverage = mask.createCoverage();
    CairoPtr cr(cairo_create(result.get()));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), m_surface.get(), 0, 0);
    cairo_paint(cr.get());
    // Keep each pixel in proportion to the mask's coverage, the mask stretched over the bounds.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_DEST_IN);
    cairo_scale(cr.get(), static_cast<double>(w) / mask.width(),
                static_cast<double>(h) / mask.height());
    cairo_set_source_surface(cr.get(), coverage.get(), 0, 0);
    // Padding repeats the mask's edge pixels. Without it, scaled sampling at the edges would blend
    // in the transparent area outside the mask.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_paint(cr.get());
    cr.reset();
    return adopt(std::move(result));
}

SurfaceHandle Bitmap::createCoverage() const
{
    int w = width();
    int h = height();
    SurfacePtr coverage = createSurface(CAIRO_FORMAT_A8, w, h);
    cairo_format_t format = cairo_image_surface_get_format(m_surface.get());
    // Painting into A8 keeps only alpha: the stored coverage of an A8 bitmap, or the alpha of
    // ARGB32.
    if (format == CAIRO_FORMAT_A8 || format == CAIRO_FORMAT_ARGB32) {
        // Masks already store coverage; a colour bitmap with alpha clips by its alpha.
        CairoPtr cr(cairo_create(coverage.get()));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), m_surface.get(), 0, 0);
        cairo_paint(cr.get());
        return coverage;
    }
    // RGB24 has no alpha, so coverage is the luminance itself: white covers fully and black not at
    // all. The surface is flushed before its memory is written directly, then marked dirty.
    cairo_surface_flush(coverage.get());
    unsigned char* out = cairo_image_surface_get_data(coverage.get());
    int outStride = cairo_image_surface_get_stride(coverage.get());
    const unsigned char* in = cairo_image_surface_get_data(m_surface.get());
    int inStride = cairo_image_surface_get_stride(m_surface.get());
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(in + y * inStride);
        for (int x = 0; x < w; ++x)
            out[y * outStride + x] =
                luminance((row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF);
    }
    cairo_surface_mark_dirty(coverage.get());
    return coverage;
}

} // namespace cg
