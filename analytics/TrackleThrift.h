#pragma once

// The log entry builder: one per process, holding the log entry that every envelope carries.
// It fills the entry from the device and application facts (taken once, at creation), the
// record store's sessions, events, game events and errors, the send scheduler's state and the
// stored settings, encodes it, checks its size and deflates it. It also tracks the device
// identifiers (their last known values, kept between runs, and the changes this process found),
// checks the service's replies and merges the imprint they carry into the stored one, hands out
// the imprint's values to the rest of the client, and evaluates the service's experiments. The
// builder's fields are guarded by its own lock: entries are built on the main thread, while the
// upload queue saves the tracking (which the entry shares) and merges replies.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TYANDeflater;
class TYANEkv;
class TYANError;
class TYANEvent;
class TYANTerminate;
class TYTActivateMsg;
class TYTAppInfo;
class TYTDeviceInfo;
class TYTIdTracking;
class TYTImprint;
class TYTInstantMsg;
class TYTMemoryBuffer;
class TYTMiscInfo;
class TYTSession;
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
    /// An encoded entry of this many bytes or more is not sent (4 MiB).
    static constexpr size_t kMaximumEncodedBytes = 4194304;
    /// A deflated entry of this many KiB or more is not sent.
    static constexpr size_t kMaximumDeflatedKiB = 205;

    /// The builder, made on first use: the descriptions, the log entry with its activation
    /// mark, and the identifier tracking.
    static std::shared_ptr<TrackleThrift> sharedInstance();
    explicit TrackleThrift(Key);
    ~TrackleThrift() override;

    /// The log entry every envelope encodes.
    std::shared_ptr<TYTUALogEntry> logEntry() const;

    /// The entry, encoded and deflated; none when it could not be built or is too large (then
    /// every record held is dropped, so that the next entry starts small).
    std::optional<ns::Data> entityData();
    /// Fills the entry from what is recorded now and encodes it; tells the envelope its length.
    /// None when encoding failed (the records stay) or the bytes are too many (the records are
    /// dropped).
    std::optional<ns::Data> toData();
    /// After an envelope file was written: the activation mark has gone out, so its time is
    /// stored and later entries carry none.
    void setActivateMsgFlag();
    /// Before the envelope file at `envelopePath` is written: when the entry carries the
    /// activation mark, notes that file and the mark's time, so that a start after a kill finds
    /// the mark in the file if the file was written. Nothing otherwise.
    void noteActivateMsgEnvelope(const std::string& envelopePath);
    /// Before the activation is built and before each send job (so before any envelope is sent
    /// or packed): a note that a killed process left is settled. When its envelope file waits, the
    /// mark travels in it and its time is stored as sent; when not, the mark is still due. Either
    /// way the note goes.
    static void settleActivateMsgEnvelope();
    /// Reads a log entry from bytes; what was read before a failure (printed) is kept.
    static std::shared_ptr<TYTUALogEntry> fromData(const ns::Data& data);
    /// Whether an encoded entry of `bytes` may be sent.
    static bool encodedSizeAccepted(size_t bytes) { return bytes < kMaximumEncodedBytes; }
    /// Whether a deflated entry of `bytes` may be sent.
    static bool deflatedSizeAccepted(size_t bytes) { return bytes / 1024 < kMaximumDeflatedKiB; }
    /// The identifier tracking the log entry carries.
    std::shared_ptr<TYTIdTracking> idTracking() const;

    /// "um<kind>VersionNum": where a kind's change counter is stored.
    static std::string versionNumKey(const std::string& domain);

    /// Compares the identifiers with the stored snapshots and journals each change, raising the
    /// kind's change counter at once (the first run stores its snapshots at once).
    void buildIdTracking();
    /// The first run's tracking: a snapshot and a journal per identifier present, stored now.
    void writeIdTracking();
    /// After an accepted upload: the journals are sent, so they are emptied; the snapshots are
    /// stored.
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
    // The builders of the entry's parts; the lock is held.
    void buildDeviceInfo();
    void buildAppInfo();
    void buildMiscInfo();
    void buildLogEntry();
    void buildActivateMsg();
    void buildClientStats();
    void buildSessionsAndInstantMessages();
    void buildSessions();
    std::shared_ptr<TYTSession> buildSessionFrom(const TYANTerminate& record) const;
    void buildInstantMessages();
    void buildInstantMessageFromEvent(const TYANEvent& record);
    void buildInstantMessageFromError(const TYANError& record);
    void buildInstantMessageFromEkv(const TYANEkv& record);
    // The session's instant message made last (given an events list if it has none), or a new
    // one, added to the list.
    struct SessionMessage;
    SessionMessage& instantMessageOfSession(const std::optional<std::string>& id);
    void buildControlPolicy();
    void buildGroupInfo();
    void buildActiveUser();
    void applyStoredImprint();
    // Fills and encodes the entry (toData's work); the buffer holding the bytes, or none.
    std::shared_ptr<TYTMemoryBuffer> encodeEntry();
    // Keeps an encoding buffer, and the compressor when given, for the next entry.
    void keepEncodingRoom(std::shared_ptr<TYTMemoryBuffer> buffer,
                          std::unique_ptr<TYANDeflater> deflater);

    mutable std::mutex m_mutex;
    std::shared_ptr<TYTUALogEntry> m_logEntry;
    std::shared_ptr<TYTDeviceInfo> m_deviceInfo;
    std::shared_ptr<TYTAppInfo> m_appInfo;
    std::shared_ptr<TYTMiscInfo> m_miscInfo;
    std::shared_ptr<TYTActivateMsg> m_activateMsg;
    // The entry's lists: the entry holds these same arrays.
    ns::Array m_sessions;
    ns::Array m_instantMessages;
    // While the instant messages are built: where their pieces are made, and each session's
    // last instant message.
    struct InstantMessageBuild;
    std::unique_ptr<InstantMessageBuild> m_build;
    // What the entry is encoded in and what deflates it; their room is kept between entries.
    std::shared_ptr<TYTMemoryBuffer> m_encodingBuffer;
    std::unique_ptr<TYANDeflater> m_deflater;
    std::shared_ptr<TYTIdTracking> m_idTracking;
};
