/*
 * Implements Rect on two rules: an infinite coordinate in the origin makes the null rectangle, and
 * the bounds are read from a standardised copy, in which negative widths or heights become
 * positive spans starting further left or up. Each operation tests for null first, so infinite
 * coordinates never reach the arithmetic. The edge queries all go through standardized(), while
 * width() and height() take absolute values directly, which gives the same numbers.
 */
#include "coregraphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace cg {

Rect Rect::null()
{
    // Both coordinates are set, but isNull tests either one, so any rectangle with an infinite
    // origin coordinate counts as null.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    return Rect(kInfinity, kInfinity, 0, 0);
}

Rect Rect::standardized() const
{
    if (isNull())
        return *this;
    Rect result = *this;
    // A negative width moves the origin to the left edge: (10, 0, -4, 5) becomes (6, 0, 4, 5).
    if (result.size.width < 0) {
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

bool Rect::isNull() const
{
    return std::isinf(origin.x) || std::isinf(origin.y);
}

bool Rect::isEmpty() const
{
    return isNull() || size.width == 0 || size.height == 0;
}

double Rect::minX() const
{
    return standardized().origin.x;
}

double Rect::midX() const
{
    Rect r = standardized();
    return r.origin.x + r.size.width / 2;
}

double Rect::maxX() const
{
    Rect r = standardized();
    return r.origin.x + r.size.width;
}

double Rect::minY() const
{
    return standardized().origin.y;
}

double Rect::midY() const
{
    Rect r = standardized();
    return r.origin.y + r.size.height / 2;
}

double Rect::maxY() const
{
    Rect r = standardized();
    return r.origin.y + r.size.height;
}

double Rect::width() const
{
    return std::fabs(size.width);
}

double Rect::height() const
{
    return std::fabs(size.height);
}

Rect Rect::inset(double dx, double dy) const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // For (0, 0, 10, 10), inset(6, 0) would leave width -2 and gives null; inset(5, 5) leaves a
    // zero-size rectangle at (5, 5), which is not null.
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offset(double dx, double dy) const
{
    if (isNull())
        return *this;
    // The result is standardised, so offsetting (10, 0, -4, 5) by (1, 0) gives (7, 0, 4, 5).
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

Rect Rect::unionWith(const Rect& other) const
{
    // Null acts as the identity of union, and the other side still comes back standardised.
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    Rect a = standardized();
    Rect b = other.standardized();
    double x1 = std::min(a.minX(), b.minX());
    double y1 = std::min(a.minY(), b.minY());
    double x2 = std::max(a.maxX(), b.maxX());
    double y2 = std::max(a.maxY(), b.maxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    Rect a = standardized();
    Rect b = other.standardized();
    double x1 = std::max(a.minX(), b.minX());
    double y1 = std::max(a.minY(), b.minY());
    double x2 = std::min(a.maxX(), b.maxX());
    double y2 = std::min(a.maxY(), b.maxY());
    // Only a gap gives null: (0, 0, 5, 5) and (5, 0, 5, 5) give x1 = x2 = 5, a zero-width
    // rectangle, so intersects() is true for touching edges.
    if (x1 > x2 || y1 > y2)
        return null();
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool Rect::intersects(const Rect& other) const
{
    return !intersection(other).isNull();
}

bool Rect::contains(Point point) const
{
    if (isNull())
        return false;
    Rect r = standardized();
    // For (0, 0, 10, 10) the point (0, 5) is inside and (10, 5) is outside.
    return point.x >= r.minX() && point.x < r.maxX() && point.y >= r.minY() && point.y < r.maxY();
}

bool Rect::contains(const Rect& other) const
{
    // A null rectangle contains nothing and lies inside nothing.
    if (isNull() || other.isNull())
        return false;
    Rect a = standardized();
    Rect b = other.standardized();
    return b.minX() >= a.minX() && b.minY() >= a.minY() && b.maxX() <= a.maxX() &&
           b.maxY() <= a.maxY();
}

Rect Rect::integral() const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    double x1 = std::floor(r.minX());
    double y1 = std::floor(r.minY());
    double x2 = std::ceil(r.maxX());
    double y2 = std::ceil(r.maxY());
    // (0.5, 1.2, 2, 1) gives x1 0, y1 1, x2 ceil(2.5) = 3 and y2 ceil(2.2) = 3, so the result is
    // (0, 1, 3, 2).
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::insetBy(const EdgeInsets& insets) const
{
    // Works on the raw origin and size, without standardising or testing for null, so large insets
    // leave a negative width or height rather than the null rectangle.
    return Rect(origin.x + insets.left, origin.y + insets.top,
                size.width - insets.left - insets.right, size.height - insets.top - insets.bottom);
}

bool Rect::operator==(const Rect& other) const
{
    // Equality compares standardised forms, so (10, 0, -4, 5) equals (6, 0, 4, 5); any two null
    // rectangles are equal whatever their sizes.
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    Rect a = standardized();
    Rect b = other.standardized();
    return a.origin == b.origin && a.size == b.size;
}

std::ostream& operator<<(std::ostream& stream, const Point& point)
{
    return stream << "{" << point.x << ", " << point.y << "}";
}

std::ostream& operator<<(std::ostream& stream, const Size& size)
{
    return stream << "{" << size.width << ", " << size.height << "}";
}

std::ostream& operator<<(std::ostream& stream, const Rect& rect)
{
    // Null prints as a word, not as infinite coordinates.
    if (rect.isNull())
        return stream << "{null}";
    return stream << "{" << rect.origin << ", " << rect.size << "}";
}

} // namespace cg
