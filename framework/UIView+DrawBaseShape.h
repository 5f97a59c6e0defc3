#pragma once

// Shape drawing for views that draw themselves: lines, rectangles (plain, rounded, see-through),
// a curve, a circle, an erased rounded area and a rounded picture. Each draws into the current
// graphics context (so inside a view's drawRect) with the context's fill and stroke colours;
// the view itself only says whose drawing it is. Dashed lines are 6 on, 3 off; dashed shapes
// 5 on, 3 off; both start 2 points into the pattern.

#include <vector>

#include "uikit/Types.h"

namespace ui {
class View;
} // namespace ui

namespace drawbaseshape {

/// A line through the points in order (at least one), at the width, dashed or solid.
void drawLineFromPoints(const ui::View& view, const std::vector<ui::Point>& points,
                        double andLineWidth, bool needDash);
/// The rectangle filled, then its edge stroked at the width.
void drawRectangleFrom(const ui::View& view, const ui::Rect& rect, double andLineWidth,
                       bool needDash);
/// The same with the context's alpha set first (it stays set).
void drawRectangleFrom(const ui::View& view, const ui::Rect& rect, double andLineWidth,
                       bool needDash, double andAlpha);
/// A rectangle with quarter-circle corners of the radius (straight corners for 0 or less),
/// filled and stroked.
void drawRectangleFromSetRadius(const ui::View& view, const ui::Rect& rect, double setRadius,
                                bool needDash);
/// A cubic curve, solid; filled and stroked when `isPriorityOther`, else only stroked.
void drawCurveFromStart(const ui::View& view, ui::Point start, ui::Point to, ui::Point byControl1,
                        ui::Point andControl2, bool isPriorityOther);
/// A full circle about the centre, filled and stroked.
void drawCircleWithCenter(const ui::View& view, ui::Point center, float byRadius, bool needDash);
/// Makes the rounded rectangle fully transparent.
void clearViewWithFrame(const ui::View& view, const ui::Rect& frame, float withRaduis);
/// The image at half its size with its top-left corner at the point, its corners rounded.
void drawImage(const ui::View& view, const cg::Image& image, ui::Point from, float byRadius);

} // namespace drawbaseshape
