/*
 * Implements the server side of NTLM over HTTP for a test server. check reads the Authorization or
 * Proxy-Authorization header. It answers a negotiate (type 1) message with a 401 or 407 carrying a
 * freshly built challenge (type 2), and verifies an authenticate (type 3) message's NTLMv2 proof
 * against the configured user, domain and password. Per-connection state, keyed by the request's
 * connectionId, keeps the server challenge and target info until one answer uses them up, and
 * marks the connection authenticated so later requests on it without the header pass. Each
 * NTLM-headed request is recorded as a Leg for tests. guard wraps a handler with check.
 */
#include "devserver/NTLMAuthenticator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

namespace devserver {

namespace {

using Bytes = std::vector<uint8_t>;

// The first 8 bytes of every NTLM message; check compares a decoded token against them before
// reading its type.
constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
// Unicode, request target, NTLM, always sign, target type domain, extended session security,
// target information, 128-bit, 56-bit.
constexpr uint32_t kChallengeFlags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 |
                                     0x00010000 | 0x00080000 | 0x00800000 | 0x20000000 | 0x80000000;
// Removed from the flags of the helperChallenge form, which carries no target info.
constexpr uint32_t kTargetInfoFlag = 0x00800000;
// The challenge's fixed part; the target name is placed right after it, followed by the target
// info.
constexpr size_t kChallengeHeaderLength = 48;
// The authenticate message's fixed part, up to and with its flags.
constexpr size_t kAuthenticateHeaderLength = 64;
// The NTLMv2 blob before the target information.
constexpr size_t kBlobHeaderLength = 28;
// Seconds from 1601 (the file time's start) to 1970.
constexpr uint64_t kFileTimeTo1970 = 11644473600ULL;

// Writes little-endian, as all NTLM fields are.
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

// Reads width bytes at `at` as a little-endian number without bounds checks; each caller checks
// the length first.
uint32_t get(std::span<const uint8_t> bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

// UTF-8 as UTF-16LE; a byte that starts no sequence goes as U+FFFD.
Bytes utf16(std::string_view text)
{
    // The lead byte gives the sequence length. Example: "é" is C3 A9; C3 >> 5 is 6, so the length
    // is 2, code = C3 & 0x1f = 3, then (3 << 6) | 0x29 = 0xE9. A sequence cut off by the end of
    // the text gives one U+FFFD and skips only its lead byte.
    Bytes out;
    for (size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xe  ? 3
                        : (lead >> 3) == 0x1e ? 4
                                              : 0;
        uint32_t code = 0xfffd;
        if (length == 0 || at + length > text.size()) {
            ++at;
        } else {
            code = length == 1 ? lead : lead & (0x7f >> length);
            for (size_t i = 1; i < length; ++i)
                code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
            at += length;
        }
        // Code points from 0x10000 up become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D followed by 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put16(out, static_cast<uint16_t>(0xd800 | (code >> 10)));
            put16(out, static_cast<uint16_t>(0xdc00 | (code & 0x3ff)));
        } else {
            put16(out, static_cast<uint16_t>(code));
        }
    }
    return out;
}

// UTF-16LE as UTF-8, for the names an authenticate message carries.
std::string fromUTF16(std::span<const uint8_t> bytes)
{
    std::string out;
    // A trailing odd byte is ignored.
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        uint32_t code = get(bytes, at, 2);
        // A high surrogate is joined only when a low one follows; otherwise it is encoded on its
        // own as three bytes.
        if (code >= 0xd800 && code < 0xdc00 && at + 3 < bytes.size()) {
            uint32_t low = get(bytes, at + 2, 2);
            if (low >= 0xdc00 && low < 0xe000) {
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                at += 2;
            }
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return out;
}

std::string asciiUppercase(std::string text)
{
    // The cast to unsigned char keeps bytes above 0x7f from reaching toupper as negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return asciiUppercase(a) == asciiUppercase(b);
}

std::string base64Encode(const Bytes& bytes)
{
    // EVP_EncodeBlock writes 4 characters per 3 bytes, padded, plus a terminating NUL, which the
    // +1 makes room for. The result is cut to the returned length, for example 8 characters for 5
    // bytes.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                 static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// None for text that is not base64 (EVP_DecodeBlock takes no whitespace inside either).
std::optional<Bytes> base64Decode(std::string_view text)
{
    // EVP_DecodeBlock works only on whole 4-character groups.
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes out(text.size() / 4 * 3 + 1);
    int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as bytes.
    size_t padding = 0;
    // Counts up to two trailing '='. Example: an 8-character text ending in "==" decodes to a
    // length of 6, which is trimmed to 4 bytes.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

// OpenSSL 3 keeps MD4 in its legacy provider, loaded here into a library context of its own so
// that the default context (the rest of the process's) is left as it is. Made once, kept.
const EVP_MD* md4Algorithm()
{
    // The static initializer runs once, even when called from several threads. It gives null when
    // the legacy provider cannot be loaded, and md4 then answers none.
    static const EVP_MD* const algorithm = []() -> const EVP_MD* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context || !OSSL_PROVIDER_load(context, "legacy"))
            return nullptr;
        return EVP_MD_fetch(context, "MD4", nullptr);
    }();
    return algorithm;
}

std::optional<Bytes> md4(const Bytes& bytes)
{
    const EVP_MD* algorithm = md4Algorithm();
    if (!algorithm)
        return std::nullopt;
    Bytes out(16);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, algorithm, nullptr) != 1)
        return std::nullopt;
    return out;
}

// An HMAC-MD5 tag is 16 bytes, hence the fixed output size.
Bytes hmacMD5(const Bytes& key, std::span<const uint8_t> bytes)
{
    Bytes out(16);
    unsigned int length = 0;
    static const uint8_t kEmpty = 0;
    // For an empty key, HMAC gets a pointer to a static byte instead of the vector's data.
    HMAC(EVP_md5(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()), bytes.data(),
         bytes.size(), out.data(), &length);
    return out;
}

// One target-info entry: a 16-bit id, a 16-bit length, then the value. Id 0 with an empty value
// ends the list.
void putPair(Bytes& out, uint16_t id, const Bytes& value)
{
    put16(out, id);
    put16(out, static_cast<uint16_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// A file time counts 100-nanosecond units since 1601: the microseconds since 1970 plus the offset
// in microseconds, times 10.
uint64_t nowAsFileTime()
{
    auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return (static_cast<uint64_t>(since1970.count()) + kFileTimeTo1970 * 1000000ULL) * 10ULL;
}

} // namespace

struct NTLMAuthenticator::State {
    Options options;

    // What a connection has been through: the challenge it was given (until answered), and
    // whether an answer passed.
    struct Connection {
        // Set when a challenge is issued, and reset after the one authenticate message that
        // answers it, or when that message is dropped.
        std::optional<std::array<uint8_t, 8>> serverChallenge;
        Bytes targetInfo;
        bool authenticated = false;
    };

    mutable std::mutex mutex;
    // Entries are created on a connection's first request through operator[].
    std::map<int, Connection> connections;
    std::vector<Leg> legs;
    // Makes dropFirstAuthenticate drop only one authenticate message over the authenticator's
    // lifetime, across all connections.
    bool droppedAuthenticate = false;

    bool proxy() const { return options.party == Party::Proxy; }

    // A proxy uses 407 and Proxy-Authenticate, a server 401 and WWW-Authenticate. Without a token
    // the header is a bare "NTLM", which asks the client to start the handshake.
    Reply challengeReply(std::optional<std::string> token) const
    {
        Reply reply = Reply::text(proxy() ? "Proxy authentication required\n" : "Unauthorized\n",
                                  proxy() ? 407 : 401);
        reply.headers.emplace_back(proxy() ? "Proxy-Authenticate" : "WWW-Authenticate",
                                   token ? "NTLM " + *token : "NTLM");
        return reply;
    }

    // The challenge message for a connection, which keeps its server challenge.
    std::string challengeToken(Connection& connection) const
    {
        // Each negotiate gets a new random challenge, which replaces any unanswered one on the
        // connection.
        std::array<uint8_t, 8> serverChallenge{};
        RAND_bytes(serverChallenge.data(), static_cast<int>(serverChallenge.size()));
        connection.serverChallenge = serverChallenge;
        // The reduced form: target name fields with zero lengths, flags without target info, the
        // challenge and 8 zero bytes. targetInfo is cleared so verify compares the echo against
        // nothing.
        if (options.helperChallenge) {
            Bytes message(std::begin(kSignature), std::end(kSignature));
            put32(message, 2);
            put16(message, 0);
            put16(message, 0);
            put32(message, 0x1000);
            put32(message, kChallengeFlags & ~kTargetInfoFlag);
            message.insert(message.end(), serverChallenge.begin(), serverChallenge.end());
            message.resize(message.size() + 8, 0);
            connection.targetInfo.clear();
            return base64Encode(message);
        }
        // Pairs in order: the uppercased domain (id 2), the server name (id 1), an optional
        // timestamp (id 7, 8 bytes little-endian), then the terminator.
        Bytes info;
        std::string domain = asciiUppercase(options.domain);
        putPair(info, 2, utf16(domain));
        putPair(info, 1, utf16("SERVER"));
        if (options.sendTimestamp) {
            uint64_t timestamp = options.timestamp.value_or(nowAsFileTime());
            Bytes time;
            for (int shift = 0; shift < 64; shift += 8)
                time.push_back(static_cast<uint8_t>(timestamp >> shift));
            putPair(info, 7, time);
        }
        putPair(info, 0, {});
        Bytes targetName = utf16(domain);

        // The layout is the signature at 0, the type at 8, the target name's length, maximum and
        // offset at 12, the flags at 20, the challenge at 24, 8 zero bytes at 32, and the target
        // info's length, maximum and offset at 40. Together that makes 48 bytes, followed by the
        // name and then the info.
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
        put32(message, static_cast<uint32_t>(kChallengeHeaderLength + targetName.size()));
        message.insert(message.end(), targetName.begin(), targetName.end());
        message.insert(message.end(), info.begin(), info.end());

        // Kept so verify can tell whether the client echoed it in its blob.
        connection.targetInfo = info;
        return base64Encode(message);
    }

    // Checks an authenticate message against the challenge its connection was given; fills
    // `leg` with what it said and why it was refused.
    bool verify(std::span<const uint8_t> message, const Connection& connection, Leg& leg) const
    {
        // 64 bytes cover every field read below, up to and including the flags at offset 60.
        if (message.size() < kAuthenticateHeaderLength) {
            leg.refusal = "authenticate message too short";
            return false;
        }
        // Each field descriptor holds a length at `at` and an offset at at+4. Comparing the length
        // with size - offset checks the bounds without the sum overflowing.
        auto field = [&](size_t at) -> std::optional<std::span<const uint8_t>> {
            size_t length = get(message, at, 2);
            size_t offset = get(message, at + 4, 4);
            if (offset > message.size() || length > message.size() - offset)
                return std::nullopt;
            return message.subspan(offset, length);
        };
        auto nt = field(20), domain = field(28), user = field(36), workstation = field(44);
        if (!nt || !domain || !user || !workstation) {
            leg.refusal = "a field runs past the message";
            return false;
        }
        // Bit 0 of the flags (Unicode) decides whether names are read as UTF-16LE or taken as
        // single bytes.
        bool unicode = get(message, 60, 4) & 1;
        auto text = [unicode](std::span<const uint8_t> bytes) {
            return unicode ? fromUTF16(bytes) : std::string(bytes.begin(), bytes.end());
        };
        // The names are recorded before any refusal, so a refused leg still shows who tried.
        leg.user = text(*user);
        leg.domain = text(*domain);
        leg.workstation = text(*workstation);
        if (!connection.serverChallenge) {
            leg.refusal = "no challenge was given on this connection";
            return false;
        }
        // An NTLMv2 response is a 16-byte proof followed by a blob of at least kBlobHeaderLength
        // bytes; anything shorter is refused.
        if (nt->size() < 16 + kBlobHeaderLength) {
            leg.refusal = "not an NTLMv2 response";
            return false;
        }
        std::span<const uint8_t> proof = nt->first(16);
        std::span<const uint8_t> blob = nt->subspan(16);
        // The client's timestamp sits at bytes 8 to 15 of the blob, as a 64-bit little-endian
        // number.
        leg.timestamp =
            static_cast<uint64_t>(get(blob, 8, 4)) | static_cast<uint64_t>(get(blob, 12, 4)) << 32;
        const Bytes& info = connection.targetInfo;
        // True when the bytes after the blob header begin with exactly the target info sent. Only
        // recorded, it never decides acceptance.
        leg.echoedTargetInfo =
            blob.size() >= kBlobHeaderLength + info.size() &&
            std::equal(info.begin(), info.end(), blob.begin() + kBlobHeaderLength);
        // User and domain are compared ignoring ASCII case.
        if (!sameIgnoringCase(leg.user, options.user) ||
            !sameIgnoringCase(leg.domain, options.domain)) {
            leg.refusal = "unknown account " + leg.domain + "\\" + leg.user;
            return false;
        }
        // NTOWFv2 = HMAC-MD5(MD4(password), UPPER(user) + domain), the proof HMAC-MD5 of the
        // server challenge and the blob under it.
        auto hash = md4(utf16(options.password));
        if (!hash) {
            leg.refusal = "no MD4 in the crypto library";
            return false;
        }
        // The key uses the user's name uppercased but the domain exactly as the client sent it.
        Bytes key = hmacMD5(*hash, utf16(asciiUppercase(leg.user) + leg.domain));
        Bytes input(connection.serverChallenge->begin(), connection.serverChallenge->end());
        input.insert(input.end(), blob.begin(), blob.end());
        Bytes expected = hmacMD5(key, input);
        // Compares all 16 expected bytes with the first 16 bytes of the response.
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

// The whole check runs under the lock, so the connection's entry and the legs change together.
std::optional<Reply> NTLMAuthenticator::check(const LoggedRequest& request) const
{
    State& state = *m_state;
    std::lock_guard lock(state.mutex);
    State::Connection& connection = state.connections[request.connectionId];
    auto credentials = request.header(state.proxy() ? "Proxy-Authorization" : "Authorization");
    // Without an NTLM header, an authenticated connection passes and any other gets a bare
    // challenge. The scheme is matched ignoring case.
    if (!credentials || credentials->size() < 5 ||
        !sameIgnoringCase(credentials->substr(0, 5), "NTLM ")) {
        if (connection.authenticated)
            return std::nullopt;
        return state.challengeReply(std::nullopt);
    }
    Leg leg;
    leg.connectionId = request.connectionId;
    std::string_view token = *credentials;
    token.remove_prefix(5);
    // Trims spaces at both ends of the token before base64 decoding.
    while (!token.empty() && (token.front() == ' ' || token.back() == ' ')) {
        if (token.front() == ' ')
            token.remove_prefix(1);
        else
            token.remove_suffix(1);
    }
    auto message = base64Decode(token);
    std::span<const uint8_t> bytes =
        message ? std::span<const uint8_t>(*message) : std::span<const uint8_t>();
    // Needs 12 bytes to read the signature and the type. Anything shorter, or not base64, gets
    // type 0 and ends as "not an NTLM message".
    bool isNTLM = bytes.size() >= 12 && std::memcmp(bytes.data(), kSignature, 8) == 0;
    leg.type = isNTLM ? static_cast<int>(get(bytes, 8, 4)) : 0;
    // Any NTLM message starts the connection's authentication afresh.
    connection.authenticated = false;
    if (leg.type == 1) {
        state.legs.push_back(leg);
        Reply reply = state.challengeReply(state.challengeToken(connection));
        // With Connection: close, the client must answer on a new connection. That connection's
        // new entry has no challenge, so verify refuses it.
        if (state.options.closeWithChallenge)
            reply.headers.emplace_back("Connection", "close");
        return reply;
    }
    if (leg.type == 3) {
        // The challenge is also reset here, so a retry on the same connection needs a fresh
        // negotiate.
        if (state.options.dropFirstAuthenticate && !state.droppedAuthenticate) {
            state.droppedAuthenticate = true;
            connection.serverChallenge.reset();
            leg.refusal = "dropped without an answer";
            state.legs.push_back(leg);
            return Reply::closeWithoutAnswer();
        }
        leg.accepted = state.verify(bytes, connection, leg);
        // A challenge is good for one answer.
        connection.serverChallenge.reset();
        connection.authenticated = leg.accepted;
        state.legs.push_back(leg);
        // No reply means guard goes on to the inner handler.
        if (leg.accepted)
            return std::nullopt;
        return state.challengeReply(std::nullopt);
    }
    // Other message types, such as a type 2 sent to the server, are recorded as type 0.
    leg.type = 0;
    leg.refusal = "not an NTLM message";
    state.legs.push_back(leg);
    return state.challengeReply(std::nullopt);
}

Handler NTLMAuthenticator::guard(Handler inner) const
{
    // The copy shares m_state, so legs recorded through the wrapped handler show up in the
    // original's legs().
    NTLMAuthenticator self = *this;
    return [self, inner = std::move(inner)](const LoggedRequest& request) {
        if (auto reply = self.check(request))
            return *reply;
        return inner(request);
    };
}

// Returns a copy taken under the lock, so callers can read it while requests keep arriving.
std::vector<NTLMAuthenticator::Leg> NTLMAuthenticator::legs() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->legs;
}

std::vector<NTLMAuthenticator::Leg> NTLMAuthenticator::authenticateLegs() const
{
    std::vector<Leg> result;
    // Includes the dropped authenticate leg as well as the accepted and refused ones.
    for (auto& leg : legs()) {
        if (leg.type == 3)
            result.push_back(leg);
    }
    return result;
}

} // namespace devserver
