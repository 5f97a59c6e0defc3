#pragma once

// Platform-internal: where one request stands in an NTLM handshake with one party (the server
// or a proxy). NTLM authenticates a connection: the server's challenge (type 2) may be answered
// only by the request that sent the negotiate message (type 1), on the connection it went over.
// An authentication object stands for the credentials and may be shared by many requests (a
// session store holds one), so the handshake's state lives here, with the request message: the
// copy a read stream sends shares it, so the challenge that stream meets waits here for this
// request's next application of credentials, and for nobody else's. Safe from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cfnetwork/NTLMMessages.h"

namespace cf {

class NTLMHandshake {
public:
    /// A handshake whose negotiate message is going out with `account`'s credentials.
    explicit NTLMHandshake(ntlm::Account account);

    /// The challenge waiting for its answer, taken out (a challenge is answered once): the
    /// authenticate message goes next. None when no challenge waits.
    std::optional<ntlm::Challenge> takeChallenge();
    enum class Met : uint8_t {
        /// The challenge answers the negotiate message: it waits for its answer.
        Kept,
        /// It answers the negotiate message but does not read (the reason in `failure`): the
        /// handshake is over.
        Unreadable,
        /// No negotiate message waited for it: it is not this handshake's next leg.
        NotAwaited,
    };
    /// A challenge `token` of this party met by the stream that carried this request.
    Met meetChallenge(std::string_view token, std::string* failure);
    /// The account of the credentials that started the handshake.
    const ntlm::Account& account() const;

private:
    mutable std::mutex m_mutex;
    const ntlm::Account m_account;
    enum class Leg : uint8_t { NegotiateSent, Challenged, AuthenticateSent, Over };
    Leg m_leg = Leg::NegotiateSent;
    std::optional<ntlm::Challenge> m_challenge;
};

} // namespace cf
