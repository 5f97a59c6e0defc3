/*
 * Keeps the reported position in one process-wide holder of atomics, so a setter on one thread and
 * a reader on another each see whole values. setLatitude() and setLocation() store a checked
 * position together with the time it was kept, while the Value setters write one field as given,
 * with no check. A registered per-test reset sets all three fields back to 0.
 */
#include "analytics/TrackleLocation.h"

#include <atomic>

#include "analytics/TrackleApp.h"
#include "corelocation/Location.h"
#include "foundation/Date.h"
#include "foundation/TestHooks.h"

namespace {

struct Holder {
    std::atomic<double> latitude{0};
    std::atomic<double> longitude{0};
    std::atomic<double> gpsTime{0};
};

Holder& holder()
{
    static Holder state;
    return state;
}

// Each test starts with no position.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] {
        holder().latitude = 0;
        holder().longitude = 0;
        holder().gpsTime = 0;
    });
    return true;
}();

} // namespace

void TrackleLocation::setLatitude(double latitude, double longitude)
{
    (void)kRegisteredReset;
    // Either coordinate being exactly 0 is refused: (0, 5.2) keeps the previous position and its
    // time.
    if (latitude == 0.0 || longitude == 0.0) {
        sdkLog("Latitude or longitude may be wrong.");
        return;
    }
    holder().latitude = latitude;
    holder().longitude = longitude;
    holder().gpsTime = ns::Date::now().timeIntervalSince1970();
}

void TrackleLocation::setLocation(const cl::Location& location)
{
    setLatitude(location.coordinate().latitude, location.coordinate().longitude);
}

double TrackleLocation::latitude()
{
    return holder().latitude;
}

void TrackleLocation::setLatitudeValue(double latitude)
{
    holder().latitude = latitude;
}

double TrackleLocation::longitude()
{
    return holder().longitude;
}

void TrackleLocation::setLongitudeValue(double longitude)
{
    holder().longitude = longitude;
}

double TrackleLocation::gps_time()
{
    return holder().gpsTime;
}

void TrackleLocation::setGps_time(double time)
{
    holder().gpsTime = time;
}
