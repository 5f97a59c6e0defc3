/*
 * Exposes a gradient layer's settings as view properties. The constructor installs a new gradient
 * layer as the backing layer, and each accessor reads or writes that layer through gradientLayer,
 * keeping no state of its own.
 */
#include "framework/GradientView.h"

#include "uikit/GradientLayer.h"

// The backing layer is fixed here, and gradientLayer's unchecked static cast relies on it staying
// this gradient layer.
GradientView::GradientView(const ui::Rect& frame) : ui::View(frame, ui::GradientLayer::layer()) {}

std::shared_ptr<ui::GradientLayer> GradientView::gradientLayer() const
{
    return std::static_pointer_cast<ui::GradientLayer>(layer());
}

std::optional<std::vector<ui::Color>> GradientView::colors() const
{
    const std::vector<ui::Color>& colors = gradientLayer()->colors();
    // An empty colour list reads back as none, so setting none and setting an empty list look the
    // same to a reader.
    if (colors.empty())
        return std::nullopt;
    return colors;
}

void GradientView::setColors(std::optional<std::vector<ui::Color>> colors)
{
    gradientLayer()->setColors(colors ? std::move(*colors) : std::vector<ui::Color>());
}

std::vector<double> GradientView::locations() const
{
    return gradientLayer()->locations();
}

void GradientView::setLocations(std::vector<double> locations)
{
    gradientLayer()->setLocations(std::move(locations));
}

ui::Point GradientView::startPoint() const
{
    return gradientLayer()->startPoint();
}

void GradientView::setStartPoint(ui::Point point)
{
    gradientLayer()->setStartPoint(point);
}

ui::Point GradientView::endPoint() const
{
    return gradientLayer()->endPoint();
}

void GradientView::setEndPoint(ui::Point point)
{
    gradientLayer()->setEndPoint(point);
}

std::string GradientView::type() const
{
    return gradientLayer()->type();
}

void GradientView::setType(std::string type)
{
    gradientLayer()->setType(std::move(type));
}
