// libFuzzer target for the files the analytics client reads back at a start: the record cache
// file (a property list of keyed archives, which a killed write or a crash can leave damaged)
// and a waiting envelope file (an encoded envelope). Each input is read as both, through the
// store's own reading. Any bytes must be read or dropped without a crash, a leak, undue memory
// or time, or undefined behaviour; a file that gives nothing back is removed. The records that
// come back have sendable times, and written to the cache again they read back the same. An
// envelope file is kept exactly when its size fits and it is a whole, checksummed envelope.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/TYANUtil.h"
#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/TrackleCoding.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Log.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace {

// The sizes outside which a waiting envelope file is dropped unread.
constexpr size_t kEnvelopeMinBytes = 11;
constexpr size_t kEnvelopeMaxBytes = 262143;

TrackleInternal& store()
{
    return *TrackleInternal::sharedInstance();
}

// Its own sandbox, quiet logging, and error records restored (they are only for the version that
// crashed).
void setUp()
{
    static const bool done = [] {
        ns::Sandbox::setUpTemporary();
        ns::setLogSink([](std::string_view) {});
        TrackleConfig::setConfigure(TYANUtil::appVersionString(),
                                    TrackleConfig::kCrashedAppVersionKey);
        return true;
    }();
    (void)done;
}

std::string bytesOf(const ns::Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

ns::Data archiveOf(const std::vector<std::shared_ptr<TYANBaseEvent>>& records)
{
    ns::Array list;
    for (const auto& record : records)
        list.push_back(ns::Value(record));
    return ns::KeyedArchiver::archivedDataWithRootObject(list);
}

std::unique_ptr<TYEnvelope> soundEnvelope(const ns::Data& entity)
{
    const std::string signature(64, 'a');
    const std::string guid(64, 'b');
    const auto length = static_cast<int32_t>(entity.length());
    return std::make_unique<TYEnvelope>(
        "V1.0", "KEY", signature, 1, 1433116800, length, entity, guid,
        TrackleEnvelope::checksumOf(signature, 1, 1433116800, length, guid), 0);
}

void readCacheFile(const ns::Data& bytes)
{
    const std::string path = TrackleUtility::cacheFilePath();
    store().removeCacheData();
    fuzz::check(ns::FileManager::defaultManager().createFileAtPath(path, bytes));
    store().loadCache();
    std::optional<ns::Dictionary> restored = store().archiveObjectsWithHeader(false);
    fuzz::check(TrackleUtility::isExistAtPath(path) == restored.has_value());
    if (!restored)
        return;
    for (auto* list : {&store().terminates(), &store().events(), &store().errors(), &store().ekv()})
        for (const auto& record : *list)
            fuzz::check(TrackleInternal::hasSendableTimes(*record));
    store().archiveCacheToFile();
    store().removeCacheData();
    store().loadCache();
    fuzz::check(store().archiveObjectsWithHeader(false) == restored);
    store().removeCacheData();
    TrackleUtility::removeFile(path);
}

void readEnvelopeFile(const ns::Data& bytes)
{
    const std::string path = TrackleUtility::generateEnvelopeFileNameWithTS("1433116800000");
    fuzz::check(ns::FileManager::defaultManager().createFileAtPath(path, bytes));
    std::vector<std::string> paths = {path};
    store().validateEnvelopeFiles(paths);
    const bool sound = bytes.length() >= kEnvelopeMinBytes && bytes.length() <= kEnvelopeMaxBytes &&
                       !TrackleEnvelope::envelopeDataFault(bytes);
    fuzz::check(paths.size() == (sound ? 1u : 0u));
    fuzz::check(TrackleUtility::isExistAtPath(path) == sound);
    if (!sound)
        return;
    TYEnvelope envelope;
    fuzz::check(trackle::decodeMessage(envelope, bytes));
    std::optional<ns::Data> again = trackle::encodeMessage(envelope);
    fuzz::check(again && !TrackleEnvelope::envelopeDataFault(*again));
    TrackleUtility::removeFile(path);
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    setUp();
    auto event = TYANEvent::make();
    event->setEvent_id("UpdateStartDate");
    event->setAcc(1);
    auto error = TYANError::make();
    error->setContext("crash");
    const ns::Dictionary body{
        {TrackleInternal::kTerminateKey, archiveOf({TYANTerminate::initWithDuration(12)})},
        {TrackleInternal::kEventKey, archiveOf({event, event})},
        {TrackleInternal::kErrorKey, archiveOf({error})},
        {TrackleInternal::kEkvKey,
         archiveOf({TYANEkv::initWithId("k", ns::Value(), ns::Dictionary{{"a", "b"}}, false)})},
    };
    std::vector<std::string> seeds;
    for (auto format : {ns::PropertyListFormat::XML, ns::PropertyListFormat::Binary})
        seeds.push_back(bytesOf(*ns::PropertyListSerialization::dataWithPropertyList(
            ns::Dictionary{{TrackleInternal::kBodyKey, body}}, format)));
    seeds.push_back(bytesOf(*trackle::encodeMessage(*soundEnvelope(ns::Data()))));
    seeds.push_back(
        bytesOf(*trackle::encodeMessage(*soundEnvelope(ns::Data::fromString("x\x9c entity")))));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    ns::Data bytes(data, size);
    readCacheFile(bytes);
    readEnvelopeFile(bytes);
    return 0;
}
