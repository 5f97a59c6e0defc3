#pragma once

// A 2-D affine transform in the platform's layout (a, b, c, d, tx, ty): a point (x, y) maps to
// (a·x + c·y + tx, b·x + d·y + ty). View transforms and the graphics context's CTM use it.

#include "coregraphics/Geometry.h"

namespace cg {

struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform identity() { return AffineTransform(); }
    static AffineTransform makeTranslation(double tx, double ty);
    static AffineTransform makeScale(double sx, double sy);
    /// A rotation by the angle in radians (counter-clockwise when y grows upwards).
    static AffineTransform makeRotation(double angle);

    /// This transform preceded by a translation: the translation applies to a point first.
    AffineTransform translate(double tx, double ty) const;
    /// This transform preceded by a scale.
    AffineTransform scale(double sx, double sy) const;
    /// This transform preceded by a rotation.
    AffineTransform rotate(double angle) const;
    /// This transform followed by the other (the platform's concatenation order).
    AffineTransform concat(const AffineTransform& other) const;
    /// The inverse; a transform that cannot be inverted is returned unchanged.
    AffineTransform inverted() const;
    bool isIdentity() const { return *this == AffineTransform(); }

    Point apply(Point point) const;
    /// Applies the linear part only (no translation), as sizes are distances.
    Size apply(Size size) const;
    /// The bounding box of the transformed rectangle; the null rectangle stays null.
    Rect apply(const Rect& rect) const;

    bool operator==(const AffineTransform&) const = default;
};

} // namespace cg
