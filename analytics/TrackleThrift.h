#pragma once

// The log entry builder: one per process, holding the log entry that every envelope carries.
// Here it tracks the device identifiers (their last known values, kept between runs, and the
// changes this process found), checks the service's replies and merges the imprint they carry
// into the stored one, hands out the imprint's values to the rest of the client, and evaluates
// the service's experiments. The builder's fields are guarded by its own lock: it is made and
// used on the main thread, and the upload queue saves the tracking and merges replies.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TYTIdTracking;
class TYTImprint;
class TYTUALogEntry;

class TrackleThrift : public ns::Object {
    struct Key {};

public:
    /// The identifier kinds, in the order they are examined.
    static constexpr const char* kMacDomain = "mc";
    static constexpr const char* kAdvertisingDomain = "idfa";
    static constexpr const char* kVendorDomain = "idfv";
    static constexpr const char* kDeviceDomain = "oid";
    /// A kind is tracked while its change counter is at most this.
    static constexpr int32_t kMaximumTrackedChanges = 19;

    /// The builder, made on first use: the log entry and its identifier tracking.
    static std::shared_ptr<TrackleThrift> sharedInstance();
    explicit TrackleThrift(Key);

    /// The log entry every envelope encodes.
    std::shared_ptr<TYTUALogEntry> logEntry() const;
    /// The identifier tracking the log entry carries.
    std::shared_ptr<TYTIdTracking> idTracking() const;

    /// "um<kind>VersionNum": where a kind's change counter is stored.
    static std::string versionNumKey(const std::string& domain);

    /// Compares the identifiers with the stored snapshots and journals each change (the first
    /// run stores its snapshots at once).
    void buildIdTracking();
    /// The first run's tracking: a snapshot and a journal per identifier present, stored now.
    void writeIdTracking();
    /// After an accepted upload: the journals are sent, so they are emptied; the snapshots and
    /// the counters of the kinds that changed are stored.
    void saveIdTracking();

    /// Reads the reply; accepted when its code is 1, and then a valid imprint in it is merged.
    bool verifyResponseData(const ns::Data& data);
    /// Merges a received imprint into the stored one and applies its values.
    void updateImprint(const TYTImprint& imprint);
    /// Gives the log entry the stored imprint when its checksum holds.
    void buildImprint();
    /// The lower-case MD5 over the entries (keys in the root locale's case-insensitive order,
    /// ties by bytes) and the version.
    static std::string generateImprintChecksum(const TYTImprint& imprint);
    /// Whether the imprint has a property map and its checksum is its own.
    static bool validateImprintChecksum(const TYTImprint* imprint);
    /// The value text under `key` in the stored imprint; absent when there is none.
    static ns::Value imprintPropertyValueWithKey(const std::string& key);

    /// A draw in [0, 1) fixed for the installation: five bytes of the install signature from
    /// `offset`, the first five of their hex digits over 2^20. 0 without a signature.
    float calcProbWithSigIndex(int32_t offset) const;
    /// Evaluates an experiment "rule|weights|sampling|threshold|test key|values": stores this
    /// device's group and report policy, or removes them when it has none.
    void configureExperimentWithString(const ns::Value& text);

    std::string className() const override { return "TrackleThrift"; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<TYTUALogEntry> m_logEntry;
    std::shared_ptr<TYTIdTracking> m_idTracking;
    // The counters to store with the next saved tracking: the kinds this process found changed.
    std::map<std::string, int32_t> m_raisedCounters;
};
