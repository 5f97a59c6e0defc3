#pragma once

// devserver::NTLMAuthenticator guards paths of a Server or WireServer, or a WireServer in proxy
// mode (its proxyGate), with NTLM as a Windows server does: a request without credentials gets
// 401 (407 for a proxy) "NTLM"; a negotiate message gets the challenge with a fresh server
// challenge, kept for that connection alone; an authenticate message is checked against the
// account's password by recomputing its NTLMv2 proof, and authenticates its connection when it
// matches. Requests on an authenticated connection pass without credentials. Its messages are read
// and written here on OpenSSL alone, independent of the client's code, so that it checks the
// client. User and domain names compare in ASCII case only. Test infrastructure only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/Server.h"

namespace devserver {

class NTLMAuthenticator {
public:
    enum class Party { Server, Proxy };

    struct Options {
        Party party = Party::Server;
        /// The one account it knows.
        std::string user;
        std::string domain;
        std::string password;
        /// Put the server's time in the challenge's target information (as servers since
        /// Windows Vista do), this one when set, else the system clock's.
        bool sendTimestamp = true;
        std::optional<uint64_t> timestamp;
        /// Ask the client to close the connection with the challenge ("Connection: close"), as a
        /// server that forgets its challenges between connections would.
        bool closeWithChallenge = false;
        /// Close the connection without a byte of answer when the first authenticate message
        /// comes, as a server that goes away between the legs would.
        bool dropFirstAuthenticate = false;
        /// Write challenges as a proxy's NTLM helper does: the fixed part alone, without target
        /// information, and an empty target name whose offset lies past the message.
        bool helperChallenge = false;
    };

    /// One NTLM message it received.
    struct Leg {
        int connectionId = 0;
        /// 1 negotiate, 3 authenticate; 0 for a token it could not read.
        int type = 0;
        /// For an authenticate message: what it named, and whether it passed (else why not).
        std::string user;
        std::string domain;
        std::string workstation;
        bool accepted = false;
        std::string refusal;
        /// The NTLMv2 blob's time and whether it repeated the challenge's target information.
        uint64_t timestamp = 0;
        bool echoedTargetInfo = false;
    };

    explicit NTLMAuthenticator(Options options);

    /// None when the request may pass (its connection is authenticated, or its authenticate
    /// message checks out), else the reply to send: a challenge, a refusal, or none at all.
    std::optional<Reply> check(const LoggedRequest& request) const;
    /// A handler that answers with `inner` once check() passes.
    Handler guard(Handler inner) const;

    /// Every NTLM message received so far, in order.
    std::vector<Leg> legs() const;
    /// The authenticate messages among them.
    std::vector<Leg> authenticateLegs() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
