/*
 * Runs the shared location request and reports its outcome through the default notification
 * centre. requestCoordinate or requestAddress clears the matching cached result and decides
 * whether a geocoder is kept, then calls requestCoordinateService. That call starts updates with
 * this object as delegate and arms a one-shot guard timer on the main run loop. A fix recent
 * enough is cached in m_cachedLocation and then either announced as a coordinate or passed to
 * parseLocation, whose reverse-geocoding reply announces the address. The guard's expiry calls
 * timeout, which stops the request and posts a timeout only while no fix is cached.
 */
#include "core/ZolSimpleLocation.h"

#include <cmath>
#include <cstdlib>

#include "core/ZolTrace.h"
#include "corelocation/Geocoder.h"
#include "corelocation/LocationError.h"
#include "corelocation/LocationManager.h"
#include "foundation/Error.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Timer.h"
#include "uikit/AlertView.h"

namespace {

// In metres; a new fix is reported only after the device moves this far.
constexpr double kDistanceFilter = 500;
constexpr const char* kErrorAlertTitle = "Error retrieving location";
constexpr const char* kErrorAlertButton = "OK";

// Never destroyed: stopping at exit would reach a run loop that may be gone.
std::shared_ptr<ZolSimpleLocation>& sharedSlot()
{
    // The slot starts empty; shareLocation fills it on first use, and the per-test reset empties
    // it again.
    static ns::NoDestructor<std::shared_ptr<ZolSimpleLocation>> slot;
    return *slot;
}

// Each test starts without a running request or a fix of the test before.
[[maybe_unused]] const bool kResetRegistered =
    (ns::testing::registerPerTestReset([] { sharedSlot().reset(); }), true);

void post(const char* name)
{
    ns::NotificationCenter::defaultCenter().post(name);
}

} // namespace

// Returns a reference to the slot itself, so every caller sees the same pointer until the per-test
// reset clears it. After that reset, the next call makes a fresh instance.
const std::shared_ptr<ZolSimpleLocation>& ZolSimpleLocation::shareLocation()
{
    std::shared_ptr<ZolSimpleLocation>& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<ZolSimpleLocation>();
    return slot;
}

ZolSimpleLocation::~ZolSimpleLocation()
{
    // Ends updates from the manager this instance owns and invalidates a pending guard.
    stop();
}

void ZolSimpleLocation::requestCoordinateService()
{
    // Nothing is started here, so no guard runs and no timeout follows the not-enabled
    // notification.
    if (!cl::LocationManager::locationServicesEnabled()) {
        ZOL_TRACE("Location service is not enable");
        post(kCoordinateNotEnabledNotification);
        return;
    }
    if (!m_locationManager)
        m_locationManager = cl::LocationManager::make();
    // Ends a request still running so its guard cannot fire during the new one and post a timeout
    // for it.
    stop();

    // shared_from_this requires that the instance is already owned by a shared_ptr, as
    // shareLocation ensures; otherwise it throws std::bad_weak_ptr.
    m_locationManager->setDelegate(shared_from_this());
    m_locationManager->setDesiredAccuracy(cl::kLocationAccuracyThreeKilometers);
    m_locationManager->setDistanceFilter(kDistanceFilter);
    m_locationManager->startUpdatingLocation();

    // The timer holds only a weak reference. If the instance has been released by the time the
    // timer fires, nothing happens.
    m_locationTimer = ns::Timer::timerWithTimeInterval(kTimeoutInterval, ns::Timer::Repeats::No,
                                                       [weak = weak_from_this()](ns::Timer&) {
                                                           if (auto self = weak.lock())
                                                               self->timeout();
                                                       });
    // Scheduling on the main run loop keeps timeout on the main thread, like the delegate
    // callbacks.
    ns::RunLoop::main()->addTimer(m_locationTimer, ns::kDefaultRunLoopMode);
}

void ZolSimpleLocation::requestAddress()
{
    m_cachedPlacemark.reset();
    // A geocoder being present is what makes didUpdateLocations geocode the fix instead of posting
    // the coordinate.
    m_geocoder = cl::Geocoder::make();
    requestCoordinateService();
}

void ZolSimpleLocation::requestCoordinate()
{
    m_cachedLocation.reset();
    // Without a geocoder, the fix is announced with the coordinate notification.
    m_geocoder.reset();
    requestCoordinateService();
}

void ZolSimpleLocation::didUpdateLocations(cl::LocationManager& manager,
                                           const std::vector<cl::Location>& locations)
{
    if (locations.empty())
        return;
    const cl::Location& newest = locations.back();
    // The age is negative for a past fix, and the fractional part is dropped. For example, -1799.7
    // s truncates to -1799 and is accepted, while -1800.2 s truncates to -1800 and is ignored.
    auto age = static_cast<long long>(std::trunc(newest.timestamp().timeIntervalSinceNow()));
    if (std::llabs(age) >= kMaximumFixAge)
        return;

    m_cachedLocation = newest;
    ZOL_TRACE("latitude %+.6f, longitude %+.6f\n", newest.coordinate().latitude,
              newest.coordinate().longitude);
    // The geocoder decides the notification: requestCoordinate has cleared it, and requestAddress
    // has made one.
    if (!m_geocoder)
        post(kCoordinateIsGotNotification);
    else
        parseLocation();
    // The guard keeps running; when it ends it finds the fix and posts nothing.
    manager.stopUpdatingLocation();
}

void ZolSimpleLocation::didUpdateToLocation(cl::LocationManager& manager,
                                            const cl::Location& newLocation,
                                            const std::optional<cl::Location>&)
{
    // The previous location is not used; the single new fix goes through the same age check.
    didUpdateLocations(manager, {newLocation});
}

void ZolSimpleLocation::didFailWithError(cl::LocationManager& manager, const ns::Error& error)
{
    ZOL_TRACE("get location error:%@", error.localizedDescription());
    switch (error.code()) {
    case cl::kErrorDenied:
        // Invalidating the guard means no timeout notification follows the denied one.
        manager.stopUpdatingLocation();
        post(kCoordinateDeniedNotification);
        if (m_locationTimer)
            m_locationTimer->invalidate();
        break;
    case cl::kErrorLocationUnknown:
        // The service keeps trying; the guard decides when to give up.
        break;
    default: {
        // The alert has no delegate, so its button only dismisses it.
        auto alert = std::make_shared<ui::AlertView>(kErrorAlertTitle, error.localizedDescription(),
                                                     std::weak_ptr<ui::AlertViewDelegate>(),
                                                     kErrorAlertButton);
        // A shown alert keeps itself alive until it has gone.
        alert->show();
        // The guard is not invalidated here, so it still ends the request with timeout, which
        // posts only while no fix is cached.
        manager.stopUpdatingLocation();
        break;
    }
    }
}

void ZolSimpleLocation::parseLocation()
{
    // Returns quietly when there is no geocoder or no fix.
    if (!m_geocoder || !m_cachedLocation)
        return;
    m_geocoder->reverseGeocodeLocation(
        *m_cachedLocation, [weak = weak_from_this()](const std::vector<cl::Placemark>& placemarks,
                                                     const std::optional<ns::Error>& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // Only the first placemark is kept. With no placemarks, the error is only traced and
            // nothing is posted.
            if (!placemarks.empty()) {
                const cl::Placemark& placemark = placemarks.front();
                ZOL_TRACE("%@", ns::format("%@ %@,%@ %@", placemark.subThoroughfare,
                                           placemark.thoroughfare, placemark.locality,
                                           placemark.administrativeArea));
                self->m_cachedPlacemark = placemark;
                post(kAddressIsGotNotification);
            } else if (error) {
                ZOL_TRACE("geocoder error:%@", error->localizedDescription());
            }
        });
}

void ZolSimpleLocation::timeout()
{
    // stop also resets m_locationTimer, so a later request starts from no guard.
    stop();
    if (!m_cachedLocation)
        post(kCoordinateTimeoutNotification);
}

void ZolSimpleLocation::stop()
{
    if (m_locationManager)
        m_locationManager->stopUpdatingLocation();
    if (m_locationTimer) {
        m_locationTimer->invalidate();
        // Dropping the timer lets the next check of m_locationTimer see that no guard is pending.
        m_locationTimer.reset();
    }
}
