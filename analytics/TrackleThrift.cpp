#include "analytics/TrackleThrift.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "analytics/TYANUtil.h"
#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleShared.h"
#include "foundation/Collation.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "foundation/Locale.h"
#include "foundation/NoDestructor.h"

namespace {

constexpr const char* kChecksumText = "checksum";
constexpr const char* kDomains[] = {TrackleThrift::kMacDomain, TrackleThrift::kAdvertisingDomain,
                                    TrackleThrift::kVendorDomain, TrackleThrift::kDeviceDomain};

// Imprint keys the merge acts on.
constexpr const char* kDefconKey = "defcon";
constexpr const char* kClientTestKey = "client_test";
constexpr const char* kTestReportIntervalKey = "test_report_interval";
constexpr const char* kReportIntervalKey = "report_interval";
constexpr int32_t kHighestDefcon = 3;

// The experiments' test of the report policy, and the draws it takes.
constexpr const char* kReportPolicyTest = "RPT";
constexpr int32_t kGroupDrawOffset = 6;
constexpr int32_t kSampleDrawOffset = 12;
constexpr size_t kExperimentFields = 6;
constexpr int32_t kNoTestValue = -1;

int64_t nowInMilliseconds()
{
    return static_cast<int64_t>(std::trunc(ns::Date::now().timeIntervalSince1970() * 1000.0));
}

void printException(const std::exception& exception)
{
    const auto* platform = dynamic_cast<const ns::Exception*>(&exception);
    ns::log("Exception occurred: %@, %@", std::string(exception.what()),
            platform ? ns::Value(platform->userInfo()) : ns::Value());
}

// Reads the message from the bytes; false (after the printed line) when the bytes ran out or
// did not read, with what was read kept.
bool decode(TYTBase& message, const ns::Data& bytes)
{
    try {
        TYTBinaryProtocol protocol(std::make_shared<TYTMemoryBuffer>(bytes));
        message.read(protocol);
        return true;
    } catch (const std::exception& exception) {
        printException(exception);
        return false;
    }
}

// The message's bytes; none (after the printed line) when writing failed, so that no partial
// message is ever stored.
std::optional<ns::Data> encode(const TYTBase& message)
{
    try {
        auto buffer = std::make_shared<TYTMemoryBuffer>();
        TYTBinaryProtocol protocol(buffer);
        message.write(protocol);
        return buffer->getBuffer();
    } catch (const std::exception& exception) {
        printException(exception);
        return std::nullopt;
    }
}

void store(const TYTBase& message, const char* key)
{
    if (std::optional<ns::Data> bytes = encode(message))
        TrackleConfig::setConfigure(*bytes, key);
}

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
    return TYANUtil::sharedUDIDString();
}

int32_t changeCounter(const std::string& domain)
{
    int32_t counter =
        TrackleConfig::configureWithKey(TrackleThrift::versionNumKey(domain)).intValue();
    return counter == 0 ? 1 : counter;
}

std::shared_ptr<TYTImprintValue> imprintEntry(const ns::Dictionary& property,
                                              const std::string& key)
{
    return property.get(key).asObjectOf<TYTImprintValue>();
}

bool hasValue(const TYTImprintValue& entry)
{
    return entry.valueIsSet();
}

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
    static ns::NoDestructor<TrackleShared<TrackleThrift>> shared;
    return shared->get([] { return std::make_shared<TrackleThrift>(Key{}); });
}

TrackleThrift::TrackleThrift(Key) : m_logEntry(std::make_shared<TYTUALogEntry>())
{
    buildIdTracking();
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
    return ns::format("um%@VersionNum", domain);
}

void TrackleThrift::buildIdTracking()
{
    std::optional<ns::Data> stored = storedBytes(TrackleConfig::kIdTrackingKey);
    if (!stored) {
        writeIdTracking();
        std::lock_guard lock(m_mutex);
        m_logEntry->setId_tracking(m_idTracking);
        return;
    }
    auto tracking = std::make_shared<TYTIdTracking>();
    // What did not read is seen again as a first sighting.
    decode(*tracking, *stored);
    ns::Dictionary snapshots = tracking->snapshots().value_or(ns::Dictionary());
    ns::Array journals;
    std::map<std::string, int32_t> raised;
    for (const std::string domain : kDomains) {
        int32_t counter = changeCounter(domain);
        if (counter > kMaximumTrackedChanges)
            continue;
        std::string identifier = currentIdentifier(domain);
        auto snapshot = snapshots.get(domain).asObjectOf<TYTIdSnapshot>();
        int64_t now = nowInMilliseconds();
        if (snapshot) {
            if (identifier.empty() || snapshot->identity() == identifier)
                continue;
            journals.push_back(
                std::make_shared<TYTIdJournal>(domain, snapshot->identity(), identifier, now));
            snapshot->setIdentity(identifier);
            snapshot->setVersion(snapshot->version() + 1);
            snapshot->setTs(now);
            // Counted once the change has reached the service, not at every launch before.
            raised[domain] = counter + 1;
        } else if (!identifier.empty()) {
            snapshots.set(domain, std::make_shared<TYTIdSnapshot>(identifier, now, counter));
            journals.push_back(
                std::make_shared<TYTIdJournal>(domain, std::nullopt, identifier, now));
        }
    }
    tracking->setSnapshots(snapshots);
    tracking->setJournals(journals);
    tracking->setChecksum(kChecksumText);
    std::lock_guard lock(m_mutex);
    m_idTracking = tracking;
    m_raisedCounters = std::move(raised);
    m_logEntry->setId_tracking(tracking);
}

void TrackleThrift::writeIdTracking()
{
    auto tracking = std::make_shared<TYTIdTracking>();
    ns::Dictionary snapshots;
    ns::Array journals;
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
    m_idTracking = tracking;
    m_raisedCounters.clear();
}

void TrackleThrift::saveIdTracking()
{
    std::lock_guard lock(m_mutex);
    if (!m_idTracking || m_idTracking->snapshots().value_or(ns::Dictionary()).empty())
        return;
    // The log entry shares the record: later entries of the process carry no journals.
    m_idTracking->setJournals(ns::Array());
    std::optional<ns::Data> bytes = encode(*m_idTracking);
    if (!bytes)
        return;
    TrackleConfig::setConfigure(*bytes, TrackleConfig::kIdTrackingKey);
    for (const auto& [domain, counter] : m_raisedCounters)
        TrackleConfig::setConfigure(counter, versionNumKey(domain));
    m_raisedCounters.clear();
}

bool TrackleThrift::verifyResponseData(const ns::Data& data)
{
    TYTResponse response;
    decode(response, data);
    bool accepted = response.resp_code() == 1;
    std::shared_ptr<TYTImprint> imprint = response.imprint();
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
    if (bytes && !decode(*stored, *bytes))
        stored = std::make_shared<TYTImprint>();
    ns::Dictionary property = stored->property().value_or(ns::Dictionary());
    ns::Dictionary receivedProperty = received.property().value_or(ns::Dictionary());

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

    for (const auto& [key, value] : receivedProperty) {
        auto entry = value.asObjectOf<TYTImprintValue>();
        if (entry && hasValue(*entry))
            property.set(key, value);
        else
            property.remove(key);
    }
    stored->setProperty(property);
    stored->setVersion(received.version());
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
    if (refreshInterval || receivedProperty.contains(kReportIntervalKey)) {
        auto settings = TrackleApp::sharedInstance();
        settings->setLogSendInterval(TrackleApp::minReportInterval());
    }
}

void TrackleThrift::buildImprint()
{
    std::optional<ns::Data> bytes = storedBytes(TrackleConfig::kImprintKey);
    if (!bytes)
        return;
    auto imprint = std::make_shared<TYTImprint>();
    decode(*imprint, *bytes);
    if (!validateImprintChecksum(imprint.get()))
        return;
    std::lock_guard lock(m_mutex);
    m_logEntry->setImprint(imprint);
}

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
    if (!imprint || !imprint->property())
        return false;
    return imprint->checksum() == generateImprintChecksum(*imprint);
}

ns::Value TrackleThrift::imprintPropertyValueWithKey(const std::string& key)
{
    std::optional<ns::Data> bytes = storedBytes(TrackleConfig::kImprintKey);
    if (!bytes)
        return ns::Value();
    TYTImprint imprint;
    decode(imprint, *bytes);
    auto entry = imprintEntry(imprint.property().value_or(ns::Dictionary()), key);
    if (!entry || !entry->value())
        return ns::Value();
    return *entry->value();
}

float TrackleThrift::calcProbWithSigIndex(int32_t offset) const
{
    std::optional<ns::Data> signature = storedBytes(TrackleConfig::kSignatureKey);
    constexpr size_t kDrawBytes = 5;
    if (!signature || signature->length() == 0 || offset < 0 ||
        static_cast<size_t>(offset) + kDrawBytes > signature->length())
        return 0.0f;
    std::string digits;
    for (size_t i = 0; i < kDrawBytes; ++i)
        digits += ns::format("%02hhx", signature->bytes()[static_cast<size_t>(offset) + i]);
    uint32_t draw = static_cast<uint32_t>(std::stoul(digits.substr(0, 5), nullptr, 16));
    return static_cast<float>(draw * 0.00000095367431640625);
}

void TrackleThrift::configureExperimentWithString(const ns::Value& text)
{
    if (TYANUtil::isEmptyString(text))
        return;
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
        group = intOf(fields[1]);
        if (group < 1 || static_cast<size_t>(group) > values.size())
            group = 0;
    } else {
        sdkLog("ERROR: unknow experiment group key");
    }

    int32_t testValue = kNoTestValue;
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
