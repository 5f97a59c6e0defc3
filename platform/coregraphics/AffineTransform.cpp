/*
 * Makes translation, scale and rotation transforms and combines them by concatenation. translate,
 * scale and rotate each place the new step before this transform, so it acts on points first.
 * inverted solves the 2×2 linear part and carries the translation through it. apply maps points,
 * maps sizes without translation, and maps rectangles to the bounding box of their four
 * transformed corners.
 */
#include "coregraphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace cg {

AffineTransform AffineTransform::makeTranslation(double tx, double ty)
{
    return AffineTransform{1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::makeScale(double sx, double sy)
{
    return AffineTransform{sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeRotation(double angle)
{
    double sine = std::sin(angle);
    double cosine = std::cos(angle);
    return AffineTransform{cosine, sine, -sine, cosine, 0, 0};
}

// Example: identity.translate(3, 0) gives tx = 3.
AffineTransform AffineTransform::translate(double x, double y) const
{
    return makeTranslation(x, y).concat(*this);
}

AffineTransform AffineTransform::scale(double sx, double sy) const
{
    return makeScale(sx, sy).concat(*this);
}

AffineTransform AffineTransform::rotate(double angle) const
{
    return makeRotation(angle).concat(*this);
}

// Row-vector product: a point goes through this transform first, then t. Example:
// makeTranslation(5, 0).concat(makeScale(2, 2)) gives a = 2 and tx = 5·2 = 10. The point (1, 0)
// becomes (6, 0), then (12, 0).
AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    return AffineTransform{a * t.a + b * t.c,          a * t.b + b * t.d,
                           c * t.a + d * t.c,          c * t.b + d * t.d,
                           tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    // A determinant of zero, infinity or NaN means there is no usable inverse, and the transform
    // itself is returned. Example: makeScale(2, 4) has determinant 8, so the inverse has a = 4/8 =
    // 0.5 and d = 2/8 = 0.25.
    double determinant = a * d - b * c;
    if (determinant == 0 || !std::isfinite(determinant))
        return *this;
    return AffineTransform{d / determinant,
                           -b / determinant,
                           -c / determinant,
                           a / determinant,
                           (c * ty - d * tx) / determinant,
                           (b * tx - a * ty) / determinant};
}

Point AffineTransform::apply(Point p) const
{
    return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Size AffineTransform::apply(Size s) const
{
    return Size{a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& rect) const
{
    if (rect.isNull())
        return rect;
    // Standardizing first keeps the corners right when a width or height is negative. Under
    // rotation any corner can be the extreme, so all four are compared.
    Rect r = rect.standardized();
    Point corners[] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                       apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x1 = corners[0].x;
    double x2 = corners[0].x;
    double y1 = corners[0].y;
    double y2 = corners[0].y;
    for (const Point& corner : corners) {
        x1 = std::min(x1, corner.x);
        x2 = std::max(x2, corner.x);
        y1 = std::min(y1, corner.y);
        y2 = std::max(y2, corner.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace cg
