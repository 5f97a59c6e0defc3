#pragma once

// ns::URLCredentialStorage keeps credentials per protection space, each space with at most one
// credential per user and an optional default one. The shared storage serves the whole process
// and may be used from any thread. Credentials are kept in memory for the process's lifetime
// whatever their persistence (those with persistence None are not kept at all).

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/URLCredential.h"
#include "foundation/URLProtectionSpace.h"

namespace ns {

class URLCredentialStorage {
public:
    /// The process's storage.
    static URLCredentialStorage& sharedCredentialStorage();

    /// The space's credentials by user name.
    std::map<std::string, URLCredential>
    credentialsForProtectionSpace(const URLProtectionSpace& space) const;
    /// Keeps `credential` for the space, replacing one of the same user.
    void setCredential(const URLCredential& credential,
                       const URLProtectionSpace& forProtectionSpace);
    /// Forgets the credential of the same user in the space (and as its default).
    void removeCredential(const URLCredential& credential,
                          const URLProtectionSpace& forProtectionSpace);
    /// The space's default credential, or none.
    std::optional<URLCredential>
    defaultCredentialForProtectionSpace(const URLProtectionSpace& space) const;
    /// Keeps `credential` for the space and makes it the space's default.
    void setDefaultCredential(const URLCredential& credential,
                              const URLProtectionSpace& forProtectionSpace);
    /// Forgets everything (tests).
    void removeAllCredentials();

private:
    struct Entry {
        URLProtectionSpace space;
        std::map<std::string, URLCredential> byUser;
        std::optional<std::string> defaultUser;
    };
    Entry* find(const URLProtectionSpace& space);
    const Entry* find(const URLProtectionSpace& space) const;
    // Keeps the credential under its user in the space's entry, made when missing. Call with
    // the mutex held.
    Entry& keep(const URLCredential& credential, const URLProtectionSpace& space);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace ns
