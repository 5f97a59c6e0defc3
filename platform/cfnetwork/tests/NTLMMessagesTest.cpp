/*
 * Checks the NTLM client code against a published NTLMv2 example and against hand-built challenge
 * messages. Local helpers write little-endian fields and assemble a type 2 message in the layout a
 * server sends. That message is either Base64-encoded into a token for readChallengeToken or
 * passed raw to readChallenge. The parsed challenge then feeds responseV2 and authenticateMessage,
 * whose output is taken apart again by reading the length and offset of its payload fields. The
 * refusal cases patch single bytes of a good message, so each check in the reader fails on its
 * own.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "cfnetwork/NTLMMessages.h"
#include "commoncrypto/Digest.h"
#include "foundation/Base64.h"
#include "foundation/Date.h"
#include "foundation/Testing.h"

namespace ntlm = cf::ntlm;
using ntlm::Bytes;

namespace {

// Reads two hex digits at a time. A trailing odd digit is ignored, and a pair that is not hex
// makes std::stoi throw.
Bytes fromHex(std::string_view hex)
{
    Bytes bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
    return bytes;
}

std::string hex(std::span<const uint8_t> bytes)
{
    return cc::hexString(bytes);
}

// Writes only the low 16 bits, low byte first, so a size above 65535 would be cut.
void put16(Bytes& out, size_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Builds one target-information pair: a 16-bit id, a 16-bit length, then the value bytes. An empty
// value therefore yields just four bytes.
Bytes pair(uint16_t id, const Bytes& value)
{
    Bytes out;
    put16(out, id);
    put16(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The published example's target information: NetBIOS domain "Domain", NetBIOS computer
// "Server", the end pair.
Bytes exampleTargetInfo()
{
    return concat({pair(ntlm::AvId::kNetBIOSDomainName, ntlm::utf16LittleEndian("Domain")),
                   pair(ntlm::AvId::kNetBIOSComputerName, ntlm::utf16LittleEndian("Server")),
                   pair(ntlm::AvId::kEnd, {})});
}

constexpr uint32_t kServerFlags = ntlm::Flag::kUnicode | ntlm::Flag::kNTLM |
                                  ntlm::Flag::kExtendedSessionSecurity | ntlm::Flag::kTargetInfo |
                                  ntlm::Flag::k128;

// A challenge message (type 2) as a server writes it: header, target name, target information.
Bytes challengeMessage(const Bytes& targetInfo, uint32_t flags = kServerFlags,
                       const Bytes& serverChallenge = fromHex("0123456789abcdef"))
{
    // The fixed part is 48 bytes, so the target name starts at offset 48 and the target
    // information right after it; with "Server" taking 12 UTF-16 bytes, the target information
    // starts at offset 60.
    Bytes name = ntlm::utf16LittleEndian("Server");
    Bytes message = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
    put32(message, 2);
    put16(message, name.size());
    put16(message, name.size());
    put32(message, 48);
    put32(message, flags);
    message.insert(message.end(), serverChallenge.begin(), serverChallenge.end());
    // Eight zero bytes of reserved space follow the eight-byte challenge, which brings the header
    // to offset 40, where the target-information field begins.
    message.resize(message.size() + 8, 0);
    put16(message, targetInfo.size());
    put16(message, targetInfo.size());
    put32(message, static_cast<uint32_t>(48 + name.size()));
    return concat({message, name, targetInfo});
}

std::string token(const Bytes& message)
{
    return ns::base64::encode(std::span<const uint8_t>(message));
}

// A payload field of an authenticate message.
Bytes field(const Bytes& message, size_t at)
{
    // Only the low 16 bits of the 32-bit offset are read, which covers the short messages built
    // here. The length is the first 16-bit word of the field.
    size_t length = message[at] | message[at + 1] << 8;
    size_t offset = message[at + 4] | message[at + 5] << 8;
    return Bytes(message.begin() + static_cast<long>(offset),
                 message.begin() + static_cast<long>(offset + length));
}

// Fixed entropy makes the response reproducible: every client-challenge byte is 0xaa and the
// timestamp is zero. These show up as the run of aa bytes and the run of zeros in the expected NT
// response.
ntlm::ClientEntropy exampleEntropy()
{
    ntlm::ClientEntropy entropy;
    entropy.clientChallenge.fill(0xaa);
    entropy.timestamp = 0;
    return entropy;
}

} // namespace

TEST(NTLMMessages, the_published_NTLMv2_example_gives_its_values_byte_for_byte)
{
    std::string failure;
    auto challenge =
        ntlm::readChallengeToken(token(challengeMessage(exampleTargetInfo())), &failure);
    ASSERT_TRUE(challenge) << failure;
    EXPECT_EQ(hex(challenge->serverChallenge), "0123456789abcdef");
    EXPECT_EQ(challenge->targetInfo, exampleTargetInfo());
    // The example's target information carries no timestamp pair, so none is reported.
    EXPECT_FALSE(challenge->timestamp);

    auto hash = ntlm::ntHash("Password");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hex(*hash), "a4f49c406510bdcab6824ee7c30fd852");
    auto key = ntlm::ntowfV2(*hash, "User", "Domain");
    EXPECT_EQ(hex(key), "0c868a403bfd7a93a3001ef22ef02e3f");
    auto response = ntlm::responseV2(key, *challenge, exampleEntropy());
    EXPECT_EQ(hex(response.ntProofString), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(hex(response.sessionBaseKey), "8de40ccadbc14a82f15cb0ad0de95ca3");
    EXPECT_EQ(hex(response.lmResponse),
              "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"); // LMv2 + client challenge
    // The NT response is the 16-byte proof followed by the blob it was computed over, with the
    // target information echoed unchanged.
    EXPECT_EQ(hex(response.ntResponse), "68cd0ab851e51c96aabc927bebef6a1c"
                                        "0101000000000000" // versions, reserved
                                        "0000000000000000" // time 0
                                        "aaaaaaaaaaaaaaaa" // client challenge
                                        "00000000" +       // reserved
                                            hex(exampleTargetInfo()) +
                                            "00000000");

    // The user name is upper-cased into the key, the domain is not.
    EXPECT_EQ(ntlm::ntowfV2(*hash, "uSeR", "Domain"), key);
    EXPECT_NE(ntlm::ntowfV2(*hash, "User", "DOMAIN"), key);

    // The authenticate message carries the names in UTF-16LE and the response above.
    auto message = ntlm::authenticateMessage(*challenge, {"User", "Domain", "Password", "COMPUTER"},
                                             exampleEntropy(), &failure);
    ASSERT_TRUE(message) << failure;
    // The first 12 bytes are the signature and message type 3, written little-endian.
    EXPECT_EQ(Bytes(message->begin(), message->begin() + 12),
              concat({{'N', 'T', 'L', 'M', 'S', 'S', 'P', 0}, {3, 0, 0, 0}}));
    // Fields sit at fixed header offsets: LM response at 12, NT response at 20, domain at 28, user
    // at 36, workstation at 44, session key at 52 and flags at 60.
    EXPECT_EQ(field(*message, 12), response.lmResponse);
    EXPECT_EQ(field(*message, 20), response.ntResponse);
    EXPECT_EQ(field(*message, 28), ntlm::utf16LittleEndian("Domain"));
    EXPECT_EQ(field(*message, 36), ntlm::utf16LittleEndian("User"));
    EXPECT_EQ(field(*message, 44), ntlm::utf16LittleEndian("COMPUTER"));
    // No session key is sent, so that field is empty.
    EXPECT_TRUE(field(*message, 52).empty());
    uint32_t flags = (*message)[60] | (*message)[61] << 8 | (*message)[62] << 16 |
                     static_cast<uint32_t>((*message)[63]) << 24;
    // Of the two encoding flags only Unicode is set, matching the kUnicode the server offered.
    EXPECT_EQ(flags & (ntlm::Flag::kUnicode | ntlm::Flag::kOEM), ntlm::Flag::kUnicode);
    EXPECT_TRUE(flags & ntlm::Flag::kNTLM);
}

TEST(NTLMMessages, the_servers_time_goes_into_the_answer_else_the_clocks)
{
    Bytes time = fromHex("0090d336b44dd001"); // a file time in 2015
    Bytes info = concat({pair(ntlm::AvId::kNetBIOSDomainName, ntlm::utf16LittleEndian("D")),
                         pair(ntlm::AvId::kTimestamp, time), pair(ntlm::AvId::kEnd, {})});
    auto timed = ntlm::readChallenge(challengeMessage(info), nullptr);
    ASSERT_TRUE(timed);
    ASSERT_TRUE(timed->timestamp);
    // The eight bytes read little-endian give 0x01d04db436d39000.
    EXPECT_EQ(*timed->timestamp, 0x01d04db436d39000u);

    // Fixes the clock that fresh falls back on when the server gives no time.
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(1433116800.25));
    auto fresh = ntlm::ClientEntropy::fresh(*timed);
    // The server's timestamp is copied, while the client challenge is drawn anew on each call.
    EXPECT_EQ(fresh.timestamp, *timed->timestamp);
    EXPECT_NE(fresh.clientChallenge, ntlm::ClientEntropy::fresh(*timed).clientChallenge);
    // With the server's time the LM response is left empty (24 zero bytes).
    auto response = ntlm::responseV2(ntlm::Key{}, *timed, fresh);
    EXPECT_EQ(response.lmResponse, Bytes(24, 0));
    // Bytes 24 to 31 of the NT response hold the timestamp: 16 bytes of proof plus 8 of versions
    // and reserved space come before it.
    EXPECT_EQ(Bytes(response.ntResponse.begin() + 24, response.ntResponse.begin() + 32), time);

    auto untimed = ntlm::readChallenge(challengeMessage(exampleTargetInfo()), nullptr);
    // The clock's whole seconds since 1970 are shifted by 11644473600 and scaled by 10,000,000 per
    // second, and the 0.25 s fraction adds 2,500,000.
    EXPECT_EQ(ntlm::ClientEntropy::fresh(*untimed).timestamp,
              (1433116800ULL + 11644473600ULL) * 10'000'000ULL + 2'500'000ULL);
}

TEST(NTLMMessages, an_oem_only_server_gets_eight_bit_names)
{
    // A server that offers OEM but not Unicode.
    auto challenge = ntlm::readChallenge(
        challengeMessage(exampleTargetInfo(),
                         ntlm::Flag::kOEM | ntlm::Flag::kNTLM | ntlm::Flag::kTargetInfo),
        nullptr);
    ASSERT_TRUE(challenge);
    auto message = ntlm::authenticateMessage(*challenge, {"User", "Domain", "pw", ""},
                                             exampleEntropy(), nullptr);
    ASSERT_TRUE(message);
    // The user name goes out as plain 8-bit bytes, not as UTF-16LE.
    EXPECT_EQ(field(*message, 36), Bytes({'U', 's', 'e', 'r'}));
    // The low two bits of the first flag byte must hold kOEM alone.
    EXPECT_EQ(static_cast<uint32_t>((*message)[60] & 3), ntlm::Flag::kOEM);
}

TEST(NTLMMessages, a_challenge_that_does_not_read_is_refused_with_its_reason)
{
    Bytes good = challengeMessage(exampleTargetInfo());
    // Returns a copy of the good message with bytes overwritten from the given position on.
    auto patched = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<long>(at));
        return copy;
    };
    Bytes withoutEnd = exampleTargetInfo();
    // Drops the final four-byte end pair.
    withoutEnd.resize(withoutEnd.size() - 4);
    Bytes pairPastEnd = exampleTargetInfo();
    pairPastEnd[2] = 0xff; // the first pair claims 255 bytes
    // Zeroes the target-name length and cuts the message at 40 bytes, just before the
    // target-information field.
    Bytes withoutName = patched(12, {0, 0});
    withoutName.resize(40);
    Bytes valuedEnd = concat({pair(ntlm::AvId::kEnd, {1})});
    Bytes shortTime = concat({pair(ntlm::AvId::kTimestamp, {1, 2, 3}), pair(ntlm::AvId::kEnd, {})});
    // Each case alters one thing. 31 bytes is short of the 32 a challenge needs, 0xf0 moves the
    // target-name offset to 240, 0x7fff claims target information far longer than the message, and
    // 0x1000 puts its offset at 4096.
    struct Case {
        const char* what;
        std::string token;
    } cases[] = {
        {"not Base64", "%%not base64%%"},
        {"empty", ""},
        {"too short", token(Bytes(good.begin(), good.begin() + 31))},
        {"another protocol", token(patched(0, {'X'}))},
        {"a negotiate message", token(ntlm::negotiateMessage())},
        {"target name past the end", token(patched(16, {0xf0}))},
        {"target name offset near 2^32", token(patched(16, {0xff, 0xff, 0xff, 0xff}))},
        {"target information longer than the message", token(patched(40, {0xff, 0x7f}))},
        {"target information offset past the end", token(patched(44, {0x00, 0x10}))},
        {"target information without its end pair", token(challengeMessage(withoutEnd))},
        {"a pair running past the target information", token(challengeMessage(pairPastEnd))},
        {"a timestamp that is not 8 bytes", token(challengeMessage(shortTime))},
        {"an end pair with a value", token(challengeMessage(valuedEnd))},
    };
    // Every case must both fail and leave a non-empty reason.
    for (const auto& each : cases) {
        std::string failure;
        EXPECT_FALSE(ntlm::readChallengeToken(each.token, &failure)) << each.what;
        EXPECT_FALSE(failure.empty()) << each.what;
    }
    // A challenge without target information is read (an old server's), with none to echo.
    auto bare = ntlm::readChallenge(challengeMessage({}, ntlm::Flag::kUnicode | ntlm::Flag::kNTLM),
                                    nullptr);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->targetInfo.empty());
    // So is one that announces target information but ends before its field.
    std::string failure;
    auto cutShort = ntlm::readChallengeToken(token(withoutName), &failure);
    ASSERT_TRUE(cutShort) << failure;
    // The flag still says target information was offered, but the reader returns it empty rather
    // than refusing the message.
    EXPECT_TRUE(cutShort->flags & ntlm::Flag::kTargetInfo);
    EXPECT_TRUE(cutShort->targetInfo.empty());
}

TEST(NTLMMessages, a_field_without_bytes_points_at_nothing_wherever_its_offset)
{
    // A proxy's NTLM helper writes an empty target name whose offset lies past its message; a
    // field of length 0 has nothing to point at, so only fields with bytes are held to the end.
    auto withField = [](Bytes message, size_t at, uint16_t length, uint32_t offset) {
        // Writes the length into both the length and the maximum-length words, then the 32-bit
        // offset little-endian.
        message[at] = message[at + 2] = static_cast<uint8_t>(length);
        message[at + 1] = message[at + 3] = static_cast<uint8_t>(length >> 8);
        for (size_t i = 0; i < 4; ++i)
            message[at + 4 + i] = static_cast<uint8_t>(offset >> (8 * i));
        return message;
    };
    Bytes full = challengeMessage(exampleTargetInfo());
    // Without target information: the fixed part alone, 40 bytes (an old helper's).
    Bytes bare = challengeMessage({}, ntlm::Flag::kUnicode | ntlm::Flag::kNTLM);
    bare.resize(40);
    // Offsets include 0, just past the end, and 0xfffffff0 near the top of the 32-bit range. Each
    // zero-length field must still read, while fields holding bytes past the end must be refused.
    struct Case {
        const char* what;
        Bytes message;
        bool reads;
    } cases[] = {
        {"empty target name just past the end", withField(full, 12, 0, full.size() + 1), true},
        {"empty target name far past the end", withField(full, 12, 0, 0xfffffff0), true},
        {"empty target name at offset 0", withField(full, 12, 0, 0), true},
        {"a bare challenge with an empty name past its end", withField(bare, 12, 0, 0x1000), true},
        {"empty target information past the end",
         withField(withField(full, 12, 0, 0x1000), 40, 0, 0x2000), true},
        {"a target name with bytes past the end", withField(full, 12, 2, full.size() - 1), false},
        {"target information with bytes past the end", withField(full, 40, 4, 0x1000), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::string failure;
        auto challenge = ntlm::readChallengeToken(token(each.message), &failure);
        // Whether the message reads must match the case; on a mismatch the reason is printed.
        EXPECT_EQ(challenge.has_value(), each.reads) << failure;
        if (!each.reads) {
            // A refusal names its cause with the phrase "past the end".
            EXPECT_NE(failure.find("past the end"), std::string::npos) << failure;
            continue;
        }
        // Skips answering when the read failed unexpectedly, since that mismatch was already
        // reported above.
        if (!challenge)
            continue;
        // A challenge that reads is answered.
        auto answer = ntlm::authenticateMessage(*challenge, {"User", "Domain", "Password", ""},
                                                exampleEntropy(), &failure);
        EXPECT_TRUE(answer) << failure;
    }
}
