#pragma once

// The envelope builder: wraps the compressed (and, when the service or the app asks, encrypted)
// log entry in one TYEnvelope with the app key, the install signature, a serial number, the
// packing time, a per-envelope guid and a checksum, stores it as a file of its own for the
// upload, and keeps "exchangeIdentity.json" current. The first envelope of an installation makes
// the install signature ("umSignature"), which from then on identifies the installation, keys
// the encryption and seeds the send delay. One shared instance, used on the main thread, where
// the record store packs its records.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"

class TYEnvelope;

class TrackleEnvelope : public ns::Object {
    struct Key {};

public:
    static constexpr const char* kVersion = "V1.0";
    static constexpr size_t kSignatureLength = 32;
    using Guid = std::array<uint8_t, 32>;
    using Digest = std::array<uint8_t, 16>;

    static std::shared_ptr<TrackleEnvelope> sharedInstance();
    /// Takes the app key, the device identity and the stored install signature.
    explicit TrackleEnvelope(Key);
    ~TrackleEnvelope() override;

    /// Packs the held records into one envelope file (under the next free millisecond name)
    /// and answers its bytes; none when there was nothing to pack or the packing failed, and
    /// then no file is left. The serial number advances and the exchange file is refreshed
    /// either way. `beforeWriting`, when given, hears the file's path before the file is
    /// written; when it answers false, nothing is written and the packing fails.
    std::optional<ns::Data>
    makeEnvelopeData(const std::function<bool(const std::string& path)>& beforeWriting = {});
    /// Fills and encodes the envelope around the compressed entry; none for no entry, a failed
    /// encryption or a failed encoding.
    std::optional<ns::Data> toDataWithEntity(const std::optional<ns::Data>& entity);

    /// Adopts the stored install signature, when there is one.
    void fetchSignature();
    /// identityMD5: the MD5 of the vendor identifier followed by the device identifier.
    void buildIdentity();
    /// Takes the serial number of the envelope being built (1, stored, when none is).
    void buildSerialNum();
    /// The guid: entity and identity digests interleaved, bytes 0, 1, 30 and 31 from the
    /// signature (0 without one), every byte XORed with the packing time's bytes.
    void buildGUIDWithData(std::optional<std::span<const uint8_t>> signature);
    /// Entity digest bytes at the even places, identity digest bytes at the odd ones.
    Guid mergeEntityAndIdentity() const;
    /// Adopts a new install signature (stored only when none is yet) and rebuilds the guid.
    void setSignatureWithData(const ns::Data& data);
    /// checksum: the lower-case MD5 of signature, serial number, time, length and guid.
    void generateChecksum();
    /// That checksum for the given fields.
    static std::string checksumOf(const std::string& signature, int32_t serialNum,
                                  int32_t timestamp, int32_t length, const std::string& guid);
    /// Why the bytes of a waiting envelope file cannot be sent ("does not decode as an
    /// envelope", "Required field 'guid' is not set.", "checksum mismatch"); none for a whole
    /// envelope. Reads nothing but the bytes.
    static std::optional<std::string> envelopeDataFault(const ns::Data& bytes);
    /// Writes "exchangeIdentity.json" when its content would change (nothing before the first
    /// envelope).
    void checkExchangeData();
    /// Whether the guid's signature places give back the packing time (or 0 for the first
    /// envelope).
    bool verifyTimestamp() const;
    /// Whether the guid holds the entity's and the identity's digests.
    bool verifyChecksum() const;
    /// Logs the bytes as "< 0a 1b >".
    static void printBytes(std::span<const uint8_t> bytes);

    const Digest& identityMD5() const { return m_identityMD5; }
    void setIdentityMD5(const Digest& digest) { m_identityMD5 = digest; }
    const Digest& entityMD5() const { return m_entityMD5; }
    void setEntityMD5(const Digest& digest) { m_entityMD5 = digest; }
    /// The install signature (32 bytes once made); none before the first envelope.
    const std::optional<ns::Data>& signature() const { return m_signature; }
    void setSignature(std::optional<ns::Data> signature) { m_signature = std::move(signature); }
    const Guid& guid() const { return m_guid; }
    void setGuid(const Guid& guid) { m_guid = guid; }
    const std::string& checksum() const { return m_checksum; }
    void setChecksum(std::string checksum) { m_checksum = std::move(checksum); }
    const std::string& address() const { return m_address; }
    void setAddress(std::string address) { m_address = std::move(address); }
    const std::string& version() const { return m_version; }
    void setVersion(std::string version) { m_version = std::move(version); }
    const std::optional<ns::Data>& envelopeData() const { return m_envelopeData; }
    void setEnvelopeData(std::optional<ns::Data> data) { m_envelopeData = std::move(data); }
    int32_t timestamp() const { return m_timestamp; }
    void setTimestamp(int32_t timestamp) { m_timestamp = timestamp; }
    int32_t serialNum() const { return m_serialNum; }
    void setSerialNum(int32_t serialNum) { m_serialNum = serialNum; }
    /// The encoded log entry's length before compression (set by the entry builder).
    int32_t length() const { return m_length; }
    void setLength(int32_t length) { m_length = length; }

    std::string className() const override { return "TrackleEnvelope"; }

private:
    // Taking the serial number reads and writes the store in one step.
    std::mutex m_serialMutex;
    Digest m_identityMD5{};
    Digest m_entityMD5{};
    std::string m_signatureString;
    std::string m_guidString;
    std::string m_checksum;
    std::string m_version;
    std::string m_address;
    int32_t m_timestamp = 0;
    std::atomic<int32_t> m_serialNum{0};
    std::atomic<int32_t> m_length{0};
    std::shared_ptr<TYEnvelope> m_enveloper;
    std::optional<ns::Data> m_signature;
    Guid m_guid{};
    std::optional<ns::Data> m_envelopeData;
};
