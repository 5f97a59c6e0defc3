/*
 * Builds a gradient's colour stops from parallel lists of colours and locations, then sorts them
 * by location.
 */
#include "coregraphics/Gradient.h"

#include <algorithm>

namespace cg {

Gradient::Gradient(const std::vector<Color>& colors, const std::vector<double>& locations)
{
    for (size_t i = 0; i < colors.size(); ++i) {
        double location = 0;
        // Three colours without locations land at 0, 0.5 and 1; a lone colour sits at 0.
        if (i < locations.size())
            location = locations[i];
        else if (colors.size() > 1)
            location = static_cast<double>(i) / static_cast<double>(colors.size() - 1);
        Stop stop{std::clamp(location, 0.0, 1.0), 0, 0, 0, 0};
        if (!colors[i].getRed(&stop.red, &stop.green, &stop.blue, &stop.alpha))
            stop = Stop{stop.location, 0, 0, 0, 0};
        m_stops.push_back(stop);
    }
    // A stable sort keeps equal locations in the order they were given.
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

} // namespace cg
