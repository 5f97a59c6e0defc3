#pragma once

// The position the application may report: kept until the next session end copies it into its
// record and clears it, so that each position is reported once. Class operations only; the
// holder is read and reset on the main thread.

namespace cl {
class Location;
}

class TrackleLocation {
public:
    TrackleLocation() = delete;

    /// Keeps both and the current time; a latitude or longitude of 0 logs and changes nothing.
    static void setLatitude(double latitude, double longitude);
    /// The coordinate of a platform location, as setLatitude().
    static void setLocation(const cl::Location& location);

    static double latitude();
    static void setLatitudeValue(double latitude);
    static double longitude();
    static void setLongitudeValue(double longitude);
    /// When the position was kept, in seconds since 1970; 0 when none.
    static double gps_time();
    static void setGps_time(double time);
};
