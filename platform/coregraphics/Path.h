#pragma once

// A path built apart from any context (lines, arcs, Bézier curves, rectangles, ellipses and
// rounded rectangles with chosen corners), added to a context's current path with
// Context::addPath. Arcs are kept as cubic Bézier segments, as the platform does.

#include <vector>

#include "coregraphics/AffineTransform.h"
#include "coregraphics/Geometry.h"

namespace cg {

/// The corners a rounded rectangle rounds (combine with |).
enum RectCorner : unsigned {
    kRectCornerTopLeft = 1 << 0,
    kRectCornerTopRight = 1 << 1,
    kRectCornerBottomLeft = 1 << 2,
    kRectCornerBottomRight = 1 << 3,
    kRectCornerAllCorners = 0xF,
};

class Path {
public:
    struct Element {
        enum class Type { MoveTo, LineTo, CurveTo, Close };
        Type type;
        /// MoveTo and LineTo use points[0]; CurveTo uses the two control points and the end.
        Point points[3];
    };

    static Path rect(const Rect& rect);
    static Path ellipse(const Rect& rect);
    /// A rectangle whose corners are quarter circles of the radius (at most half the shorter
    /// side).
    static Path roundedRect(const Rect& rect, double cornerRadius);
    /// A rectangle with only the chosen corners rounded, each by the radii (an ellipse quarter).
    static Path roundedRect(const Rect& rect, unsigned corners, Size cornerRadii);

    void moveTo(Point point);
    /// A line from the current point; starts a subpath when there is none.
    void lineTo(Point point);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    /// An arc of the circle from the start angle to the end angle (radians), increasing the
    /// angle, or decreasing it when clockwise is set (the platform's sense for a y-up space);
    /// joined to the current point by a line.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    /// A line from the current point towards point1, then an arc of the radius tangent to the
    /// lines current→point1 and point1→point2.
    void addArcToPoint(Point point1, Point point2, double radius);
    void addRect(const Rect& rect);
    void addEllipse(const Rect& rect);
    void addPath(const Path& path, const AffineTransform& transform = AffineTransform());
    void closeSubpath();

    bool isEmpty() const { return m_elements.empty(); }
    bool hasCurrentPoint() const { return m_hasCurrentPoint; }
    Point currentPoint() const { return m_currentPoint; }
    const std::vector<Element>& elements() const { return m_elements; }
    /// The smallest rectangle holding every point of the path (curves included); null when
    /// empty.
    Rect boundingBox() const;

private:
    std::vector<Element> m_elements;
    Point m_currentPoint;
    Point m_subpathStart;
    bool m_hasCurrentPoint = false;
};

} // namespace cg
