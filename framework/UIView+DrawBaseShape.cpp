/*
 * Draws simple shapes into whatever graphics context is current, and does nothing when there is
 * none; the view argument is never read. The stroking functions each begin a fresh path, set the
 * dash through setDash, and then fill, stroke or both with the context's existing colours. Dash,
 * line width and alpha settings are left in the context after a call. The rounded clip used by
 * clearViewWithFrame and drawImage is undone by restoring the saved state.
 */
#include "framework/UIView+DrawBaseShape.h"

#include <numbers>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/Path.h"

namespace drawbaseshape {

namespace {

// Both dashed patterns start 2 points into their first "on" segment, so the first dash is shorter:
// 6 on becomes 4, and 5 on becomes 3.
constexpr double kDashPhase = 2;
const std::vector<double> kDashedLine{6, 3};
const std::vector<double> kDashedShape{5, 3};
// An "on" length no line reaches: drawn solid, yet with the dash state set as the others are.
const std::vector<double> kSolid{2147483647, 1};

// Every drawing call sets the dash explicitly, so a dash left by an earlier call never carries
// into a solid one.
void setDash(cg::Context& context, bool dashed, const std::vector<double>& pattern)
{
    if (dashed)
        context.setLineDash(kDashPhase, pattern);
    else
        context.setLineDash(0, kSolid);
}

} // namespace

void drawLineFromPoints(const ui::View&, const std::vector<ui::Point>& points, double andLineWidth,
                        bool needDash)
{
    cg::Context* context = cg::currentContext();
    // points.front() needs at least one point; a single point gives a path with a start and no
    // segments.
    if (!context || points.empty())
        return;
    context->beginPath();
    context->moveToPoint(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        context->addLineToPoint(points[i]);
    setDash(*context, needDash, kDashedLine);
    context->setLineWidth(andLineWidth);
    context->strokePath();
}

void drawRectangleFrom(const ui::View&, const ui::Rect& rect, double andLineWidth, bool needDash)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    context->beginPath();
    context->addRect(rect);
    setDash(*context, needDash, kDashedShape);
    // fillPath consumes the current path, which is why the edge is stroked with strokeRect rather
    // than strokePath.
    context->fillPath();
    context->setLineWidth(andLineWidth);
    context->strokeRect(rect);
}

void drawRectangleFrom(const ui::View& view, const ui::Rect& rect, double andLineWidth,
                       bool needDash, double andAlpha)
{
    if (cg::Context* context = cg::currentContext())
        context->setAlpha(andAlpha);
    drawRectangleFrom(view, rect, andLineWidth, needDash);
}

void drawRectangleFromSetRadius(const ui::View&, const ui::Rect& rect, double setRadius,
                                bool needDash)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const double x = rect.origin.x;
    const double y = rect.origin.y;
    const double right = x + rect.size.width;
    const double bottom = y + rect.size.height;
    const double r = setRadius;
    context->beginPath();
    context->moveToPoint(ui::Point{x + r, y});
    context->addLineToPoint(ui::Point{right - r, y});
    // With r above 0, each corner is an arc tangent to both edges. For rect (0, 0, 100, 50) with r
    // 10, the top edge runs from x 10 to 90, arcs down to (100, 10), and continues round until the
    // last arc ends at (10, 0).
    if (r > 0) {
        context->addArcToPoint(ui::Point{right, y}, ui::Point{right, y + r}, r);
        context->addLineToPoint(ui::Point{right, bottom - r});
        context->addArcToPoint(ui::Point{right, bottom}, ui::Point{right - r, bottom}, r);
        context->addLineToPoint(ui::Point{x + r, bottom});
        context->addArcToPoint(ui::Point{x, bottom}, ui::Point{x, bottom - r}, r);
        context->addLineToPoint(ui::Point{x, y + r});
        context->addArcToPoint(ui::Point{x, y}, ui::Point{x + r, y}, r);
    } else {
        context->addLineToPoint(ui::Point{right, bottom - r});
        context->addLineToPoint(ui::Point{x + r, bottom});
        context->addLineToPoint(ui::Point{x, y + r});
    }
    setDash(*context, needDash, kDashedShape);
    context->drawPath(cg::Context::PathDrawingMode::FillStroke);
}

void drawCurveFromStart(const ui::View&, ui::Point start, ui::Point to, ui::Point byControl1,
                        ui::Point andControl2, bool isPriorityOther)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    context->beginPath();
    context->moveToPoint(start);
    context->addCurveToPoint(byControl1, andControl2, to);
    setDash(*context, false, kDashedShape);
    // The curve is always solid; with isPriorityOther, the area between the curve and its chord is
    // also filled.
    context->drawPath(isPriorityOther ? cg::Context::PathDrawingMode::FillStroke
                                      : cg::Context::PathDrawingMode::Stroke);
}

void drawCircleWithCenter(const ui::View&, ui::Point center, float byRadius, bool needDash)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    setDash(*context, needDash, kDashedShape);
    context->beginPath();
    context->addArc(center, byRadius, 0, 2 * std::numbers::pi, false);
    context->drawPath(cg::Context::PathDrawingMode::FillStroke);
}

void clearViewWithFrame(const ui::View&, const ui::Rect& frame, float withRaduis)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    // Saving and restoring keeps the rounded clip from affecting later drawing; clearRect then
    // erases only the part of the frame inside the rounded corners.
    context->saveGState();
    context->beginPath();
    context->addPath(cg::Path::roundedRect(frame, withRaduis));
    context->clip();
    context->clearRect(frame);
    context->restoreGState();
}

void drawImage(const ui::View&, const cg::Image& image, ui::Point from, float byRadius)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    // Drawn at half its point size: a 100×60 image fills 50×30 starting at `from`, clipped to that
    // area's rounded rectangle.
    const ui::Size half{image.size().width / 2, image.size().height / 2};
    const ui::Rect area(from, half);
    context->saveGState();
    context->beginPath();
    context->addPath(cg::Path::roundedRect(area, byRadius));
    context->clip();
    image.drawInRect(*context, area);
    context->restoreGState();
}

} // namespace drawbaseshape
