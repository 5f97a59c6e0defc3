/*
 * Keeps the scripted answer to a push registration in one mutex-guarded state that every call
 * shares, and posts answers and notification payloads to the application on the main run loop.
 * setDeviceToken and setRegistrationError each store their answer, clear the other one and answer
 * any registration that is waiting. registrationRequested either posts the stored answer or marks
 * itself as waiting. A per-test reset hook empties the state again.
 */
#include "uikit/RemoteNotifications.h"

#include <mutex>
#include <optional>

#include "foundation/Error.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"
#include "uikit/Application.h"

namespace ui {

namespace {

struct ServiceState {
    std::mutex mutex;
    std::optional<ns::Data> token;
    std::optional<ns::Error> error;
    // A registration waits for an answer.
    bool waiting = false;
};

ServiceState& service()
{
    static ns::NoDestructor<ServiceState> instance;
    return *instance;
}

// This runs during static initialization and installs reset() as the per-test reset hook; the bool
// exists only to carry that side effect.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { RemoteNotifications::reset(); });
    return true;
}();

} // namespace

void RemoteNotifications::setDeviceToken(const ns::Data& token)
{
    bool deliver = false;
    {
        std::lock_guard lock(service().mutex);
        service().token = token;
        service().error.reset();
        // exchange clears the waiting flag and reports whether it was set, so a parked
        // registration is answered once even when two answers race.
        deliver = std::exchange(service().waiting, false);
    }
    // registrationRequested is called after the lock is released because it takes the same
    // std::mutex, which is not recursive.
    if (deliver)
        registrationRequested();
}

void RemoteNotifications::setRegistrationError(const ns::Error& error)
{
    bool deliver = false;
    {
        std::lock_guard lock(service().mutex);
        service().token.reset();
        service().error = error;
        deliver = std::exchange(service().waiting, false);
    }
    if (deliver)
        registrationRequested();
}

void RemoteNotifications::registrationRequested()
{
    std::optional<ns::Data> token;
    std::optional<ns::Error> error;
    {
        std::lock_guard lock(service().mutex);
        token = service().token;
        error = service().error;
        // With neither answer stored, the request is parked until a setter runs it again. Only one
        // waiter is kept: a second request made while waiting leaves the flag set and is answered
        // once.
        if (!token && !error) {
            service().waiting = true;
            return;
        }
    }
    // The copies are taken under the lock and moved into the task, so the main thread never reads
    // the shared state. Exactly one of them is set here, because each setter clears the other.
    ns::RunLoop::main()->perform([token = std::move(token), error = std::move(error)] {
        const auto& application = Application::sharedApplication();
        if (token)
            application->deliverDeviceToken(*token);
        else
            application->deliverRegistrationError(*error);
    });
}

void RemoteNotifications::deliverRemoteNotification(const ns::Dictionary& payload)
{
    // The task captures payload.copy() by value rather than the reference, which would dangle once
    // the caller returns.
    ns::RunLoop::main()->perform([payload = payload.copy()] {
        Application::sharedApplication()->deliverRemoteNotification(payload);
    });
}

void RemoteNotifications::reset()
{
    (void)kRegisteredReset;
    std::lock_guard lock(service().mutex);
    service().token.reset();
    service().error.reset();
    service().waiting = false;
}

} // namespace ui
