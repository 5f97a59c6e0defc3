#pragma once

// An immutable bitmap of pixels, the platform's bitmap image: what image files decode to, what
// bitmap contexts produce, and what contexts draw. Also serves as an image mask (the platform's
// inverted-sample mask). Shared between threads freely: nothing changes it after creation.

#include <cstdint>
#include <memory>

#include "coregraphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

/// Releases a cairo surface; lets public headers own surfaces without including cairo.
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const;
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

class Bitmap;
using BitmapRef = std::shared_ptr<const Bitmap>;

/// One pixel, not premultiplied.
struct Pixel {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    bool operator==(const Pixel&) const = default;
};

class Bitmap {
    struct Passkey {};

public:
    /// Takes over a cairo image surface (ARGB32, RGB24 or A8, no device scale); an A8 surface
    /// holds coverage. Null when the surface is missing or in an error state.
    static BitmapRef adopt(SurfaceHandle surface, bool isMask = false);
    /// The platform's image-mask creation: one sample per pixel, the luminance of the source
    /// (transparent parts read as white). Where a mask's sample is 0 (black) drawing paints;
    /// where it is 1 (white) nothing is painted.
    static BitmapRef imageMask(const Bitmap& source);

    Bitmap(Passkey, SurfaceHandle surface, bool isMask);
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const;
    int height() const;
    /// False for bitmaps without an alpha channel (opaque contexts, JPEG files) and for masks.
    bool hasAlpha() const;
    bool isMask() const { return m_isMask; }
    /// The pixel at (x, y), rows counted from the top; a mask gives its sample as a grey level.
    /// Out-of-range coordinates give a transparent pixel.
    Pixel pixel(int x, int y) const;

    /// The part inside the rectangle, in pixels from the top-left corner, made integral and
    /// limited to the bitmap; null when nothing is left.
    BitmapRef cropped(const Rect& rect) const;
    /// This bitmap masked: by an image mask, painted where its samples are dark; by any other
    /// bitmap, painted by that bitmap's alpha (or, when it has none, its luminance). The mask is
    /// stretched over this bitmap's bounds.
    BitmapRef withMask(const Bitmap& mask) const;

    /// How much each pixel lets through when this bitmap masks or clips (an A8 surface the
    /// size of the bitmap): an image mask's inverted samples, an alpha
    /// channel, or the luminance of an opaque bitmap.
    SurfaceHandle createCoverage() const;
    /// The cairo surface (for drawing; never modified).
    cairo_surface_t* surface() const { return m_surface.get(); }

private:
    SurfaceHandle m_surface;
    bool m_isMask;
};

} // namespace cg
