#pragma once

// A graphics context: a pixel surface with a graphics state (transform, clip, colours, line
// style, shadow, alpha) and a current path, drawn with the platform's painting model on cairo.
// Views draw into one in drawRect; image contexts (ImageContext.h) and bitmap contexts render
// off screen. A context belongs to the thread that uses it.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "coregraphics/AffineTransform.h"
#include "coregraphics/Bitmap.h"
#include "coregraphics/Color.h"
#include "coregraphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace cg {

class Gradient;
class Path;
class TextLayout;

class Context {
    struct Passkey {};

public:
    /// Where the base space has its origin: the toolkit's top-left (y down, image contexts)
    /// or the platform's lower-left (y up, bitmap contexts).
    enum class Origin { TopLeft, BottomLeft };
    enum class LineCap { Butt = 0, Round = 1, Square = 2 };
    enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
    enum class PathDrawingMode {
        Fill = 0,
        EOFill = 1,
        Stroke = 2,
        FillStroke = 3,
        EOFillStroke = 4
    };
    /// Normal paints over; Copy replaces the pixels it covers; Clear erases them.
    enum class BlendMode { Normal, Clear, Copy };

    /// An image context of the size in points at the scale (pixels per point), origin at the
    /// top left. Transparent, or (opaque, without alpha) black. Null when a side has no pixel.
    static std::unique_ptr<Context> imageContext(Size size, bool opaque, double scale);
    /// A bitmap context of pixels with the lower-left origin, transparent or (without alpha)
    /// opaque black. Null when a side has no pixel.
    static std::unique_ptr<Context> bitmapContext(int width, int height, bool hasAlpha);

    Context(Passkey, Size size, double scale, Origin origin, bool hasAlpha);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Origin origin() const { return m_origin; }
    double scale() const { return m_scale; }
    /// The size in base-space units (points for image contexts, pixels for bitmap contexts).
    Size size() const { return m_size; }
    int pixelWidth() const;
    int pixelHeight() const;
    bool hasAlpha() const { return m_hasAlpha; }
    /// A snapshot of the pixels drawn so far.
    BitmapRef makeBitmap() const;

    // Graphics state.
    void saveGState();
    /// Restores the state of the matching save; unbalanced calls are ignored.
    void restoreGState();
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle);
    void concatCTM(const AffineTransform& transform);
    /// The transform from user space to the context's base space.
    AffineTransform ctm() const;
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    /// Dash lengths in user space, starting the phase into the pattern; no lengths is solid.
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    const Color& fillColor() const;
    const Color& strokeColor() const;
    /// A global alpha applied to everything painted after.
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    /// A shadow in black at one third alpha; offset and blur are in base-space units.
    void setShadow(Size offset, double blur);
    /// A shadow in the colour; no colour turns shadows off.
    void setShadow(Size offset, double blur, std::optional<Color> color);
    /// Where pattern colours anchor their tiles, in base space.
    void setPatternPhase(Size phase);

    // The current path (kept in device space, so later transforms do not move it).
    void beginPath();
    void moveToPoint(Point point);
    void addLineToPoint(Point point);
    void addCurveToPoint(Point control1, Point control2, Point end);
    void addQuadCurveToPoint(Point control, Point end);
    /// See Path::addArc.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    /// See Path::addArcToPoint.
    void addArcToPoint(Point point1, Point point2, double radius);
    void addRect(const Rect& rect);
    void addEllipseInRect(const Rect& rect);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;
    /// The current point in user space, or none.
    std::optional<Point> pathCurrentPoint() const;

    // Painting. Filling, stroking and clipping consume the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void fillEllipseInRect(const Rect& rect);
    void strokeEllipseInRect(const Rect& rect);
    /// Makes the rectangle fully transparent (within the clip).
    void clearRect(const Rect& rect);

    // Clipping: each call narrows the clip until the state is restored.
    void clip();
    void eoClip();
    void clipToRect(const Rect& rect);
    /// Clips to the bitmap placed in the rectangle as drawImage would place it: an image mask
    /// lets through where its samples are dark, a bitmap with alpha by its alpha, an opaque
    /// bitmap by its luminance. Outside the rectangle nothing is drawn.
    void clipToMask(const Rect& rect, const Bitmap& mask);
    /// The user-space bounding box of the clip.
    Rect clipBoundingBox() const;

    /// Fills the clip with the gradient along the line from start to end.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options);
    /// Fills the clip with the gradient between two circles.
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
                            Point endCenter, double endRadius, unsigned options);
    /// Draws the bitmap stretched over the rectangle with the platform's bitmap placement:
    /// the bitmap's top row at the rectangle's maximum y (upright in a y-up space). An image
    /// mask paints the fill colour where it lets through.
    void drawImage(const Rect& rect, const Bitmap& bitmap);
    /// Draws laid-out text with the top-left corner of its box at the point, glyphs upright in
    /// a y-down user space, in the fill colour unless the text carries its own colours.
    void drawText(const TextLayout& layout, Point origin);

private:
    struct Shadow {
        Size offset;
        double blur = 0;
        Color color;
    };
    struct State {
        Color fill;
        Color stroke;
        double alpha = 1;
        double lineWidth = 1;
        LineCap lineCap = LineCap::Butt;
        LineJoin lineJoin = LineJoin::Miter;
        double miterLimit = 10;
        double dashPhase = 0;
        std::vector<double> dashes;
        std::optional<Shadow> shadow;
        // Coverage of every clipToMask so far, in device pixels; null when there is none.
        BitmapRef maskClip;
        BlendMode blendMode = BlendMode::Normal;
        Size patternPhase;
        // Set once the CTM became singular: nothing is drawn until the state is restored.
        bool singularCTM = false;
    };
    struct Target;
    struct CairoRelease {
        void operator()(cairo_t* cr) const;
    };

    State& state() { return m_states.back(); }
    const State& state() const { return m_states.back(); }
    void applySource(const Target& target, const Color& color) const;
    void applyStrokeStyle(cairo_t* cr) const;
    template <class Draw> void paint(bool usesPath, const Draw& draw);
    void composite(bool usesPath, const std::function<void(const Target&)>& draw);
    void fillOrStroke(PathDrawingMode mode);
    void withoutCurrentPath(const std::function<void()>& action);
    bool transformCTM(const AffineTransform& transform);
    AffineTransform baseTransform() const;

    Size m_size;
    double m_scale;
    Origin m_origin;
    bool m_hasAlpha;
    SurfaceHandle m_surface;
    std::unique_ptr<cairo_t, CairoRelease> m_cr;
    std::vector<State> m_states;
};

} // namespace cg
