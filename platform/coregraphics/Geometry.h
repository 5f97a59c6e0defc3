#pragma once

// The drawing layer's plane geometry: points, sizes, rectangles and edge insets in points,
// double precision, with the platform's rectangle rules (the null rectangle, standardising
// negative sizes, half-open containment). Views, layout and every drawing call use them.

#include <iosfwd>

namespace cg {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

/// Insets of a rectangle's four edges (top, left, bottom, right), as the UI toolkit orders them.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

/// A rectangle: origin and size. Sizes may be negative (the operations standardise them); the
/// null rectangle (an infinite origin) stands for "no rectangle", the result of an empty
/// intersection.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point origin, Size size) : origin(origin), size(size) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    static Rect null();
    static Rect zero() { return Rect(); }
    /// The rectangle with its width and height made non-negative, covering the same area.
    Rect standardized() const;

    bool isNull() const;
    /// True for the null rectangle and for a rectangle with no width or no height.
    bool isEmpty() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;

    /// Shrinks each side by dx (left and right) and dy (top and bottom); negative values grow
    /// it. A result with a negative width or height is the null rectangle.
    Rect inset(double dx, double dy) const;
    /// Moves the rectangle by (dx, dy).
    Rect offset(double dx, double dy) const;
    /// The smallest rectangle holding both; the null rectangle is ignored.
    Rect unionWith(const Rect& other) const;
    /// The common part, or the null rectangle when the two do not meet (touching edges meet in
    /// a rectangle of zero width or height).
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;
    /// Half-open test: a point on the left or top edge is inside, on the right or bottom outside.
    bool contains(Point point) const;
    /// True when the other rectangle lies wholly inside this one (edges included).
    bool contains(const Rect& other) const;
    /// The smallest rectangle with whole-number coordinates holding this one.
    Rect integral() const;
    /// The rectangle shrunk by the insets on each side.
    Rect insetBy(const EdgeInsets& insets) const;

    bool operator==(const Rect& other) const;
};

std::ostream& operator<<(std::ostream& stream, const Point& point);
std::ostream& operator<<(std::ostream& stream, const Size& size);
std::ostream& operator<<(std::ostream& stream, const Rect& rect);

} // namespace cg
