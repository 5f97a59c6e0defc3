#pragma once

// ns::URLCredential is a user name and password with how long it may be kept: not at all, for
// the session, or permanently. Authentication challenges are answered with one.

#include <optional>
#include <string>

#include "foundation/Object.h"

namespace ns {

/// The platform's persistence values.
enum class URLCredentialPersistence : unsigned {
    None = 0,
    ForSession = 1,
    Permanent = 2,
    Synchronizable = 3,
};

class URLCredential : public Object {
public:
    /// credentialWithUser:password:persistence:
    URLCredential(std::string user, std::string password, URLCredentialPersistence persistence);

    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    bool hasPassword() const { return true; }
    URLCredentialPersistence persistence() const { return m_persistence; }

    bool operator==(const URLCredential& other) const;
    std::string className() const override { return "NSURLCredential"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    size_t hash() const override;

private:
    std::string m_user;
    std::string m_password;
    URLCredentialPersistence m_persistence;
};

} // namespace ns
