#pragma once

// A layer that draws a path: filled (non-zero or even-odd) and stroked with a line style, the
// stroke drawn from strokeStart to strokeEnd of the path's length (both fractions, 0 to 1).
// Also serves as a mask: its filled shape lets the masked layer through.

#include <optional>
#include <string>
#include <vector>

#include "coregraphics/Context.h"
#include "uikit/Layer.h"

namespace ui {

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }

    enum class FillRule { NonZero, EvenOdd };

    const std::optional<cg::Path>& path() const { return m_path; }
    void setPath(std::optional<cg::Path> path);
    /// Opaque black unless set; no colour leaves the shape unfilled.
    const std::optional<Color>& fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<Color> color);
    /// No stroke unless set.
    const std::optional<Color>& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<Color> color);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    cg::Context::LineCap lineCap() const { return m_lineCap; }
    void setLineCap(cg::Context::LineCap cap) { m_lineCap = cap; }
    cg::Context::LineJoin lineJoin() const { return m_lineJoin; }
    void setLineJoin(cg::Context::LineJoin join) { m_lineJoin = join; }
    const std::vector<double>& lineDashPattern() const { return m_dashPattern; }
    void setLineDashPattern(std::vector<double> pattern) { m_dashPattern = std::move(pattern); }
    FillRule fillRule() const { return m_fillRule; }
    void setFillRule(FillRule rule) { m_fillRule = rule; }
    double strokeStart() const { return m_strokeStart; }
    void setStrokeStart(double start);
    double strokeEnd() const { return m_strokeEnd; }
    void setStrokeEnd(double end);

    std::string className() const override { return "CAShapeLayer"; }

protected:
    void renderContent(cg::Context& context) override;

private:
    std::optional<cg::Path> m_path;
    std::optional<Color> m_fillColor = Color::blackColor();
    std::optional<Color> m_strokeColor;
    double m_lineWidth = 1;
    cg::Context::LineCap m_lineCap = cg::Context::LineCap::Butt;
    cg::Context::LineJoin m_lineJoin = cg::Context::LineJoin::Miter;
    std::vector<double> m_dashPattern;
    FillRule m_fillRule = FillRule::NonZero;
    double m_strokeStart = 0;
    double m_strokeEnd = 1;
};

} // namespace ui
