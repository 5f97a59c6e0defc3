#pragma once

// The location manager: asks the location services for position fixes with a desired accuracy
// and a distance filter, between startUpdatingLocation() and stopUpdatingLocation(), and tells
// its delegate (held weakly) of fixes and failures on the main run loop. What arrives is
// scripted by LocationProvider. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "corelocation/AuthorizationStatus.h"
#include "corelocation/Location.h"
#include "corelocation/LocationProvider.h"
#include "foundation/Object.h"

namespace ns {
class Error;
class Timer;
} // namespace ns

namespace cl {

class LocationManagerDelegate;

/// Desired accuracies, in metres; the two best ones as the platform encodes them.
inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;
inline constexpr double kLocationAccuracyKilometer = 1000;
inline constexpr double kLocationAccuracyThreeKilometers = 3000;
/// Every fix is delivered, however little the device moved.
inline constexpr double kDistanceFilterNone = -1;

class LocationManager : public ns::Object, public std::enable_shared_from_this<LocationManager> {
    struct Key {};

public:
    static std::shared_ptr<LocationManager> make();
    explicit LocationManager(Key);
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    /// Whether the device's location services are on.
    static bool locationServicesEnabled();
    /// The app's authorisation to use them.
    static AuthorizationStatus authorizationStatus();

    std::shared_ptr<LocationManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<LocationManagerDelegate>& delegate);
    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    double distanceFilter() const { return m_distanceFilter; }
    /// Fixes closer than this to the last one delivered are dropped; kDistanceFilterNone (or
    /// any value not above 0) drops none.
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }

    /// Starts (or restarts) updates: access is asked for when undetermined, a refusal arrives
    /// as kErrorDenied, otherwise the scripted fix or time-out follows.
    void startUpdatingLocation();
    /// Stops updates; nothing pending is delivered any more.
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return m_updating; }
    /// The last fix delivered; none before the first.
    std::optional<Location> location() const { return m_location; }

    std::string className() const override { return "CLLocationManager"; }

private:
    friend class LocationProvider;

    void handle(const LocationProvider::Event& event);
    void deliverFix(const Location& fix);
    void deliverError(int code);
    void deliverAuthorizationStatus(AuthorizationStatus status);
    void cancelPending();

    std::weak_ptr<LocationManagerDelegate> m_delegate;
    double m_desiredAccuracy = kLocationAccuracyBest;
    double m_distanceFilter = kDistanceFilterNone;
    bool m_updating = false;
    std::optional<Location> m_location;
    std::vector<std::shared_ptr<ns::Timer>> m_pending;
};

} // namespace cl
