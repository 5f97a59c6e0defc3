/*
 * Gives a credential value equality over user, password and persistence, a log text that shows
 * only the user, and a hash that agrees with that equality.
 */
#include "foundation/URLCredential.h"

#include <functional>

namespace ns {

URLCredential::URLCredential(std::string user, std::string password,
                             URLCredentialPersistence persistence)
    : m_user(std::move(user)), m_password(std::move(password)), m_persistence(persistence)
{}

bool URLCredential::operator==(const URLCredential& other) const
{
    return m_user == other.m_user && m_password == other.m_password &&
           m_persistence == other.m_persistence;
}

std::string URLCredential::description() const
{
    // The password never goes into logs.
    return "<NSURLCredential: user=" + m_user + ">";
}

bool URLCredential::isEqual(const Object& other) const
{
    auto* credential = dynamic_cast<const URLCredential*>(&other);
    return credential && *credential == *this;
}

size_t URLCredential::hash() const
{
    // Hashing the user alone agrees with operator==, since equal credentials share a user;
    // credentials that differ only in password or persistence collide.
    return std::hash<std::string>{}(m_user);
}

} // namespace ns
