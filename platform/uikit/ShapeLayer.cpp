/*
 * Draws a path as an optionally filled and stroked layer, and supports drawing only part of the
 * stroke. For a partial stroke, flatten turns the path into polylines, with each cubic curve split
 * into fixed steps. trimmed then measures their combined length and rebuilds a path from just the
 * span between two length fractions. renderContent uses that trimmed path only when strokeStart or
 * strokeEnd cuts the stroke; otherwise it strokes the original path. Each setter clamps its value
 * and calls animatableChange.
 */
#include "uikit/ShapeLayer.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Cubic Bézier in Bernstein form: t = 0 gives p0 and t = 1 gives p3.
Point pointOnCubic(Point p0, Point p1, Point p2, Point p3, double t)
{
    double u = 1 - t;
    double a = u * u * u;
    double b = 3 * u * u * t;
    double c = 3 * u * t * t;
    double d = t * t * t;
    return Point{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                 a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The path as polylines (curves flattened), one per subpath, for trimming a stroke.
std::vector<std::vector<Point>> flatten(const cg::Path& path)
{
    // Each curve becomes 24 straight pieces, so a trimmed curved stroke is only approximately the
    // curve.
    constexpr int kCurveSteps = 24;
    std::vector<std::vector<Point>> lines;
    Point current;
    Point start;
    for (const auto& element : path.elements()) {
        using Type = cg::Path::Element::Type;
        switch (element.type) {
        case Type::MoveTo:
            lines.push_back({element.points[0]});
            current = start = element.points[0];
            break;
        case Type::LineTo:
            // A line or curve with no preceding move starts a polyline at the current point, which
            // is the origin at first.
            if (lines.empty())
                lines.push_back({current});
            lines.back().push_back(element.points[0]);
            current = element.points[0];
            break;
        case Type::CurveTo:
            if (lines.empty())
                lines.push_back({current});
            // Steps start at 1 because the current point is already the polyline's last point.
            for (int step = 1; step <= kCurveSteps; ++step) {
                lines.back().push_back(pointOnCubic(current, element.points[0], element.points[1],
                                                    element.points[2], double(step) / kCurveSteps));
            }
            current = element.points[2];
            break;
        case Type::Close:
            // Closing appends the subpath's start, so the closing edge counts toward the length
            // and can be trimmed.
            if (!lines.empty())
                lines.back().push_back(start);
            current = start;
            break;
        }
    }
    return lines;
}

// The part of the polylines between the fractions `from` and `to` of their total length.
cg::Path trimmed(const cg::Path& path, double from, double to)
{
    auto lines = flatten(path);
    double total = 0;
    for (const auto& line : lines) {
        for (size_t i = 1; i < line.size(); ++i)
            total += distance(line[i - 1], line[i]);
    }
    cg::Path result;
    // A path of zero length, such as moves only, yields an empty path.
    if (total <= 0)
        return result;
    // The fractions become distances along all subpaths taken together; walked carries across
    // subpaths. For example, with subpaths of length 30 and 70 and fractions 0.2 to 0.5, begin =
    // 20 and end = 50. The first subpath draws from 20 to 30, and the second from its start to 20
    // along it.
    double begin = from * total;
    double end = to * total;
    double walked = 0;
    for (const auto& line : lines) {
        bool drawing = false;
        for (size_t i = 1; i < line.size(); ++i) {
            double length = distance(line[i - 1], line[i]);
            double segmentStart = walked;
            double segmentEnd = walked + length;
            walked = segmentEnd;
            // Zero-length pieces are skipped, which also keeps `at` from dividing by zero.
            if (length <= 0 || segmentEnd <= begin || segmentStart >= end)
                continue;
            auto at = [&](double position) {
                double t = std::clamp((position - segmentStart) / length, 0.0, 1.0);
                return Point{line[i - 1].x + t * (line[i].x - line[i - 1].x),
                             line[i - 1].y + t * (line[i].y - line[i - 1].y)};
            };
            // Each subpath that contributes starts with its own move, so separate subpaths stay
            // unconnected.
            if (!drawing) {
                result.moveTo(at(std::max(begin, segmentStart)));
                drawing = true;
            }
            result.lineTo(at(std::min(end, segmentEnd)));
        }
    }
    return result;
}

} // namespace

void ShapeLayer::setPath(std::optional<cg::Path> path)
{
    m_path = std::move(path);
    animatableChange();
}

void ShapeLayer::setFillColor(std::optional<Color> color)
{
    m_fillColor = std::move(color);
    animatableChange();
}

void ShapeLayer::setStrokeColor(std::optional<Color> color)
{
    m_strokeColor = std::move(color);
    animatableChange();
}

void ShapeLayer::setLineWidth(double width)
{
    // Negative widths become 0, which disables the stroke in renderContent.
    m_lineWidth = std::max(0.0, width);
    animatableChange();
}

void ShapeLayer::setStrokeStart(double start)
{
    m_strokeStart = std::clamp(start, 0.0, 1.0);
    animatableChange();
}

void ShapeLayer::setStrokeEnd(double end)
{
    m_strokeEnd = std::clamp(end, 0.0, 1.0);
    animatableChange();
}

void ShapeLayer::renderContent(cg::Context& context)
{
    // Base layer content is drawn first, so the shape lands on top of it.
    Layer::renderContent(context);
    if (!m_path || m_path->isEmpty())
        return;
    // A fully transparent fill colour skips filling, just as no colour does.
    if (m_fillColor && m_fillColor->alpha() > 0) {
        context.setFillColor(*m_fillColor);
        context.beginPath();
        context.addPath(*m_path);
        if (m_fillRule == FillRule::EvenOdd)
            context.eoFillPath();
        else
            context.fillPath();
    }
    // An end at or before the start draws no stroke rather than a reversed one.
    if (m_strokeColor && m_lineWidth > 0 && m_strokeEnd > m_strokeStart) {
        // The full range strokes the original path, keeping curves exact instead of flattened.
        bool whole = m_strokeStart <= 0 && m_strokeEnd >= 1;
        context.setStrokeColor(*m_strokeColor);
        context.setLineWidth(m_lineWidth);
        context.setLineCap(m_lineCap);
        context.setLineJoin(m_lineJoin);
        context.setLineDash(0, m_dashPattern);
        context.beginPath();
        context.addPath(whole ? *m_path : trimmed(*m_path, m_strokeStart, m_strokeEnd));
        context.strokePath();
    }
}

} // namespace ui
