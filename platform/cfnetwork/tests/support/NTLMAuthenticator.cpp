/*
 * Plays the server side of NTLM for test servers. A request without NTLM credentials gets a bare
 * challenge. A negotiate message gets a challenge message carrying a fresh random server
 * challenge. An authenticate message is checked as an NTLMv2 proof against the one configured
 * account. Per-connection state, keyed by connection id, holds the challenge until it is answered
 * and whether the connection has passed, so later requests on it need no credentials. Every NTLM
 * credential seen is recorded as a Leg under one mutex, which legs and authenticateLegs read.
 */
#include "support/NTLMAuthenticator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string_view>

#include "commoncrypto/Hmac.h"
#include "commoncrypto/MD4.h"
#include "foundation/Base64.h"
#include "foundation/Text.h"
#include "security/Random.h"

namespace cf::testing {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
// Unicode, request target, NTLM, always sign, target type domain, extended session security,
// target information, 128-bit, 56-bit.
constexpr uint32_t kChallengeFlags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 |
                                     0x00010000 | 0x00080000 | 0x00800000 | 0x20000000 | 0x80000000;
// The header is signature 8, type 4, target name buffer 8, flags 4, server challenge 8, reserved 8
// and target info buffer 8: 48 bytes in all. The target name starts right after it.
constexpr size_t kChallengeHeaderLength = 48;
// The NTLMv2 blob before the target information.
constexpr size_t kBlobHeaderLength = 28;

// Little-endian: 0x1234 is written as 0x34, then 0x12.
void put16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Reads a little-endian integer of width bytes starting at at, with no bounds check. Callers pass
// widths of 2 or 4 and make sure at+width fits.
uint32_t get(std::span<const uint8_t> bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

Bytes utf16(std::string_view text)
{
    Bytes out;
    for (char16_t unit : ns::text::toUTF16(text))
        put16(out, static_cast<uint16_t>(unit));
    return out;
}

std::string fromUTF16(std::span<const uint8_t> bytes)
{
    std::u16string units;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2)
        units.push_back(static_cast<char16_t>(get(bytes, at, 2)));
    return ns::text::fromUTF16(units);
}

void putPair(Bytes& out, uint16_t id, const Bytes& value)
{
    put16(out, id);
    put16(out, static_cast<uint16_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// Microseconds since the Unix epoch, plus a fixed offset and times 10, give a count of
// 100-nanosecond ticks, which is the 8-byte timestamp the challenge carries.
uint64_t nowAsFileTime()
{
    auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return (static_cast<uint64_t>(since1970.count()) + 11644473600ULL * 1000000ULL) * 10ULL;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return ns::text::asciiLowercase(a) == ns::text::asciiLowercase(b);
}

} // namespace

struct NTLMAuthenticator::State {
    Options options;

    // What a connection has been through: the challenge it was given (until answered), and
    // whether an answer passed.
    struct Connection {
        // Set by challengeToken and cleared after one authenticate message, so a second answer to
        // the same challenge is refused.
        std::optional<std::array<uint8_t, 8>> serverChallenge;
        Bytes targetInfo;
        uint64_t timestamp = 0;
        // Lets later requests on the connection through without credentials. Any new NTLM message
        // clears it first.
        bool authenticated = false;
    };

    mutable std::mutex mutex;
    std::map<int, Connection> connections;
    std::vector<Leg> legs;

    bool proxy() const { return options.party == Party::Proxy; }

    // The server party answers 401 with WWW-Authenticate, and a proxy answers 407 with
    // Proxy-Authenticate. With no token the header is a bare "NTLM", which asks the client to
    // start.
    devserver::Reply challengeReply(std::optional<std::string> token) const
    {
        devserver::Reply reply = devserver::Reply::text(
            proxy() ? "Proxy authentication required\n" : "Unauthorized\n", proxy() ? 407 : 401);
        reply.headers.emplace_back(proxy() ? "Proxy-Authenticate" : "WWW-Authenticate",
                                   token ? "NTLM " + *token : "NTLM");
        return reply;
    }

    // The challenge message for a connection, which keeps its server challenge.
    std::string challengeToken(Connection& connection) const
    {
        // A fresh challenge on each call overwrites any earlier one on the connection.
        std::array<uint8_t, 8> serverChallenge{};
        sec::copyRandomBytes(serverChallenge);
        Bytes info;
        std::string domain = ns::text::uppercase(options.domain);
        // Each pair is a 16-bit id, a 16-bit length, then the value. Pair 2 holds the uppercased
        // domain and 1 holds SERVER. Pair 7 holds the timestamp when sendTimestamp is set, and an
        // empty pair 0 ends the list.
        putPair(info, 2, utf16(domain));
        putPair(info, 1, utf16("SERVER"));
        uint64_t timestamp = options.timestamp.value_or(nowAsFileTime());
        if (options.sendTimestamp) {
            Bytes time;
            for (int shift = 0; shift < 64; shift += 8)
                time.push_back(static_cast<uint8_t>(timestamp >> shift));
            putPair(info, 7, time);
        }
        putPair(info, 0, {});
        Bytes targetName = utf16(domain);

        Bytes message(std::begin(kSignature), std::end(kSignature));
        put32(message, 2);
        put16(message, static_cast<uint16_t>(targetName.size()));
        put16(message, static_cast<uint16_t>(targetName.size()));
        put32(message, kChallengeHeaderLength);
        put32(message, kChallengeFlags);
        message.insert(message.end(), serverChallenge.begin(), serverChallenge.end());
        message.resize(message.size() + 8, 0);
        put16(message, static_cast<uint16_t>(info.size()));
        put16(message, static_cast<uint16_t>(info.size()));
        // Target info follows the name: with domain "Domain" the name is 12 UTF-16 bytes, so the
        // info starts at 60.
        put32(message, static_cast<uint32_t>(kChallengeHeaderLength + targetName.size()));
        message.insert(message.end(), targetName.begin(), targetName.end());
        message.insert(message.end(), info.begin(), info.end());

        // Kept so that verify can rebuild the proof and check that the client echoed this exact
        // target info.
        connection.serverChallenge = serverChallenge;
        connection.targetInfo = info;
        connection.timestamp = options.sendTimestamp ? timestamp : 0;
        return ns::base64::encode(std::span<const uint8_t>(message));
    }

    // Checks an authenticate message against the challenge its connection was given; fills
    // `leg` with what it said and why it was refused.
    bool verify(std::span<const uint8_t> message, const Connection& connection, Leg& leg) const
    {
        // Reads a security buffer: a 2-byte length at at and a 4-byte offset at at+4. The offset
        // is checked before length > size - offset, so the subtraction cannot wrap. In a 100-byte
        // message, offset 90 with length 20 is refused because 20 > 10.
        auto field = [&](size_t at) -> std::optional<std::span<const uint8_t>> {
            size_t length = get(message, at, 2);
            size_t offset = get(message, at + 4, 4);
            if (offset > message.size() || length > message.size() - offset)
                return std::nullopt;
            return message.subspan(offset, length);
        };
        // 64 bytes reach past the flags at byte 60, the last header field read.
        if (message.size() < 64) {
            leg.refusal = "authenticate message too short";
            return false;
        }
        auto nt = field(20), domain = field(28), user = field(36), workstation = field(44);
        if (!nt || !domain || !user || !workstation) {
            leg.refusal = "a field runs past the message";
            return false;
        }
        bool unicode = get(message, 60, 4) & 1;
        auto text = [unicode](std::span<const uint8_t> bytes) {
            return unicode ? fromUTF16(bytes) : std::string(bytes.begin(), bytes.end());
        };
        // Names are recorded before any further check, so even a refused leg shows who tried.
        leg.user = text(*user);
        leg.domain = text(*domain);
        leg.workstation = text(*workstation);
        if (!connection.serverChallenge) {
            leg.refusal = "no challenge was given on this connection";
            return false;
        }
        // A 16-byte proof plus the 28-byte blob header is the least an NTLMv2 response can hold.
        if (nt->size() < 16 + kBlobHeaderLength) {
            leg.refusal = "not an NTLMv2 response";
            return false;
        }
        std::span<const uint8_t> proof = nt->first(16);
        std::span<const uint8_t> blob = nt->subspan(16);
        leg.timestamp =
            static_cast<uint64_t>(get(blob, 8, 4)) | static_cast<uint64_t>(get(blob, 12, 4)) << 32;
        const Bytes& info = connection.targetInfo;
        // Recorded, not enforced: true only when the challenge's target info appears unchanged
        // right after the blob header.
        leg.echoedTargetInfo =
            blob.size() >= kBlobHeaderLength + info.size() &&
            std::equal(info.begin(), info.end(), blob.begin() + kBlobHeaderLength);
        if (!sameIgnoringCase(leg.user, options.user) ||
            !sameIgnoringCase(leg.domain, options.domain)) {
            leg.refusal = "unknown account " + leg.domain + "\\" + leg.user;
            return false;
        }
        // The key is HMAC-MD5, keyed with the MD4 hash of the UTF-16 password, over UTF-16 of the
        // uppercased user followed by the domain as sent. The expected proof is HMAC-MD5 under
        // that key of the server challenge followed by the whole blob.
        auto hash = cc::md4(std::span<const uint8_t>(utf16(options.password)));
        if (!hash) {
            leg.refusal = "no MD4";
            return false;
        }
        Bytes identity = utf16(ns::text::uppercase(leg.user) + leg.domain);
        auto key = cc::hmacMD5(*hash, identity);
        Bytes input(connection.serverChallenge->begin(), connection.serverChallenge->end());
        input.insert(input.end(), blob.begin(), blob.end());
        auto expected = cc::hmacMD5(key, input);
        if (!std::equal(expected.begin(), expected.end(), proof.begin())) {
            leg.refusal = "wrong proof (password)";
            return false;
        }
        return true;
    }
};

NTLMAuthenticator::NTLMAuthenticator(Options options) : m_state(std::make_shared<State>())
{
    m_state->options = std::move(options);
}

std::optional<devserver::Reply>
NTLMAuthenticator::check(const devserver::LoggedRequest& request) const
{
    State& state = *m_state;
    std::lock_guard lock(state.mutex);
    // operator[] creates an empty entry for a connection seen for the first time: unauthenticated
    // and with no challenge.
    State::Connection& connection = state.connections[request.connectionId];
    auto credentials = request.header(state.proxy() ? "Proxy-Authorization" : "Authorization");
    // Credentials must begin with "NTLM " in any letter case. Anything else, or none, passes only
    // on an authenticated connection and otherwise gets a bare challenge, with no leg recorded.
    if (!credentials || credentials->size() < 5 ||
        !sameIgnoringCase(credentials->substr(0, 5), "NTLM ")) {
        if (connection.authenticated)
            return std::nullopt;
        return state.challengeReply(std::nullopt);
    }
    Leg leg;
    leg.connectionId = request.connectionId;
    auto message = ns::base64::decode(ns::text::trimWhitespace(credentials->substr(5)));
    std::span<const uint8_t> bytes = message ? message->span() : std::span<const uint8_t>();
    // Undecodable base64, fewer than 12 bytes or a wrong signature gives type 0, which falls
    // through to the refusal below.
    bool isNTLM = bytes.size() >= 12 && std::memcmp(bytes.data(), kSignature, 8) == 0;
    leg.type = isNTLM ? static_cast<int>(get(bytes, 8, 4)) : 0;
    // Any NTLM message starts the connection's authentication afresh.
    connection.authenticated = false;
    if (leg.type == 1) {
        state.legs.push_back(leg);
        devserver::Reply reply = state.challengeReply(state.challengeToken(connection));
        // Asks for the connection to close after the challenge. An authenticate message arriving
        // on a new connection id finds no challenge there and is refused.
        if (state.options.closeWithChallenge)
            reply.headers.emplace_back("Connection", "close");
        return reply;
    }
    if (leg.type == 3) {
        leg.accepted = state.verify(bytes, connection, leg);
        // A challenge is good for one answer.
        connection.serverChallenge.reset();
        connection.authenticated = leg.accepted;
        state.legs.push_back(leg);
        if (leg.accepted)
            return std::nullopt;
        return state.challengeReply(std::nullopt);
    }
    // Any other type, including a type 2 sent by a client, is logged as type 0.
    leg.type = 0;
    leg.refusal = "not an NTLM message";
    state.legs.push_back(leg);
    return state.challengeReply(std::nullopt);
}

devserver::Handler NTLMAuthenticator::guard(devserver::Handler inner) const
{
    NTLMAuthenticator self = *this;
    return [self, inner = std::move(inner)](const devserver::LoggedRequest& request) {
        // A reply from check, a challenge, replaces the inner handler's reply. inner runs only
        // when check returns none.
        if (auto reply = self.check(request))
            return *reply;
        return inner(request);
    };
}

std::vector<NTLMAuthenticator::Leg> NTLMAuthenticator::legs() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->legs;
}

std::vector<NTLMAuthenticator::Leg> NTLMAuthenticator::authenticateLegs() const
{
    std::vector<Leg> result;
    for (auto& leg : legs()) {
        if (leg.type == 3)
            result.push_back(leg);
    }
    return result;
}

} // namespace cf::testing
