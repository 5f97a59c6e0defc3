#pragma once

// An image as the UI toolkit uses it: a bitmap with a scale (pixels per point), one of the eight
// orientations, and optional cap insets that make it resizable. Images are immutable and
// shared (ImageRef); loading and decoding are safe on any thread.

#include <memory>
#include <optional>
#include <string>

#include "coregraphics/Bitmap.h"
#include "coregraphics/Geometry.h"

namespace ns {
class Data;
class Error;
} // namespace ns

namespace cg {

class Context;
class Image;
using ImageRef = std::shared_ptr<const Image>;

class Image {
    struct Passkey {};

public:
    /// How the stored bitmap is turned to be seen upright (the platform's values 0 to 7).
    enum class Orientation {
        Up = 0,
        Down = 1,          // turned half a turn
        Left = 2,          // shown turned a quarter turn counter-clockwise
        Right = 3,         // shown turned a quarter turn clockwise
        UpMirrored = 4,    // flipped left to right
        DownMirrored = 5,  // flipped top to bottom
        LeftMirrored = 6,  // mirrored along the main diagonal
        RightMirrored = 7, // mirrored along the other diagonal
    };
    /// How the middle of a resizable image fills the space between its caps.
    enum class ResizingMode { Tile = 0, Stretch = 1 };

    /// An image of the bitmap; null when the bitmap is null.
    static ImageRef withBitmap(BitmapRef bitmap, double scale = 1,
                               Orientation orientation = Orientation::Up);
    /// Decodes image bytes in any format ImageCodec reads (a JPEG or TIFF orientation tag sets
    /// the orientation). Null, with the reason in the error when one is given, for other or
    /// damaged data.
    static ImageRef withData(const ns::Data& data, double scale = 1,
                             std::optional<ns::Error>* error = nullptr);
    /// Reads and decodes an image file. A name ending in "@2x" (or "@3x") before the
    /// extension gives that scale; on a screen of scale 2 or more the "@2x" file beside a
    /// plain name is preferred when it exists.
    static ImageRef withContentsOfFile(const std::string& path,
                                       std::optional<ns::Error>* error = nullptr);
    /// Finds an image by name in a directory: the name may omit ".png"; on a screen of scale
    /// 2 or more "name@2x.png" is tried first. Null when no file matches.
    static ImageRef named(const std::string& directory, const std::string& name);

    Image(Passkey, BitmapRef bitmap, double scale, Orientation orientation);

    const BitmapRef& bitmap() const { return m_bitmap; }
    double scale() const { return m_scale; }
    Orientation orientation() const { return m_orientation; }
    /// The size in points as shown: the bitmap's pixels divided by the scale, width and height
    /// swapped for the four quarter-turn orientations.
    Size size() const;

    /// A resizable copy: the caps (in points) keep their size, the middle tiles or stretches.
    ImageRef resizableImage(const EdgeInsets& capInsets,
                            ResizingMode mode = ResizingMode::Tile) const;
    /// The older stretchable form: a left cap of the width, a one-point stretched middle, and
    /// the rest as the right cap (likewise from the top); a cap of 0 stretches that whole axis.
    ImageRef stretchableImage(int leftCapWidth, int topCapHeight) const;
    const EdgeInsets& capInsets() const { return m_capInsets; }
    ResizingMode resizingMode() const { return m_resizingMode; }
    bool isResizable() const { return !m_capInsets.isZero(); }

    /// Draws the image upright filling the rectangle, in the toolkit's top-left space (a
    /// resizable image keeps its caps). Honours the context's alpha, clip, shadow and CTM.
    void drawInRect(Context& context, const Rect& rect) const;
    /// Draws the image at its own size with its top-left corner at the point.
    void drawAtPoint(Context& context, Point point) const;
    /// The pixels turned upright (orientation up), at the same scale; this image when it is
    /// already up.
    ImageRef upright() const;

private:
    void drawUpright(Context& context, const Rect& rect) const;
    void drawWithCaps(Context& context, const Rect& rect) const;

    BitmapRef m_bitmap;
    double m_scale;
    Orientation m_orientation;
    EdgeInsets m_capInsets;
    ResizingMode m_resizingMode = ResizingMode::Tile;
};

} // namespace cg
