/*
 * Pairs a shared bitmap with a scale (pixels per point) and an orientation that says how the
 * stored pixels must be turned to be seen upright; sizes in points divide pixels by the scale and
 * swap axes for quarter turns. withData decodes into withBitmap, and withContentsOfFile and named
 * prefer an @2x file when one fits. drawInRect sends plain images through drawUpright, which
 * scales and turns in a single transform; images with cap insets are made upright, then cut into a
 * three-by-three grid whose corners keep their size while the edges and the middle stretch or
 * tile.
 */
#include "coregraphics/Image.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Data.h"
#include "foundation/Error.h"

namespace cg {

namespace {

bool isQuarterTurn(Image::Orientation orientation)
{
    switch (orientation) {
    case Image::Orientation::Left:
    case Image::Orientation::Right:
    case Image::Orientation::LeftMirrored:
    // These orientations store the picture turned a quarter, so the shown width and height are
    // swapped.
    case Image::Orientation::RightMirrored: return true;
    default: return false;
    }
}

// Maps the stored bitmap's space (width w, height h in points, y down) onto the space in which
// the image is seen upright.
AffineTransform orientationTransform(Image::Orientation orientation, double w, double h)
{
    using O = Image::Orientation;
    // Each case turns or mirrors the stored box, then shifts it by w or h so that it starts at the
    // origin again.
    switch (orientation) {
    case O::Up: return AffineTransform();
    case O::Down: return AffineTransform{-1, 0, 0, -1, w, h};
    case O::Left: return AffineTransform{0, -1, 1, 0, 0, w};
    case O::Right: return AffineTransform{0, 1, -1, 0, h, 0};
    case O::UpMirrored: return AffineTransform{-1, 0, 0, 1, w, 0};
    case O::DownMirrored: return AffineTransform{1, 0, 0, -1, 0, h};
    case O::LeftMirrored: return AffineTransform{0, 1, 1, 0, 0, 0};
    case O::RightMirrored: return AffineTransform{0, -1, -1, 0, h, w};
    }
    // Reached only by an orientation value outside the listed cases.
    return AffineTransform();
}

// Draws a bitmap upright into a rectangle of a y-down space.
void drawBitmapUpright(Context& context, const Bitmap& bitmap, const Rect& rect)
{
    context.saveGState();
    // Moves the origin to the rectangle's bottom edge and flips y, so drawImage's rectangle at (0,
    // 0) covers exactly rect with its vertical direction reversed; the saved state keeps the flip
    // out of later drawing.
    context.translateCTM(rect.origin.x, rect.origin.y + rect.size.height);
    context.scaleCTM(1, -1);
    context.drawImage(Rect(0, 0, rect.size.width, rect.size.height), bitmap);
    context.restoreGState();
}

double scaleFromFileName(const std::filesystem::path& path)
{
    std::string stem = path.stem().string();
    // "icon@2x" gives 2; the length test makes a bare stem "@2x" count as scale 1.
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
        return 2;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0)
        return 3;
    return 1;
}

// One axis of a resizable image: the source and destination spans of its three parts.
struct Slices {
    double source[4];
    double destination[4];
};

Slices slice(double sourceLength, double capStart, double capEnd, double destinationLength,
             double pixel)
{
    capStart = std::clamp(capStart, 0.0, sourceLength);
    // Caps are clamped to fit the source together: with a source of 10 and caps of 8 and 6, the
    // end cap becomes 2.
    capEnd = std::clamp(capEnd, 0.0, sourceLength - capStart);
    double middleStart = capStart;
    double middleEnd = sourceLength - capEnd;
    if (middleEnd - middleStart < pixel) {
        // Caps that leave no middle: the pixel at the boundary stretches.
        middleStart = std::min(capStart, sourceLength - pixel);
        middleEnd = middleStart + pixel;
    }
    double start = capStart;
    double end = capEnd;
    if (start + end > destinationLength && start + end > 0) {
        // Too small for both caps: they shrink in proportion and the middle vanishes.
        double factor = destinationLength / (start + end);
        start *= factor;
        end *= factor;
    }
    // Each array holds the four boundaries of the three parts; part k spans index k to index k +
    // 1.
    return Slices{{0, middleStart, middleEnd, sourceLength},
                  {0, start, destinationLength - end, destinationLength}};
}

} // namespace

ImageRef Image::withBitmap(BitmapRef bitmap, double scale, Orientation orientation)
{
    if (!bitmap)
        return nullptr;
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    return std::make_shared<const Image>(Passkey(), std::move(bitmap), scale, orientation);
}

ImageRef Image::withData(const ns::Data& data, double scale, std::optional<ns::Error>* error)
{
    std::optional<DecodedImage> decoded = decodeImage(data, error);
    if (!decoded)
        return nullptr;
    return withBitmap(decoded->bitmap, scale, decoded->orientation);
}

ImageRef Image::withContentsOfFile(const std::string& path, std::optional<ns::Error>* error)
{
    std::filesystem::path chosen(path);
    double scale = scaleFromFileName(chosen);
    if (scale == 1 && mainScreenScale() >= 2) {
        std::filesystem::path doubled = chosen;
        doubled.replace_filename(chosen.stem().string() + "@2x" + chosen.extension().string());
        // The error_code overload turns a filesystem failure into "not there" instead of an
        // exception.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(doubled, ignored)) {
            chosen = doubled;
            scale = 2;
        }
    }
    std::ifstream file(chosen, std::ios::binary);
    if (!file) {
        // The error names the path actually opened, which may be the @2x sibling.
        if (error)
            *error = ns::Error(ns::kCocoaErrorDomain, 260,
                               ns::Dictionary{{ns::kLocalizedDescriptionKey,
                                               "cannot open image file " + chosen.string()},
                                              {ns::kFilePathErrorKey, chosen.string()}});
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    std::optional<ns::Error> decodeError;
    ImageRef image = withData(ns::Data(std::move(bytes)), scale, &decodeError);
    // A decoding error keeps its domain and code, with the path put before its description.
    if (!image && error && decodeError)
        *error = ns::Error::withDescription(decodeError->domain(), decodeError->code(),
                                            chosen.string() + ": " +
                                                decodeError->localizedDescription());
    return image;
}

ImageRef Image::named(const std::string& directory, const std::string& name)
{
    if (name.empty())
        return nullptr;
    std::filesystem::path path = std::filesystem::path(directory) / name;
    if (!path.has_extension())
        path += ".png";
    std::error_code ignored;
    std::filesystem::path doubled = path;
    doubled.replace_filename(path.stem().string() + "@2x" + path.extension().string());
    if (!std::filesystem::is_regular_file(path, ignored) &&
        !std::filesystem::is_regular_file(doubled, ignored))
        return nullptr;
    if (!std::filesystem::is_regular_file(path, ignored))
        return withContentsOfFile(doubled.string());
    // The plain file wins when it exists; withContentsOfFile may still switch to its @2x sibling
    // on a high-scale screen.
    return withContentsOfFile(path.string());
}

Image::Image(Passkey, BitmapRef bitmap, double scale, Orientation orientation)
    : m_bitmap(std::move(bitmap)), m_scale(scale), m_orientation(orientation)
{}

Size Image::size() const
{
    double width = m_bitmap->width() / m_scale;
    // A 200×100 pixel bitmap at scale 2 is 100×50 points stored; with Left it is shown as 50×100.
    double height = m_bitmap->height() / m_scale;
    if (isQuarterTurn(m_orientation))
        return Size{height, width};
    return Size{width, height};
}

ImageRef Image::resizableImage(const EdgeInsets& capInsets, ResizingMode mode) const
{
    // The copy shares the same bitmap; only the cap insets and the mode differ.
    auto image = std::make_shared<Image>(Passkey(), m_bitmap, m_scale, m_orientation);
    image->m_capInsets = capInsets;
    image->m_resizingMode = mode;
    return image;
}

ImageRef Image::stretchableImage(int leftCapWidth, int topCapHeight) const
{
    Size s = size();
    EdgeInsets insets;
    if (leftCapWidth > 0) {
        insets.left = leftCapWidth;
        // The caps leave a middle one point wide: width 20 with a left cap of 9 gives a right cap
        // of 10, the middle spanning 9 to 10. A cap of zero or less leaves that axis without caps.
        insets.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        insets.top = topCapHeight;
        insets.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    return resizableImage(insets, ResizingMode::Stretch);
}

void Image::drawInRect(Context& context, const Rect& rect) const
{
    // Negative sizes still draw: drawWithCaps standardises them, and drawUpright scales by a
    // negative factor.
    if (rect.isNull() || rect.size.width == 0 || rect.size.height == 0)
        return;
    if (isResizable())
        drawWithCaps(context, rect);
    else
        drawUpright(context, rect);
}

void Image::drawAtPoint(Context& context, Point point) const
{
    drawInRect(context, Rect(point, size()));
}

ImageRef Image::upright() const
{
    // An upright image comes back as a copy sharing the same bitmap.
    if (m_orientation == Orientation::Up)
        return std::make_shared<const Image>(*this);
    std::unique_ptr<Context> context =
        Context::imageContext(size(), !m_bitmap->hasAlpha(), m_scale);
    if (!context)
        return nullptr;
    drawUpright(*context, Rect(Point(), size()));
    auto image =
        std::make_shared<Image>(Passkey(), context->makeBitmap(), m_scale, Orientation::Up);
    // Cap insets are in upright points, so they carry over to the new image unchanged.
    image->m_capInsets = m_capInsets;
    image->m_resizingMode = m_resizingMode;
    return image;
}

void Image::drawUpright(Context& context, const Rect& rect) const
{
    Size shown = size();
    // A zero-size image would make the scale factors below infinite.
    if (shown.width <= 0 || shown.height <= 0)
        return;
    double storedWidth = m_bitmap->width() / m_scale;
    double storedHeight = m_bitmap->height() / m_scale;
    context.saveGState();
    context.translateCTM(rect.origin.x, rect.origin.y);
    context.scaleCTM(rect.size.width / shown.width, rect.size.height / shown.height);
    // Transforms added later apply first to coordinates: a stored point is turned upright, then
    // scaled to the rectangle's size, then moved to its origin.
    context.concatCTM(orientationTransform(m_orientation, storedWidth, storedHeight));
    drawBitmapUpright(context, *m_bitmap, Rect(0, 0, storedWidth, storedHeight));
    context.restoreGState();
}

void Image::drawWithCaps(Context& context, const Rect& rect) const
{
    // Cap insets are measured upright, so a turned image is first rendered upright, and the crop
    // rectangles below then match what is seen.
    ImageRef source = m_orientation == Orientation::Up ? nullptr : upright();
    const Bitmap& bitmap = source ? *source->bitmap() : *m_bitmap;
    Rect target = rect.standardized();
    Size shown = size();
    // One pixel in points: 0.5 at scale 2.
    double pixel = 1 / m_scale;
    Slices columns = slice(shown.width, m_capInsets.left, m_capInsets.right, target.width(), pixel);
    Slices rows = slice(shown.height, m_capInsets.top, m_capInsets.bottom, target.height(), pixel);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            Rect from(columns.source[column], rows.source[row],
                      columns.source[column + 1] - columns.source[column],
                      rows.source[row + 1] - rows.source[row]);
            Rect to(target.minX() + columns.destination[column],
                    target.minY() + rows.destination[row],
                    columns.destination[column + 1] - columns.destination[column],
                    rows.destination[row + 1] - rows.destination[row]);
            if (from.size.width <= 0 || from.size.height <= 0 || to.size.width <= 0 ||
                to.size.height <= 0)
                continue;
            // The crop rectangle is in pixels: points times the scale.
            BitmapRef part = bitmap.cropped(Rect(from.minX() * m_scale, from.minY() * m_scale,
                                                 from.width() * m_scale, from.height() * m_scale));
            if (!part)
                continue;
            // Tiling a part one pixel thick looks the same as stretching it, and costs one draw.
            bool tileX = m_resizingMode == ResizingMode::Tile && column == 1 && part->width() > 1;
            bool tileY = m_resizingMode == ResizingMode::Tile && row == 1 && part->height() > 1;
            if (!tileX && !tileY) {
                drawBitmapUpright(context, *part, to);
                continue;
            }
            // A tiled axis steps by the part's own size in points, and the other axis takes the
            // whole destination in one step; the clip cuts off the overhang of the last tile.
            double stepX = tileX ? from.width() : to.width();
            double stepY = tileY ? from.height() : to.height();
            context.saveGState();
            context.clipToRect(to);
            for (double y = to.minY(); y < to.maxY(); y += stepY) {
                for (double x = to.minX(); x < to.maxX(); x += stepX)
                    drawBitmapUpright(context, *part, Rect(x, y, stepX, stepY));
            }
            context.restoreGState();
        }
    }
}

} // namespace cg
