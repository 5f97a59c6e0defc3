#pragma once

// What the NTLM tests of the streams and of the request library share: the test server's
// account, a proxy it guards, and challenges that do not read.

#include <string>
#include <vector>

#include "devserver/NTLMAuthenticator.h"
#include "devserver/WireServer.h"

namespace cf::testing {

/// The NTLM server's options for its one account.
devserver::NTLMAuthenticator::Options ntlmAccount(
    std::string user, std::string domain, std::string password,
    devserver::NTLMAuthenticator::Party party = devserver::NTLMAuthenticator::Party::Server);
/// The options of a WireServer proxy that lets through only what `authenticator` passes.
devserver::WireServer::Options ntlmProxy(const devserver::NTLMAuthenticator& authenticator);
/// Server challenge tokens that do not read: not base64, too short, a field past the end.
std::vector<std::string> unreadableChallengeTokens();
/// A handler that answers a request with credentials by the challenge `token`, and one without
/// by a bare "NTLM" challenge.
devserver::Handler challengeWithToken(std::string token);

} // namespace cf::testing
