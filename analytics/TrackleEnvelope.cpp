/*
 * Packs the client's encoded entity into a Thrift envelope and writes it to a uniquely named file.
 * makeEnvelopeData fixes the packing time in m_timestamp, then toDataWithEntity reads the serial
 * number and, when told to, encrypts the entity with a key cut from the install signature. It
 * builds a guid by interleaving the entity and identity MD5 digests, placing signature bytes at
 * four fixed spots and XOR-ing every byte with the time. A checksum over signature, serial, time,
 * length and guid completes the envelope. After the file is written, makeEnvelopeData marks
 * packing steps done, advances the stored serial number, and refreshes the exchange identity file.
 */
#include "analytics/TrackleEnvelope.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "analytics/TYANUtil.h"
#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleCoding.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleShared.h"
#include "analytics/TrackleThrift.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Date.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/Value.h"

namespace {

constexpr const char* kCodexKey = "codex";
constexpr const char* kUmidKey = "umid";
constexpr const char* kEncryptedCodex = "1";
// The encryption key: the 16 signature bytes after the first.
constexpr size_t kKeyOffset = 1;
constexpr size_t kKeyLength = 16;
// The exchange file's checksum covers the 16 signature bytes from the third on.
constexpr size_t kExchangeChecksumOffset = 2;
constexpr size_t kExchangeChecksumLength = 16;
// The guid's places that carry signature bytes (and the packing time).
constexpr size_t kSignaturePlaces[] = {0, 1, 30, 31};

// An index past the end reads as 0, so a short or missing signature contributes zero bytes.
uint8_t byteAt(std::span<const uint8_t> bytes, size_t index)
{
    return index < bytes.size() ? bytes[index] : 0;
}

// Byte i of the time stamp, least significant first.
uint8_t timeByte(int32_t timestamp, size_t index)
{
    // The index wraps every four bytes, so the time's bytes repeat across the guid; for time
    // 0x01020304, index 5 gives 0x03.
    return static_cast<uint8_t>(static_cast<uint32_t>(timestamp) >> (8 * (index % 4)));
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TrackleEnvelope::Digest digestOf(const ns::Data& data)
{
    ns::Data digest = TYANUtil::md5DataWithData(data);
    TrackleEnvelope::Digest bytes{};
    // At most the digest size is copied; a shorter MD5 result leaves zeros at the tail.
    std::copy_n(digest.bytes(), std::min(bytes.size(), digest.length()), bytes.begin());
    return bytes;
}

// The service decides on encryption when its imprint says "codex"; otherwise the app does.
bool shouldEncrypt()
{
    // When the imprint has a codex, encryption is on exactly when its text is "1"; the app's own
    // setting counts only when no codex is present.
    ns::Value codex = TrackleApp::imprintValueWithKey(kCodexKey);
    if (!codex.isAbsent())
        return codex.stringValue() == kEncryptedCodex;
    return TrackleApp::sharedInstance()->encryptEnabled();
}

} // namespace

std::shared_ptr<TrackleEnvelope> TrackleEnvelope::sharedInstance()
{
    static ns::NoDestructor<TrackleShared<TrackleEnvelope>> shared;
    return shared->get([] { return std::make_shared<TrackleEnvelope>(Key{}); });
}

TrackleEnvelope::TrackleEnvelope(Key)
    : m_version(kVersion), m_address(TrackleApp::sharedInstance()->appid().value_or("")),
      m_enveloper(std::make_shared<TYEnvelope>())
{
    // The identity digest is built before the stored signature is read; version and address are
    // set once and shared by every later envelope.
    buildIdentity();
    fetchSignature();
    m_enveloper->setVersion(m_version);
    m_enveloper->setAddress(m_address);
}

TrackleEnvelope::~TrackleEnvelope() = default;

std::optional<ns::Data>
TrackleEnvelope::makeEnvelopeData(const std::function<bool(const std::string& path)>& beforeWriting)
{
    using Step = TrackleUtility::PackingStep;
    std::optional<ns::Data> entity = TrackleThrift::sharedInstance()->entityData();
    const double now = ns::Date::now().timeIntervalSince1970();
    // Whole seconds are used; this must be set before toDataWithEntity, because the guid and the
    // checksum both depend on it.
    m_timestamp = static_cast<int32_t>(std::trunc(now));
    std::optional<ns::Data> data = toDataWithEntity(entity);
    if (data) {
        // Two packings in one millisecond must not lose the second envelope: it takes the
        // next name that is free.
        auto milliseconds = static_cast<int64_t>(std::trunc(now * 1000));
        std::string path;
        // If a file for ...123 milliseconds already exists, the name for ...124 is tried next, and
        // so on until a free one is found.
        do {
            path = TrackleUtility::generateEnvelopeFileNameWithTS(ns::format("%lld", milliseconds));
            ++milliseconds;
        } while (TrackleUtility::isExistAtPath(path));
        // A callback that returns false skips the write; the file is then missing and the result
        // below is reset to none.
        if (!beforeWriting || beforeWriting(path)) {
            // The activation is noted as going into this file before the file is written, and
            // stored as sent after: a kill in between leaves the note for the next start.
            TrackleThrift::sharedInstance()->noteActivateMsgEnvelope(path);
            TrackleUtility::saveData(*data, path);
        }
        // An envelope that did not reach the disk was not packed: the records stay.
        if (TrackleUtility::isExistAtPath(path)) {
            TrackleUtility::packingStepDone(Step::EnvelopeWritten);
            TrackleThrift::sharedInstance()->setActivateMsgFlag();
            TrackleUtility::packingStepDone(Step::ActivationFlagWritten);
        } else {
            data.reset();
        }
    }
    // The serial number advances on every call, even when no entity or envelope was produced.
    ns::Value serial = TrackleConfig::configureWithKey(TrackleConfig::kSerialNumberKey);
    TrackleConfig::setConfigure(static_cast<int32_t>(serial.intValue() + 1),
                                TrackleConfig::kSerialNumberKey);
    TrackleUtility::packingStepDone(Step::SerialNumberWritten);
    // The exchange file is checked on every packing, whether or not an envelope was written.
    checkExchangeData();
    TrackleUtility::packingStepDone(Step::ExchangeFileWritten);
    return data;
}

std::optional<ns::Data> TrackleEnvelope::toDataWithEntity(const std::optional<ns::Data>& given)
{
    if (!given)
        return std::nullopt;
    // Reads the current serial number, or stores 1 when none exists yet.
    buildSerialNum();
    m_enveloper->setSerial_num(m_serialNum);
    ns::Data entity = *given;
    bool encrypt = shouldEncrypt();
    // With no signature yet, the guid is built with zeros at the signature places and then becomes
    // the signature. setSignatureWithData rebuilds the guid with those bytes.
    if (!m_signature) {
        // The installation's first envelope: its guid, made without signature bytes, becomes
        // the install signature.
        m_entityMD5 = digestOf(entity);
        buildGUIDWithData(std::nullopt);
        setSignatureWithData(ns::Data(m_guid.data(), m_guid.size()));
    } else if (!encrypt) {
        // (An encrypted entity's digest and guid are made from the encrypted bytes below.)
        m_entityMD5 = digestOf(entity);
        buildGUIDWithData(m_signature->span());
    }
    if (encrypt) {
        std::span<const uint8_t> signature = m_signature->span();
        // The key is signature bytes 1 through 16, clipped to the signature's length; a one-byte
        // signature gives an empty key.
        std::span<const uint8_t> key =
            signature.size() > kKeyOffset
                ? signature.subspan(kKeyOffset, std::min(kKeyLength, signature.size() - kKeyOffset))
                : std::span<const uint8_t>();
        std::optional<ns::Data> encrypted = TrackleUtility::AES128EncryptData(entity, key);
        // An envelope without its entity would only be refused: nothing is packed.
        if (!encrypted)
            return std::nullopt;
        entity = std::move(*encrypted);
        m_entityMD5 = digestOf(entity);
        buildGUIDWithData(m_signature->span());
        m_enveloper->setCodex(1);
    } else {
        m_enveloper->setCodex(0);
    }
    m_enveloper->setEntity(entity);
    m_guidString = TYANUtil::bytesToHexString(m_guid);
    m_enveloper->setGuid(m_guidString);
    m_enveloper->setLength(length());
    m_enveloper->setTs_secs(m_timestamp);
    m_signatureString = TYANUtil::bytesToHexString(m_signature->span());
    m_enveloper->setSignature(m_signatureString);
    // Must come after the guid and signature strings are set, since the checksum reads both.
    generateChecksum();
    m_enveloper->setChecksum(m_checksum);
    // Kept on the instance; none when the envelope fails to encode.
    m_envelopeData = trackle::encodeMessage(*m_enveloper);
    return m_envelopeData;
}

void TrackleEnvelope::fetchSignature()
{
    ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kSignatureKey);
    // A stored value that is not data leaves no signature, so the next entity creates one.
    if (const ns::Data* bytes = stored.ifData())
        m_signature = *bytes;
}

void TrackleEnvelope::buildIdentity()
{
    // MD5 of the vendor identifier followed by the shared UDID.
    m_identityMD5 = TYANUtil::md5BytesWithString(
        ns::format("%@%@", TYANUtil::idfv(), TYANUtil::sharedUDIDString()));
}

void TrackleEnvelope::buildSerialNum()
{
    // Guards the read-or-initialise of the stored serial number.
    std::lock_guard lock(m_serialMutex);
    ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kSerialNumberKey);
    if (!stored.isAbsent()) {
        m_serialNum = stored.intValue();
        return;
    }
    m_serialNum = 1;
    TrackleConfig::setConfigure(1, TrackleConfig::kSerialNumberKey);
}

TrackleEnvelope::Guid TrackleEnvelope::mergeEntityAndIdentity() const
{
    Guid merged{};
    for (size_t k = 0; k < m_entityMD5.size(); ++k) {
        // Entity digest byte k goes to place 2k and identity byte k to place 2k+1.
        merged[2 * k] = m_entityMD5[k];
        merged[2 * k + 1] = m_identityMD5[k];
    }
    return merged;
}

void TrackleEnvelope::buildGUIDWithData(std::optional<std::span<const uint8_t>> signature)
{
    Guid guid = mergeEntityAndIdentity();
    // Places 0, 1, 30 and 31 take the signature's byte at the same index, or 0 when no signature
    // is given.
    for (size_t place : kSignaturePlaces)
        guid[place] = signature ? byteAt(*signature, place) : 0;
    // Because those four places fall at positions 0 to 3 modulo 4, XOR-ing them again with the
    // signature later gives back all four bytes of the time.
    for (size_t i = 0; i < guid.size(); ++i)
        guid[i] ^= timeByte(m_timestamp, i);
    m_guid = guid;
}

void TrackleEnvelope::setSignatureWithData(const ns::Data& data)
{
    // Empty data leaves the current signature unchanged.
    if (data.empty())
        return;
    m_signature = data;
    // Persisted only when nothing is stored yet; an existing stored signature is never replaced,
    // even though m_signature changes.
    if (TrackleConfig::configureWithKey(TrackleConfig::kSignatureKey).isAbsent())
        TrackleConfig::setConfigure(data, TrackleConfig::kSignatureKey);
    buildGUIDWithData(m_signature->span());
}

void TrackleEnvelope::generateChecksum()
{
    m_checksum = checksumOf(m_signatureString, serialNum(), m_timestamp, length(), m_guidString);
}

std::string TrackleEnvelope::checksumOf(const std::string& signature, int32_t serialNum,
                                        int32_t timestamp, int32_t length, const std::string& guid)
{
    // The text joins the signature, serial, time and length as decimals, then the guid; for
    // example "ab" + "3" + "100" + "20" + "cd" becomes "ab310020cd". Its MD5 hex is then
    // lowercased.
    return lowerCase(
        TYANUtil::md5(ns::format("%@%d%d%d%@", signature, serialNum, timestamp, length, guid)));
}

// Gives a reason text on failure, or none when the bytes decode, validate and their checksum
// matches.
std::optional<std::string> TrackleEnvelope::envelopeDataFault(const ns::Data& bytes)
{
    TYEnvelope envelope;
    if (!trackle::decodeMessage(envelope, bytes))
        return std::string("does not decode as an envelope");
    try {
        envelope.validate();
    } catch (const ns::Exception& missing) {
        return missing.reason();
    }
    // A missing signature or guid is checked as empty text.
    if (envelope.checksum() != checksumOf(envelope.signature().value_or(""), envelope.serial_num(),
                                          envelope.ts_secs(), envelope.length(),
                                          envelope.guid().value_or("")))
        return std::string("checksum mismatch");
    return std::nullopt;
}

void TrackleEnvelope::checkExchangeData()
{
    // Without a signature, no exchange file is written.
    if (!m_signature)
        return;
    std::span<const uint8_t> signature = m_signature->span();
    // Signature bytes 2 through 17, clipped to what the signature holds.
    std::span<const uint8_t> checked =
        signature.subspan(std::min(kExchangeChecksumOffset, signature.size()));
    checked = checked.first(std::min(kExchangeChecksumLength, checked.size()));
    ns::Dictionary exchange{{"appkey", m_address}};
    ns::Value umid = TrackleApp::imprintValueWithKey(kUmidKey);
    // The umid is included only when the imprint holds a non-empty one.
    if (!TYANUtil::isEmptyString(umid))
        exchange.set(kUmidKey, umid);
    exchange.set("signature", TYANUtil::bytesToHexString(signature));
    exchange.set("checksum", TYANUtil::md5(TYANUtil::bytesToHexString(checked)));
    std::optional<std::string> text = TYANUtil::JSONFragment(exchange);
    if (!text)
        return;
    ns::Data bytes = ns::Data::fromString(*text);
    std::string path = TrackleUtility::exchangeIdentityPath();
    if (!TrackleUtility::isExistAtPath(path)) {
        TrackleUtility::saveData(bytes, path);
        return;
    }
    // An existing file is rewritten atomically only when its contents differ, so repeated packings
    // do not rewrite identical bytes.
    if (ns::FileManager::defaultManager().contentsAtPath(path) != bytes)
        ns::writeDataToFile(bytes, path, ns::DataWritingOptions::Atomic);
}

bool TrackleEnvelope::verifyTimestamp() const
{
    std::span<const uint8_t> signature =
        m_signature ? m_signature->span() : std::span<const uint8_t>();
    uint32_t time = 0;
    for (size_t i = 0; i < std::size(kSignaturePlaces); ++i) {
        size_t place = kSignaturePlaces[i];
        // Byte i of the recovered time comes from signature place i XOR-ed with the guid at that
        // place.
        time |= static_cast<uint32_t>(byteAt(signature, place) ^ m_guid[place]) << (8 * i);
    }
    // Accepted when the recovered time equals the packing time, or when it is zero on serial
    // number 1.
    return (time == 0 && serialNum() == 1) || time == static_cast<uint32_t>(m_timestamp);
}

bool TrackleEnvelope::verifyChecksum() const
{
    // Only the middle of each half: its ends carry the signature's bytes.
    constexpr size_t kFirstChecked = 2;
    constexpr size_t kLastChecked = 13;
    // Digest bytes 2 to 13 map to guid places 4 through 27, so the XOR-ed time is removed and each
    // byte is compared with its digest.
    for (size_t k = kFirstChecked; k <= kLastChecked; ++k) {
        if ((m_guid[2 * k] ^ timeByte(m_timestamp, 2 * k)) != m_entityMD5[k] ||
            (m_guid[2 * k + 1] ^ timeByte(m_timestamp, 2 * k + 1)) != m_identityMD5[k])
            return false;
    }
    return true;
}

void TrackleEnvelope::printBytes(std::span<const uint8_t> bytes)
{
    // Prints, for example, the bytes 0x0a and 0xff as "< 0a ff >".
    std::string text = "< ";
    for (uint8_t byte : bytes)
        text += ns::format("%02x ", byte);
    text += ">\n";
    ns::log("%@", text);
}
