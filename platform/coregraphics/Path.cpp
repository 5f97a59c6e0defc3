/*
 * Builds a path as a list of move, line, cubic-curve and close elements, tracking the current
 * point and the subpath start beside them. Rectangles, ellipses, rounded rectangles, quadratic
 * curves and arcs are all turned into those elements; arcs use at most a quarter turn per cubic
 * segment. A line, curve or arc added with no current point starts a new subpath instead.
 * boundingBox walks the elements again and uses each curve's true extremes rather than its control
 * points.
 */
#include "coregraphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cg {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// The control-point distance of a quarter ellipse drawn as one cubic Bézier curve.
constexpr double kQuarterArcFactor = 0.5522847498307936;

double length(Point vector)
{
    return std::hypot(vector.x, vector.y);
}

// Sweep from start to end in the asked direction, at most one full turn.
double arcSweep(double startAngle, double endAngle, bool clockwise)
{
    // With clockwise false the sweep is made positive (increasing angle); with clockwise true it
    // is made negative. For example, 0 to -π/2 with clockwise false gives 3π/2. Equal angles give
    // a sweep of 0.
    double sweep = endAngle - startAngle;
    if (!clockwise) {
        if (sweep < 0)
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        return std::min(sweep, kTwoPi);
    }
    if (sweep > 0)
        sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    return std::max(sweep, -kTwoPi);
}

// Extremes of one coordinate of a cubic Bézier curve, for the bounding box.
void cubicExtremes(double p0, double p1, double p2, double p3, double& low, double& high)
{
    // The endpoints always count. Interior extremes are found where the derivative is zero.
    low = std::min({low, p0, p3});
    high = std::max({high, p0, p3});
    // Derivative: a t² + b t + c.
    double a = -p0 + 3 * p1 - 3 * p2 + p3;
    double b = 2 * (p0 - 2 * p1 + p2);
    double c = p1 - p0;
    auto at = [&](double t) {
        double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    auto consider = [&](double t) {
        // Only values of t strictly inside 0–1 lie on the curve's interior; the endpoints are
        // already counted.
        if (t > 0 && t < 1) {
            double value = at(t);
            low = std::min(low, value);
            high = std::max(high, value);
        }
    };
    // When a is near zero the derivative is linear, with its root at -c/b. If b is also near zero
    // there is no interior extreme.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            consider(-c / b);
        return;
    }
    double discriminant = b * b - 4 * a * c;
    if (discriminant < 0)
        return;
    double root = std::sqrt(discriminant);
    consider((-b + root) / (2 * a));
    consider((-b - root) / (2 * a));
}

} // namespace

Path Path::rect(const Rect& rect)
{
    Path path;
    path.addRect(rect);
    return path;
}

Path Path::ellipse(const Rect& rect)
{
    Path path;
    path.addEllipse(rect);
    return path;
}

Path Path::roundedRect(const Rect& rect, double cornerRadius)
{
    return roundedRect(rect, kRectCornerAllCorners, Size{cornerRadius, cornerRadius});
}

Path Path::roundedRect(const Rect& rect, unsigned corners, Size cornerRadii)
{
    Path path;
    // A null rectangle gives an empty path.
    if (rect.isNull())
        return path;
    Rect r = rect.standardized();
    // Each radius is clamped to half its side, so a radius of 20 on a 30-wide rectangle becomes 15
    // and the two corners meet.
    double rx = std::clamp(cornerRadii.width, 0.0, r.width() / 2);
    double ry = std::clamp(cornerRadii.height, 0.0, r.height() / 2);
    double kx = rx * kQuarterArcFactor;
    double ky = ry * kQuarterArcFactor;
    // Corners not in the mask get radius 0 and stay square.
    auto radiusX = [&](unsigned corner) { return (corners & corner) ? rx : 0.0; };
    auto radiusY = [&](unsigned corner) { return (corners & corner) ? ry : 0.0; };
    double x1 = r.minX();
    double y1 = r.minY();
    double x2 = r.maxX();
    double y2 = r.maxY();

    // Starts at the end of the top-left corner and runs along the top, right, bottom and left
    // edges. Each chosen corner is one quarter-ellipse curve.
    path.moveTo({x1 + radiusX(kRectCornerTopLeft), y1});
    path.lineTo({x2 - radiusX(kRectCornerTopRight), y1});
    if (corners & kRectCornerTopRight)
        path.curveTo({x2 - rx + kx, y1}, {x2, y1 + ry - ky}, {x2, y1 + ry});
    path.lineTo({x2, y2 - radiusY(kRectCornerBottomRight)});
    if (corners & kRectCornerBottomRight)
        path.curveTo({x2, y2 - ry + ky}, {x2 - rx + kx, y2}, {x2 - rx, y2});
    path.lineTo({x1 + radiusX(kRectCornerBottomLeft), y2});
    if (corners & kRectCornerBottomLeft)
        path.curveTo({x1 + rx - kx, y2}, {x1, y2 - ry + ky}, {x1, y2 - ry});
    path.lineTo({x1, y1 + radiusY(kRectCornerTopLeft)});
    if (corners & kRectCornerTopLeft)
        path.curveTo({x1, y1 + ry - ky}, {x1 + rx - kx, y1}, {x1 + rx, y1});
    path.closeSubpath();
    return path;
}

void Path::moveTo(Point point)
{
    m_elements.push_back({Element::Type::MoveTo, {point, {}, {}}});
    // The subpath start is remembered for closeSubpath.
    m_currentPoint = m_subpathStart = point;
    m_hasCurrentPoint = true;
}

void Path::lineTo(Point point)
{
    // With no current point, a line starts a new subpath at its end point instead.
    if (!m_hasCurrentPoint) {
        moveTo(point);
        return;
    }
    m_elements.push_back({Element::Type::LineTo, {point, {}, {}}});
    m_currentPoint = point;
}

void Path::curveTo(Point control1, Point control2, Point end)
{
    if (!m_hasCurrentPoint)
        moveTo(control1);
    m_elements.push_back({Element::Type::CurveTo, {control1, control2, end}});
    m_currentPoint = end;
}

void Path::quadCurveTo(Point control, Point end)
{
    if (!m_hasCurrentPoint)
        moveTo(control);
    Point start = m_currentPoint;
    // Degree elevation: each cubic control point lies two thirds of the way from an endpoint to
    // the quadratic control point. For example, start 0, control 3 and end 6 give 2 and 4.
    Point control1{start.x + 2.0 / 3 * (control.x - start.x),
                   start.y + 2.0 / 3 * (control.y - start.y)};
    Point control2{end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)};
    curveTo(control1, control2, end);
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    // With a current point, a line joins what came before to the arc's start.
    if (m_hasCurrentPoint)
        lineTo(start);
    else
        moveTo(start);
    double sweep = arcSweep(startAngle, endAngle, clockwise);
    // One Bézier segment per quarter turn at most keeps the curve within a hair of the circle.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kTwoPi / 4) - 1e-9)));
    double step = sweep / segments;
    // The tangent length for a circular arc of angle step. For a quarter turn it is about 0.5523,
    // matching kQuarterArcFactor.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        double next = angle + step;
        double cos0 = std::cos(angle);
        double sin0 = std::sin(angle);
        double cos1 = std::cos(next);
        double sin1 = std::sin(next);
        // Each control point lies along the tangent at its end of the segment, k radii from that
        // end.
        Point control1{center.x + radius * (cos0 - k * sin0),
                       center.y + radius * (sin0 + k * cos0)};
        Point control2{center.x + radius * (cos1 + k * sin1),
                       center.y + radius * (sin1 - k * cos1)};
        curveTo(control1, control2, {center.x + radius * cos1, center.y + radius * sin1});
        angle = next;
    }
}

void Path::addArcToPoint(Point point1, Point point2, double radius)
{
    // With no current point there is no first line, so only point1 is moved to.
    if (!m_hasCurrentPoint) {
        moveTo(point1);
        return;
    }
    Point p0 = m_currentPoint;
    Point toStart{p0.x - point1.x, p0.y - point1.y};
    Point toEnd{point2.x - point1.x, point2.y - point1.y};
    double startLength = length(toStart);
    double endLength = length(toEnd);
    // A zero or negative radius, or a point that coincides with the corner, reduces to a line to
    // point1.
    if (radius <= 0 || startLength == 0 || endLength == 0) {
        lineTo(point1);
        return;
    }
    Point u1{toStart.x / startLength, toStart.y / startLength};
    Point u2{toEnd.x / endLength, toEnd.y / endLength};
    // Clamped so rounding cannot push the cosine outside acos's domain.
    double cosine = std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0, 1.0);
    double angle = std::acos(cosine);
    // Collinear lines have no tangent circle: the platform draws a line to the corner.
    if (angle < 1e-9 || std::fabs(angle - std::numbers::pi) < 1e-9) {
        lineTo(point1);
        return;
    }
    // The tangent points lie radius / tan(θ/2) from the corner along each line, and the centre
    // lies radius / sin(θ/2) along the bisector. For a right angle with radius 10, these are 10
    // and about 14.14.
    double tangentDistance = radius / std::tan(angle / 2);
    Point tangent1{point1.x + u1.x * tangentDistance, point1.y + u1.y * tangentDistance};
    Point tangent2{point1.x + u2.x * tangentDistance, point1.y + u2.y * tangentDistance};
    Point bisector{u1.x + u2.x, u1.y + u2.y};
    double bisectorLength = length(bisector);
    double centerDistance = radius / std::sin(angle / 2);
    Point center{point1.x + bisector.x / bisectorLength * centerDistance,
                 point1.y + bisector.y / bisectorLength * centerDistance};
    double startAngle = std::atan2(tangent1.y - center.y, tangent1.x - center.x);
    double endAngle = std::atan2(tangent2.y - center.y, tangent2.x - center.x);
    // The sweep is brought into -π to π so the arc takes the short way between the tangent points.
    // Its sign picks the direction passed to addArc.
    double sweep = endAngle - startAngle;
    while (sweep > std::numbers::pi)
        sweep -= kTwoPi;
    while (sweep < -std::numbers::pi)
        sweep += kTwoPi;
    lineTo(tangent1);
    addArc(center, radius, startAngle, startAngle + sweep, sweep < 0);
}

void Path::addRect(const Rect& rect)
{
    if (rect.isNull())
        return;
    Rect r = rect.standardized();
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closeSubpath();
}

void Path::addEllipse(const Rect& rect)
{
    if (rect.isNull())
        return;
    Rect r = rect.standardized();
    double rx = r.width() / 2;
    double ry = r.height() / 2;
    double cx = r.midX();
    double cy = r.midY();
    double kx = rx * kQuarterArcFactor;
    double ky = ry * kQuarterArcFactor;
    // Starts at the right end and runs with increasing angle, as the platform's ellipse does.
    moveTo({cx + rx, cy});
    // Each call draws one quarter, in the order bottom, left, top and back to the right end.
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void Path::addPath(const Path& path, const AffineTransform& transform)
{
    // Each element goes through the same building calls, so the current point and subpath start
    // stay right after the transform.
    for (const Element& element : path.m_elements) {
        switch (element.type) {
        case Element::Type::MoveTo: moveTo(transform.apply(element.points[0])); break;
        case Element::Type::LineTo: lineTo(transform.apply(element.points[0])); break;
        case Element::Type::CurveTo:
            curveTo(transform.apply(element.points[0]), transform.apply(element.points[1]),
                    transform.apply(element.points[2]));
            break;
        case Element::Type::Close: closeSubpath(); break;
        }
    }
}

void Path::closeSubpath()
{
    // With no current point there is nothing to close. Otherwise the current point returns to the
    // subpath start.
    if (!m_hasCurrentPoint)
        return;
    m_elements.push_back({Element::Type::Close, {}});
    m_currentPoint = m_subpathStart;
}

Rect Path::boundingBox() const
{
    // An empty path has a null box, not a zero rectangle at the origin.
    if (m_elements.empty())
        return Rect::null();
    double x1 = INFINITY;
    double y1 = INFINITY;
    double x2 = -INFINITY;
    double y2 = -INFINITY;
    Point current;
    Point subpathStart;
    for (const Element& element : m_elements) {
        switch (element.type) {
        // A move also marks the subpath start, which a later close returns to.
        case Element::Type::MoveTo: subpathStart = element.points[0]; [[fallthrough]];
        case Element::Type::LineTo:
            current = element.points[0];
            x1 = std::min(x1, current.x);
            x2 = std::max(x2, current.x);
            y1 = std::min(y1, current.y);
            y2 = std::max(y2, current.y);
            break;
        case Element::Type::CurveTo:
            // A curve starts at the current point. Control points that lie outside the curve do
            // not widen the box.
            cubicExtremes(current.x, element.points[0].x, element.points[1].x, element.points[2].x,
                          x1, x2);
            cubicExtremes(current.y, element.points[0].y, element.points[1].y, element.points[2].y,
                          y1, y2);
            current = element.points[2];
            break;
        case Element::Type::Close: current = subpathStart; break;
        }
    }
    // A path made only of points gives a rectangle of zero size.
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace cg
