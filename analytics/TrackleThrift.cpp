/*
 * Builds the process's single analytics log entry, encodes and deflates it for upload, and keeps
 * the persisted state that later entries depend on: the activation mark, identifier tracking, the
 * server's imprint and experiment groups. The constructor gathers device, app and misc facts once,
 * then attaches the activation mark and id tracking to the entry. entityData and toData take the
 * record store's lock and then m_mutex, refill the entry from the record lists and stored
 * configuration, and write it into a reused buffer. verifyResponseData merges an accepted reply's
 * imprint into the stored one, which applyStoredImprint attaches to later entries.
 */
#include "analytics/TrackleThrift.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analytics/Encode/TYANDeflater.h"
#include "analytics/TYANBaseEvent.h"
#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/TYANUtil.h"
#include "analytics/Thrift/TYTActivateMsg.h"
#include "analytics/Thrift/TYTActiveUser.h"
#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTControlPolicy.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTError.h"
#include "analytics/Thrift/TYTEvent.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTInstantMsg.h"
#include "analytics/Thrift/TYTLatent.h"
#include "analytics/Thrift/TYTLocation.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTPropertyValue.h"
#include "analytics/Thrift/TYTResolution.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTSession.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleCoding.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEntryMemory.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleShared.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Collation.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Locale.h"
#include "foundation/NoDestructor.h"

namespace {

// Written as the id tracking's checksum field each time buildIdTracking or writeIdTracking fills
// one.
constexpr const char* kChecksumText = "checksum";
// The activation note's entries: the envelope file's name, and the mark's time.
constexpr const char* kNotedEnvelopeKey = "envelope";
constexpr const char* kNotedTimeKey = "ts";
// Both id tracking builders walk the kinds in this order, so snapshots are checked and journals
// appended in this order.
constexpr const char* kDomains[] = {TrackleThrift::kMacDomain, TrackleThrift::kAdvertisingDomain,
                                    TrackleThrift::kVendorDomain, TrackleThrift::kDeviceDomain};

// Imprint keys the merge acts on.
constexpr const char* kDefconKey = "defcon";
// When a received imprint carries this key, the experiment is configured from its value, or
// cleared when it has none.
constexpr const char* kClientTestKey = "client_test";
constexpr const char* kTestReportIntervalKey = "test_report_interval";
// A received imprint holding this key resets the log send interval, even in integrated test mode.
constexpr const char* kReportIntervalKey = "report_interval";
// A received defcon outside 0 to this value is stored and applied as 0.
constexpr int32_t kHighestDefcon = 3;

// The experiments' test of the report policy, and the draws it takes.
constexpr const char* kReportPolicyTest = "RPT";
// Byte offset into the stored signature where the grouping draw starts; the sampling draw starts
// at kSampleDrawOffset.
constexpr int32_t kGroupDrawOffset = 6;
constexpr int32_t kSampleDrawOffset = 12;
// The experiment text must split on '|' into exactly this many fields, else it is rejected with a
// log line.
constexpr size_t kExperimentFields = 6;
// Marks that no report policy value was chosen, so the stored policy and group are removed.
constexpr int32_t kNoTestValue = -1;

// The log schema's times: seconds times 1000, truncated toward zero.
int64_t milliseconds(double seconds)
{
    return TYANBaseEvent::milliseconds(seconds);
}

int64_t nowInMilliseconds()
{
    // The wall clock in the same milliseconds as the records' times.
    return milliseconds(ns::Date::now().timeIntervalSince1970());
}

constexpr const char* kOSName = "iOS";
constexpr int32_t kSdkType = 1;
constexpr const char* kWiFiAccess = "WiFi";
constexpr const char* kCellularAccess = "CellNetwork";
// buildMiscInfo maps the access text to these codes; any other text becomes 0.
constexpr int32_t kWiFiAccessType = 2;
constexpr int32_t kCellularAccessType = 1;
// An ekv record's event goes to its message's events list, a gkv record's to game_events, and any
// other type's event is built and dropped.
constexpr const char* kAttributeEventType = "ekv";
constexpr const char* kGameEventType = "gkv";
// One shared empty string, so a reference can stand for an absent event id or label without a
// temporary.
const std::string kNoText;
// The largest entry whose encoding buffer and compressor room are kept for the next one.
constexpr size_t kKeptEncodingBufferBytes = size_t{1} << 20;
// About what a shared_ptr's control block adds to each object made with an allocator.
constexpr size_t kControlBlockBytes = 32;

// Lets the wrapper fields stay unset instead of carrying empty text.
std::optional<std::string> unlessEmpty(std::string text)
{
    if (TYANUtil::isEmptyString(ns::Value(text)))
        return std::nullopt;
    return text;
}

// An attribute's value: text as string_value, a number as long_value, anything else as neither.
std::shared_ptr<TYTPropertyValue> propertyValue(const ns::Value& value, TrackleEntryMemory& memory)
{
    // Made in the build's entry memory, like the event that holds it.
    auto property = memory.make<TYTPropertyValue>();
    if (const std::string* text = value.ifString())
        property->setString_value(*text);
    else if (value.isNumber())
        property->setLong_value(value.integerValue());
    return property;
}

using trackle::decodeMessage;
using trackle::encodeMessage;

// On a failed encoding nothing is written, and the bytes stored before under the key remain.
void store(const TYTBase& message, const char* key)
{
    if (std::optional<ns::Data> bytes = encodeMessage(message))
        TrackleConfig::setConfigure(*bytes, key);
}

// nullopt both when nothing is stored under the key and when what is stored is not data.
std::optional<ns::Data> storedBytes(const char* key)
{
    ns::Value stored = TrackleConfig::configureWithKey(key);
    if (const ns::Data* bytes = stored.ifData())
        return *bytes;
    return std::nullopt;
}

// The identifier of a kind now; "" when the device has none.
std::string currentIdentifier(const std::string& domain)
{
    if (domain == TrackleThrift::kMacDomain)
        return TYANUtil::deviceMacAddressString();
    if (domain == TrackleThrift::kAdvertisingDomain)
        return TYANUtil::idfa();
    if (domain == TrackleThrift::kVendorDomain) {
        std::string vendor = TYANUtil::idfv();
        return vendor == TYANUtil::kAllZeroIdentifier ? "" : vendor;
    }
    // The device domain, and any other domain, falls through to the shared device id.
    return TYANUtil::sharedUDIDString();
}

// The number of changes of a kind counted so far; nothing stored reads as 0 and is taken as 1, the
// version of a first snapshot.
int32_t changeCounter(const std::string& domain)
{
    int32_t counter =
        TrackleConfig::configureWithKey(TrackleThrift::versionNumKey(domain)).intValue();
    return counter == 0 ? 1 : counter;
}

// Callers treat a null result as no usable entry under the key.
std::shared_ptr<TYTImprintValue> imprintEntry(const ns::Dictionary& property,
                                              const std::string& key)
{
    return property.get(key).asObjectOf<TYTImprintValue>();
}

bool hasValue(const TYTImprintValue& entry)
{
    return entry.valueIsSet();
}

// Keeps empty parts: "a||b" gives "a", "", "b"; "" gives one empty part; a trailing separator
// gives a trailing empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A text's leading number, as the platform's string reads it.
int32_t intOf(const std::string& text)
{
    return ns::Value(text).intValue();
}

float floatOf(const std::string& text)
{
    return ns::Value(text).floatValue();
}

} // namespace

std::shared_ptr<TrackleThrift> TrackleThrift::sharedInstance()
{
    // Held in a static that is never destroyed; TrackleShared makes the instance through the
    // lambda, and Key{} confines construction to this class.
    static ns::NoDestructor<TrackleShared<TrackleThrift>> shared;
    return shared->get([] { return std::make_shared<TrackleThrift>(Key{}); });
}

TrackleThrift::~TrackleThrift() = default;

TrackleThrift::TrackleThrift(Key)
{
    // The facts are taken once: later changes of network, language or screen are not seen by
    // later entries of the process.
    buildDeviceInfo();
    // The order matters: the log entry takes the three info objects, and the activation mark and
    // id tracking are then attached to that entry.
    buildAppInfo();
    buildMiscInfo();
    buildLogEntry();
    buildActivateMsg();
    buildIdTracking();
}

void TrackleThrift::buildDeviceInfo()
{
    m_deviceInfo = std::make_shared<TYTDeviceInfo>();
    m_deviceInfo->setDevice_id(TYANUtil::sharedUDIDString());
    m_deviceInfo->setMac_address(TYANUtil::deviceMacAddressString());
    m_deviceInfo->setModel(TYANUtil::deviceModelString());
    m_deviceInfo->setOs(kOSName);
    m_deviceInfo->setOs_version(TYANUtil::osVersionString());
    m_deviceInfo->setIs_jailbroken(TYANUtil::isDeviceJailBreak());
    // TYTResolution takes the height first, then the width.
    m_deviceInfo->setResolution(
        std::make_shared<TYTResolution>(TYANUtil::resolutionHeight(), TYANUtil::resolutionWidth()));
}

void TrackleThrift::buildAppInfo()
{
    auto settings = TrackleApp::sharedInstance();
    auto store = TrackleInternal::sharedInstance();
    m_appInfo = std::make_shared<TYTAppInfo>();
    m_appInfo->setKey(settings->appid());
    m_appInfo->setVersion(TYANUtil::appVersionString());
    m_appInfo->setPackage_name(TYANUtil::appPackageNameString());
    m_appInfo->setSdk_type(kSdkType);
    m_appInfo->setSdk_version(TYANUtil::sdkVersionString());
    m_appInfo->setChannel(settings->channel());
    if (auto type = unlessEmpty(store->wrapperType()))
        m_appInfo->setWrapper_type(type);
    if (auto version = unlessEmpty(store->wrapperVersion()))
        m_appInfo->setWrapper_version(version);
}

void TrackleThrift::buildMiscInfo()
{
    m_miscInfo = std::make_shared<TYTMiscInfo>();
    m_miscInfo->setTime_zone(TYANUtil::timezone());
    m_miscInfo->setLanguage(TYANUtil::languageString());
    m_miscInfo->setCountry(TYANUtil::countryString());
    m_miscInfo->setCarrier(TYANUtil::carrierString());
    m_miscInfo->setDisplay_name(TYANUtil::appDisplayNameString());
    std::string access = TYANUtil::accessString();
    m_miscInfo->setAccess_type(access == kWiFiAccess       ? kWiFiAccessType
                               : access == kCellularAccess ? kCellularAccessType
                                                           : 0);
}

void TrackleThrift::buildLogEntry()
{
    m_logEntry = std::make_shared<TYTUALogEntry>();
    m_logEntry->setApp_info(m_appInfo);
    m_logEntry->setDevice_info(m_deviceInfo);
    m_logEntry->setMisc_info(m_miscInfo);
}

void TrackleThrift::buildActivateMsg()
{
    // A note left by an earlier launch is settled first, since it can store the activation time
    // that the check below reads.
    settleActivateMsgEnvelope();
    // A mark is attached only while no activation time is stored, so each launch carries one until
    // setActivateMsgFlag or settleActivateMsgEnvelope records it.
    if (!TrackleConfig::configureWithKey(TrackleConfig::kActivateMessageKey).isAbsent())
        return;
    m_activateMsg = std::make_shared<TYTActivateMsg>();
    m_activateMsg->setTs(nowInMilliseconds());
    m_logEntry->setActivate_msg(m_activateMsg);
}

// Records the mark's time unless an activation time is already stored, drops the envelope note,
// and takes the mark off the entry so later entries do not carry it; without a mark on the entry
// it does nothing.
void TrackleThrift::setActivateMsgFlag()
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<TYTActivateMsg> mark = m_logEntry->activate_msg();
    if (!mark)
        return;
    if (TrackleConfig::configureWithKey(TrackleConfig::kActivateMessageKey).isAbsent())
        TrackleConfig::setConfigure(mark->ts(), TrackleConfig::kActivateMessageKey);
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kActivateMessageEnvelopeKey);
    m_logEntry->unsetActivate_msg();
    m_activateMsg.reset();
}

// Stores which envelope file carries the mark, by file name only, and the mark's time, so a later
// launch can tell whether that envelope still waits.
void TrackleThrift::noteActivateMsgEnvelope(const std::string& envelopePath)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<TYTActivateMsg> mark = m_logEntry->activate_msg();
    if (!mark)
        return;
    TrackleConfig::setConfigure(
        ns::Dictionary{{kNotedEnvelopeKey, ns::path::lastPathComponent(envelopePath)},
                       {kNotedTimeKey, mark->ts()}},
        TrackleConfig::kActivateMessageEnvelopeKey);
    TrackleUtility::packingStepDone(TrackleUtility::PackingStep::ActivationMarkWritten);
}

// Example: the note names an envelope that still waits and no activation time is stored, so the
// noted time is stored; if the envelope is gone, nothing is stored and buildActivateMsg attaches a
// fresh mark. The note is removed in every case.
void TrackleThrift::settleActivateMsgEnvelope()
{
    ns::Value noted = TrackleConfig::configureWithKey(TrackleConfig::kActivateMessageEnvelopeKey);
    if (noted.isAbsent())
        return;
    const ns::Dictionary* note = noted.ifDictionary();
    // The envelope is sent (and removed) only after this runs: if it is not there, it was never
    // written, and the mark is still due.
    const bool waits =
        note && TrackleUtility::waitingEnvelopeNamed(note->get(kNotedEnvelopeKey)).has_value();
    if (waits && TrackleConfig::configureWithKey(TrackleConfig::kActivateMessageKey).isAbsent())
        TrackleConfig::setConfigure(note->get(kNotedTimeKey).integerValue(),
                                    TrackleConfig::kActivateMessageKey);
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kActivateMessageEnvelopeKey);
}

std::optional<ns::Data> TrackleThrift::entityData()
{
    // The entry is built from the record lists, and may drop them: the store lock comes first,
    // always before the builder's own.
    auto records = TrackleInternal::sharedInstance()->lockStore();
    // The entry is deflated where it was encoded, not from a copy. The buffer and the
    // compressor are taken out of the builder meanwhile, so the lock is not held while
    // deflating.
    std::shared_ptr<TYTMemoryBuffer> encoded;
    std::unique_ptr<TYANDeflater> deflater;
    {
        std::lock_guard lock(m_mutex);
        // encodeEntry returns null on a failed or oversized encoding; the compressor is taken only
        // when there is something to deflate.
        encoded = encodeEntry();
        if (encoded)
            deflater = std::move(m_deflater);
    }
    if (!encoded)
        return std::nullopt;
    // No compressor is kept on the first call, or after a large entry's room went back.
    if (!deflater)
        deflater = std::make_unique<TYANDeflater>();
    // Deflating runs outside m_mutex, but the record store stays locked until the return, so the
    // records cannot change meanwhile.
    std::optional<ns::Data> deflated = deflater->deflatedData(encoded->bytes());
    {
        std::lock_guard lock(m_mutex);
        // The buffer and compressor go back even when deflating failed, under the same size rule.
        keepEncodingRoom(std::move(encoded), std::move(deflater));
    }
    if (!deflated)
        return std::nullopt;
    // An oversized compressed entry sends nothing and drops the records, so the same content is
    // not tried again.
    if (!deflatedSizeAccepted(deflated->length())) {
        TrackleInternal::sharedInstance()->discardRecords();
        return std::nullopt;
    }
    return deflated;
}

std::optional<ns::Data> TrackleThrift::toData()
{
    // The same lock order as entityData: store first, then the builder's.
    auto records = TrackleInternal::sharedInstance()->lockStore();
    std::lock_guard lock(m_mutex);
    std::shared_ptr<TYTMemoryBuffer> encoded = encodeEntry();
    if (!encoded)
        return std::nullopt;
    // The bytes are copied out before the buffer goes back, because the next encoding writes into
    // the kept buffer.
    ns::Data bytes = encoded->getBuffer();
    // Passing no compressor leaves the kept one in place.
    keepEncodingRoom(std::move(encoded), nullptr);
    return bytes;
}

std::shared_ptr<TYTMemoryBuffer> TrackleThrift::encodeEntry()
{
    // The lock is held throughout: the upload queue empties the tracking's journals, which the
    // entry shares.
    buildClientStats();
    // Each builder below replaces or unsets its part of the shared entry, so nothing from the
    // previous entry leaks into this one.
    buildSessionsAndInstantMessages();
    applyStoredImprint();
    buildControlPolicy();
    buildGroupInfo();
    buildActiveUser();
    // The kept buffer is moved out, so m_encodingBuffer stays empty until keepEncodingRoom returns
    // one.
    std::shared_ptr<TYTMemoryBuffer> buffer = std::move(m_encodingBuffer);
    if (!buffer)
        buffer = std::make_shared<TYTMemoryBuffer>();
    // A failed encoding sends nothing and keeps the records for the next attempt: the bytes of
    // half an entry are never sent.
    if (!trackle::writeMessage(*m_logEntry, buffer))
        return nullptr;
    size_t length = buffer->bytes().size();
    // An oversized encoding drops the records, unlike a failed one.
    if (!encodedSizeAccepted(length)) {
        TrackleInternal::sharedInstance()->discardRecords();
        return nullptr;
    }
    // The envelope is told the encoded, not the compressed, length.
    TrackleEnvelope::sharedInstance()->setLength(static_cast<int32_t>(length));
    return buffer;
}

void TrackleThrift::keepEncodingRoom(std::shared_ptr<TYTMemoryBuffer> buffer,
                                     std::unique_ptr<TYANDeflater> deflater)
{
    // The room an entry of ordinary size needed is kept for the next one; that of a large entry
    // goes back.
    if (buffer->bytes().size() > kKeptEncodingBufferBytes)
        return;
    m_encodingBuffer = std::move(buffer);
    if (deflater)
        m_deflater = std::move(deflater);
}

std::shared_ptr<TYTUALogEntry> TrackleThrift::fromData(const ns::Data& data)
{
    auto entry = std::make_shared<TYTUALogEntry>();
    // The decode result is ignored: the entry holds whatever part was read.
    decodeMessage(*entry, data);
    return entry;
}

void TrackleThrift::buildClientStats()
{
    // A fresh object each time, so a count that is not stored stays unset.
    auto stats = std::make_shared<TYTClientStats>();
    auto count = [](const char* key) { return TrackleConfig::configureWithKey(key); };
    if (ns::Value value = count(TrackleConfig::kSuccessfulRequestsKey); !value.isAbsent())
        stats->setSuccessful_requests(value.intValue());
    if (ns::Value value = count(TrackleConfig::kFailedRequestsKey); !value.isAbsent())
        stats->setFailed_requests(value.intValue());
    if (ns::Value value = count(TrackleConfig::kLastRequestSpentKey); !value.isAbsent())
        stats->setLast_request_spent_ms(value.intValue());
    m_logEntry->setClient_stats(stats);
}

// Example: at defcon 0 both lists are built; at 1 (or any level other than 2 and 3) the instant
// message records are removed from the store and only sessions go; at 2 the stored sessions give
// way to one dummy session; at 3 no session records are left.
void TrackleThrift::buildSessionsAndInstantMessages()
{
    auto store = TrackleInternal::sharedInstance();
    int32_t defcon = TrackleJob::sharedInstance()->defcon();
    if (defcon == 0) {
        buildInstantMessages();
        buildSessions();
        return;
    }
    // Under a defence level only sessions go out, and at the higher levels fewer of them.
    store->removeInstanceMsgs();
    m_instantMessages.clear();
    if (defcon == 3) {
        store->removeSessions();
    } else if (defcon == 2) {
        store->removeSessions();
        store->buildDummySession();
    }
    buildSessions();
}

void TrackleThrift::buildSessions()
{
    // Rebuilt from the store's terminate records each time; a record of another class is skipped.
    m_sessions.clear();
    const auto& records = TrackleInternal::sharedInstance()->terminates();
    m_sessions.reserve(records.size());
    for (const auto& record : records) {
        if (auto terminate = std::dynamic_pointer_cast<TYANTerminate>(record))
            m_sessions.push_back(buildSessionFrom(*terminate));
    }
    m_logEntry->setSessions(m_sessions);
}

std::shared_ptr<TYTSession> TrackleThrift::buildSessionFrom(const TYANTerminate& record) const
{
    auto session = std::make_shared<TYTSession>();
    session->setId(record.session_id());
    session->setEnd_time(milliseconds(record.ts()));
    // Example: ts 100.5 s and duration 20.25 s give end 100500, start 80250 and duration 20250 ms.
    session->setStart_time(milliseconds(record.ts() - record.duration()));
    session->setDuration(milliseconds(record.duration()));
    if (!record.pageViews().empty()) {
        ns::Array pages;
        for (const ns::Value& view : record.pageViews()) {
            try {
                // Each view is an array of a page name and whole seconds: ["Home", 12] gives a
                // page of 12000 ms; a view that fails to read is logged and skipped.
                const ns::Array& item = view.asArray();
                auto page = std::make_shared<TYTPage>();
                page->setPage_name(item.at(0).stringValue());
                page->setDuration(item.at(1).integerValue() * 1000);
                pages.push_back(page);
            } catch (const ns::Exception& exception) {
                trackle::printException(exception);
            }
        }
        // Set whenever the record has views, even when every view failed and the list is empty.
        session->setPages(pages);
    }
    if (record.hasGPSInfo()) {
        // A record with GPS info carries exactly one location.
        session->setLocations(ns::Array{std::make_shared<TYTLocation>(
            record.latitude(), record.longitude(), record.gps_time())});
    }
    return session;
}

// An instant message being filled, with its events list at hand.
struct TrackleThrift::SessionMessage {
    // The message being filled; instantMessageOfSession appends it to m_instantMessages when it is
    // made.
    std::shared_ptr<TYTInstantMsg> message;
    // The list records are appended to, held beside its message so it need not be read from the
    // message for each record.
    ns::Array events;
};

// What building one entry's instant messages needs.
struct TrackleThrift::InstantMessageBuild {
    // The memory is sized up front from the expected byte count.
    explicit InstantMessageBuild(size_t expectedBytes) : memory(expectedBytes) {}

    // Where the messages and property maps are made.
    TrackleEntryMemory memory;
    // Each session's last instant message, and the one found last: records come in runs of one
    // session, so the previous answer is checked before the table.
    std::unordered_map<std::optional<std::string>, SessionMessage> lastOfSession;
    // A pointer into the table's node: std::unordered_map keeps element addresses when it grows,
    // so the pointer stays valid while the build lives.
    std::pair<const std::optional<std::string>, SessionMessage>* lastFound = nullptr;
    // Records mostly belong to one session: the first instant message's events list is given
    // room for every event record at once.
    size_t firstListRoom = 0;
};

namespace {

// The record as its class. A record is exactly of its list's class, which a type comparison
// tells far more cheaply than a cast; the cast is the fallback.
template <class T> const T* recordAs(const std::shared_ptr<TYANBaseEvent>& record)
{
    // An exact class match takes a static cast; a subclass falls back to the dynamic cast, and a
    // null record gives null.
    const TYANBaseEvent* held = record.get();
    if (held && typeid(*held) == typeid(T))
        return static_cast<const T*>(held);
    return dynamic_cast<const T*>(held);
}

// Asks for every cache line of an event record ahead of use.
void prefetchEventRecord(const TYANBaseEvent* record)
{
    const auto* bytes = reinterpret_cast<const char*>(record);
    // One hint per 64 bytes of an event record; a prefetch is only a hint and does not fault.
    for (size_t offset = 0; offset < sizeof(TYANEvent); offset += 64)
        __builtin_prefetch(bytes + offset);
}

// Asks for a record's session text ahead of use.
void prefetchSessionText(const TYANBaseEvent* record)
{
    // Reading the session needs the record itself, so the text is asked for four records ahead, by
    // when the record's own lines were asked for at eight.
    if (!record)
        return;
    if (const std::optional<std::string>& session = record->session_id())
        __builtin_prefetch(session->data());
}

} // namespace

// Events are placed first, then errors, then ekv records; an error starts a new message for its
// session, so that session's later ekv records join the error's message.
void TrackleThrift::buildInstantMessages()
{
    // The previous entry's messages go first, so that their memory is free for this one.
    m_instantMessages.clear();
    auto store = TrackleInternal::sharedInstance();
    // An event takes an event message and a property value; room for that is made at once.
    size_t records = store->events().size() + store->errors().size() + store->ekv().size();
    m_build = std::make_unique<InstantMessageBuild>(
        records * (sizeof(TYTEvent) + sizeof(TYTPropertyValue) + 2 * kControlBlockBytes));
    // Only event and ekv records add to an events list, so errors are left out of this count.
    m_build->firstListRoom = store->events().size() + store->ekv().size();
    // The records lie scattered on the heap: each one is asked for some records ahead of its
    // turn, and its session text (read through the record) a few records ahead, so that
    // reading them does not wait on memory.
    const TrackleInternal::Container& events = store->events();
    constexpr size_t kRecordReadAhead = 8;
    constexpr size_t kTextReadAhead = 4;
    for (size_t i = 0; i < events.size(); ++i) {
        if (i + kRecordReadAhead < events.size())
            prefetchEventRecord(events[i + kRecordReadAhead].get());
        if (i + kTextReadAhead < events.size())
            prefetchSessionText(events[i + kTextReadAhead].get());
        if (const auto* event = recordAs<TYANEvent>(events[i]))
            buildInstantMessageFromEvent(*event);
    }
    for (const auto& record : store->errors()) {
        if (const auto* error = recordAs<TYANError>(record))
            buildInstantMessageFromError(*error);
    }
    for (const auto& record : store->ekv()) {
        if (const auto* ekv = recordAs<TYANEkv>(record))
            buildInstantMessageFromEkv(*ekv);
    }
    // The build lives only during this call; the per-record builders dereference it and must not
    // run outside it.
    m_build.reset();
    m_logEntry->setInstant_msgs(m_instantMessages);
}

TrackleThrift::SessionMessage&
TrackleThrift::instantMessageOfSession(const std::optional<std::string>& id)
{
    // Consecutive records of one session skip the table.
    if (m_build->lastFound && m_build->lastFound->first == id)
        return m_build->lastFound->second;
    auto [place, made] = m_build->lastOfSession.try_emplace(id);
    m_build->lastFound = &*place;
    SessionMessage& found = place->second;
    if (made) {
        // The exchange gives the reserved room to the first session made and none to any later
        // one.
        found.events.reserve(std::exchange(m_build->firstListRoom, 0));
        found.message =
            m_build->memory.make<TYTInstantMsg>(id, std::nullopt, found.events, std::nullopt);
        // The message is listed when first made, so messages keep the order their sessions first
        // appear.
        m_instantMessages.push_back(found.message);
    } else if (std::optional<ns::Array> events = found.message->events()) {
        // A session reached again through the table takes its list back from its message.
        found.events = std::move(*events);
    } else {
        // A message made for an error has no events yet, so it is given an empty list here.
        found.events = ns::Array();
        found.message->setEvents(found.events);
    }
    return found;
}

void TrackleThrift::buildInstantMessageFromEvent(const TYANEvent& record)
{
    SessionMessage& message = instantMessageOfSession(record.session_id());
    TrackleEntryMemory& memory = m_build->memory;
    auto event = memory.make<TYTEvent>();
    // An absent id or label becomes "".
    const std::string& name = record.event_id() ? *record.event_id() : kNoText;
    auto label = memory.make<TYTPropertyValue>();
    label->assignString_value(record.label() ? *record.label() : kNoText);
    // The single property is keyed by the event id, with the label as its text: id "buy" and label
    // "gold" give {"buy": "gold"}.
    ns::Dictionary::Entry property{name, std::move(label)};
    event->assignName(name);
    event->setProperties(memory.makeDictionary({&property, 1}));
    event->setDuration(record.du());
    event->setAcc(static_cast<int32_t>(record.acc()));
    event->setTs(milliseconds(record.ts()));
    message.events.push_back(std::move(event));
}

void TrackleThrift::buildInstantMessageFromError(const TYANError& record)
{
    TrackleEntryMemory& memory = m_build->memory;
    auto error = memory.make<TYTError>();
    error->setTs(milliseconds(record.ts()));
    error->setContext(record.context());
    auto message = memory.make<TYTInstantMsg>(record.session_id(), ns::Array{error}, std::nullopt,
                                              std::nullopt);
    // Always a message of its own, and from now on the session's last one (it gets an events
    // list when a later record of the session is added to it).
    SessionMessage& last = m_build->lastOfSession[record.session_id()];
    last.message = message;
    last.events = ns::Array();
    // Cleared so the next record of this session goes through the table, which gives the error's
    // message its events list; the fast path would skip that.
    m_build->lastFound = nullptr;
    m_instantMessages.push_back(std::move(message));
}

void TrackleThrift::buildInstantMessageFromEkv(const TYANEkv& record)
{
    SessionMessage& message = instantMessageOfSession(record.session_id());
    TrackleEntryMemory& memory = m_build->memory;
    auto event = memory.make<TYTEvent>();
    event->setName(record.id());
    std::vector<ns::Dictionary::Entry> properties;
    properties.reserve(record.values().size());
    for (const auto& [key, value] : record.values())
        properties.emplace_back(key, propertyValue(value, memory));
    event->setProperties(memory.makeDictionary(properties));
    event->setDuration(record.du());
    event->setTs(milliseconds(record.ts()));
    if (record.type() == kAttributeEventType) {
        message.events.push_back(std::move(event));
    } else if (record.type() == kGameEventType) {
        // The game interface's events go with the session's other events, in a list of their
        // own.
        ns::Array games = message.message->game_events().value_or(ns::Array());
        games.push_back(std::move(event));
        message.message->setGame_events(games);
    }
}

void TrackleThrift::buildControlPolicy()
{
    auto job = TrackleJob::sharedInstance();
    // Example: at defcon 0, a latency of 0 sends a policy only when the latency is disguised; any
    // defence level sends none.
    if (job->defcon() != 0 || (!job->bDisguisedLatency() && job->latency() < 1)) {
        m_logEntry->unsetControl_policy();
        return;
    }
    double elapsed = TrackleJob::elapsedTimeFromPost();
    auto latent =
        std::make_shared<TYTLatent>(job->latency(), elapsed > 0 ? milliseconds(elapsed) : 0);
    m_logEntry->setControl_policy(std::make_shared<TYTControlPolicy>(latent));
}

void TrackleThrift::buildGroupInfo()
{
    ns::Value groups = TrackleConfig::configureWithKey(TrackleConfig::kExperimentGroupInfoKey);
    const ns::Dictionary* dictionary = groups.ifDictionary();
    // An absent, empty or non-dictionary value, or integrated test mode, leaves the entry with no
    // group info.
    if (dictionary && !dictionary->empty() && !TrackleApp::isIntegratedTestModel())
        m_logEntry->setGroup_info(dictionary->copy());
    else
        m_logEntry->unsetGroup_info();
}

void TrackleThrift::buildActiveUser()
{
    ns::Value puid = TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey);
    // Without a stored PUID the entry has no active user; the provider is optional.
    if (puid.isAbsent()) {
        m_logEntry->unsetActive_user();
        return;
    }
    ns::Value provider = TrackleConfig::configureWithKey(TrackleConfig::kProfileProviderKey);
    auto user = std::make_shared<TYTActiveUser>();
    user->setPuid(puid.stringValue());
    user->setProvider(provider.isAbsent() ? std::nullopt
                                          : std::optional<std::string>(provider.stringValue()));
    m_logEntry->setActive_user(user);
}

std::shared_ptr<TYTUALogEntry> TrackleThrift::logEntry() const
{
    std::lock_guard lock(m_mutex);
    return m_logEntry;
}

std::shared_ptr<TYTIdTracking> TrackleThrift::idTracking() const
{
    std::lock_guard lock(m_mutex);
    return m_idTracking;
}

std::string TrackleThrift::versionNumKey(const std::string& domain)
{
    // Example: domain "X" gives the key "umXVersionNum".
    return ns::format("um%@VersionNum", domain);
}

void TrackleThrift::buildIdTracking()
{
    std::optional<ns::Data> stored = storedBytes(TrackleConfig::kIdTrackingKey);
    // A first launch with nothing stored writes a fresh tracking and stores it at once, journals
    // included.
    if (!stored) {
        writeIdTracking();
        std::lock_guard lock(m_mutex);
        m_logEntry->setId_tracking(m_idTracking);
        return;
    }
    auto tracking = std::make_shared<TYTIdTracking>();
    // What did not read is seen again as a first sighting.
    decodeMessage(*tracking, *stored);
    // Snapshots persist across launches; journals are rebuilt below and replace the stored ones.
    ns::Dictionary snapshots = tracking->snapshots().value_or(ns::Dictionary());
    ns::Array journals;
    for (const std::string domain : kDomains) {
        int32_t counter = changeCounter(domain);
        // Once a kind has changed more times than the limit, its changes are no longer tracked.
        if (counter > kMaximumTrackedChanges)
            continue;
        std::string identifier = currentIdentifier(domain);
        auto snapshot = snapshots.get(domain).asObjectOf<TYTIdSnapshot>();
        int64_t now = nowInMilliseconds();
        if (snapshot) {
            // An identifier that is now missing, or unchanged, leaves the snapshot as it was.
            if (identifier.empty() || snapshot->identity() == identifier)
                continue;
            journals.push_back(
                std::make_shared<TYTIdJournal>(domain, snapshot->identity(), identifier, now));
            snapshot->setIdentity(identifier);
            snapshot->setVersion(snapshot->version() + 1);
            snapshot->setTs(now);
            // Counted at once: a change found again by later launches, before an upload is
            // accepted, counts against the limit each time.
            TrackleConfig::setConfigure(counter + 1, versionNumKey(domain));
        } else if (!identifier.empty()) {
            // A kind seen for the first time gets a snapshot whose version is its counter, and a
            // journal with no old value.
            snapshots.set(domain, std::make_shared<TYTIdSnapshot>(identifier, now, counter));
            journals.push_back(
                std::make_shared<TYTIdJournal>(domain, std::nullopt, identifier, now));
        }
    }
    tracking->setSnapshots(snapshots);
    tracking->setJournals(journals);
    tracking->setChecksum(kChecksumText);
    std::lock_guard lock(m_mutex);
    // The updated tracking is not stored here; saveIdTracking writes it.
    m_idTracking = tracking;
    m_logEntry->setId_tracking(tracking);
}

void TrackleThrift::writeIdTracking()
{
    auto tracking = std::make_shared<TYTIdTracking>();
    ns::Dictionary snapshots;
    ns::Array journals;
    // Each kind present gets a version-1 snapshot; kinds the device lacks are left out.
    for (const std::string domain : kDomains) {
        std::string identifier = currentIdentifier(domain);
        if (identifier.empty())
            continue;
        int64_t now = nowInMilliseconds();
        snapshots.set(domain, std::make_shared<TYTIdSnapshot>(identifier, now, 1));
        journals.push_back(std::make_shared<TYTIdJournal>(domain, std::nullopt, identifier, now));
    }
    tracking->setSnapshots(snapshots);
    tracking->setJournals(journals);
    tracking->setChecksum(kChecksumText);
    store(*tracking, TrackleConfig::kIdTrackingKey);
    std::lock_guard lock(m_mutex);
    // The caller attaches the tracking to the log entry.
    m_idTracking = tracking;
}

void TrackleThrift::saveIdTracking()
{
    std::lock_guard lock(m_mutex);
    // Nothing is written while there is no tracking or it holds no snapshots.
    if (!m_idTracking || m_idTracking->snapshots().value_or(ns::Dictionary()).empty())
        return;
    // The log entry shares the record: later entries of the process carry no journals.
    m_idTracking->setJournals(ns::Array());
    std::optional<ns::Data> bytes = encodeMessage(*m_idTracking);
    if (!bytes)
        return;
    TrackleConfig::setConfigure(*bytes, TrackleConfig::kIdTrackingKey);
}

bool TrackleThrift::verifyResponseData(const ns::Data& data)
{
    TYTResponse response;
    decodeMessage(response, data);
    // Only code 1 counts as accepted; any other code returns false with the imprint ignored.
    bool accepted = response.resp_code() == 1;
    std::shared_ptr<TYTImprint> imprint = response.imprint();
    // The imprint is merged only when its own checksum matches.
    if (accepted && imprint && validateImprintChecksum(imprint.get()))
        updateImprint(*imprint);
    return accepted;
}

void TrackleThrift::updateImprint(const TYTImprint& received)
{
    auto stored = std::make_shared<TYTImprint>();
    // A stored imprint that does not read whole is not trusted: the merge starts afresh rather
    // than sign what was half read as valid.
    std::optional<ns::Data> bytes = storedBytes(TrackleConfig::kImprintKey);
    // Stored bytes that fail to decode are dropped, and received values are merged into an empty
    // imprint.
    if (bytes && !decodeMessage(*stored, *bytes))
        stored = std::make_shared<TYTImprint>();
    ns::Dictionary property = stored->property().value_or(ns::Dictionary());
    ns::Dictionary receivedProperty = received.property().value_or(ns::Dictionary());

    // Example: defcon "2" is stored as "2" and applied; "7" or "-1" is stored as "0" and applied
    // as 0; an entry without a value removes the stored level and applies 0; no defcon key leaves
    // both alone.
    if (auto defcon = imprintEntry(receivedProperty, kDefconKey)) {
        auto job = TrackleJob::sharedInstance();
        if (hasValue(*defcon)) {
            std::string text = defcon->value().value_or("");
            int32_t level = intOf(text);
            bool known = level >= 0 && level <= kHighestDefcon;
            TrackleConfig::setConfigure(known ? text : "0", TrackleConfig::kDefconKey);
            job->setDefcon(known ? level : 0);
        } else {
            TrackleConfig::removeConfigureWithKey(TrackleConfig::kDefconKey);
            job->setDefcon(0);
        }
    }

    // A received key with a value replaces the stored entry, one without a value deletes it, and
    // keys not received stay.
    for (const auto& [key, value] : receivedProperty) {
        auto entry = value.asObjectOf<TYTImprintValue>();
        if (entry && hasValue(*entry))
            property.set(key, value);
        else
            property.remove(key);
    }
    stored->setProperty(property);
    stored->setVersion(received.version());
    // The checksum is recomputed over the merged imprint so applyStoredImprint accepts it.
    stored->setChecksum(generateImprintChecksum(*stored));
    store(*stored, TrackleConfig::kImprintKey);

    bool refreshInterval = false;
    if (!TrackleApp::isIntegratedTestModel()) {
        if (auto experiment = imprintEntry(receivedProperty, kClientTestKey)) {
            if (hasValue(*experiment)) {
                configureExperimentWithString(experiment->value().value_or(""));
            } else {
                TrackleConfig::removeConfigureWithKey(TrackleConfig::kExperimentGroupInfoKey);
                TrackleConfig::removeConfigureWithKey(TrackleConfig::kExperimentPolicyKey);
            }
            refreshInterval = true;
        }
        if (receivedProperty.contains(kTestReportIntervalKey))
            refreshInterval = true;
    }
    // Any of these keys resets the log send interval to the minimum.
    if (refreshInterval || receivedProperty.contains(kReportIntervalKey)) {
        auto settings = TrackleApp::sharedInstance();
        settings->setLogSendInterval(TrackleApp::minReportInterval());
    }
}

void TrackleThrift::buildImprint()
{
    std::lock_guard lock(m_mutex);
    applyStoredImprint();
}

// Bytes that are not stored, or a checksum that does not match, leave the entry's current imprint
// as it is.
void TrackleThrift::applyStoredImprint()
{
    std::optional<ns::Data> bytes = storedBytes(TrackleConfig::kImprintKey);
    if (!bytes)
        return;
    auto imprint = std::make_shared<TYTImprint>();
    decodeMessage(*imprint, *bytes);
    if (!validateImprintChecksum(imprint.get()))
        return;
    m_logEntry->setImprint(imprint);
}

// Keys are ordered case-insensitively, ties broken by byte order: "b", "B", "a" sort as "a", "B",
// "b". Each key adds its key, value, time and guid, or key, time and guid when unset; the version
// follows, and the MD5 digest is returned in lower case.
std::string TrackleThrift::generateImprintChecksum(const TYTImprint& imprint)
{
    ns::Dictionary property = imprint.property().value_or(ns::Dictionary());
    std::vector<std::string> keys = property.keys();
    // The root locale's order, so that the device's language cannot change the checksum.
    static const ns::Locale rootLocale("root");
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        auto order = ns::text::compare(a, b, ns::text::CompareOptions::CaseInsensitive, rootLocale);
        return order != 0 ? order < 0 : a < b;
    });
    std::string text;
    for (const std::string& key : keys) {
        auto entry = imprintEntry(property, key);
        if (!entry)
            entry = std::make_shared<TYTImprintValue>();
        ns::Value guid = entry->guid() ? ns::Value(*entry->guid()) : ns::Value();
        if (entry->valueIsSet()) {
            ns::Value value = entry->value() ? ns::Value(*entry->value()) : ns::Value();
            text += ns::format("%@%@%qi%@", key, value, entry->ts(), guid);
        } else {
            text += ns::format("%@%qi%@", key, entry->ts(), guid);
        }
    }
    text += ns::format("%d", imprint.version());
    std::string digest = TYANUtil::md5(text);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return digest;
}

bool TrackleThrift::validateImprintChecksum(const TYTImprint* imprint)
{
    // A null imprint or one with no property map never matches.
    if (!imprint || !imprint->property())
        return false;
    return imprint->checksum() == generateImprintChecksum(*imprint);
}

// Reads the stored imprint without checking its checksum; returns an empty value when nothing is
// stored, the key is missing or the entry has no value.
ns::Value TrackleThrift::imprintPropertyValueWithKey(const std::string& key)
{
    std::optional<ns::Data> bytes = storedBytes(TrackleConfig::kImprintKey);
    if (!bytes)
        return ns::Value();
    TYTImprint imprint;
    decodeMessage(imprint, *bytes);
    auto entry = imprintEntry(imprint.property().value_or(ns::Dictionary()), key);
    if (!entry || !entry->value())
        return ns::Value();
    return *entry->value();
}

float TrackleThrift::calcProbWithSigIndex(int32_t offset) const
{
    std::optional<ns::Data> signature = storedBytes(TrackleConfig::kSignatureKey);
    constexpr size_t kDrawBytes = 5;
    // The draw needs five bytes from the offset: offset 6 needs a signature of at least 11 bytes,
    // else 0.
    if (!signature || signature->length() == 0 || offset < 0 ||
        static_cast<size_t>(offset) + kDrawBytes > signature->length())
        return 0.0f;
    std::string digits;
    for (size_t i = 0; i < kDrawBytes; ++i)
        digits += ns::format("%02hhx", signature->bytes()[static_cast<size_t>(offset) + i]);
    // Only the first five hex digits are read: bytes AB CD EF ... give 0xABCDE = 703710, which the
    // factor scales to about 0.6711, and 0xFFFFF stays just below 1.
    uint32_t draw = static_cast<uint32_t>(std::stoul(digits.substr(0, 5), nullptr, 16));
    return static_cast<float>(draw * 0.00000095367431640625);
}

void TrackleThrift::configureExperimentWithString(const ns::Value& text)
{
    if (TYANUtil::isEmptyString(text))
        return;
    // Fields: group rule, weights, sampling rule, sampling rate, test key, and the values of each
    // group.
    std::vector<std::string> fields = split(text.stringValue(), '|');
    if (fields.size() != kExperimentFields) {
        sdkLog("ERROR: experiment params invalid.");
        return;
    }
    const std::string& groupRule = fields[0];
    const std::string& samplingRule = fields[2];
    const std::string& testKey = fields[4];
    std::vector<std::string> weights = split(fields[1], ',');
    std::vector<std::string> values = split(fields[5], ',');

    int32_t group = 0;
    // Example: weights "0.5,0.5" and a draw of 0.67 miss the first group (below 0.5) and land in
    // the second; a draw past the total weight leaves group 0.
    if (groupRule == "SIG7" && weights.size() == values.size()) {
        float draw = calcProbWithSigIndex(kGroupDrawOffset);
        float sum = 0;
        for (size_t i = 0; i < weights.size(); ++i) {
            float weight = floatOf(weights[i]);
            // A draw on a boundary goes to the upper group.
            if (double(draw) > double(sum) - 0.000001 && draw < sum + weight) {
                group = static_cast<int32_t>(i) + 1;
                break;
            }
            sum += weight;
        }
    } else if (groupRule == "FIXED" && weights.size() <= values.size()) {
        // FIXED reads field 1 as the group number, valid from 1 to the number of values.
        group = intOf(fields[1]);
        if (group < 1 || static_cast<size_t>(group) > values.size())
            group = 0;
    } else {
        sdkLog("ERROR: unknow experiment group key");
    }

    int32_t testValue = kNoTestValue;
    // Only a chosen group, sampled with a SIG13 draw below the rate in field 3, gets a test value.
    if (group > 0 && samplingRule == "SIG13" &&
        calcProbWithSigIndex(kSampleDrawOffset) < floatOf(fields[3])) {
        if (testKey == kReportPolicyTest)
            testValue = intOf(values[static_cast<size_t>(group) - 1]);
        else
            sdkLog("ERROR: unknow experiment test key");
    }

    ns::Value storedGroups =
        TrackleConfig::configureWithKey(TrackleConfig::kExperimentGroupInfoKey);
    ns::Dictionary groups =
        storedGroups.ifDictionary() ? storedGroups.asDictionary().copy() : ns::Dictionary();
    // Another test key leaves the group info as it was read, though it is written back.
    if (testKey == kReportPolicyTest) {
        if (group > 0 && testValue != kNoTestValue) {
            groups.set(kReportPolicyTest, group);
            TrackleConfig::setConfigure(testValue, TrackleConfig::kExperimentPolicyKey);
        } else {
            groups.remove(kReportPolicyTest);
            TrackleConfig::removeConfigureWithKey(TrackleConfig::kExperimentPolicyKey);
        }
    }
    TrackleConfig::setConfigure(groups, TrackleConfig::kExperimentGroupInfoKey);
}
