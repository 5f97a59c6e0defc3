#pragma once

// The source of positions behind the location services. There is no positioning hardware, so
// tests and the demo script what the device would do: whether location services are on, the
// app's authorisation and what the user answers when asked, what a manager that starts updating
// receives (a fix after a delay, a time-out that reports "location unknown" and keeps trying,
// another failure such as no network, or nothing at all, the default), fixes pushed to every
// updating manager, and the addresses reverse geocoding finds. Everything reaches managers and
// geocoders on the main run loop, after the delays of the clock service. All functions are safe
// from any thread.

#include <memory>
#include <optional>
#include <vector>

#include "corelocation/AuthorizationStatus.h"
#include "corelocation/Location.h"
#include "corelocation/Placemark.h"
#include "foundation/Date.h"

namespace cl {

class LocationManager;

class LocationProvider {
public:
    /// The accuracy of scripted fixes unless a script names another, in metres.
    static constexpr double kDefaultAccuracy = 65;
    /// Reverse geocoding finds an address lying at most this far from the position, in metres.
    static constexpr double kPlacemarkRadius = 5000;

    /// Switches the device's location services on or off (on at start).
    static void setServicesEnabled(bool enabled);
    static bool servicesEnabled();
    /// Sets the app's authorisation (NotDetermined at start); managers hear of a change.
    static void setAuthorizationStatus(AuthorizationStatus status);
    static AuthorizationStatus authorizationStatus();
    /// What the user answers when a manager starting while NotDetermined asks (allow at start).
    static void setUserAllowsAccess(bool allows);

    /// A manager that starts updating receives a fix at `coordinate` `delay` seconds later,
    /// stamped `timestamp` or, without one, with the moment it is delivered. An invalid
    /// coordinate raises ns::Exception "NSInvalidArgumentException".
    static void scriptFix(Coordinate2D coordinate, double delay = 0,
                          std::optional<ns::Date> timestamp = std::nullopt,
                          double accuracy = kDefaultAccuracy);
    /// A manager that starts updating finds no position: `after` seconds later it reports
    /// kErrorLocationUnknown and keeps trying.
    static void scriptTimeOut(double after);
    /// A manager that starts updating fails: `after` seconds later it reports the error `code`
    /// (kErrorNetwork, say) and keeps updating, as the platform leaves stopping to the app.
    static void scriptFailure(int code, double after = 0);
    /// A manager that starts updating receives nothing (the default).
    static void scriptSilence();

    /// Every manager updating now receives `location` (when it moved at least the manager's
    /// distance filter from the last fix the manager delivered).
    static void deliverLocation(const Location& location);

    /// Reverse geocoding of positions near the placemark's coordinate finds it (the nearest
    /// one wins).
    static void addPlacemark(const Placemark& placemark);

    /// Back to the start: services on, NotDetermined, the user allows, silence, no addresses.
    static void reset();

private:
    friend class LocationManager;
    friend class Geocoder;

    /// What a starting manager receives: a fix or an error code, `delay` seconds after the start.
    struct Event {
        double delay = 0;
        std::optional<Coordinate2D> fix;
        double accuracy = kDefaultAccuracy;
        std::optional<ns::Date> timestamp;
        int errorCode = 0;
    };
    /// The events of a start; asks the user first when the authorisation is not determined.
    static std::vector<Event> eventsForStart();
    static std::optional<Placemark> placemarkNear(Coordinate2D coordinate);
    static void registerManager(const std::shared_ptr<LocationManager>& manager);
    /// Tells every manager's delegate, on the main loop.
    static void announceAuthorizationStatus(AuthorizationStatus status);
};

} // namespace cl
