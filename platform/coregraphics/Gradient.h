#pragma once

// A colour gradient: colours at locations from 0 to 1, drawn by Context::drawLinearGradient and
// Context::drawRadialGradient. Colours interpolate in red, green, blue and alpha.

#include <vector>

#include "coregraphics/Color.h"

namespace cg {

/// Whether a gradient continues past its start or end (combine with |).
enum GradientDrawingOptions : unsigned {
    kGradientDrawsBeforeStartLocation = 1 << 0,
    kGradientDrawsAfterEndLocation = 1 << 1,
};

class Gradient {
public:
    struct Stop {
        double location;
        double red, green, blue, alpha;
    };

    /// Colours at the locations; without locations the colours are spread evenly from 0 to 1.
    /// Pattern colours count as transparent black. Locations are clamped to 0...1 and sorted.
    explicit Gradient(const std::vector<Color>& colors, const std::vector<double>& locations = {});

    const std::vector<Stop>& stops() const { return m_stops; }

private:
    std::vector<Stop> m_stops;
};

} // namespace cg
