/*
 * Implements a drawing context over a cairo image surface. The constructor installs a base matrix
 * that maps the caller's units to pixels: scaled for a top-left origin, scaled and flipped for a
 * bottom-left one. Graphics state is split between cairo (matrix, current path, clip) and
 * m_states, whose last entry is the current state; saveGState and restoreGState move both
 * together. Every drawing call goes through paint, which draws directly, draws with a Copy or
 * Clear operator, or hands off to composite. composite renders onto a scratch layer so that a
 * shadow, global alpha and a mask clip can be added. A CTM made singular marks the state, and
 * later path and paint calls then do nothing.
 */
#include "coregraphics/Context.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/CairoHandles.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/Image.h"
#include "coregraphics/Path.h"
#include "coregraphics/TextLayout.h"

namespace cg {

using detail::CairoPtr;
using detail::PathPtr;
using detail::PatternPtr;
using detail::SurfacePtr;

// Where a drawing operation renders: the context's own cairo state, or a scratch surface
// whose pixel (0, 0) lies at (offsetX, offsetY) of the context's pixels.
struct Context::Target {
    // The cairo state to draw into, already holding the path to use and the matrix from user space
    // to its pixels.
    cairo_t* cr;
    // 0 for the context's own cairo state; the scratch layer's left and top in composite.
    // applySource adds them back so pattern tiles line up on either target.
    double offsetX;
    double offsetY;
};

namespace {

// cairo keeps surfaces below this size on a side.
constexpr int kMaxPixels = 32767;
// The platform's default shadow colour: black at one third alpha.
constexpr double kDefaultShadowAlpha = 1.0 / 3;

// Maps a, b, c, d, tx, ty to cairo's xx, yx, xy, yy, x0, y0; fromCairo reverses the mapping field
// for field.
cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return matrix;
}

AffineTransform fromCairo(const cairo_matrix_t& m)
{
    return AffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Usable means every entry is finite and the determinant is finite and non-zero. Example: scale
// (0, 1) has determinant 0 and is rejected.
bool isUsable(const AffineTransform& t)
{
    double determinant = t.a * t.d - t.b * t.c;
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty) && determinant != 0 &&
           std::isfinite(determinant);
}

bool isFinite(Point point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

bool isDrawable(const Rect& rect)
{
    return !rect.isEmpty() && std::isfinite(rect.width()) && std::isfinite(rect.height());
}

// Feeds a Path's elements into cairo's current path in current user space. skipFirstMove drops a
// leading MoveTo that only seeded the Path with cairo's current point. The appended segments then
// continue the open subpath instead of starting a new one.
void replay(cairo_t* cr, const Path& path, bool skipFirstMove)
{
    bool first = true;
    for (const Path::Element& element : path.elements()) {
        // Only the very first element can be skipped, and only when it is a MoveTo.
        bool skip = first && skipFirstMove && element.type == Path::Element::Type::MoveTo;
        first = false;
        if (skip)
            continue;
        const Point* p = element.points;
        switch (element.type) {
        case Path::Element::Type::MoveTo: cairo_move_to(cr, p[0].x, p[0].y); break;
        case Path::Element::Type::LineTo: cairo_line_to(cr, p[0].x, p[0].y); break;
        case Path::Element::Type::CurveTo:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Path::Element::Type::Close: cairo_close_path(cr); break;
        }
    }
}

// Each stop lands at (location + shift) * scale. With scale 1 and shift 0, locations pass through
// unchanged. In drawRadialGradient, t0 = -1 and t1 = 1 give scale 1/2 and shift 1, so a stop at
// 0.5 lands at 0.75.
void addStops(cairo_pattern_t* pattern, const Gradient& gradient, double scale, double shift)
{
    for (const Gradient::Stop& stop : gradient.stops())
        cairo_pattern_add_color_stop_rgba(pattern, (stop.location + shift) * scale, stop.red,
                                          stop.green, stop.blue, stop.alpha);
}

// Three box blurs in a row approximate a Gaussian blur of the standard deviation.
void blurAlpha(cairo_surface_t* surface, double sigma)
{
    // The box radius is sigma rounded. A sigma below 0.5 rounds to 0 and leaves the surface
    // untouched. Sigma 2.4 gives radius 2 and a five-sample window.
    int radius = static_cast<int>(std::lround(sigma));
    if (radius < 1)
        return;
    // Flushing before reading the raw bytes and marking dirty after writing keep cairo's view of
    // the surface in step with the direct edits. Rows are read one byte per pixel, so the surface
    // must be A8, as composite creates it.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // One buffer long enough for a row or a column. Each line is copied out first because the
    // output overwrites the samples in place while the running sum still needs the originals.
    std::vector<unsigned char> line(static_cast<size_t>(std::max(width, height)));
    int window = 2 * radius + 1;
    auto blurLine = [&](unsigned char* start, int count, int step) {
        for (int i = 0; i < count; ++i)
            line[static_cast<size_t>(i)] = start[i * step];
        // The window sum for position 0 spans -radius to radius. Samples outside the line count as
        // 0, so coverage fades towards the edges.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? line[static_cast<size_t>(i)] : 0;
        for (int i = 0; i < count; ++i) {
            // Writes the rounded mean. A sum of 10 over a window of 5 gives (10 + 2) / 5 = 2.
            start[i * step] = static_cast<unsigned char>((sum + window / 2) / window);
            // Slides the window: the sample at i - radius leaves and the one at i + radius + 1
            // enters, ready for position i + 1.
            int leaving = i - radius;
            int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= line[static_cast<size_t>(leaving)];
            if (entering < count)
                sum += line[static_cast<size_t>(entering)];
        }
    };
    // Each pass blurs every row and then every column, so the blur spreads in both directions.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurLine(data + y * stride, width, 1);
        for (int x = 0; x < width; ++x)
            blurLine(data + x, height, stride);
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace

void Context::CairoRelease::operator()(cairo_t* cr) const
{
    cairo_destroy(cr);
}

// NaN fails scale > 0, so non-positive, NaN and infinite scales are all refused. The constructor
// leaves m_cr null for an unusable size or a failed surface, and that also yields null.
std::unique_ptr<Context> Context::imageContext(Size size, bool opaque, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return nullptr;
    auto context = std::make_unique<Context>(Passkey(), size, scale, Origin::TopLeft, !opaque);
    return context->m_cr ? std::move(context) : nullptr;
}

// Width and height are pixels at scale 1, with the y axis flipped so that y grows upwards from the
// bottom row.
std::unique_ptr<Context> Context::bitmapContext(int width, int height, bool hasAlpha)
{
    auto context = std::make_unique<Context>(
        Passkey(), Size{static_cast<double>(width), static_cast<double>(height)}, 1.0,
        Origin::BottomLeft, hasAlpha);
    return context->m_cr ? std::move(context) : nullptr;
}

Context::Context(Passkey, Size size, double scale, Origin origin, bool hasAlpha)
    : m_size(size), m_scale(scale), m_origin(origin), m_hasAlpha(hasAlpha)
{
    // A fraction of a pixel still gets a whole pixel, as the platform rounds bitmap sizes up.
    double width = std::ceil(size.width * scale - 1e-9);
    // The 1e-9 keeps rounding error from adding a pixel: a product meant to be 20 that comes out
    // as 20.0000000001 still gives 20. A true 20.4 gives 21.
    double height = std::ceil(size.height * scale - 1e-9);
    // NaN fails every comparison, so it is refused together with sizes outside 1 to 32767. A
    // refused size leaves m_surface and m_cr null.
    if (!(width >= 1 && height >= 1 && width <= kMaxPixels && height <= kMaxPixels))
        return;
    m_surface.reset(cairo_image_surface_create(hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                               static_cast<int>(width), static_cast<int>(height)));
    if (cairo_surface_status(m_surface.get()) != CAIRO_STATUS_SUCCESS) {
        m_surface.reset();
        return;
    }
    // The base matrix goes in before any user transform. The first m_states entry is the base
    // state, which restoreGState never pops.
    m_cr.reset(cairo_create(m_surface.get()));
    cairo_matrix_t base = toCairo(baseTransform());
    cairo_set_matrix(m_cr.get(), &base);
    m_states.emplace_back();
}

Context::~Context() = default;

AffineTransform Context::baseTransform() const
{
    // Bottom-left also flips y: with a pixel height of 100 at scale 1, y = 10 maps to pixel row
    // 90.
    if (m_origin == Origin::TopLeft)
        return AffineTransform::makeScale(m_scale, m_scale);
    return AffineTransform{m_scale, 0, 0, -m_scale, 0, static_cast<double>(pixelHeight())};
}

int Context::pixelWidth() const
{
    return m_surface ? cairo_image_surface_get_width(m_surface.get()) : 0;
}

int Context::pixelHeight() const
{
    return m_surface ? cairo_image_surface_get_height(m_surface.get()) : 0;
}

BitmapRef Context::makeBitmap() const
{
    // Flushing first puts any pending drawing in the source. The pixels go into a new surface of
    // the same format, so later drawing on the context never changes a returned bitmap.
    cairo_surface_flush(m_surface.get());
    SurfacePtr copy(cairo_image_surface_create(cairo_image_surface_get_format(m_surface.get()),
                                               pixelWidth(), pixelHeight()));
    CairoPtr cr(cairo_create(copy.get()));
    // SOURCE copies every pixel, alpha included, instead of blending it onto the new surface.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), m_surface.get(), 0, 0);
    cairo_paint(cr.get());
    // The copying cairo context is destroyed before the surface is handed to Bitmap, so nothing
    // else still draws into it.
    cr.reset();
    return Bitmap::adopt(std::move(copy));
}

// Graphics state.

void Context::saveGState()
{
    // cairo_save keeps cairo's matrix and clip. The pushed copy of state() keeps colours, line
    // style, alpha, blend mode, shadow, mask clip and the singular flag.
    cairo_save(m_cr.get());
    m_states.push_back(state());
}

void Context::restoreGState()
{
    // The base entry is never popped. Ignoring the extra restore also keeps cairo's save and
    // restore calls balanced.
    if (m_states.size() < 2)
        return;
    cairo_restore(m_cr.get());
    m_states.pop_back();
}

bool Context::transformCTM(const AffineTransform& transform)
{
    // Once singular, the state refuses every further transform until restoreGState pops it.
    if (state().singularCTM)
        return false;
    cairo_matrix_t current;
    cairo_get_matrix(m_cr.get(), &current);
    AffineTransform result = transform.concat(fromCairo(current));
    if (!isUsable(result)) {
        // cairo refuses singular matrices for good; the platform just draws nothing.
        state().singularCTM = true;
        return false;
    }
    cairo_matrix_t matrix = toCairo(result);
    cairo_set_matrix(m_cr.get(), &matrix);
    return true;
}

void Context::translateCTM(double tx, double ty)
{
    transformCTM(AffineTransform::makeTranslation(tx, ty));
}

void Context::scaleCTM(double sx, double sy)
{
    transformCTM(AffineTransform::makeScale(sx, sy));
}

void Context::rotateCTM(double angle)
{
    transformCTM(AffineTransform::makeRotation(angle));
}

void Context::concatCTM(const AffineTransform& transform)
{
    transformCTM(transform);
}

AffineTransform Context::ctm() const
{
    // Reported relative to the base transform, so a fresh context reads as identity even though
    // cairo holds the units-to-pixels matrix. A singular state reads as all zeros.
    if (state().singularCTM)
        return AffineTransform{0, 0, 0, 0, 0, 0};
    cairo_matrix_t current;
    cairo_get_matrix(m_cr.get(), &current);
    return fromCairo(current).concat(baseTransform().inverted());
}

void Context::setLineWidth(double width)
{
    // Only non-finite widths are ignored. Zero and negative widths are kept; applyStrokeStyle
    // turns them into one device pixel.
    if (std::isfinite(width))
        state().lineWidth = width;
}

void Context::setLineCap(LineCap cap)
{
    state().lineCap = cap;
}

void Context::setLineJoin(LineJoin join)
{
    state().lineJoin = join;
}

void Context::setMiterLimit(double limit)
{
    if (std::isfinite(limit))
        state().miterLimit = limit;
}

void Context::setLineDash(double phase, const std::vector<double>& lengths)
{
    // A pattern with a negative length or nothing but zeros cannot be drawn: draw solid.
    bool valid =
        std::all_of(lengths.begin(), lengths.end(),
                    [](double length) { return length >= 0 && std::isfinite(length); }) &&
        std::any_of(lengths.begin(), lengths.end(), [](double length) { return length > 0; });
    // A non-finite phase becomes 0. An empty vector means solid: {0, 0} and {4, -1} both stroke
    // solid.
    state().dashPhase = std::isfinite(phase) ? phase : 0;
    state().dashes = valid ? lengths : std::vector<double>();
}

void Context::setFillColor(const Color& color)
{
    state().fill = color;
}

void Context::setStrokeColor(const Color& color)
{
    state().stroke = color;
}

const Color& Context::fillColor() const
{
    return state().fill;
}

const Color& Context::strokeColor() const
{
    return state().stroke;
}

void Context::setAlpha(double alpha)
{
    // NaN and infinities reset alpha to 1; other values are clamped, so 1.5 becomes 1.
    state().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

void Context::setBlendMode(BlendMode mode)
{
    state().blendMode = mode;
}

void Context::setShadow(Size offset, double blur)
{
    // Black at one third alpha.
    setShadow(offset, blur, Color::blackColor().withAlpha(kDefaultShadowAlpha));
}

void Context::setShadow(Size offset, double blur, std::optional<Color> color)
{
    // A missing, transparent or pattern colour removes the shadow. composite reads the shadow
    // colour through getRed, which gives nothing for a pattern. A negative blur becomes 0.
    if (!color || color->alpha() == 0 || color->model() == Color::Model::Pattern) {
        state().shadow.reset();
        return;
    }
    state().shadow = Shadow{offset, std::max(0.0, blur), *color};
}

void Context::setPatternPhase(Size phase)
{
    // Used by applySource as the tile anchor, in base units before the base transform.
    state().patternPhase = phase;
}

// The current path.

void Context::beginPath()
{
    cairo_new_path(m_cr.get());
}

void Context::moveToPoint(Point point)
{
    // Points added under a singular CTM, and non-finite points, are dropped.
    if (!state().singularCTM && isFinite(point))
        cairo_move_to(m_cr.get(), point.x, point.y);
}

void Context::addLineToPoint(Point point)
{
    if (!state().singularCTM && isFinite(point))
        cairo_line_to(m_cr.get(), point.x, point.y);
}

void Context::addCurveToPoint(Point control1, Point control2, Point end)
{
    if (!state().singularCTM && isFinite(control1) && isFinite(control2) && isFinite(end))
        cairo_curve_to(m_cr.get(), control1.x, control1.y, control2.x, control2.y, end.x, end.y);
}

void Context::addQuadCurveToPoint(Point control, Point end)
{
    // Path turns the quadratic into a cubic. With no current point, the curve starts from its own
    // control point.
    std::optional<Point> current = pathCurrentPoint();
    Path path;
    path.moveTo(current.value_or(control));
    path.quadCurveTo(control, end);
    addPath(path);
}

void Context::addArc(Point center, double radius, double startAngle, double endAngle,
                     bool clockwise)
{
    // Seeding the Path with the current point gives Path::addArc its starting point. replay then
    // skips that seed move, so the arc stays on the open subpath.
    std::optional<Point> current = pathCurrentPoint();
    Path path;
    if (current)
        path.moveTo(*current);
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    if (!state().singularCTM)
        replay(m_cr.get(), path, current.has_value());
}

void Context::addArcToPoint(Point point1, Point point2, double radius)
{
    // Seeded like addArc: the current point is the arc's starting point, and the seed move is
    // skipped on replay.
    std::optional<Point> current = pathCurrentPoint();
    Path path;
    if (current)
        path.moveTo(*current);
    path.addArcToPoint(point1, point2, radius);
    if (!state().singularCTM)
        replay(m_cr.get(), path, current.has_value());
}

void Context::addRect(const Rect& rect)
{
    addPath(Path::rect(rect));
}

void Context::addEllipseInRect(const Rect& rect)
{
    addPath(Path::ellipse(rect));
}

void Context::addPath(const Path& path)
{
    if (!state().singularCTM)
        replay(m_cr.get(), path, false);
}

void Context::closePath()
{
    cairo_close_path(m_cr.get());
}

bool Context::isPathEmpty() const
{
    // Empty means cairo has no current point.
    return !cairo_has_current_point(m_cr.get());
}

std::optional<Point> Context::pathCurrentPoint() const
{
    if (!cairo_has_current_point(m_cr.get()))
        return std::nullopt;
    Point point;
    // cairo reports the point in current user space, so it changes meaning after a CTM change.
    cairo_get_current_point(m_cr.get(), &point.x, &point.y);
    return point;
}

// Painting.

void Context::applySource(const Target& target, const Color& color) const
{
    // Plain colours go through getRed, so a grey is set as equal red, green and blue.
    if (color.model() != Color::Model::Pattern) {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 0;
        color.getRed(&red, &green, &blue, &alpha);
        cairo_set_source_rgba(target.cr, red, green, blue, alpha);
        return;
    }
    // The image is made upright before tiling. A missing image, or one without positive size, sets
    // a transparent source, so the fill paints nothing.
    ImageRef image = color.patternImage() ? color.patternImage()->upright() : nullptr;
    if (!image || image->size().width <= 0 || image->size().height <= 0) {
        cairo_set_source_rgba(target.cr, 0, 0, 0, 0);
        return;
    }
    // Tiles are the image's size in base units, anchored at the pattern phase in base space;
    // the pattern maps the target's user space through device pixels to the image's pixels.
    Point anchor =
        baseTransform().apply(Point{state().patternPhase.width, state().patternPhase.height});
    // Image pixels per device pixel. A 20 by 20 pixel bitmap for a 10 by 10 unit image on a
    // scale-2 context gives 20 / (10 * 2) = 1.
    double scaleX = image->bitmap()->width() / (image->size().width * m_scale);
    double scaleY = image->bitmap()->height() / (image->size().height * m_scale);
    cairo_matrix_t userToDevice;
    cairo_get_matrix(target.cr, &userToDevice);
    // The matrix is read from target.cr, which in composite is the scratch layer's shifted matrix.
    // Adding the target offset turns layer pixels back into context pixels, so tiles line up
    // whether drawing is direct or composited.
    AffineTransform toPattern = fromCairo(userToDevice)
                                    .concat(AffineTransform::makeTranslation(
                                        target.offsetX - anchor.x, target.offsetY - anchor.y))
                                    .concat(AffineTransform::makeScale(scaleX, scaleY));
    PatternPtr pattern(cairo_pattern_create_for_surface(image->bitmap()->surface()));
    cairo_matrix_t matrix = toCairo(toPattern);
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_set_source(target.cr, pattern.get());
}

void Context::applyStrokeStyle(cairo_t* cr) const
{
    const State& s = state();
    double width = s.lineWidth;
    if (width <= 0) {
        // A zero width strokes the thinnest visible line: one device pixel.
        double dx = 1;
        double dy = 0;
        // Converts a one-pixel device distance into user units. Under a total scale of 2 the width
        // becomes 0.5.
        cairo_device_to_user_distance(cr, &dx, &dy);
        width = std::hypot(dx, dy);
    }
    cairo_set_line_width(cr, width);
    // Indexed by the enum's value, so LineCap must keep the order butt, round, square, and
    // LineJoin the order miter, round, bevel.
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                                 CAIRO_LINE_CAP_SQUARE};
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                   CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_cap(cr, kCaps[static_cast<int>(s.lineCap)]);
    cairo_set_line_join(cr, kJoins[static_cast<int>(s.lineJoin)]);
    cairo_set_miter_limit(cr, s.miterLimit);
    // An empty dashes vector turns dashing off.
    cairo_set_dash(cr, s.dashes.data(), static_cast<int>(s.dashes.size()), s.dashPhase);
}

void Context::withoutCurrentPath(const std::function<void()>& action)
{
    // Runs action on an empty path and then restores the caller's path, so calls such as fillRect
    // leave a path under construction intact.
    PathPtr saved;
    if (cairo_has_current_point(m_cr.get())) {
        saved.reset(cairo_copy_path(m_cr.get()));
        cairo_new_path(m_cr.get());
    }
    action();
    // Whatever path the action leaves behind is discarded before the saved path is put back.
    cairo_new_path(m_cr.get());
    if (saved)
        cairo_append_path(m_cr.get(), saved.get());
}

template <class Draw> void Context::paint(bool usesPath, const Draw& draw)
{
    // usesPath says whether draw consumes cairo's current path (fill, stroke) or builds its own
    // (gradients, images, text). In the second case the caller's path is set aside around the
    // draw.
    const State& s = state();
    if (s.singularCTM) {
        // Nothing is drawn, but a path-using call still consumes the path, as a real fill would.
        if (usesPath)
            cairo_new_path(m_cr.get());
        return;
    }
    if (s.blendMode != BlendMode::Normal) {
        // Copy and clear change the pixels under the shape directly, without shadow or alpha.
        cairo_save(m_cr.get());
        // Copy maps to SOURCE; every other non-normal mode clears.
        cairo_set_operator(m_cr.get(), s.blendMode == BlendMode::Copy ? CAIRO_OPERATOR_SOURCE
                                                                      : CAIRO_OPERATOR_CLEAR);
        if (usesPath)
            draw(Target{m_cr.get(), 0, 0});
        else
            withoutCurrentPath([&] { draw(Target{m_cr.get(), 0, 0}); });
        cairo_restore(m_cr.get());
        // The path is consumed after the operator is restored, matching what a normal fill leaves.
        cairo_new_path(m_cr.get());
        return;
    }
    // With no shadow, no mask clip and full alpha, drawing straight into the context gives the
    // same pixels as compositing, without a scratch layer.
    if (!s.shadow && !s.maskClip && s.alpha >= 1) {
        if (usesPath) {
            draw(Target{m_cr.get(), 0, 0});
            cairo_new_path(m_cr.get());
        } else {
            withoutCurrentPath([&] { draw(Target{m_cr.get(), 0, 0}); });
        }
        return;
    }
    composite(usesPath, [&](const Target& target) { draw(target); });
}

// Shadows, global alpha and mask clips need the operation's own pixels first: it is drawn on
// a scratch surface, which is then shadowed, masked and painted through the clip.
void Context::composite(bool usesPath, const std::function<void(const Target&)>& draw)
{
    const State& s = state();
    cairo_t* cr = m_cr.get();
    double x1;
    double y1;
    double x2;
    double y2;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // The clip extents in device pixels, read under an identity matrix, bound the scratch layer.
    // The layer is thus never larger than the visible area plus any shadow margin.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    double shadowOffsetX = 0;
    double shadowOffsetY = 0;
    double sigma = 0;
    if (s.shadow) {
        // The offset is in base units. It is scaled to pixels and, for a bottom-left context,
        // negated so that a positive height still moves the shadow up.
        shadowOffsetX = s.shadow->offset.width * m_scale;
        shadowOffsetY =
            s.shadow->offset.height * m_scale * (m_origin == Origin::BottomLeft ? -1 : 1);
        // The blur is taken as twice sigma: blur 4 at scale 2 gives sigma 4.
        sigma = s.shadow->blur * m_scale / 2;
        // Shapes outside the clip may cast their shadow into it.
        double margin = 3 * sigma + 1;
        // Example: sigma 4 and pixel offset (10, -6) give a margin of 13. The box grows 23 pixels
        // on the left and right and 19 pixels on the top and bottom.
        x1 -= std::fabs(shadowOffsetX) + margin;
        x2 += std::fabs(shadowOffsetX) + margin;
        y1 -= std::fabs(shadowOffsetY) + margin;
        y2 += std::fabs(shadowOffsetY) + margin;
    }
    // Rounds outwards to whole pixels: extents 2.5 to 7.2 give left 2 and width 6.
    int left = static_cast<int>(std::floor(x1));
    int top = static_cast<int>(std::floor(y1));
    int width = static_cast<int>(std::ceil(x2)) - left;
    int height = static_cast<int>(std::ceil(y2)) - top;
    // An empty clip draws nothing but still consumes a path, as the other paint paths do.
    if (width <= 0 || height <= 0 || x2 <= x1 || y2 <= y1) {
        if (usesPath)
            cairo_new_path(cr);
        return;
    }

    SurfacePtr layer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        CairoPtr scratch(cairo_create(layer.get()));
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        // The same matrix shifted by the layer's corner, so every pixel lands at its context
        // position minus (left, top).
        matrix.x0 -= left;
        matrix.y0 -= top;
        cairo_set_matrix(scratch.get(), &matrix);
        if (usesPath) {
            // cairo copies the path in user coordinates, and the scratch matrix has the same
            // linear part, so the path lands in the right layer pixels. Clearing cairo's own path
            // consumes it as a direct fill would.
            PathPtr path(cairo_copy_path(cr));
            cairo_append_path(scratch.get(), path.get());
            cairo_new_path(cr);
        }
        draw(Target{scratch.get(), static_cast<double>(left), static_cast<double>(top)});
    }

    if (s.shadow) {
        // Copying into A8 keeps only the layer's alpha, which the blur then spreads.
        SurfacePtr alpha(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        {
            CairoPtr alphaCr(cairo_create(alpha.get()));
            cairo_set_operator(alphaCr.get(), CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(alphaCr.get(), layer.get(), 0, 0);
            cairo_paint(alphaCr.get());
        }
        blurAlpha(alpha.get(), sigma);
        SurfacePtr shadowed(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        CairoPtr shadowCr(cairo_create(shadowed.get()));
        double red = 0;
        double green = 0;
        double blue = 0;
        double shadowAlpha = 0;
        s.shadow->color.getRed(&red, &green, &blue, &shadowAlpha);
        cairo_set_source_rgba(shadowCr.get(), red, green, blue, shadowAlpha);
        // The shadow colour is painted through the blurred alpha at the shadow offset. The layer
        // then goes on top, so the shape covers its own shadow, and the combined result becomes
        // the layer.
        cairo_mask_surface(shadowCr.get(), alpha.get(), shadowOffsetX, shadowOffsetY);
        cairo_set_source_surface(shadowCr.get(), layer.get(), 0, 0);
        cairo_paint(shadowCr.get());
        shadowCr.reset();
        layer = std::move(shadowed);
    }

    cairo_save(cr);
    // The layer and the mask clip are both in device pixels, so the identity matrix places the
    // layer at (left, top). cairo's regular clip still applies.
    cairo_identity_matrix(cr);
    if (s.maskClip) {
        // cairo_mask_surface takes no extra alpha, so global alpha is folded into the layer first:
        // DEST_IN scales every pixel's alpha by s.alpha.
        if (s.alpha < 1) {
            CairoPtr fade(cairo_create(layer.get()));
            cairo_set_operator(fade.get(), CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_rgba(fade.get(), 0, 0, 0, s.alpha);
            cairo_paint(fade.get());
        }
        cairo_set_source_surface(cr, layer.get(), left, top);
        // The mask clip covers the whole context in pixels, so it is placed at (0, 0).
        cairo_mask_surface(cr, s.maskClip->surface(), 0, 0);
    } else {
        cairo_set_source_surface(cr, layer.get(), left, top);
        cairo_paint_with_alpha(cr, s.alpha);
    }
    cairo_restore(cr);
}

void Context::fillOrStroke(PathDrawingMode mode)
{
    // Every mode fills except Stroke. The EO modes use the even-odd rule. Stroke, FillStroke and
    // EOFillStroke stroke.
    bool fill = mode != PathDrawingMode::Stroke;
    bool evenOdd = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                  mode == PathDrawingMode::EOFillStroke;
    // Fill and stroke are drawn in one paint. Through composite they share one layer, so the
    // combined shape gets a single shadow and a single global alpha.
    paint(true, [&](const Target& target) {
        if (fill) {
            applySource(target, state().fill);
            cairo_set_fill_rule(target.cr,
                                evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            // fill_preserve keeps the path for the stroke that follows; a fill alone consumes it.
            if (stroke)
                cairo_fill_preserve(target.cr);
            else
                cairo_fill(target.cr);
        }
        if (stroke) {
            applySource(target, state().stroke);
            applyStrokeStyle(target.cr);
            cairo_stroke(target.cr);
        }
    });
}

void Context::fillPath()
{
    fillOrStroke(PathDrawingMode::Fill);
}

void Context::eoFillPath()
{
    fillOrStroke(PathDrawingMode::EOFill);
}

void Context::strokePath()
{
    fillOrStroke(PathDrawingMode::Stroke);
}

void Context::drawPath(PathDrawingMode mode)
{
    fillOrStroke(mode);
}

void Context::fillRect(const Rect& rect)
{
    // A null rect draws nothing. The rect is filled as its own path inside withoutCurrentPath, so
    // the caller's path survives. The stroke and ellipse variants below follow the same pattern.
    if (rect.isNull())
        return;
    withoutCurrentPath([&] {
        addRect(rect);
        fillPath();
    });
}

void Context::strokeRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    withoutCurrentPath([&] {
        addRect(rect);
        strokePath();
    });
}

void Context::fillEllipseInRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    withoutCurrentPath([&] {
        addEllipseInRect(rect);
        fillPath();
    });
}

void Context::strokeEllipseInRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    withoutCurrentPath([&] {
        addEllipseInRect(rect);
        strokePath();
    });
}

void Context::clearRect(const Rect& rect)
{
    // Clearing bypasses paint, so no shadow, global alpha or blend mode applies.
    if (rect.isNull() || state().singularCTM)
        return;
    cairo_t* cr = m_cr.get();
    withoutCurrentPath([&] {
        cairo_save(cr);
        replay(cr, Path::rect(rect), false);
        // Without a mask clip, the CLEAR fill erases the rect fully wherever cairo's clip allows.
        if (!state().maskClip) {
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
        } else {
            // Erase in proportion to the mask clip's coverage.
            cairo_clip(cr);
            // The rect is now a clip, and the mask clip is in device pixels, so the identity
            // matrix puts it at (0, 0). DEST_OUT removes as much destination alpha as the mask has
            // coverage.
            cairo_identity_matrix(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_mask_surface(cr, state().maskClip->surface(), 0, 0);
        }
        cairo_restore(cr);
    });
}

// Clipping.

void Context::clip()
{
    // Under a singular CTM the path is emptied first, so the clip is not built from points added
    // before the CTM became singular.
    if (state().singularCTM)
        cairo_new_path(m_cr.get());
    cairo_set_fill_rule(m_cr.get(), CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr.get());
}

void Context::eoClip()
{
    if (state().singularCTM)
        cairo_new_path(m_cr.get());
    cairo_set_fill_rule(m_cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(m_cr.get());
}

void Context::clipToRect(const Rect& rect)
{
    withoutCurrentPath([&] {
        // A null rect or a singular CTM leaves the path empty, so the clip comes from an empty
        // path. The caller's own path is untouched either way.
        if (!state().singularCTM && !rect.isNull())
            replay(m_cr.get(), Path::rect(rect), false);
        cairo_set_fill_rule(m_cr.get(), CAIRO_FILL_RULE_WINDING);
        cairo_clip(m_cr.get());
    });
}

void Context::clipToMask(const Rect& rect, const Bitmap& mask)
{
    // The rect clip is set first, so cairo already limits drawing to the rect, even when the
    // checks below stop early.
    clipToRect(rect);
    if (state().singularCTM || !isDrawable(rect))
        return;
    SurfacePtr coverage = mask.createCoverage();
    // The mask is rendered once into a device-sized A8 surface. composite and clearRect can then
    // use it at (0, 0) with no matrix.
    SurfacePtr device(cairo_image_surface_create(CAIRO_FORMAT_A8, pixelWidth(), pixelHeight()));
    CairoPtr cr(cairo_create(device.get()));
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr.get(), &matrix);
    cairo_set_matrix(cr.get(), &matrix);
    Rect r = rect.standardized();
    // Row 0 of the mask lands at maxY and rows run towards minY. Example: a 50 by 20 rect and a
    // 100 by 40 mask give scale (0.5, -0.5).
    cairo_translate(cr.get(), r.minX(), r.maxY());
    cairo_scale(cr.get(), r.width() / mask.width(), -r.height() / mask.height());
    cairo_set_source_surface(cr.get(), coverage.get(), 0, 0);
    // PAD repeats the edge pixels outwards, so filtered sampling does not fade the mask at the
    // rect's border.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr.get(), 0, 0, mask.width(), mask.height());
    cairo_fill(cr.get());
    if (state().maskClip) {
        // Clips accumulate: keep only what both masks let through.
        cairo_identity_matrix(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(cr.get(), state().maskClip->surface(), 0, 0);
        cairo_paint(cr.get());
    }
    cr.reset();
    // Replaces the state's mask clip. An earlier mask clip is restored when restoreGState pops
    // this state.
    state().maskClip = Bitmap::adopt(std::move(device));
}

Rect Context::clipBoundingBox() const
{
    // Null under a singular CTM. Otherwise cairo's clip extents in current user space.
    if (state().singularCTM)
        return Rect::null();
    double x1;
    double y1;
    double x2;
    double y2;
    cairo_clip_extents(m_cr.get(), &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// Gradients.

void Context::drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options)
{
    // No stops, a non-finite point or a zero-length axis draws nothing.
    if (gradient.stops().empty() || !isFinite(start) || !isFinite(end))
        return;
    double dx = end.x - start.x;
    double dy = end.y - start.y;
    double length = std::hypot(dx, dy);
    if (length == 0)
        return;
    bool before = options & kGradientDrawsBeforeStartLocation;
    bool after = options & kGradientDrawsAfterEndLocation;
    Rect clipBox = clipBoundingBox();
    if (clipBox.isNull())
        return;
    paint(false, [&](const Target& target) {
        PatternPtr pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
        addStops(pattern.get(), gradient, 1, 0);
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_set_source(target.cr, pattern.get());
        // With both extensions, the padded pattern already covers everything, so paint fills the
        // whole clip.
        if (before && after) {
            cairo_paint(target.cr);
            return;
        }
        // The band between the lines through start and end perpendicular to the axis, widened
        // on the sides the options extend, far enough to cover the clip.
        double reach = std::hypot(clipBox.width(), clipBox.height()) +
                       std::hypot(clipBox.midX() - start.x, clipBox.midY() - start.y) + 1;
        // reach is the clip's diagonal plus its centre's distance from start, plus 1, so every
        // clip point lies within reach of start. Example: start (0, 0), end (10, 0) and no options
        // give a band with x from 0 to 10 and y from -reach to reach.
        double ux = dx / length;
        double uy = dy / length;
        double from = before ? -reach : 0;
        double to = after ? length + reach : length;
        // A vector of length reach perpendicular to the axis, giving the band's half-width.
        double nx = -uy * reach;
        double ny = ux * reach;
        Point a{start.x + ux * from, start.y + uy * from};
        Point b{start.x + ux * to, start.y + uy * to};
        cairo_move_to(target.cr, a.x + nx, a.y + ny);
        cairo_line_to(target.cr, b.x + nx, b.y + ny);
        cairo_line_to(target.cr, b.x - nx, b.y - ny);
        cairo_line_to(target.cr, a.x - nx, a.y - ny);
        cairo_close_path(target.cr);
        cairo_fill(target.cr);
    });
}

void Context::drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
                                 Point endCenter, double endRadius, unsigned options)
{
    if (gradient.stops().empty() || !isFinite(startCenter) || !isFinite(endCenter) ||
        !std::isfinite(startRadius) || !std::isfinite(endRadius))
        return;
    // Negative radii become 0.
    startRadius = std::max(0.0, startRadius);
    endRadius = std::max(0.0, endRadius);
    bool before = options & kGradientDrawsBeforeStartLocation;
    bool after = options & kGradientDrawsAfterEndLocation;
    Rect clipBox = clipBoundingBox();
    if (clipBox.isNull())
        return;
    // cairo extends radial gradients on both sides or on none; one side alone is drawn by
    // moving that circle outwards along the same cone and padding the colour up to it.
    double centerDistance = std::hypot(endCenter.x - startCenter.x, endCenter.y - startCenter.y);
    double growth = endRadius - startRadius;
    double reach = std::hypot(clipBox.width(), clipBox.height()) +
                   std::hypot(clipBox.midX() - startCenter.x, clipBox.midY() - startCenter.y);
    auto center = [&](double t) {
        return Point{startCenter.x + t * (endCenter.x - startCenter.x),
                     startCenter.y + t * (endCenter.y - startCenter.y)};
    };
    // t runs along the cone: center(t) with radius startRadius + t * growth. cairo is given the
    // circles at t0 and t1, which stay 0 and 1 unless one side alone is extended.
    double t0 = 0;
    double t1 = 1;
    if (after && !before) {
        // When the radius grows faster than the centre moves (spread > 0), the circle at t1 = 2 *
        // reach / spread + 1 covers the clip. Growth 10, no centre movement and reach 100 give t1
        // = 21. Otherwise t1 moves the circle about reach beyond the start.
        double spread = growth - centerDistance;
        t1 = spread > 0 ? std::max(1.0, (2 * reach) / spread + 1)
                        : std::max(1.0, reach / std::max({centerDistance, growth, 1e-3}) + 1);
        // The cap keeps t1 finite when spread is tiny.
        t1 = std::min(t1, 1e4);
    } else if (before && !after) {
        // Going backwards the circles shrink to nothing or grow; stop where the radius is 0.
        double spread = -growth - centerDistance;
        // With growth > 0, going backwards the radius reaches 0 at t = -startRadius / growth.
        // Radii 5 to 15 give t0 = -0.5.
        t0 = growth > 0 ? -startRadius / growth
                        : -(spread > 0 ? (2 * reach) / spread + 1
                                       : reach / std::max({centerDistance, -growth, 1e-3}) + 1);
        // The cap keeps t0 finite when spread is tiny.
        t0 = std::max(t0, -1e4);
    }
    Point c0 = center(t0);
    Point c1 = center(t1);
    double r0 = std::max(0.0, startRadius + t0 * growth);
    double r1 = std::max(0.0, startRadius + t1 * growth);
    paint(false, [&](const Target& target) {
        PatternPtr pattern(cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1));
        // The stops are squeezed into the part of [0, 1] that the original circles span. The first
        // and last colours are added at 0 and 1 to colour the added stretch.
        double span = t1 - t0;
        const std::vector<Gradient::Stop>& stops = gradient.stops();
        if (t0 < 0)
            cairo_pattern_add_color_stop_rgba(pattern.get(), 0, stops.front().red,
                                              stops.front().green, stops.front().blue,
                                              stops.front().alpha);
        addStops(pattern.get(), gradient, 1 / span, -t0);
        if (t1 > 1)
            cairo_pattern_add_color_stop_rgba(pattern.get(), 1, stops.back().red,
                                              stops.back().green, stops.back().blue,
                                              stops.back().alpha);
        // PAD only when both sides extend. Otherwise NONE, so nothing is painted beyond the
        // circles given to cairo.
        cairo_pattern_set_extend(pattern.get(),
                                 before && after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(target.cr, pattern.get());
        cairo_paint(target.cr);
    });
}

// Images and text.

void Context::drawImage(const Rect& rect, const Bitmap& bitmap)
{
    // Degenerate rects and empty bitmaps draw nothing.
    if (!isDrawable(rect) || bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    Rect r = rect.standardized();
    paint(false, [&](const Target& target) {
        cairo_t* cr = target.cr;
        // A mask paints the current fill colour through its surface. Any other bitmap paints its
        // own pixels.
        if (bitmap.isMask())
            applySource(target, state().fill);
        cairo_save(cr);
        // Row 0 of the bitmap lands at maxY and rows run towards minY, scaled to fill the rect.
        cairo_translate(cr, r.minX(), r.maxY());
        cairo_scale(cr, r.width() / bitmap.width(), -r.height() / bitmap.height());
        cairo_rectangle(cr, 0, 0, bitmap.width(), bitmap.height());
        if (bitmap.isMask()) {
            // The clip keeps the padded mask, which extends without end, inside the rect.
            cairo_clip(cr);
            PatternPtr mask(cairo_pattern_create_for_surface(bitmap.surface()));
            cairo_pattern_set_extend(mask.get(), CAIRO_EXTEND_PAD);
            cairo_mask(cr, mask.get());
        } else {
            cairo_set_source_surface(cr, bitmap.surface(), 0, 0);
            // Padding keeps the edge pixels crisp when the bitmap is scaled.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    });
}

void Context::drawText(const TextLayout& layout, Point origin)
{
    if (!isFinite(origin))
        return;
    paint(false, [&](const Target& target) {
        // Text takes the fill colour. Drawing inside paint gives it shadow, alpha and mask clip
        // like any other shape.
        applySource(target, state().fill);
        cairo_save(target.cr);
        // The layout draws relative to the translated origin, in current user space.
        cairo_translate(target.cr, origin.x, origin.y);
        layout.show(target.cr);
        cairo_restore(target.cr);
    });
}

} // namespace cg
