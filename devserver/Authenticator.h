#pragma once

// devserver::Authenticator guards paths (or a proxy) with HTTP authentication, as a real server
// would: Basic, or Digest (MD5, qop "auth", nonces of its own) checked from the request alone.
// A request without valid credentials gets the challenge: 401 with "WWW-Authenticate" for a
// server, 407 with "Proxy-Authenticate" for a proxy. Test infrastructure only.

#include <memory>
#include <optional>
#include <string>

#include "devserver/Server.h"

namespace devserver {

class Authenticator {
public:
    enum class Scheme { Basic, Digest };
    enum class Party { Server, Proxy };

    Authenticator(Scheme scheme, Party party, std::string realm, std::string user,
                  std::string password);

    /// None when the request carries the right credentials, else the challenge to answer with.
    std::optional<Reply> check(const LoggedRequest& request) const;
    /// A handler that answers with `inner` once check() passes.
    Handler guard(Handler inner) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/// The MD5 of the text as 32 lower-case hex digits (digest authentication; the analytics
/// stand-in's checksums).
std::string md5Hex(const std::string& text);

} // namespace devserver
