#pragma once

// A layer that fills its bounds with a colour gradient: colours at locations (spread evenly
// when none are given), along the line from the start point to the end point in unit
// coordinates of the bounds ((0.5, 0) to (0.5, 1), top to bottom, unless set). The type
// "axial" is the only one drawn; other types are kept as given.

#include <string>
#include <vector>

#include "uikit/Layer.h"

namespace ui {

class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }

    const std::vector<Color>& colors() const { return m_colors; }
    void setColors(std::vector<Color> colors);
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations);
    Point startPoint() const { return m_startPoint; }
    void setStartPoint(Point point);
    Point endPoint() const { return m_endPoint; }
    void setEndPoint(Point point);
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }

    std::string className() const override { return "CAGradientLayer"; }

protected:
    void renderContent(cg::Context& context) override;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_startPoint{0.5, 0};
    Point m_endPoint{0.5, 1};
    std::string m_type = "axial";
};

} // namespace ui
