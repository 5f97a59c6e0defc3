#include "analytics/TrackleInternal.h"

#include "analytics/TYANUtil.h"
#include "analytics/TYDispatchEvent.h"
#include "analytics/TYWorkDispatch.h"
#include "analytics/TrackleApp.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace {

struct SharedState {
    std::mutex mutex;
    std::shared_ptr<TrackleInternal> instance;
};

SharedState& sharedState()
{
    static ns::NoDestructor<SharedState> state;
    return *state;
}

// Each test starts with a fresh record store.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] {
        std::lock_guard lock(sharedState().mutex);
        sharedState().instance.reset();
    });
    return true;
}();

} // namespace

std::shared_ptr<TrackleInternal> TrackleInternal::sharedInstance()
{
    (void)kRegisteredReset;
    std::lock_guard lock(sharedState().mutex);
    if (!sharedState().instance)
        sharedState().instance = std::make_shared<TrackleInternal>(Key{});
    return sharedState().instance;
}

TrackleInternal::TrackleInternal(Key) : m_sessionID(TYANUtil::sessionId()) {}

std::string TrackleInternal::sessionID() const
{
    std::lock_guard lock(m_textMutex);
    return m_sessionID;
}

void TrackleInternal::setSessionID(std::string sessionID)
{
    std::lock_guard lock(m_textMutex);
    m_sessionID = std::move(sessionID);
}

std::string TrackleInternal::wrapperType() const
{
    std::lock_guard lock(m_textMutex);
    return m_wrapperType;
}

void TrackleInternal::setWrapperType(std::string wrapperType)
{
    std::lock_guard lock(m_textMutex);
    m_wrapperType = std::move(wrapperType);
}

std::string TrackleInternal::wrapperVersion() const
{
    std::lock_guard lock(m_textMutex);
    return m_wrapperVersion;
}

void TrackleInternal::setWrapperVersion(std::string wrapperVersion)
{
    std::lock_guard lock(m_textMutex);
    m_wrapperVersion = std::move(wrapperVersion);
}

void TrackleInternal::workEvent(const TYDispatchEvent& event)
{
    switch (event.eEventType()) {
    case TYWorkDispatch::kSessionStart: sdkLog("session begin:%@", sessionID()); break;
    case TYWorkDispatch::kSessionEnd: sdkLog("session end:%@", sessionID()); break;
    default:
        if (event.eEventType() < TYWorkDispatch::kSessionStart ||
            event.eEventType() > TYWorkDispatch::kProfileSignOff)
            sdkLog("WARNING: unkown event type");
        break;
    }
}
