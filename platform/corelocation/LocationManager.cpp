/*
 * Runs a manager's update cycle. make registers the manager with LocationProvider so announcements
 * and injected fixes can reach it. startUpdatingLocation takes the provider's scripted events and
 * schedules each one as a one-shot timer on the main run loop. When a timer fires, handle turns
 * its event into a fix or an error, and both are dropped unless updates are on. cancelPending
 * invalidates the outstanding timers; it runs on stop, restart, refusal and destruction.
 */
#include "corelocation/LocationManager.h"

#include "corelocation/LocationError.h"
#include "corelocation/LocationManagerDelegate.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"

namespace cl {

namespace {

// Builds the delegate-facing error with the text for its code.
ns::Error locationError(int code)
{
    switch (code) {
    case kErrorDenied:
        return ns::Error::withDescription(kErrorDomain, code,
                                          "The user denied access to location services");
    case kErrorLocationUnknown:
        return ns::Error::withDescription(kErrorDomain, code, "The location is not known yet");
    default:
        // Other codes carry no text of their own on the platform: its generic one.
        return ns::Error::withDescription(
            kErrorDomain, code,
            ns::format("The operation couldn't be completed. (%s error %d.)", kErrorDomain, code));
    }
}

} // namespace

std::shared_ptr<LocationManager> LocationManager::make()
{
    ns::assertMainThread();
    auto manager = std::make_shared<LocationManager>(Key{});
    // The manager is registered before it is returned, so it hears authorisation announcements
    // even before it starts.
    LocationProvider::registerManager(manager);
    return manager;
}

LocationManager::LocationManager(Key) {}

LocationManager::~LocationManager()
{
    // Invalidating the timers keeps events scheduled by this manager from firing after it is gone.
    cancelPending();
}

bool LocationManager::locationServicesEnabled()
{
    return LocationProvider::servicesEnabled();
}

AuthorizationStatus LocationManager::authorizationStatus()
{
    return LocationProvider::authorizationStatus();
}

void LocationManager::setDelegate(const std::shared_ptr<LocationManagerDelegate>& delegate)
{
    m_delegate = delegate;
}

void LocationManager::startUpdatingLocation()
{
    ns::assertMainThread();
    // Cancelling first keeps a restart from also delivering the previous start's events.
    cancelPending();
    // Updating is switched on before the events are fetched. Fetching can answer the authorisation
    // prompt, and a refusal later checks this flag.
    m_updating = true;
    for (const auto& event : LocationProvider::eventsForStart()) {
        // Each event waits on the main loop for its delay on the clock service, so tests move
        // it on with a manual clock.
        auto timer =
            ns::Timer::make(ns::Date::now().addingTimeInterval(event.delay), 0,
                            ns::Timer::Repeats::No, [weak = weak_from_this(), event](ns::Timer&) {
                                // The timer holds the manager weakly, so a scheduled event never
                                // keeps it alive.
                                if (auto self = weak.lock())
                                    self->handle(event);
                            });
        ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes);
        m_pending.push_back(std::move(timer));
    }
}

void LocationManager::stopUpdatingLocation()
{
    ns::assertMainThread();
    cancelPending();
    m_updating = false;
}

void LocationManager::handle(const LocationProvider::Event& event)
{
    // Timers that are no longer valid are dropped so m_pending does not keep them.
    std::erase_if(m_pending, [](const auto& timer) { return !timer->isValid(); });
    if (event.fix)
        deliverFix(Location(*event.fix, event.accuracy, event.timestamp.value_or(ns::Date::now())));
    else
        deliverError(event.errorCode);
}

void LocationManager::deliverFix(const Location& fix)
{
    // Both scheduled events and LocationProvider::deliverLocation pass this gate.
    if (!m_updating)
        return;
    // The comparison is against the last fix delivered. With a 50 m filter, a fix 30 m away is
    // dropped and m_location stays put, so a later fix 60 m from that same point is delivered.
    if (m_distanceFilter > 0 && m_location &&
        fix.distanceFromLocation(*m_location) < m_distanceFilter)
        return;
    // The fix is stored before the delegate is called, so location() inside the callback returns
    // it.
    m_location = fix;
    if (auto delegate = m_delegate.lock())
        delegate->didUpdateLocations(*this, {fix});
}

void LocationManager::deliverError(int code)
{
    if (!m_updating)
        return;
    // A refusal ends the updates; "not known yet" and other failures leave them running.
    if (code == kErrorDenied) {
        // State is updated before the delegate hears of the refusal, so isUpdatingLocation() is
        // already false in the callback.
        cancelPending();
        m_updating = false;
    }
    if (auto delegate = m_delegate.lock())
        delegate->didFailWithError(*this, locationError(code));
}

void LocationManager::deliverAuthorizationStatus(AuthorizationStatus status)
{
    // This is not gated on updating: every registered manager hears of authorisation changes, even
    // when it is stopped.
    if (auto delegate = m_delegate.lock())
        delegate->didChangeAuthorizationStatus(*this, status);
}

void LocationManager::cancelPending()
{
    for (const auto& timer : m_pending)
        timer->invalidate();
    m_pending.clear();
}

} // namespace cl
