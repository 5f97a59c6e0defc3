/*
 * Holds, in one mutex-guarded state, the scripted behaviour of the location services. That state
 * covers whether services are on, the authorisation and the user's answer to the prompt, what a
 * start produces, the known placemarks, and the managers registered weakly. Tests set it through
 * the script and set methods. A manager's start calls eventsForStart, which answers the prompt and
 * returns the events to schedule. Announcements and injected fixes reach the live managers on the
 * main run loop. reset restores the defaults before every test through the hook registered at
 * static initialisation.
 */
#include "corelocation/LocationProvider.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "corelocation/LocationError.h"
#include "corelocation/LocationManager.h"
#include "foundation/Exception.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Timer.h"

namespace cl {

namespace {

// Silence produces no event at all, so a started manager waits indefinitely.
enum class StartBehaviour { Silence, Fix, TimeOut, Failure };

struct ProviderState {
    std::mutex mutex;
    bool servicesEnabled = true;
    AuthorizationStatus status = AuthorizationStatus::NotDetermined;
    bool userAllowsAccess = true;
    StartBehaviour behaviour = StartBehaviour::Silence;
    Coordinate2D fix;
    double delay = 0;
    std::optional<ns::Date> timestamp;
    double accuracy = LocationProvider::kDefaultAccuracy;
    int failureCode = kErrorLocationUnknown;
    std::vector<Placemark> placemarks;
    // The managers are held weakly so the registry never keeps one alive.
    std::vector<std::weak_ptr<LocationManager>> managers;
};

ProviderState& state()
{
    static ns::NoDestructor<ProviderState> instance;
    return *instance;
}

// This runs at static initialisation, so the per-test reset is registered before any test runs.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { LocationProvider::reset(); });
    return true;
}();

std::vector<std::shared_ptr<LocationManager>> liveManagers()
{
    // Strong references are returned so callers can call managers after the lock is released.
    // std::mutex is not recursive, and a manager or its delegate calling back into the provider
    // would otherwise deadlock.
    std::lock_guard lock(state().mutex);
    std::vector<std::shared_ptr<LocationManager>> managers;
    std::erase_if(state().managers, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : state().managers) {
        if (auto manager = weak.lock())
            managers.push_back(std::move(manager));
    }
    return managers;
}

} // namespace

void LocationProvider::registerManager(const std::shared_ptr<LocationManager>& manager)
{
    std::lock_guard lock(state().mutex);
    state().managers.push_back(manager);
}

void LocationProvider::announceAuthorizationStatus(AuthorizationStatus status)
{
    // The managers that exist now hear of it. A timer due now (rather than a posted task) keeps
    // the announcement ahead of the events a starting manager schedules right after it.
    std::vector<std::weak_ptr<LocationManager>> managers;
    for (const auto& manager : liveManagers())
        managers.push_back(manager);
    auto timer = ns::Timer::make(ns::Date::now(), 0, ns::Timer::Repeats::No,
                                 [managers = std::move(managers), status](ns::Timer&) {
                                     for (const auto& weak : managers) {
                                         if (auto manager = weak.lock())
                                             manager->deliverAuthorizationStatus(status);
                                     }
                                 });
    ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes);
}

void LocationProvider::setServicesEnabled(bool enabled)
{
    std::lock_guard lock(state().mutex);
    state().servicesEnabled = enabled;
}

bool LocationProvider::servicesEnabled()
{
    std::lock_guard lock(state().mutex);
    return state().servicesEnabled;
}

void LocationProvider::setAuthorizationStatus(AuthorizationStatus status)
{
    {
        std::lock_guard lock(state().mutex);
        // Setting the same status again announces nothing.
        if (state().status == status)
            return;
        state().status = status;
    }
    // The announcement is made after the lock is released, because it takes the lock itself
    // through liveManagers.
    announceAuthorizationStatus(status);
}

AuthorizationStatus LocationProvider::authorizationStatus()
{
    std::lock_guard lock(state().mutex);
    return state().status;
}

void LocationProvider::setUserAllowsAccess(bool allows)
{
    std::lock_guard lock(state().mutex);
    state().userAllowsAccess = allows;
}

void LocationProvider::scriptFix(Coordinate2D coordinate, double delay,
                                 std::optional<ns::Date> timestamp, double accuracy)
{
    // The check runs before anything is locked or changed, so a throw leaves the previous script
    // in place.
    if (!isValidCoordinate(coordinate))
        throw ns::Exception("NSInvalidArgumentException",
                            "LocationProvider::scriptFix: the coordinate is not valid");
    std::lock_guard lock(state().mutex);
    state().behaviour = StartBehaviour::Fix;
    state().fix = coordinate;
    // A negative delay is clamped to 0.
    state().delay = std::max(0.0, delay);
    // A missing timestamp lets the manager stamp the fix when it is delivered.
    state().timestamp = timestamp;
    state().accuracy = accuracy;
}

void LocationProvider::scriptTimeOut(double after)
{
    std::lock_guard lock(state().mutex);
    state().behaviour = StartBehaviour::TimeOut;
    state().delay = std::max(0.0, after);
}

void LocationProvider::scriptFailure(int code, double after)
{
    std::lock_guard lock(state().mutex);
    // The manager gives codes other than kErrorDenied and kErrorLocationUnknown a generic text,
    // and none of them stops updates.
    state().behaviour = StartBehaviour::Failure;
    state().failureCode = code;
    state().delay = std::max(0.0, after);
}

void LocationProvider::scriptSilence()
{
    std::lock_guard lock(state().mutex);
    // Only the behaviour changes. The stored fix data is ignored until a later script overwrites
    // it.
    state().behaviour = StartBehaviour::Silence;
}

void LocationProvider::deliverLocation(const Location& location)
{
    // Posting to the main loop lets this be called from any thread. Each manager still drops the
    // fix unless it is updating and the fix passes its distance filter.
    ns::RunLoop::main()->perform([location] {
        for (const auto& manager : liveManagers())
            manager->deliverFix(location);
    });
}

void LocationProvider::addPlacemark(const Placemark& placemark)
{
    std::lock_guard lock(state().mutex);
    state().placemarks.push_back(placemark);
}

void LocationProvider::reset()
{
    (void)kRegisteredReset;
    // Fix, delay, timestamp, accuracy and failure code are left as they are. Each script method
    // sets the ones its behaviour reads, so leftovers are never read. Registered managers are also
    // left in place.
    std::lock_guard lock(state().mutex);
    state().servicesEnabled = true;
    state().status = AuthorizationStatus::NotDetermined;
    state().userAllowsAccess = true;
    state().behaviour = StartBehaviour::Silence;
    state().placemarks.clear();
}

std::vector<LocationProvider::Event> LocationProvider::eventsForStart()
{
    std::optional<AuthorizationStatus> answered;
    std::vector<Event> events;
    {
        std::lock_guard lock(state().mutex);
        auto& provider = state();
        // The first start with services on answers the prompt from userAllowsAccess and remembers
        // the answer so it can be announced. With services off, the status stays NotDetermined and
        // the start is refused.
        if (provider.servicesEnabled && provider.status == AuthorizationStatus::NotDetermined) {
            provider.status = provider.userAllowsAccess ? AuthorizationStatus::Authorized
                                                        : AuthorizationStatus::Denied;
            answered = provider.status;
        }
        // A refusal carries no fix, so handle delivers it as kErrorDenied, which stops the
        // manager.
        if (!provider.servicesEnabled || provider.status != AuthorizationStatus::Authorized) {
            Event refusal;
            refusal.errorCode = kErrorDenied;
            events.push_back(refusal);
        } else if (provider.behaviour == StartBehaviour::Fix) {
            Event fix;
            fix.delay = provider.delay;
            fix.fix = provider.fix;
            fix.accuracy = provider.accuracy;
            fix.timestamp = provider.timestamp;
            events.push_back(fix);
        } else if (provider.behaviour == StartBehaviour::TimeOut ||
                   provider.behaviour == StartBehaviour::Failure) {
            Event failure;
            failure.delay = provider.delay;
            failure.errorCode = provider.behaviour == StartBehaviour::TimeOut
                                    ? kErrorLocationUnknown
                                    : provider.failureCode;
            events.push_back(failure);
        }
    }
    // The announcement is made outside the lock because it takes the lock again through
    // liveManagers.
    if (answered)
        announceAuthorizationStatus(*answered);
    return events;
}

std::optional<Placemark> LocationProvider::placemarkNear(Coordinate2D coordinate)
{
    std::lock_guard lock(state().mutex);
    // Only coordinates matter for distance, so accuracy and date take any value.
    Location position(coordinate, 0, ns::Date());
    const Placemark* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const auto& placemark : state().placemarks) {
        double distance = position.distanceFromLocation(Location(placemark.coordinate, 0, {}));
        // The radius is inclusive, and only a strictly nearer placemark replaces the current one.
        // Of two placemarks both 30 m away, the one added first wins.
        if (distance <= kPlacemarkRadius && distance < nearestDistance) {
            nearest = &placemark;
            nearestDistance = distance;
        }
    }
    // A copy is returned because the pointer refers into a vector that may change once the lock is
    // released.
    return nearest ? std::optional<Placemark>(*nearest) : std::nullopt;
}

} // namespace cl
