/*
 * Holds the process's analytics records and moves them between memory, a plist cache file and
 * envelope files that a worker uploads. workEvent handles each dispatched event under the store
 * lock: records go into four lists, or into m_tmpContainer while the app is in the background or
 * no session has started, and timed events wait in keyed stacks for their end. Session end
 * archives the lists to the cache file and clears them; session start loads them back, and
 * m_cacheFileRestored keeps that file until an envelope holds its records. beginPerformJob checks
 * and prunes waiting envelopes, packs a new one only when none wait, and queues the upload.
 */
#include "analytics/TrackleInternal.h"

#include <cmath>
#include <limits>

#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/TYANUtil.h"
#include "analytics/TYANWorker.h"
#include "analytics/TYDispatchEvent.h"
#include "analytics/TYWorkDispatch.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleLocation.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleShared.h"
#include "analytics/TrackleThrift.h"
#include "analytics/TrackleUncaughtExceptionHandler.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/Notification.h"
#include "foundation/OperationQueue.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Text.h"

namespace {

// An archive shorter than this cannot hold a list; it is not even tried.
constexpr size_t kMinimumArchiveBytes = 11;
// Envelope files kept for upload: longer than 10 bytes, shorter than 256 KiB, at most 14 days
// old, and only the 10 newest.
constexpr size_t kEnvelopeMinBytes = 11;
// One below 256 KiB (262144 bytes), so the check size > max keeps files of at most 262143 bytes.
constexpr size_t kEnvelopeMaxBytes = 262143;
// 14 days in seconds: 14 × 86,400 = 1,209,600.
constexpr int64_t kEnvelopeMaxAge = 14 * 24 * 3600;
// Beyond this count the oldest waiting envelopes are deleted, not sent.
constexpr size_t kMaximumWaitingEnvelopes = 10;

constexpr const char* kUnreadableCacheFile = "WARNING: cache file unreadable, removed";
constexpr const char* kPackedCacheFile = "cache file already packed into %@, removed";
constexpr const char* kUnreadableCacheEntry = "WARNING: cache entry %@ unreadable, skipped";

} // namespace

// The instance is made by the given maker on the first request and shared after that.
std::shared_ptr<TrackleInternal> TrackleInternal::sharedInstance()
{
    static ns::NoDestructor<TrackleShared<TrackleInternal>> shared;
    return shared->get([] { return std::make_shared<TrackleInternal>(Key{}); });
}

TrackleInternal::TrackleInternal(Key)
    : m_sendLogQueue(ns::OperationQueue::make()), m_otherQueue(ns::OperationQueue::make()),
      m_sessionID(TYANUtil::sessionId())
{
    // Upload workers run one at a time on this queue.
    m_sendLogQueue->setMaxConcurrentOperationCount(1);
    m_otherQueue->setMaxConcurrentOperationCount(2);
    // The store outlives its maker, a member of its own.
    m_envelopeMaker = [this] {
        // markCacheFile is handed to the envelope maker so that a restored cache file can be
        // stamped with the name of the envelope its records go into; the result here is only
        // whether envelope data came back.
        return TrackleEnvelope::sharedInstance()
            ->makeEnvelopeData([this](const std::string& path) { return markCacheFile(path); })
            .has_value();
    };
    // The queue is the store's own and lives as long as it; the store outlives every job.
    m_uploadStarter = [queue = m_sendLogQueue](std::vector<std::string> paths) {
        // Captures the queue rather than this; each call queues one worker holding every path it
        // was given.
        auto worker = std::make_shared<TYANWorker>();
        worker->setEnvelopeFilePaths(std::move(paths));
        TrackleJob::sharedInstance()->setJobRunning(true);
        queue->addOperation(worker);
    };
}

ns::Value TrackleInternal::imprintValueWithKey(const std::string& key)
{
    return TrackleThrift::imprintPropertyValueWithKey(key);
}

void TrackleInternal::installUncaughtExceptionHandler()
{
    TrackleUncaughtExceptionHandler::installCrashHooks();
}

// A none argument is ignored, so earlier support info cannot be cleared this way; the value is
// stored on the shared instance.
void TrackleInternal::setErrorSupportInfo(const std::optional<ns::Dictionary>& info)
{
    if (!info)
        return;
    auto store = sharedInstance();
    // The text fields have their own mutex, apart from the store lock, so header() and the ID
    // accessors can read them while store work runs elsewhere.
    std::lock_guard lock(store->m_textMutex);
    store->m_errorSupportInfo = info;
}

std::optional<ns::Dictionary> TrackleInternal::error_support_info() const
{
    std::lock_guard lock(m_textMutex);
    return m_errorSupportInfo;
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
    // The store lock is held across the whole event, so its steps do not interleave with another
    // thread's store work; the helpers below take it again on this thread.
    auto store = lockStore();
    const ns::Value& object = event.object();
    switch (event.eEventType()) {
    case TYWorkDispatch::kSessionStart:
        // Records buffered in the temporary container go into the lists first; the cache file's
        // records are appended after them.
        loadCacheFromTempContainer();
        loadCache();
        // At session start an upload is triggered only in the foreground.
        if (!TrackleSession::sharedInstance()->appInBackGround())
            TrackleJob::preparePerformJob(TrackleJob::kTriggerSessionStart);
        sdkLog("session begin:%@", sessionID());
        break;
    case TYWorkDispatch::kSessionEnd: {
        // A session end the app recorded at once when it terminated is not recorded again.
        if (!TrackleSession::sharedInstance()->takeQueuedSessionEnd())
            break;
        // The event's object carries the session length, which becomes the terminate record's
        // duration.
        stopSession(object.doubleValue());
        auto settings = TrackleApp::sharedInstance();
        // The smart policy sends from the background while it has background time.
        if (settings->reportPolicy() == TrackleApp::kPolicySmart &&
            settings->backgroundTaskEnabled())
            TrackleJob::preparePerformJob(TrackleJob::kTriggerRecord);
        // With nothing pending the cache file is left alone; otherwise the lists are written to it
        // and cleared.
        saveAndCleanCache();
        sdkLog("session end:%@", sessionID());
        break;
    }
    case TYWorkDispatch::kEvent:
    case TYWorkDispatch::kError:
    case TYWorkDispatch::kAttributeEvent: {
        auto record = object.asObjectOf<TYANBaseEvent>();
        // A missing object, one of another class, or a full event window drops the record without
        // a log line; errors count against the same check.
        if (!record || !checkEventLimit())
            break;
        setEventSessionID(*record);
        // arrayWithEventType can return null for an unmapped type, which addEvent treats as a
        // drop.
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
    // Page events stay out of the four lists and go into the next terminate record.
    case TYWorkDispatch::kPageView: pageView(object); break;
    case TYWorkDispatch::kPageBegin: pageBegin(object); break;
    case TYWorkDispatch::kPageEnd: pageEnd(object); break;
    case TYWorkDispatch::kProfileSignIn: changeProfile(object); break;
    case TYWorkDispatch::kProfileSignOff: signOffProfile(); break;
    // Unknown types are only logged.
    default: sdkLog("WARNING: unkown event type"); break;
    }
}

// Chooses the list a record of the given type joins. In the background or before any session has
// started every type, mapped or not, goes to m_tmpContainer; otherwise 1 gives terminates, 2
// events, 3 errors, 4 ekv, and anything else null.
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
    auto store = lockStore();
    // Records keep their arrival order within a list.
    container->push_back(record);
    record->outputTYLog();
    // In the background the record waits for a later trigger.
    if (!TrackleSession::sharedInstance()->appInBackGround())
        TrackleJob::preparePerformJob(TrackleJob::kTriggerRecord);
}

// Decides whether one more event or ekv record may be kept. A stored window start older than
// kEventWindow seconds, or none, restarts the window with a packed count of 0. The count is the
// events and ekv records in memory plus those already packed into envelopes this window;
// terminates and errors are not counted. E.g. 30 events, 20 ekv and a stored 950 give 1000,
// refused whenever kEventLimit is 1000 or less.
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
    // A negative stored count counts as 0.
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
    auto store = lockStore();
    // Each record goes to the list of the first class it matches, checked as event, then ekv, then
    // error; a record matching none of the three is dropped by the clear below.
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
    // An empty session ID leaves the record's own ID as it was, with a warning.
    std::string id = sessionID();
    if (id.empty()) {
        sdkLog("WARNING: session id is empty");
        return;
    }
    record.setSession_id(id);
}

void TrackleInternal::stopSession(double duration)
{
    auto store = lockStore();
    auto record = TYANTerminate::initWithDuration(duration);
    setEventSessionID(*record);
    // A position is attached only when both coordinates are non-zero; all three location values
    // are then zeroed.
    if (TrackleLocation::latitude() != 0 && TrackleLocation::longitude() != 0) {
        record->setLatitude(TrackleLocation::latitude());
        record->setLongitude(TrackleLocation::longitude());
        record->setGps_time(TYANBaseEvent::milliseconds(TrackleLocation::gps_time()));
        // Each position is reported once.
        TrackleLocation::setLatitudeValue(0);
        TrackleLocation::setLongitudeValue(0);
        TrackleLocation::setGps_time(0);
    }
    // Page views collected since the last terminate move into this one, and the list starts empty
    // for the next session.
    for (const ns::Value& page : m_pageItems)
        record->pageViews().push_back(page);
    m_pageItems = ns::Array();
    m_terminates.push_back(record);
    record->outputTYLog();
}

void TrackleInternal::buildDummySession()
{
    auto store = lockStore();
    // A terminate of fixed duration 60 with no page views and no position.
    auto record = TYANTerminate::initWithDuration(60);
    setEventSessionID(*record);
    m_terminates.push_back(record);
}

void TrackleInternal::removeSessions()
{
    auto store = lockStore();
    m_terminates.clear();
}

void TrackleInternal::changeProfile(const ns::Value& object)
{
    const ns::Dictionary* profile = object.ifDictionary();
    // A non-dictionary object is ignored.
    if (!profile)
        return;
    ns::Value provider = profile->get(TrackleConfig::kProfileProviderKey);
    ns::Value puid = profile->get(TrackleConfig::kProfilePUIDKey);
    // Signing in again with the stored provider and PUID keeps the session; any change ends it
    // first, and only then is the new profile stored. The comparison is by Value equality.
    if (TrackleConfig::configureWithKey(TrackleConfig::kProfileProviderKey) == provider &&
        TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey) == puid)
        return;
    switchSession();
    TrackleConfig::setConfigure(provider, TrackleConfig::kProfileProviderKey);
    TrackleConfig::setConfigure(puid, TrackleConfig::kProfilePUIDKey);
}

void TrackleInternal::signOffProfile()
{
    // Without a stored PUID no profile is signed in, and the session is kept.
    if (TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey).isAbsent())
        return;
    switchSession();
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfileProviderKey);
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfilePUIDKey);
}

void TrackleInternal::switchSession()
{
    auto session = TrackleSession::sharedInstance();
    // Before any session has started there is nothing to close; the caller still stores the new
    // profile.
    if (session->sessionStatus() == TrackleSession::kNeverStarted)
        return;
    // What the old account did goes into an envelope of its own.
    stopSession(session->endSessionTime());
    generateEnvelopeFile();
    // The new session starts only after the old one's records were packed, or, when packing
    // failed, left in the lists.
    session->beginSessionTime();
}

void TrackleInternal::eventBegin(const std::shared_ptr<TYANEvent>& record)
{
    auto store = lockStore();
    if (!record)
        return;
    // Begins are stacked per (event ID, label) pair, newest in front; a missing ID keys as "".
    m_eventBeginTimes[{record->event_id().value_or(""), record->label()}].push_front(record);
    sdkLog("eventBegin eventId=%@, label=%@", record->event_id().value_or("(null)"),
           record->label().value_or("(null)"));
}

void TrackleInternal::eventEnd(const std::shared_ptr<TYANEvent>& record)
{
    auto store = lockStore();
    // An end without an event ID is ignored, although a begin without one was stacked; such begins
    // wait until removeCacheData clears the stacks.
    if (!record || TYANUtil::isEmptyString(record->event_id().value_or("")))
        return;
    auto found = m_eventBeginTimes.find({*record->event_id(), record->label()});
    if (found == m_eventBeginTimes.end() || found->second.empty())
        return;
    // The most recent begin of the pair is the one closed: begin A1, begin A2, end gives A2 its
    // duration while A1 keeps waiting.
    auto begun = found->second.front();
    begun->updateDu();
    // A duration above kMaximumDuration, or a full event window, drops the record, but its begin
    // is still popped.
    if (begun->du() <= TrackleEvent::kMaximumDuration && checkEventLimit())
        addEvent(begun, arrayWithEventType(TYWorkDispatch::kEvent));
    found->second.pop_front();
    // Emptied stacks are erased, so the map holds only pairs with pending begins.
    if (found->second.empty())
        m_eventBeginTimes.erase(found);
}

void TrackleInternal::ekvBegin(const std::shared_ptr<TYANEkv>& record)
{
    auto store = lockStore();
    if (!record)
        return;
    // Keyed by (ID, key) like eventBegin, newest in front.
    m_ekvBeginTimes[{record->id().value_or(""), record->key()}].push_front(record);
    sdkLog("ekvBegin ekvEvent.id=%@, ekvEvent.key=%@", record->id().value_or("(null)"),
           record->key().value_or("(null)"));
}

void TrackleInternal::ekvEnd(const std::shared_ptr<TYANEkv>& record)
{
    auto store = lockStore();
    // Both ID and key must be non-empty to close a begin.
    if (!record || TYANUtil::isEmptyString(record->id().value_or("")) ||
        TYANUtil::isEmptyString(record->key().value_or("")))
        return;
    auto found = m_ekvBeginTimes.find({*record->id(), record->key()});
    if (found == m_ekvBeginTimes.end() || found->second.empty())
        return;
    auto begun = found->second.front();
    begun->updateDu();
    // Same rule as eventEnd: too long or over the limit is dropped, and the begin is consumed
    // either way.
    if (begun->du() <= TrackleEvent::kMaximumDuration && checkEventLimit())
        addEvent(begun, arrayWithEventType(TYWorkDispatch::kAttributeEvent));
    found->second.pop_front();
    if (found->second.empty())
        m_ekvBeginTimes.erase(found);
}

void TrackleInternal::pageView(const ns::Value& object)
{
    // The value is kept as given, unchecked.
    m_pageItems.push_back(object);
    sdkLog("pageDuration:%@", object);
}

void TrackleInternal::pageBegin(const ns::Value& object)
{
    const double now = ns::Date::now().timeIntervalSince1970();
    std::string name = object.stringValue();
    // Beginning a page again overwrites its start time; the earlier begin is lost.
    m_pageItemsHash[name] = now;
    sdkLog("pageBegin=%@, beginTime:%@", name, ns::Value(now));
}

void TrackleInternal::pageEnd(const ns::Value& object)
{
    // An empty name, or no page begun at all, ends nothing.
    if (TYANUtil::isEmptyString(object) || m_pageItemsHash.empty())
        return;
    std::string name = object.stringValue();
    auto found = m_pageItemsHash.find(name);
    if (found == m_pageItemsHash.end())
        return;
    // Seconds are truncated toward zero and clamped to the int32 range so the cast below is
    // defined: 2.9 s gives 2, 0.7 s gives 0.
    double seconds = std::trunc(ns::Date::now().timeIntervalSince1970() - found->second);
    seconds = std::clamp(seconds, double(std::numeric_limits<int32_t>::min()),
                         double(std::numeric_limits<int32_t>::max()));
    int32_t duration = static_cast<int32_t>(seconds);
    // Under a second, or a negative time after the clock moved back, records nothing, yet the
    // begin is still removed.
    if (duration >= 1) {
        m_pageItems.push_back(ns::Array{name, duration});
        sdkLog("pageEnd=%@, duration:%d", name, duration);
    }
    m_pageItemsHash.erase(found);
}

bool TrackleInternal::hasJob() const
{
    // Page items and pending begins are not counted: alone they never cause a save or an envelope.
    return !m_terminates.empty() || !m_events.empty() || !m_ekv.empty() || !m_errors.empty();
}

void TrackleInternal::saveAndCleanCache()
{
    auto store = lockStore();
    if (!hasJob())
        return;
    archiveCacheToFile();
    removeCacheData();
}

void TrackleInternal::archiveCacheToFile()
{
    auto store = lockStore();
    // The cache file gets no header.
    std::optional<ns::Dictionary> file = archiveObjectsWithHeader(false);
    // The file now holds exactly the lists (or nothing): what it held before is among them.
    m_cacheFileRestored = false;
    if (!file) {
        // With every list empty the file is removed instead of written.
        TrackleUtility::removeFile(TrackleUtility::cacheFilePath());
        return;
    }
    // Also while the app terminates: this is the last chance to keep the process's records.
    ns::PropertyListSerialization::writePropertyList(*file, TrackleUtility::cacheFilePath(),
                                                     ns::PropertyListFormat::XML);
}

std::optional<ns::Dictionary> TrackleInternal::archiveObjectsWithHeader(bool withHeader) const
{
    ns::Dictionary body;
    archiveObjects(body);
    // Returns none when all four lists are empty; only non-empty lists get a key in the body.
    if (body.empty())
        return std::nullopt;
    ns::Dictionary file{{kBodyKey, body}};
    if (withHeader)
        file.set(kHeaderKey, header());
    return file;
}

void TrackleInternal::archiveObjects(ns::Dictionary& body) const
{
    auto archive = [&body](const char* key, const Container& records) {
        if (records.empty())
            return;
        ns::Array list;
        for (const auto& record : records)
            list.push_back(ns::Value(record));
        // Each list becomes one keyed-archiver data blob under its key, read back by
        // unarchivedRecords.
        body.set(key, ns::KeyedArchiver::archivedDataWithRootObject(list));
    };
    archive(kTerminateKey, m_terminates);
    archive(kEventKey, m_events);
    archive(kErrorKey, m_errors);
    archive(kEkvKey, m_ekv);
}

namespace {

// The name of the envelope file a cache file says its records were packed into, when that file
// is there: the records then wait in it. (It is uploaded only after the cache file is removed,
// so it is still there when the packing was cut short.)
std::optional<std::string> packedEnvelopeOf(const ns::Dictionary& file)
{
    return TrackleUtility::waitingEnvelopeNamed(file.get(TrackleInternal::kPackedIntoKey));
}

} // namespace

// Called while an envelope is packed. Returns true when no restored cache file exists or it cannot
// be read, since then no record can be sent twice; otherwise the result is whether the envelope's
// name was written into the file.
bool TrackleInternal::markCacheFile(const std::string& envelopePath)
{
    auto store = lockStore();
    if (!m_cacheFileRestored)
        return true;
    const std::string path = TrackleUtility::cacheFilePath();
    std::optional<ns::Value> read =
        ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    // A file gone or unreadable holds no record twice.
    if (!read || !read->ifDictionary())
        return true;
    ns::Dictionary file = read->asDictionary().copy();
    // Only the file name is stored; packedEnvelopeOf matches it against the waiting envelopes.
    file.set(kPackedIntoKey, ns::path::lastPathComponent(envelopePath));
    const bool marked =
        ns::PropertyListSerialization::writePropertyList(file, path, ns::PropertyListFormat::XML);
    // Recorded as a packing step only after the write succeeded.
    if (marked)
        TrackleUtility::packingStepDone(TrackleUtility::PackingStep::CacheFileMarked);
    return marked;
}

void TrackleInternal::loadCache()
{
    auto store = lockStore();
    // The file's records are held already: it stays only until an envelope file holds them.
    if (m_cacheFileRestored)
        return;
    // loadCacheFile gives an empty dictionary for a missing or unreadable file, removing the
    // latter.
    ns::Dictionary file = loadCacheFile();
    std::string path = TrackleUtility::cacheFilePath();
    // A process killed while it packed the file's records: once their envelope is written,
    // they are sent from it alone.
    if (!file.get(kPackedIntoKey).isAbsent()) {
        // A found envelope means the records are sent from it, so the cache file is removed
        // without reading its body.
        if (std::optional<std::string> envelope = packedEnvelopeOf(file)) {
            sdkLog(kPackedCacheFile, *envelope);
            TrackleUtility::removeFile(path);
            return;
        }
        // The envelope was never written. The mark goes, so that a later envelope that takes
        // the same name is not taken for it.
        file = file.copy();
        file.remove(kPackedIntoKey);
        ns::PropertyListSerialization::writePropertyList(file, path, ns::PropertyListFormat::XML);
    }
    ns::Value bodyValue = file.get(kBodyKey);
    const ns::Dictionary* body = bodyValue.ifDictionary();
    // A body of the wrong type condemns the whole file; a missing body reads as empty and the file
    // is removed below.
    if (!body && !bodyValue.isAbsent()) {
        sdkLog(kUnreadableCacheFile);
        TrackleUtility::removeFile(path);
        return;
    }
    // Counted before unarchiving so records already in the lists do not count as restored: 5 held
    // and 5 after means nothing came back, and the file is removed.
    const size_t held = m_terminates.size() + m_events.size() + m_ekv.size() + m_errors.size();
    if (body && !body->empty())
        unarchiveObjects(*body);
    // Kept while its records wait in the lists: a process killed before it packs them finds
    // them again. A file that gave nothing back would only be read again and again.
    if (m_terminates.size() + m_events.size() + m_ekv.size() + m_errors.size() > held)
        m_cacheFileRestored = true;
    else
        TrackleUtility::removeFile(path);
}

ns::Dictionary TrackleInternal::loadCacheFile()
{
    std::string path = TrackleUtility::cacheFilePath();
    // A missing file yields an empty dictionary without a log line.
    if (!TrackleUtility::isExistAtPath(path))
        return {};
    std::optional<ns::Value> read =
        ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!read || !read->ifDictionary()) {
        sdkLog(kUnreadableCacheFile);
        TrackleUtility::removeFile(path);
        return {};
    }
    return read->asDictionary();
}

void TrackleInternal::unarchiveObjects(const ns::Dictionary& body)
{
    // Each entry is read on its own, so one unreadable entry does not stop the others.
    unarchiveSessions(body);
    unarchiveEvents(body);
    unarchiveErrors(body);
}

bool TrackleInternal::hasSendableTimes(const TYANBaseEvent& record)
{
    // Rejects records whose timestamp cannot be expressed in milliseconds; for terminates the
    // duration and the derived start are checked too.
    if (!TYANBaseEvent::fitsInMilliseconds(record.ts()))
        return false;
    if (const auto* session = dynamic_cast<const TYANTerminate*>(&record)) {
        // The session's start is its end less its length: that difference must fit too.
        return TYANBaseEvent::fitsInMilliseconds(session->duration()) &&
               TYANBaseEvent::fitsInMilliseconds(session->ts() - session->duration());
    }
    return true;
}

namespace {

// The records of class Record in the list archived under `key`. An entry that is there but
// does not read (not an archive, too short, undecodable, not a list) is skipped with a warning,
// and so is each record whose times cannot be sent; records of another class are left out.
template <class Record>
std::vector<std::shared_ptr<TYANBaseEvent>> unarchivedRecords(const ns::Dictionary& body,
                                                              const char* key)
{
    std::vector<std::shared_ptr<TYANBaseEvent>> records;
    ns::Value archiveValue = body.get(key);
    if (archiveValue.isAbsent())
        return records;
    const ns::Data* archive = archiveValue.ifData();
    ns::Value list;
    // Data under 11 bytes is not unarchived and, like a non-list or a thrown decode error, ends
    // with the unreadable-entry warning.
    if (archive && archive->length() >= kMinimumArchiveBytes) {
        try {
            list = ns::KeyedUnarchiver::unarchiveObjectWithData(*archive);
        } catch (const ns::Exception&) {
            list = ns::Value();
        }
    }
    const ns::Array* items = list.ifArray();
    if (!items) {
        sdkLog(kUnreadableCacheEntry, key);
        return records;
    }
    for (const ns::Value& item : *items) {
        auto record = item.asObjectOf<Record>();
        if (!record)
            continue;
        // Each bad record is warned about and skipped; the rest of the list is kept.
        if (!TrackleInternal::hasSendableTimes(*record)) {
            sdkLog(kUnreadableCacheEntry, key);
            continue;
        }
        records.push_back(std::move(record));
    }
    return records;
}

void append(TrackleInternal::Container& to, TrackleInternal::Container&& records)
{
    // Moves the records onto the end of the list, after those already held.
    to.insert(to.end(), std::make_move_iterator(records.begin()),
              std::make_move_iterator(records.end()));
}

} // namespace

void TrackleInternal::unarchiveSessions(const ns::Dictionary& body)
{
    append(m_terminates, unarchivedRecords<TYANTerminate>(body, kTerminateKey));
}

void TrackleInternal::unarchiveEvents(const ns::Dictionary& body)
{
    append(m_events, unarchivedRecords<TYANEvent>(body, kEventKey));
    // Events and ekv records come from separate entries of the body.
    append(m_ekv, unarchivedRecords<TYANEkv>(body, kEkvKey));
}

void TrackleInternal::unarchiveErrors(const ns::Dictionary& body)
{
    // Set by saveCrashInfo when a crash was recorded.
    ns::Value crashedVersion =
        TrackleConfig::configureWithKey(TrackleConfig::kCrashedAppVersionKey);
    if (crashedVersion.isAbsent()) {
        // With no crashed version stored, every error already in the list is cleared too,
        // including any moved there from the temporary container, and none are restored.
        m_errors.clear();
        return;
    }
    // A crash report is sent only by the version that crashed.
    if (ns::text::compareCaseInsensitive(crashedVersion.stringValue(),
                                         TYANUtil::appVersionString()) != 0)
        return;
    // The version match is case-insensitive: "1.2.0A" matches "1.2.0a".
    Container restored = unarchivedRecords<TYANError>(body, kErrorKey);
    if (restored.empty())
        return;
    // Only the first restored error is logged.
    restored.front()->outputTYLog();
    append(m_errors, std::move(restored));
}

void TrackleInternal::removeCacheData()
{
    auto store = lockStore();
    // Clears the restore flag, the four lists and every pending begin; page views and the
    // temporary container stay.
    m_cacheFileRestored = false;
    m_terminates.clear();
    m_events.clear();
    m_errors.clear();
    m_ekv.clear();
    m_ekvBeginTimes.clear();
    m_eventBeginTimes.clear();
}

void TrackleInternal::removeInstanceMsgs()
{
    // Unlike removeCacheData, this keeps terminates, pending begins and the restore flag.
    auto store = lockStore();
    m_ekv.clear();
    m_events.clear();
    m_errors.clear();
}

void TrackleInternal::discardRecords()
{
    auto store = lockStore();
    // Read before removeCacheData resets it.
    const bool restored = m_cacheFileRestored;
    removeCacheData();
    // The restored file is deleted so its records are not loaded again at the next session start.
    if (restored)
        TrackleUtility::removeFile(TrackleUtility::cacheFilePath());
}

// The device and app description. appid and channel are left out when none, idfa when empty, idfv
// when empty or equal to TYANUtil::kAllZeroIdentifier, and the wrapper fields when empty.
ns::Dictionary TrackleInternal::header() const
{
    auto settings = TrackleApp::sharedInstance();
    ns::Dictionary header;
    auto setText = [&header](const char* key, const std::optional<std::string>& text) {
        if (text)
            header.set(key, *text);
    };
    setText("appkey", settings->appid());
    setText("channel", settings->channel());
    header.set("sdk_type", TYANUtil::sdkTypeString());
    header.set("os", TYANUtil::osString());
    header.set("os_version", TYANUtil::osVersionString());
    header.set("sdk_version", TYANUtil::sdkVersionString());
    header.set("app_version", TYANUtil::appVersionString());
    header.set("sv", TYANUtil::appShortVersionString());
    header.set("device_model", TYANUtil::deviceModelString());
    header.set("mc", TYANUtil::deviceMacAddressString());
    header.set("device_id", TYANUtil::sharedUDIDString());
    if (std::string idfa = TYANUtil::idfa(); !idfa.empty())
        header.set("idfa", idfa);
    if (std::string idfv = TYANUtil::idfv(); !idfv.empty() && idfv != TYANUtil::kAllZeroIdentifier)
        header.set("idfv", idfv);
    header.set("resolution", TYANUtil::resolutionString());
    header.set("access", TYANUtil::accessString());
    header.set("is_jailbroken", TYANUtil::deviceJailBreakString());
    header.set("carrier", TYANUtil::carrierString());
    header.set("country", TYANUtil::countryString());
    header.set("timezone", TYANUtil::timezoneString());
    header.set("language", TYANUtil::languageString());
    header.set("package_name", TYANUtil::appPackageNameString());
    header.set("display_name", TYANUtil::appDisplayNameString());
    if (std::string type = wrapperType(); !type.empty())
        header.set("wrapper_type", type);
    if (std::string version = wrapperVersion(); !version.empty())
        header.set("wrapper_version", version);
    return header;
}

void TrackleInternal::generateEnvelopeFile()
{
    auto store = lockStore();
    // No maker, or no envelope data, leaves the lists, counts and cache file untouched for a later
    // try.
    if (!m_envelopeMaker || !m_envelopeMaker())
        return;
    // Events and ekv records leaving memory are added to the window count that checkEventLimit
    // reads, so packing does not reset the limit.
    TrackleConfig::accumulateCount(static_cast<int32_t>(m_events.size() + m_ekv.size()),
                                   TrackleConfig::kPeriodEventCountKey);
    // Packing steps are recorded in order: cache file marked (in markCacheFile), event count
    // written, cache file removed.
    TrackleUtility::packingStepDone(TrackleUtility::PackingStep::EventCountWritten);
    // Read before removeCacheData resets it.
    const bool restored = m_cacheFileRestored;
    removeCacheData();
    // The restored records now wait in the envelope file: the cache file would send them twice.
    if (restored) {
        TrackleUtility::removeFile(TrackleUtility::cacheFilePath());
        TrackleUtility::packingStepDone(TrackleUtility::PackingStep::CacheFileRemoved);
    }
}

void TrackleInternal::beginPerformJob()
{
    // Before any envelope is sent or pruned: whether an activation a killed process packed waits
    // in one of them.
    TrackleThrift::settleActivateMsgEnvelope();
    std::vector<std::string> files = TrackleUtility::envelopeFiles();
    // Drops missing, badly sized, too old or damaged files, and sorts the rest by creation time.
    validateEnvelopeFiles(files);
    // A new envelope only when none waits: what waits goes first.
    if (files.empty() &&
        (hasJob() ||
         TrackleConfig::configureWithKey(TrackleConfig::kActivateMessageKey).isAbsent())) {
        // Also packs when nothing is pending but no activation message is stored; the new file is
        // then listed and checked like any other.
        generateEnvelopeFile();
        files = TrackleUtility::envelopeFiles();
        validateEnvelopeFiles(files);
    }
    if (files.empty())
        return;
    // Removes from the front of the sorted list until 10 remain: with 13 waiting, the first 3 are
    // deleted.
    while (files.size() > kMaximumWaitingEnvelopes) {
        TrackleUtility::removeFile(files.front());
        files.erase(files.begin());
    }
    sdkLog("prepare to post log data");
    // Without an upload starter the files stay for a later job.
    if (m_uploadStarter)
        m_uploadStarter(std::move(files));
}

void TrackleInternal::validateEnvelopeFiles(std::vector<std::string>& paths) const
{
    std::erase_if(paths, [](const std::string& path) {
        // A path that vanished is only dropped from the list.
        if (!TrackleUtility::isExistAtPath(path))
            return true;
        auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path);
        // Without attributes the size counts as 0, so the file is removed; sizes from 11 to 262143
        // bytes pass.
        auto size =
            static_cast<size_t>(attributes ? attributes->get(ns::kFileSize).integerValue() : 0);
        std::optional<int64_t> age = TrackleUtility::ageInSecondsOfFile(path);
        // An unknown age is treated like one too old.
        if (size < kEnvelopeMinBytes || size > kEnvelopeMaxBytes || !age ||
            *age > kEnvelopeMaxAge) {
            TrackleUtility::removeFile(path);
            return true;
        }
        // A damaged file would be sent, refused and sent again at every job, and would keep
        // the records made meanwhile from ever being packed.
        std::optional<ns::Data> bytes = ns::FileManager::defaultManager().contentsAtPath(path);
        // A file that cannot be read counts as damaged, with the fault text "cannot be read".
        std::optional<std::string> fault =
            bytes ? TrackleEnvelope::envelopeDataFault(*bytes) : std::string("cannot be read");
        if (!fault)
            return false;
        sdkLog(TrackleUtility::kRemovedEnvelopeLog, ns::path::lastPathComponent(path), *fault);
        TrackleUtility::removeFile(path);
        return true;
    });
    // Sorted after filtering, for the pruning in beginPerformJob.
    TrackleUtility::sortFileWithCreatedTime(paths);
}

void TrackleInternal::saveCrashInfo(const ns::Notification& notification)
{
    // Only a notification carrying a TrackleUncaughtExceptionHandler is handled; anything else
    // records nothing.
    auto handler =
        std::dynamic_pointer_cast<TrackleUncaughtExceptionHandler>(notification.object());
    if (!handler)
        return;
    const ns::Exception& exception = handler->exception();
    // Stored first, so unarchiveErrors on the next launch of the same version keeps the crash
    // report.
    TrackleConfig::setConfigure(TYANUtil::appVersionString(), TrackleConfig::kCrashedAppVersionKey);
    std::vector<std::string> lines = exception.callStackSymbols();
    // Symbols from the exception, or the handler's backtrace when it gave none.
    if (lines.empty())
        lines = TrackleUncaughtExceptionHandler::backtrace(exception);
    // Each stack line goes on its own tab-indented line between parentheses.
    std::string stack = "(";
    for (const std::string& line : lines)
        stack += "\n\t" + line;
    stack += "\n)";
    ns::Value addresses = exception.userInfo().get(TrackleUncaughtExceptionHandler::kAddressesKey);
    // Reason, then the handler's addresses, then the stack.
    std::string report = ns::format("%@\n%@\n(%@", exception.reason(), addresses, stack);
    // The main thread records as ever. The crash thread, which handles a signal while the main
    // thread is frozen in its handler, records through the lists only when the store lock is
    // free: then no list is mid-change, and the main thread never resumes to change one.
    std::unique_lock store(m_storeMutex, std::defer_lock);
    // The main thread waits for the lock.
    if (ns::isMainThread())
        store.lock();
    else if (!store.try_lock()) {
        // Another thread that finds the lock taken writes the crash into the cache file without
        // touching the lists.
        recordCrashBesideStore(report);
        return;
    }
    error(report);
}

namespace {

// The error record of a crash report, with the image information a developer symbolicates it
// with; none while crash reports are off.
std::shared_ptr<TYANError> crashRecord(const std::string& context,
                                       const std::optional<ns::Dictionary>& image)
{
    // With crash reports off no error record is made, yet error() still marks the app crashed and
    // makes the session inactive.
    if (!TrackleApp::sharedInstance()->crashReportEnabled())
        return nullptr;
    // Without the image the report cannot be symbolicated, but it still says what happened, and
    // the session's records are kept with it.
    if (!image)
        sdkLog("Read binary image info failed!");
    // Missing image fields appear as absent values in the text.
    ns::Dictionary info = image.value_or(ns::Dictionary());
    auto record = TYANError::make();
    record->setContext(ns::format(
        "%@\n\ndSYM UUID: %@\nCPU Type: %@\nSlide Address: %@\nBinary Image: %@\nBase "
        "Address: %@\n",
        context, info.get("binary_uuid"), info.get("cpu_arch"), info.get("slide_address"),
        info.get("image_name"), info.get("image_base_address")));
    return record;
}

// The list archived under `key` in a cache file's body with `record` added: a list that does
// not read is replaced by the record alone.
ns::Data withRecordAppended(const ns::Dictionary& body, const char* key,
                            const std::shared_ptr<TYANBaseEvent>& record)
{
    // Starts empty: a missing, short (under 11 bytes), undecodable or non-list entry leaves only
    // the new record.
    ns::Array list;
    ns::Value archiveValue = body.get(key);
    if (const ns::Data* archive = archiveValue.ifData();
        archive && archive->length() >= kMinimumArchiveBytes) {
        try {
            ns::Value read = ns::KeyedUnarchiver::unarchiveObjectWithData(*archive);
            if (const ns::Array* items = read.ifArray())
                list = *items;
        } catch (const ns::Exception&) {
        }
    }
    // The record goes after those already stored.
    list.push_back(ns::Value(record));
    return ns::KeyedArchiver::archivedDataWithRootObject(list);
}

} // namespace

void TrackleInternal::error(const std::optional<std::string>& context)
{
    // A none context records nothing and leaves the session alone.
    if (!context)
        return;
    auto store = lockStore();
    // The support info given to setErrorSupportInfo serves as the binary image info.
    if (auto record = crashRecord(*context, error_support_info())) {
        setEventSessionID(*record);
        m_errors.push_back(record);
        record->outputTYLog();
    }
    auto session = TrackleSession::sharedInstance();
    // The crash flag is set before the session is made inactive through a notification with an
    // empty name.
    session->setAppCrashed(true);
    session->appInactivate(ns::Notification(""));
}

void TrackleInternal::recordCrashBesideStore(const std::string& report)
{
    auto session = TrackleSession::sharedInstance();
    session->setAppCrashed(true);
    // The terminate takes the session's end time as its duration, as switchSession does when it
    // stops a session.
    auto terminate = TYANTerminate::initWithDuration(session->endSessionTime());
    setEventSessionID(*terminate);
    std::string path = TrackleUtility::cacheFilePath();
    std::optional<ns::Value> read =
        ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    // Starts empty: a missing or unreadable file, or one whose records already wait in an
    // envelope, gives a fresh body.
    ns::Dictionary body;
    // The main thread may be frozen in the middle of packing the file's records: once their
    // envelope is written, they are sent from it alone.
    if (read && read->ifDictionary() && !packedEnvelopeOf(read->asDictionary())) {
        ns::Value stored = read->asDictionary().get(kBodyKey);
        if (const ns::Dictionary* storedBody = stored.ifDictionary())
            body = storedBody->copy();
    }
    // A terminate is added in every case; an error only while crash reports are on.
    body.set(kTerminateKey, withRecordAppended(body, kTerminateKey, terminate));
    if (auto record = crashRecord(report, error_support_info())) {
        setEventSessionID(*record);
        body.set(kErrorKey, withRecordAppended(body, kErrorKey, record));
    }
    // The file is rewritten with only the body: a packed-into mark goes, and when the records
    // already wait in an envelope the file now holds just this crash's records.
    ns::PropertyListSerialization::writePropertyList(ns::Dictionary{{kBodyKey, body}}, path,
                                                     ns::PropertyListFormat::XML);
}
