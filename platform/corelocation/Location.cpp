/*
 * Checks coordinates, builds fixes and measures great-circle distance on a sphere of the earth's
 * mean radius. A fix whose coordinate is invalid gets a negative accuracy as soon as it is
 * constructed.
 */
#include "corelocation/Location.h"

#include <cmath>

#include "foundation/Format.h"

namespace cl {

namespace {
// Mean radius of the earth, in metres.
constexpr double kEarthRadius = 6371009.0;

double radians(double degrees)
{
    // For example, 180 degrees gives pi.
    return degrees * M_PI / 180.0;
}
} // namespace

bool isValidCoordinate(Coordinate2D coordinate)
{
    // The bounds are inclusive: a latitude of 90 or a longitude of -180 passes, while 90.0001
    // fails.
    return std::isfinite(coordinate.latitude) && std::isfinite(coordinate.longitude) &&
           std::fabs(coordinate.latitude) <= 90 && std::fabs(coordinate.longitude) <= 180;
}

Location::Location(Coordinate2D coordinate, double horizontalAccuracy, ns::Date timestamp)
    : m_coordinate(coordinate),
      m_horizontalAccuracy(isValidCoordinate(coordinate) ? horizontalAccuracy : -1),
      m_timestamp(timestamp)
{}

double Location::distanceFromLocation(const Location& other) const
{
    // Haversine: exact enough on a sphere for distances from metres to the antipodes.
    double lat1 = radians(m_coordinate.latitude);
    double lat2 = radians(other.m_coordinate.latitude);
    double dLat = lat2 - lat1;
    // The longitude difference may exceed 180 degrees across the antimeridian. From 179 to -179
    // the difference is -358, whose half-angle sine squared equals that of 2 degrees, so the short
    // way is measured.
    double dLon = radians(other.m_coordinate.longitude - m_coordinate.longitude);
    double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Clamping 1 - a at zero keeps rounding near the antipodes from taking the square root of a
    // negative number. For example, from (0, 0) to (0, 90), a = 0.5 and the distance is about
    // 10,007,557 m.
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
}

std::string Location::description() const
{
    return ns::format("<%+.8f,%+.8f> +/- %.2fm @ %.3f", m_coordinate.latitude,
                      m_coordinate.longitude, m_horizontalAccuracy,
                      m_timestamp.timeIntervalSince1970());
}

} // namespace cl
