#pragma once

// A position fix: a coordinate in degrees, its horizontal accuracy in metres and the moment it
// was taken. Plain value; safe to copy between threads.

#include <string>

#include "foundation/Date.h"

namespace cl {

/// Latitude and longitude in degrees (WGS 84).
struct Coordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate2D&) const = default;
};

/// Whether the latitude lies within ±90 and the longitude within ±180 degrees.
bool isValidCoordinate(Coordinate2D coordinate);

class Location {
public:
    Location(Coordinate2D coordinate, double horizontalAccuracy, ns::Date timestamp);

    Coordinate2D coordinate() const { return m_coordinate; }
    /// Radius of uncertainty in metres; negative when the coordinate is not valid.
    double horizontalAccuracy() const { return m_horizontalAccuracy; }
    ns::Date timestamp() const { return m_timestamp; }
    /// Great-circle distance in metres.
    double distanceFromLocation(const Location& other) const;
    /// "<+31.23040000,+121.47370000> +/- 65.00m @ 1433116800.000" (seconds since 1970).
    std::string description() const;

    bool operator==(const Location&) const = default;

private:
    Coordinate2D m_coordinate;
    double m_horizontalAccuracy = 0;
    ns::Date m_timestamp;
};

} // namespace cl
