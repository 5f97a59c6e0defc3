#pragma once

// An address found for a position by reverse geocoding: the parts of it the app reads (house
// number, street, city, province or state) and the position it belongs to. Absent parts are
// empty. Plain value.

#include <string>

#include "corelocation/Location.h"

namespace cl {

struct Placemark {
    /// The house number ("1600").
    std::string subThoroughfare;
    /// The street ("Nanjing East Road").
    std::string thoroughfare;
    /// The city ("Shanghai").
    std::string locality;
    /// The province or state ("Shanghai").
    std::string administrativeArea;
    /// Where the address is.
    Coordinate2D coordinate;

    bool operator==(const Placemark&) const = default;
};

} // namespace cl
