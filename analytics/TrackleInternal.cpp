#include "analytics/TrackleInternal.h"

#include <cmath>
#include <limits>

#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/TYANUtil.h"
#include "analytics/TYDispatchEvent.h"
#include "analytics/TYWorkDispatch.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleLocation.h"
#include "analytics/TrackleSession.h"
#include "foundation/Date.h"
#include "foundation/NoDestructor.h"
#include "foundation/OperationQueue.h"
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

TrackleInternal::TrackleInternal(Key)
    : m_otherQueue(ns::OperationQueue::make()), m_sessionID(TYANUtil::sessionId())
{
    m_otherQueue->setMaxConcurrentOperationCount(2);
}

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
    const ns::Value& object = event.object();
    switch (event.eEventType()) {
    case TYWorkDispatch::kSessionStart:
        loadCacheFromTempContainer();
        sdkLog("session begin:%@", sessionID());
        break;
    case TYWorkDispatch::kSessionEnd:
        stopSession(object.doubleValue());
        sdkLog("session end:%@", sessionID());
        break;
    case TYWorkDispatch::kEvent:
    case TYWorkDispatch::kError:
    case TYWorkDispatch::kAttributeEvent: {
        auto record = object.asObjectOf<TYANBaseEvent>();
        if (!record || !checkEventLimit())
            break;
        setEventSessionID(*record);
        addEvent(record, arrayWithEventType(event.eEventType()));
        break;
    }
    case TYWorkDispatch::kEventBegin:
    case TYWorkDispatch::kEventEnd: {
        auto record = object.asObjectOf<TYANEvent>();
        if (!record)
            break;
        setEventSessionID(*record);
        event.eEventType() == TYWorkDispatch::kEventBegin ? eventBegin(record) : eventEnd(record);
        break;
    }
    case TYWorkDispatch::kAttributeEventBegin:
    case TYWorkDispatch::kAttributeEventEnd: {
        auto record = object.asObjectOf<TYANEkv>();
        if (!record)
            break;
        setEventSessionID(*record);
        event.eEventType() == TYWorkDispatch::kAttributeEventBegin ? ekvBegin(record)
                                                                   : ekvEnd(record);
        break;
    }
    case TYWorkDispatch::kPageView: pageView(object); break;
    case TYWorkDispatch::kPageBegin: pageBegin(object); break;
    case TYWorkDispatch::kPageEnd: pageEnd(object); break;
    case TYWorkDispatch::kProfileSignIn: changeProfile(object); break;
    case TYWorkDispatch::kProfileSignOff: signOffProfile(); break;
    default: sdkLog("WARNING: unkown event type"); break;
    }
}

TrackleInternal::Container* TrackleInternal::arrayWithEventType(int type)
{
    auto session = TrackleSession::sharedInstance();
    if (session->appInBackGround() || session->sessionStatus() == TrackleSession::kNeverStarted)
        return &m_tmpContainer;
    switch (type) {
    case 1: return &m_terminates;
    case 2: return &m_events;
    case 3: return &m_errors;
    case 4: return &m_ekv;
    default: return nullptr;
    }
}

void TrackleInternal::addEvent(const std::shared_ptr<TYANBaseEvent>& record, Container* container)
{
    if (!record || !container)
        return;
    container->push_back(record);
    record->outputTYLog();
}

bool TrackleInternal::checkEventLimit()
{
    const double now = ns::Date::now().timeIntervalSince1970();
    ns::Value windowStart = TrackleConfig::configureWithKey(TrackleConfig::kSeparatedTimeKey);
    if (windowStart.isAbsent() || now - windowStart.doubleValue() > kEventWindow) {
        TrackleConfig::setConfigure(0, TrackleConfig::kPeriodEventCountKey);
        TrackleConfig::setConfigure(now, TrackleConfig::kSeparatedTimeKey);
    }
    size_t count = m_events.size() + m_ekv.size();
    ns::Value packed = TrackleConfig::configureWithKey(TrackleConfig::kPeriodEventCountKey);
    if (!packed.isAbsent())
        count += static_cast<size_t>(std::max<int64_t>(0, packed.integerValue()));
    if (count >= kEventLimit) {
        sdkLog("WARNING event max count %d per 8 hours.", static_cast<int>(kEventLimit));
        return false;
    }
    return true;
}

void TrackleInternal::loadCacheFromTempContainer()
{
    for (const auto& record : m_tmpContainer) {
        if (std::dynamic_pointer_cast<TYANEvent>(record))
            m_events.push_back(record);
        else if (std::dynamic_pointer_cast<TYANEkv>(record))
            m_ekv.push_back(record);
        else if (std::dynamic_pointer_cast<TYANError>(record))
            m_errors.push_back(record);
    }
    m_tmpContainer.clear();
}

void TrackleInternal::setEventSessionID(TYANBaseEvent& record)
{
    std::string id = sessionID();
    if (id.empty()) {
        sdkLog("WARNING: session id is empty");
        return;
    }
    record.setSession_id(id);
}

void TrackleInternal::stopSession(double duration)
{
    auto record = TYANTerminate::initWithDuration(duration);
    setEventSessionID(*record);
    if (TrackleLocation::latitude() != 0 && TrackleLocation::longitude() != 0) {
        record->setLatitude(TrackleLocation::latitude());
        record->setLongitude(TrackleLocation::longitude());
        record->setGps_time(static_cast<int64_t>(TrackleLocation::gps_time() * 1000));
        // Each position is reported once.
        TrackleLocation::setLatitudeValue(0);
        TrackleLocation::setLongitudeValue(0);
        TrackleLocation::setGps_time(0);
    }
    for (const ns::Value& page : m_pageItems)
        record->pageViews().push_back(page);
    m_pageItems = ns::Array();
    m_terminates.push_back(record);
    record->outputTYLog();
}

void TrackleInternal::buildDummySession()
{
    auto record = TYANTerminate::initWithDuration(60);
    setEventSessionID(*record);
    m_terminates.push_back(record);
}

void TrackleInternal::removeSessions()
{
    m_terminates.clear();
}

void TrackleInternal::changeProfile(const ns::Value& object)
{
    const ns::Dictionary* profile = object.ifDictionary();
    if (!profile)
        return;
    ns::Value provider = profile->get(TrackleConfig::kProfileProviderKey);
    ns::Value puid = profile->get(TrackleConfig::kProfilePUIDKey);
    if (TrackleConfig::configureWithKey(TrackleConfig::kProfileProviderKey) == provider &&
        TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey) == puid)
        return;
    auto session = TrackleSession::sharedInstance();
    if (session->sessionStatus() != TrackleSession::kNeverStarted) {
        stopSession(session->endSessionTime());
        session->beginSessionTime();
    }
    TrackleConfig::setConfigure(provider, TrackleConfig::kProfileProviderKey);
    TrackleConfig::setConfigure(puid, TrackleConfig::kProfilePUIDKey);
}

void TrackleInternal::signOffProfile()
{
    if (TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey).isAbsent())
        return;
    auto session = TrackleSession::sharedInstance();
    if (session->sessionStatus() != TrackleSession::kNeverStarted) {
        stopSession(session->endSessionTime());
        session->beginSessionTime();
    }
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfileProviderKey);
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfilePUIDKey);
}

void TrackleInternal::eventBegin(const std::shared_ptr<TYANEvent>& record)
{
    if (!record)
        return;
    m_eventBeginTimes[{record->event_id().value_or(""), record->label()}].push_front(record);
    sdkLog("eventBegin eventId=%@, label=%@", record->event_id().value_or("(null)"),
           record->label().value_or("(null)"));
}

void TrackleInternal::eventEnd(const std::shared_ptr<TYANEvent>& record)
{
    if (!record || TYANUtil::isEmptyString(record->event_id().value_or("")))
        return;
    auto found = m_eventBeginTimes.find({*record->event_id(), record->label()});
    if (found == m_eventBeginTimes.end() || found->second.empty())
        return;
    auto begun = found->second.front();
    begun->updateDu();
    if (begun->du() <= TrackleEvent::kMaximumDuration && checkEventLimit())
        addEvent(begun, arrayWithEventType(TYWorkDispatch::kEvent));
    found->second.pop_front();
    if (found->second.empty())
        m_eventBeginTimes.erase(found);
}

void TrackleInternal::ekvBegin(const std::shared_ptr<TYANEkv>& record)
{
    if (!record)
        return;
    m_ekvBeginTimes[{record->id().value_or(""), record->key()}].push_front(record);
    sdkLog("ekvBegin ekvEvent.id=%@, ekvEvent.key=%@", record->id().value_or("(null)"),
           record->key().value_or("(null)"));
}

void TrackleInternal::ekvEnd(const std::shared_ptr<TYANEkv>& record)
{
    if (!record || TYANUtil::isEmptyString(record->id().value_or("")) ||
        TYANUtil::isEmptyString(record->key().value_or("")))
        return;
    auto found = m_ekvBeginTimes.find({*record->id(), record->key()});
    if (found == m_ekvBeginTimes.end() || found->second.empty())
        return;
    auto begun = found->second.front();
    begun->updateDu();
    if (begun->du() <= TrackleEvent::kMaximumDuration && checkEventLimit())
        addEvent(begun, arrayWithEventType(TYWorkDispatch::kAttributeEvent));
    found->second.pop_front();
    if (found->second.empty())
        m_ekvBeginTimes.erase(found);
}

void TrackleInternal::pageView(const ns::Value& object)
{
    m_pageItems.push_back(object);
    sdkLog("pageDuration:%@", object);
}

void TrackleInternal::pageBegin(const ns::Value& object)
{
    const double now = ns::Date::now().timeIntervalSince1970();
    std::string name = object.stringValue();
    m_pageItemsHash[name] = now;
    sdkLog("pageBegin=%@, beginTime:%@", name, ns::Value(now));
}

void TrackleInternal::pageEnd(const ns::Value& object)
{
    if (TYANUtil::isEmptyString(object) || m_pageItemsHash.empty())
        return;
    std::string name = object.stringValue();
    auto found = m_pageItemsHash.find(name);
    if (found == m_pageItemsHash.end())
        return;
    double seconds = std::trunc(ns::Date::now().timeIntervalSince1970() - found->second);
    seconds = std::clamp(seconds, double(std::numeric_limits<int32_t>::min()),
                         double(std::numeric_limits<int32_t>::max()));
    int32_t duration = static_cast<int32_t>(seconds);
    if (duration >= 1) {
        m_pageItems.push_back(ns::Array{name, duration});
        sdkLog("pageEnd=%@, duration:%d", name, duration);
    }
    m_pageItemsHash.erase(found);
}
