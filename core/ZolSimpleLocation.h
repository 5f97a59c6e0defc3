#pragma once

// The process-wide service that fetches one rough position fix (and, when asked, its street
// address) from the location services and tells the app by notification. A request waits at
// most 60 s: a fix taken more than half an hour before or after now is ignored, and when no fix
// was accepted by then "CoordinateTimeout" is posted. The device-id service waits on it. Main
// thread only.

#include <memory>
#include <optional>
#include <vector>

#include "corelocation/Location.h"
#include "corelocation/LocationManagerDelegate.h"
#include "corelocation/Placemark.h"

namespace cl {
class Geocoder;
class LocationManager;
} // namespace cl

namespace ns {
class Error;
class Timer;
} // namespace ns

class ZolSimpleLocation : public cl::LocationManagerDelegate,
                          public std::enable_shared_from_this<ZolSimpleLocation> {
public:
    /// Posted on the default centre, without object or user info.
    static constexpr const char* kCoordinateNotEnabledNotification = "CoordinateNotEnabled";
    static constexpr const char* kCoordinateIsGotNotification = "CoordinateIsGot";
    static constexpr const char* kAddressIsGotNotification = "AddressIsGot";
    static constexpr const char* kCoordinateDeniedNotification = "CoordinateDenied";
    static constexpr const char* kCoordinateTimeoutNotification = "CoordinateTimeout";

    /// How long a request waits for a fix, in seconds.
    static constexpr double kTimeoutInterval = 60;
    /// A fix this many seconds (or more) away from now is not used.
    static constexpr int kMaximumFixAge = 1800;

    /// The shared instance, made on first use.
    static const std::shared_ptr<ZolSimpleLocation>& shareLocation();

    ZolSimpleLocation() = default;
    ~ZolSimpleLocation() override;
    ZolSimpleLocation(const ZolSimpleLocation&) = delete;
    ZolSimpleLocation& operator=(const ZolSimpleLocation&) = delete;

    /// Starts a request: with location services off, posts "CoordinateNotEnabled" at once;
    /// otherwise stops a request still running, starts updates (3 km accuracy, 500 m distance
    /// filter) and the 60 s guard.
    void requestCoordinateService();
    /// A request whose fix is followed by reverse geocoding ("AddressIsGot").
    void requestAddress();
    /// A request for a fix alone ("CoordinateIsGot"); forgets the cached fix first.
    void requestCoordinate();

    /// A new fix (the most recent last): accepted when less than 30 minutes from now, then
    /// announced or geocoded; updates stop.
    void didUpdateLocations(cl::LocationManager& manager,
                            const std::vector<cl::Location>& locations) override;
    /// The older form of the callback: one new fix.
    void didUpdateToLocation(cl::LocationManager& manager, const cl::Location& newLocation,
                             const std::optional<cl::Location>& fromLocation);
    /// Refused access: "CoordinateDenied" and the guard ends; not known yet: keeps waiting;
    /// anything else: an alert, updates stop and the guard runs on.
    void didFailWithError(cl::LocationManager& manager, const ns::Error& error) override;

    /// Looks up the address of the cached fix.
    void parseLocation();
    /// The guard's end: stops, and posts "CoordinateTimeout" unless a fix was accepted.
    void timeout();
    /// Stops updates and the guard.
    void stop();

    const std::shared_ptr<cl::LocationManager>& locationManager() const
    {
        return m_locationManager;
    }
    const std::shared_ptr<ns::Timer>& locationTimer() const { return m_locationTimer; }
    const std::shared_ptr<cl::Geocoder>& geocoder() const { return m_geocoder; }
    /// The last accepted fix; kept until the next requestCoordinate.
    const std::optional<cl::Location>& cachedLocation() const { return m_cachedLocation; }
    void setCachedLocation(std::optional<cl::Location> location)
    {
        m_cachedLocation = std::move(location);
    }
    /// The last address found; kept until the next requestAddress.
    const std::optional<cl::Placemark>& cachedPlacemark() const { return m_cachedPlacemark; }

private:
    std::shared_ptr<cl::LocationManager> m_locationManager;
    std::shared_ptr<ns::Timer> m_locationTimer;
    std::shared_ptr<cl::Geocoder> m_geocoder;
    std::optional<cl::Location> m_cachedLocation;
    std::optional<cl::Placemark> m_cachedPlacemark;
};
