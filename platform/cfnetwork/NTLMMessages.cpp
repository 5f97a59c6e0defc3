#include "cfnetwork/NTLMMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "commoncrypto/Hmac.h"
#include "commoncrypto/MD4.h"
#include "foundation/Base64.h"
#include "foundation/Date.h"
#include "foundation/Text.h"
#include "security/Random.h"

namespace cf::ntlm {

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
constexpr uint32_t kNegotiateType = 1;
constexpr uint32_t kChallengeType = 2;
constexpr uint32_t kAuthenticateType = 3;
// Signature, type, target name fields, flags, server challenge: the shortest challenge message.
constexpr size_t kChallengeMinimumLength = 32;
// ... and with the reserved bytes and the target information fields.
constexpr size_t kChallengeWithTargetInfoLength = 48;
// The authenticate message's fixed part without the optional version: six payload fields and the
// flags.
constexpr size_t kAuthenticateHeaderLength = 64;
// Seconds from 1601-01-01 (file times) to 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ULL;

// What this side offers and keeps of the server's offer. No signing or sealing: NTLM here only
// authenticates the connection, the session key is never used.
constexpr uint32_t kClientFlags = Flag::kUnicode | Flag::kOEM | Flag::kRequestTarget | Flag::kNTLM |
                                  Flag::kAlwaysSign | Flag::kExtendedSessionSecurity | Flag::k128 |
                                  Flag::k56;

uint16_t read16(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint64_t read64(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint64_t>(read32(bytes, at)) | static_cast<uint64_t>(read32(bytes, at + 4))
                                                          << 32;
}

void append16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void append64(Bytes& out, uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void append(Bytes& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

bool fail(std::string* failure, std::string reason)
{
    if (failure)
        *failure = std::move(reason);
    return false;
}

// The payload a field descriptor (length, allocated length, offset) at `at` points to, checked
// against the message's end. An empty field points at nothing, whatever its offset says (a
// proxy's NTLM helper writes one past the end).
std::optional<std::span<const uint8_t>> payload(std::span<const uint8_t> message, size_t at,
                                                const char* name, std::string* failure)
{
    uint64_t length = read16(message, at);
    uint64_t offset = read32(message, at + 4);
    if (length == 0)
        return std::span<const uint8_t>();
    if (offset + length > message.size()) {
        fail(failure, std::string("the ") + name + " runs past the end of the challenge (" +
                          std::to_string(length) + " bytes at " + std::to_string(offset) + " of " +
                          std::to_string(message.size()) + ")");
        return std::nullopt;
    }
    return message.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
}

// Walks the target information's pairs up to the end pair; fills the timestamp and the bytes
// through that pair.
bool readTargetInfo(std::span<const uint8_t> info, Challenge& challenge, std::string* failure)
{
    size_t position = 0;
    while (position + 4 <= info.size()) {
        uint16_t id = read16(info, position);
        size_t length = read16(info, position + 2);
        position += 4;
        if (length > info.size() - position)
            return fail(failure, "a pair of the target information runs past its end");
        if (id == AvId::kEnd) {
            if (length != 0)
                return fail(failure, "the target information's end pair is not empty");
            challenge.targetInfo.assign(info.begin(), info.begin() + position);
            return true;
        }
        if (id == AvId::kTimestamp) {
            if (length != 8)
                return fail(failure, "the target information's timestamp is not 8 bytes");
            challenge.timestamp = read64(info, position);
        }
        position += length;
    }
    return fail(failure, "the target information has no end pair");
}

// Unicode simple upper-case mapping, one code point to one, as the user name goes into the key
// (a full mapping would turn "ß" into "SS" and give another key than the server's).
std::u16string simpleUppercase(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t index = 0;
    while (index < text.size()) {
        UChar32 codePoint;
        U16_NEXT(text.data(), index, text.size(), codePoint);
        UChar32 upper = u_toupper(codePoint);
        if (U_IS_BMP(upper)) {
            out.push_back(static_cast<char16_t>(upper));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(upper)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(upper)));
        }
    }
    return out;
}

Bytes littleEndian(std::u16string_view units)
{
    Bytes out;
    out.reserve(units.size() * 2);
    for (char16_t unit : units)
        append16(out, static_cast<uint16_t>(unit));
    return out;
}

// Appends a payload to `payloads` and writes its field descriptor at `at` of `header`.
void placePayload(Bytes& header, size_t at, Bytes& payloads, std::span<const uint8_t> bytes)
{
    uint32_t offset = static_cast<uint32_t>(kAuthenticateHeaderLength + payloads.size());
    uint16_t length = static_cast<uint16_t>(bytes.size());
    header[at] = static_cast<uint8_t>(length);
    header[at + 1] = static_cast<uint8_t>(length >> 8);
    header[at + 2] = header[at];
    header[at + 3] = header[at + 1];
    for (int i = 0; i < 4; ++i)
        header[at + 4 + i] = static_cast<uint8_t>(offset >> (8 * i));
    append(payloads, bytes);
}

} // namespace

ClientEntropy ClientEntropy::fresh(const Challenge& challenge)
{
    ClientEntropy entropy;
    sec::copyRandomBytes(entropy.clientChallenge);
    entropy.timestamp =
        challenge.timestamp.value_or(fileTime(ns::Date::now().timeIntervalSince1970()));
    return entropy;
}

Bytes negotiateMessage()
{
    Bytes message(std::begin(kSignature), std::end(kSignature));
    append32(message, kNegotiateType);
    append32(message, kClientFlags);
    // Empty domain and workstation fields, pointing at the end of the message.
    for (int field = 0; field < 2; ++field) {
        append32(message, 0);
        append32(message, 32);
    }
    return message;
}

std::optional<Challenge> readChallenge(std::span<const uint8_t> message, std::string* failure)
{
    if (message.size() < kChallengeMinimumLength) {
        fail(failure, "the challenge is too short (" + std::to_string(message.size()) +
                          " bytes, at least 32 expected)");
        return std::nullopt;
    }
    if (std::memcmp(message.data(), kSignature, sizeof kSignature) != 0) {
        fail(failure, "the challenge is not an NTLM message");
        return std::nullopt;
    }
    if (uint32_t type = read32(message, 8); type != kChallengeType) {
        fail(failure, "the NTLM message is of type " + std::to_string(type) + ", not a challenge");
        return std::nullopt;
    }
    if (!payload(message, 12, "target name", failure))
        return std::nullopt;
    Challenge challenge;
    challenge.flags = read32(message, 20);
    std::memcpy(challenge.serverChallenge.data(), message.data() + 24, 8);
    // A challenge that ends before the target information's field has none, whatever its flags
    // announce: some servers send the fixed part alone, and clients answer them without any.
    if ((challenge.flags & Flag::kTargetInfo) && message.size() >= kChallengeWithTargetInfoLength) {
        auto info = payload(message, 40, "target information", failure);
        if (!info)
            return std::nullopt;
        // Announced but empty: the same as none.
        if (!info->empty() && !readTargetInfo(*info, challenge, failure))
            return std::nullopt;
    }
    return challenge;
}

std::optional<Challenge> readChallengeToken(std::string_view token, std::string* failure)
{
    auto decoded = ns::base64::decode(ns::text::trimWhitespace(token));
    if (!decoded) {
        fail(failure, "the NTLM challenge is not Base64");
        return std::nullopt;
    }
    return readChallenge(decoded->span(), failure);
}

Bytes utf16LittleEndian(std::string_view text)
{
    return littleEndian(ns::text::toUTF16(text));
}

uint64_t fileTime(double secondsSince1970)
{
    if (!(secondsSince1970 > -static_cast<double>(kFileTimeEpochOffset)))
        return 0; // before 1601, or not a number
    // Whole seconds and the fraction apart: a double holds today's count of 100 ns units only to
    // a few dozen units. 1e11 s is past any clock's reach and far from overflowing.
    double clamped = std::min(secondsSince1970, 1e11);
    double seconds = std::floor(clamped);
    auto units = static_cast<uint64_t>((clamped - seconds) * 10'000'000.0);
    auto whole = static_cast<uint64_t>(static_cast<int64_t>(seconds) +
                                       static_cast<int64_t>(kFileTimeEpochOffset));
    return whole * 10'000'000ULL + units;
}

std::optional<Key> ntHash(std::string_view password)
{
    Bytes unicode = utf16LittleEndian(password);
    return cc::md4(std::span<const uint8_t>(unicode));
}

Key ntowfV2(const Key& ntHash, std::string_view user, std::string_view domain)
{
    Bytes identity = littleEndian(simpleUppercase(ns::text::toUTF16(user)));
    append(identity, utf16LittleEndian(domain));
    return cc::hmacMD5(ntHash, identity);
}

Response responseV2(const Key& responseKey, const Challenge& challenge,
                    const ClientEntropy& entropy)
{
    Bytes blob = {0x01, 0x01, 0, 0, 0, 0, 0, 0};
    append64(blob, entropy.timestamp);
    append(blob, entropy.clientChallenge);
    append32(blob, 0);
    append(blob, challenge.targetInfo);
    append32(blob, 0);

    Bytes proofInput(challenge.serverChallenge.begin(), challenge.serverChallenge.end());
    append(proofInput, blob);
    Response response;
    response.ntProofString = cc::hmacMD5(responseKey, proofInput);
    response.ntResponse.assign(response.ntProofString.begin(), response.ntProofString.end());
    append(response.ntResponse, blob);
    response.sessionBaseKey = cc::hmacMD5(responseKey, response.ntProofString);

    if (challenge.timestamp) {
        response.lmResponse.assign(24, 0);
    } else {
        Bytes lmInput(challenge.serverChallenge.begin(), challenge.serverChallenge.end());
        append(lmInput, entropy.clientChallenge);
        Key lm = cc::hmacMD5(responseKey, lmInput);
        response.lmResponse.assign(lm.begin(), lm.end());
        append(response.lmResponse, entropy.clientChallenge);
    }
    return response;
}

std::optional<Bytes> authenticateMessage(const Challenge& challenge, const Account& account,
                                         const ClientEntropy& entropy, std::string* failure)
{
    auto hash = ntHash(account.password);
    if (!hash) {
        fail(failure, "NTLM needs MD4, which the crypto library does not offer (its legacy "
                      "provider did not load)");
        return std::nullopt;
    }
    Response response =
        responseV2(ntowfV2(*hash, account.user, account.domain), challenge, entropy);

    // Texts in UTF-16LE when the server speaks Unicode, else in its OEM code page, which ASCII
    // names share; NTLM is offered with exactly one of the two.
    bool unicode = (challenge.flags & Flag::kUnicode) || !(challenge.flags & Flag::kOEM);
    auto encode = [unicode](std::string_view text) {
        return unicode ? utf16LittleEndian(text) : Bytes(text.begin(), text.end());
    };
    uint32_t flags = (challenge.flags & kClientFlags & ~(Flag::kUnicode | Flag::kOEM)) |
                     Flag::kNTLM | (unicode ? Flag::kUnicode : Flag::kOEM);
    // Each payload field holds at most 65535 bytes; names that long are no account's.
    for (std::string_view text : {std::string_view(account.user), std::string_view(account.domain),
                                  std::string_view(account.workstation)}) {
        if (encode(text).size() > 0xffff) {
            fail(failure, "an NTLM user, domain or workstation name is too long");
            return std::nullopt;
        }
    }
    if (response.ntResponse.size() > 0xffff) {
        fail(failure, "the challenge's target information is too long to answer");
        return std::nullopt;
    }

    Bytes header(std::begin(kSignature), std::end(kSignature));
    append32(header, kAuthenticateType);
    header.resize(kAuthenticateHeaderLength, 0);
    for (int i = 0; i < 4; ++i)
        header[60 + i] = static_cast<uint8_t>(flags >> (8 * i));
    Bytes payloads;
    placePayload(header, 28, payloads, encode(account.domain));
    placePayload(header, 36, payloads, encode(account.user));
    placePayload(header, 44, payloads, encode(account.workstation));
    placePayload(header, 12, payloads, response.lmResponse);
    placePayload(header, 20, payloads, response.ntResponse);
    placePayload(header, 52, payloads, {}); // no session key exchange
    append(header, payloads);
    return header;
}

} // namespace cf::ntlm
