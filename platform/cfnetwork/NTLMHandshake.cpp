/*
 * Tracks one NTLM exchange under a mutex. meetChallenge moves it from NegotiateSent to Challenged
 * or Over, and takeChallenge hands out the stored challenge once, moving to AuthenticateSent.
 */
#include "cfnetwork/NTLMHandshake.h"

#include <utility>

namespace cf {

NTLMHandshake::NTLMHandshake(ntlm::Account account) : m_account(std::move(account)) {}

std::optional<ntlm::Challenge> NTLMHandshake::takeChallenge()
{
    std::lock_guard lock(m_mutex);
    if (m_leg != Leg::Challenged)
        return std::nullopt;
    m_leg = Leg::AuthenticateSent;
    return std::exchange(m_challenge, std::nullopt);
}

NTLMHandshake::Met NTLMHandshake::meetChallenge(std::string_view token, std::string* failure)
{
    std::lock_guard lock(m_mutex);
    if (m_leg != Leg::NegotiateSent)
        return Met::NotAwaited;
    m_challenge = ntlm::readChallengeToken(token, failure);
    // An unreadable challenge ends the handshake, so every later challenge reports NotAwaited.
    m_leg = m_challenge ? Leg::Challenged : Leg::Over;
    return m_challenge ? Met::Kept : Met::Unreadable;
}

const ntlm::Account& NTLMHandshake::account() const
{
    return m_account;
}

} // namespace cf
