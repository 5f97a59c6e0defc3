/*
 * Builds what the NTLM tests share: the authenticator's account options, a proxy whose gate is
 * that authenticator's check, challenge tokens that cannot be parsed, and a handler that hands out
 * a chosen challenge token.
 */
#include "support/NTLMTesting.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "foundation/Base64.h"

namespace cf::testing {

devserver::NTLMAuthenticator::Options ntlmAccount(std::string user, std::string domain,
                                                  std::string password,
                                                  devserver::NTLMAuthenticator::Party party)
{
    devserver::NTLMAuthenticator::Options options;
    options.party = party;
    options.user = std::move(user);
    options.domain = std::move(domain);
    options.password = std::move(password);
    return options;
}

devserver::WireServer::Options ntlmProxy(const devserver::NTLMAuthenticator& authenticator)
{
    devserver::WireServer::Options options;
    options.proxy = true;
    // The lambda captures its own copy of the authenticator, so the caller's object may go out of
    // scope.
    options.proxyGate = [authenticator](const devserver::LoggedRequest& request) {
        return authenticator.check(request);
    };
    return options;
}

std::vector<std::string> unreadableChallengeTokens()
{
    std::vector<uint8_t> pastTheEnd(48, 0);
    std::memcpy(pastTheEnd.data(), "NTLMSSP", 8);
    pastTheEnd[8] = 2;
    // The target name length in bytes 12 and 13 becomes 65535 at offset 0, far past the 48-byte
    // message.
    pastTheEnd[12] = pastTheEnd[13] = 0xff; // a target name of 65535 bytes
    return {
        "%%%",
        ns::base64::encode(std::string_view("NTLMSSP\0\2\0\0\0", 12)),
        ns::base64::encode(std::span<const uint8_t>(pastTheEnd)),
    };
}

devserver::Handler challengeWithToken(std::string token)
{
    return [token = std::move(token)](const devserver::LoggedRequest& request) {
        auto reply = devserver::Reply::text("no", 401);
        // A request carrying Authorization, such as the client's first NTLM message, gets the
        // token. One without gets a bare "NTLM".
        reply.headers.emplace_back("WWW-Authenticate", request.header("Authorization")
                                                           ? "NTLM " + token
                                                           : std::string("NTLM"));
        return reply;
    };
}

} // namespace cf::testing
