/*
 * Declares the envelope as a TYTMessage whose ten fields live in an inherited fixed store. Each
 * field gets a getter, a setter, an IsSet test and an unset call, and each of these forwards to
 * the TYTMessage helper for its kind with the field's private FieldIndex. String fields pass as
 * optional strings, entity as optional data, and the four number fields as plain 32-bit integers.
 */
#pragma once

// The upload envelope: one compressed (possibly encrypted) log entry with the app key, the install
// signature, a serial number, a time stamp, a guid and a checksum over them. Written, read, printed
// and archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

// FieldValues<10> comes first among the bases, so its storage is built before TYTMessage's
// constructor is handed m_fieldValues; being a private base, its members stay hidden from users of
// the class.
class TYEnvelope : private TYTMessage::FieldValues<10>, public TYTMessage {
public:
    // Defined with constinit in TYEnvelope.cpp; both constructors hand this one schema to every
    // envelope.
    static const Schema kSchema;

    TYEnvelope();
    TYEnvelope(std::optional<std::string> version, std::optional<std::string> address,
               std::optional<std::string> signature, int32_t serial_num, int32_t ts_secs,
               int32_t length, std::optional<ns::Data> entity, std::optional<std::string> guid,
               std::optional<std::string> checksum, int32_t codex);

    std::optional<std::string> version() const { return stringField(kVersion); }
    void setVersion(std::optional<std::string> version)
    {
        setStringField(kVersion, std::move(version));
    }
    bool versionIsSet() const { return isSet(kVersion); }
    void unsetVersion() { unset(kVersion); }

    std::optional<std::string> address() const { return stringField(kAddress); }
    void setAddress(std::optional<std::string> address)
    {
        setStringField(kAddress, std::move(address));
    }
    bool addressIsSet() const { return isSet(kAddress); }
    void unsetAddress() { unset(kAddress); }

    std::optional<std::string> signature() const { return stringField(kSignature); }
    void setSignature(std::optional<std::string> signature)
    {
        setStringField(kSignature, std::move(signature));
    }
    bool signatureIsSet() const { return isSet(kSignature); }
    void unsetSignature() { unset(kSignature); }

    // The number getters return a plain int32_t with no empty case, so the value alone can't show
    // whether the field was set; serial_numIsSet() and its like tell that.
    int32_t serial_num() const { return i32Field(kSerialNum); }
    void setSerial_num(int32_t serial_num) { setI32Field(kSerialNum, serial_num); }
    bool serial_numIsSet() const { return isSet(kSerialNum); }
    void unsetSerial_num() { unset(kSerialNum); }

    int32_t ts_secs() const { return i32Field(kTsSecs); }
    void setTs_secs(int32_t ts_secs) { setI32Field(kTsSecs, ts_secs); }
    bool ts_secsIsSet() const { return isSet(kTsSecs); }
    void unsetTs_secs() { unset(kTsSecs); }

    int32_t length() const { return i32Field(kLength); }
    void setLength(int32_t length) { setI32Field(kLength, length); }
    bool lengthIsSet() const { return isSet(kLength); }
    void unsetLength() { unset(kLength); }

    // The one binary field, carried as ns::Data rather than a string, with kind Binary in the
    // field table.
    std::optional<ns::Data> entity() const { return binaryField(kEntity); }
    void setEntity(std::optional<ns::Data> entity) { setBinaryField(kEntity, std::move(entity)); }
    bool entityIsSet() const { return isSet(kEntity); }
    void unsetEntity() { unset(kEntity); }

    std::optional<std::string> guid() const { return stringField(kGuid); }
    void setGuid(std::optional<std::string> guid) { setStringField(kGuid, std::move(guid)); }
    bool guidIsSet() const { return isSet(kGuid); }
    void unsetGuid() { unset(kGuid); }

    std::optional<std::string> checksum() const { return stringField(kChecksum); }
    void setChecksum(std::optional<std::string> checksum)
    {
        setStringField(kChecksum, std::move(checksum));
    }
    bool checksumIsSet() const { return isSet(kChecksum); }
    void unsetChecksum() { unset(kChecksum); }

    int32_t codex() const { return i32Field(kCodex); }
    void setCodex(int32_t codex) { setI32Field(kCodex, codex); }
    bool codexIsSet() const { return isSet(kCodex); }
    void unsetCodex() { unset(kCodex); }

private:
    // Zero-based positions in the same order as the rows of kFields, each one below its field's
    // wire id: kVersion is 0 for id 1, kCodex is 9 for id 10.
    enum FieldIndex : size_t {
        kVersion,
        kAddress,
        kSignature,
        kSerialNum,
        kTsSecs,
        kLength,
        kEntity,
        kGuid,
        kChecksum,
        kCodex
    };
};
