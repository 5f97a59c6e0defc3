// libFuzzer target for the NTLM challenge reader: the bytes as a challenge message (type 2), as
// the Base64 token of a "WWW-Authenticate: NTLM" field, and through an authentication object
// made from such a field. A challenge that reads must be answerable, and its answer must carry
// its target information whole; anything else must be refused with a reason, without a crash,
// undue memory or time, or undefined behaviour.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NTLMMessages.h"
#include "foundation/Base64.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace ntlm = cf::ntlm;

namespace {

void put16(std::string& out, size_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

std::string utf16(std::string_view text)
{
    ntlm::Bytes bytes = ntlm::utf16LittleEndian(text);
    return std::string(bytes.begin(), bytes.end());
}

std::string pair(uint16_t id, const std::string& value)
{
    std::string out;
    put16(out, id);
    put16(out, value.size());
    return out + value;
}

// A challenge message as a server writes it.
std::string challengeMessage(uint32_t flags, const std::string& targetInfo)
{
    std::string name = utf16("SERVER");
    std::string message("NTLMSSP\0", 8);
    put32(message, 2);
    put16(message, name.size());
    put16(message, name.size());
    put32(message, 48);
    put32(message, flags);
    message += std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    message += std::string(8, '\0');
    put16(message, targetInfo.size());
    put16(message, targetInfo.size());
    put32(message, static_cast<uint32_t>(48 + name.size()));
    return message + name + targetInfo;
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    using namespace ntlm::Flag;
    std::string names = pair(ntlm::AvId::kNetBIOSDomainName, utf16("DOMAIN")) +
                        pair(ntlm::AvId::kNetBIOSComputerName, utf16("SERVER"));
    std::string time =
        pair(ntlm::AvId::kTimestamp, std::string("\x00\x90\xd3\x36\xb4\x4d\xd0\x01", 8));
    std::string end = pair(ntlm::AvId::kEnd, "");
    // A proxy's helper's: the fixed part alone, its empty target name's offset past the end.
    std::string helper = challengeMessage(kUnicode | kNTLM, "").substr(0, 40);
    helper.replace(12, 8, std::string("\0\0\0\0\0\x10\0\0", 8));
    // The same, though its flags announce target information.
    std::string announcing = challengeMessage(kUnicode | kNTLM | kTargetInfo, "").substr(0, 40);
    announcing.replace(12, 8, helper.substr(12, 8));
    // A target name of two bytes whose offset lies one byte before the end.
    std::string pastTheEnd = challengeMessage(kUnicode | kNTLM | kTargetInfo, names + end);
    std::string field("\2\0\2\0", 4);
    put32(field, static_cast<uint32_t>(pastTheEnd.size() - 1));
    pastTheEnd.replace(12, 8, field);
    return {
        challengeMessage(kUnicode | kNTLM | kTargetInfo | kExtendedSessionSecurity, names + end),
        challengeMessage(kUnicode | kNTLM | kTargetInfo | k128 | k56, names + time + end),
        challengeMessage(kOEM | kNTLM, ""),
        helper,
        announcing,
        pastTheEnd,
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    std::string failure;
    auto challenge = ntlm::readChallenge(bytes, &failure);
    fuzz::check(challenge.has_value() || !failure.empty());

    // The same bytes as a token read the same; the bytes as text must merely not crash.
    std::string token = ns::base64::encode(bytes);
    fuzz::check(ntlm::readChallengeToken(token, nullptr).has_value() == challenge.has_value());
    (void)ntlm::readChallengeToken(fuzz::bytesOf(data, size), nullptr);

    if (challenge) {
        const auto& info = challenge->targetInfo;
        fuzz::check(info.empty() ||
                    (info.size() >= 4 && std::all_of(info.end() - 4, info.end(),
                                                     [](uint8_t byte) { return byte == 0; })));
        ntlm::ClientEntropy entropy;
        entropy.clientChallenge.fill(0xaa);
        auto message = ntlm::authenticateMessage(*challenge, {"User", "Domain", "Password", ""},
                                                 entropy, &failure);
        fuzz::check(message.has_value());
        auto response = ntlm::responseV2(ntlm::ntowfV2(*ntlm::ntHash("Password"), "User", "Domain"),
                                         *challenge, entropy);
        fuzz::check(std::search(message->begin(), message->end(), response.ntResponse.begin(),
                                response.ntResponse.end()) != message->end());
        fuzz::check(std::search(response.ntResponse.begin(), response.ntResponse.end(),
                                info.begin(), info.end()) != response.ntResponse.end());
    }

    // Through an authentication object: valid exactly when the challenge reads (no bytes are no
    // token, the first leg's challenge).
    if (size == 0)
        return 0;
    auto head = cf::HTTPMessage::createResponse(401, "Unauthorized", cf::kHTTPVersion1_1);
    head->setHeaderFieldValue("WWW-Authenticate", "NTLM " + token);
    auto authentication = cf::HTTPAuthentication::createFromResponse(*head);
    fuzz::check(authentication && authentication->isValid() == challenge.has_value());
    auto request = cf::HTTPMessage::createRequest(
        "GET", *ns::URL::URLWithString("http://www.example.com/"), cf::kHTTPVersion1_1);
    ns::Dictionary credentials{{cf::kHTTPAuthenticationUsername, "user"},
                               {cf::kHTTPAuthenticationPassword, "pass"},
                               {cf::kHTTPAuthenticationAccountDomain, "DOMAIN"}};
    fuzz::check(request->applyCredentialDictionary(authentication, credentials) ==
                challenge.has_value());
    return 0;
}
