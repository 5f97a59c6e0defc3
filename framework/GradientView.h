#pragma once

// A view whose backing layer is a gradient layer, with the layer's gradient settings as the
// view's own properties, so an interface file can set them. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class GradientLayer;
} // namespace ui

class GradientView : public ui::View {
    UI_CLASS(GradientView)

    explicit GradientView(const ui::Rect& frame = ui::Rect());

    /// The backing layer.
    std::shared_ptr<ui::GradientLayer> gradientLayer() const;

    /// None while the layer has no colours; otherwise a copy of them, in order.
    std::optional<std::vector<ui::Color>> colors() const;
    /// None clears the layer's colours.
    void setColors(std::optional<std::vector<ui::Color>> colors);
    std::vector<double> locations() const;
    void setLocations(std::vector<double> locations);
    ui::Point startPoint() const;
    void setStartPoint(ui::Point point);
    ui::Point endPoint() const;
    void setEndPoint(ui::Point point);
    std::string type() const;
    void setType(std::string type);
};
