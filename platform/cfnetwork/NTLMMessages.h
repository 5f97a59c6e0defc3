#pragma once

// The three NTLM messages an HTTP client exchanges with a server (or proxy) that asks for NTLM:
// the negotiate message it sends first (type 1), the server's challenge (type 2), read here with
// every length and offset checked, and the authenticate message (type 3) that answers it with an
// NTLMv2 response. cf::HTTPAuthentication uses them; they carry no state of their own.
//
// NTLMv2: the NT hash is the MD4 of the UTF-16LE password; the response key (NTOWFv2) is the
// HMAC-MD5 under that hash of the UTF-16LE upper-case user name followed by the domain; the proof
// (NTProofStr) is the HMAC-MD5 under that key of the server challenge and the client's blob
// (timestamp, client challenge, the challenge's target information).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cf::ntlm {

using Bytes = std::vector<uint8_t>;
using Nonce = std::array<uint8_t, 8>;
using Key = std::array<uint8_t, 16>;

/// Negotiate flags (the bits this side reads or sets).
namespace Flag {
inline constexpr uint32_t kUnicode = 0x00000001;
inline constexpr uint32_t kOEM = 0x00000002;
inline constexpr uint32_t kRequestTarget = 0x00000004;
inline constexpr uint32_t kNTLM = 0x00000200;
inline constexpr uint32_t kAlwaysSign = 0x00008000;
inline constexpr uint32_t kExtendedSessionSecurity = 0x00080000;
inline constexpr uint32_t kTargetInfo = 0x00800000;
inline constexpr uint32_t k128 = 0x20000000;
inline constexpr uint32_t k56 = 0x80000000;
} // namespace Flag

/// Identifiers of the target information's attribute-value pairs.
namespace AvId {
inline constexpr uint16_t kEnd = 0;
inline constexpr uint16_t kNetBIOSComputerName = 1;
inline constexpr uint16_t kNetBIOSDomainName = 2;
inline constexpr uint16_t kTimestamp = 7;
} // namespace AvId

/// What a server's challenge message says.
struct Challenge {
    uint32_t flags = 0;
    Nonce serverChallenge{};
    /// The target information's pairs as sent, through the end pair; empty when it has none.
    Bytes targetInfo;
    /// The server's time (100 ns units since 1601) from the target information, when given.
    std::optional<uint64_t> timestamp;
};

/// The client's random part of an answer: its challenge and the blob's time.
struct ClientEntropy {
    Nonce clientChallenge{};
    /// 100 ns units since 1601-01-01 (a Windows file time).
    uint64_t timestamp = 0;

    /// A random client challenge, and the challenge's own timestamp when it has one, else the
    /// clock service's now.
    static ClientEntropy fresh(const Challenge& challenge);
};

/// The account an answer is made for.
struct Account {
    std::string user;
    std::string domain;
    std::string password;
    /// The client's computer name; may be empty.
    std::string workstation;
};

/// An NTLMv2 answer to one challenge.
struct Response {
    Key ntProofString{};
    /// The proof followed by the blob.
    Bytes ntResponse;
    /// The LMv2 response, or 24 zero bytes when the server gave its time (its target
    /// information then vouches for the answer's freshness).
    Bytes lmResponse;
    Key sessionBaseKey{};
};

/// The negotiate message (type 1): Unicode, NTLM, extended session security, no domain or
/// workstation named.
Bytes negotiateMessage();

/// Reads a challenge message (type 2); none, with the reason in `failure`, for bytes that are too
/// short, not an NTLM message, another message type, or whose fields or target information run
/// past their end (an empty field points at nothing, wherever its offset). A challenge too short
/// to hold the target information's field has none, even when its flags announce it.
std::optional<Challenge> readChallenge(std::span<const uint8_t> message, std::string* failure);
/// readChallenge() of the Base64 token a "WWW-Authenticate: NTLM <token>" field carries.
std::optional<Challenge> readChallengeToken(std::string_view token, std::string* failure);

/// The NT hash: MD4 of the UTF-16LE password; none when the crypto library has no MD4.
std::optional<Key> ntHash(std::string_view password);
/// The NTLMv2 response key: HMAC-MD5(NT hash, UTF-16LE(upper-case user + domain)).
Key ntowfV2(const Key& ntHash, std::string_view user, std::string_view domain);
/// The NTLMv2 answer to `challenge` under the response key.
Response responseV2(const Key& responseKey, const Challenge& challenge,
                    const ClientEntropy& entropy);

/// The authenticate message (type 3) answering `challenge` for `account`; none, with the reason
/// in `failure`, when the NT hash cannot be made.
std::optional<Bytes> authenticateMessage(const Challenge& challenge, const Account& account,
                                         const ClientEntropy& entropy, std::string* failure);

/// The text as UTF-16LE bytes (ill-formed UTF-8 becomes U+FFFD).
Bytes utf16LittleEndian(std::string_view text);
/// A time in seconds since 1970 as a Windows file time.
uint64_t fileTime(double secondsSince1970);

} // namespace cf::ntlm
