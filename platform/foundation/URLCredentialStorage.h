#pragma once

// ns::URLCredentialStorage keeps credentials per protection space, each space with at most one
// credential per user and an optional default one. The shared storage serves the whole process
// and may be used from any thread. Credentials with persistence None are not kept at all,
// session ones for the process's lifetime, and permanent ones also in a file of the sandbox
// that only the app may read (Library/Credentials/Credentials.plist, mode 0600, written
// atomically at each change), so that they come back at the next start.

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
    /// Forgets everything, the kept file's credentials too (tests).
    void removeAllCredentials();
    /// Forgets what is held in memory and reads the permanent credentials back from the
    /// sandbox, as the next start of the app does: session credentials are gone.
    void reload();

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
    // With the mutex held: binds the storage to the current sandbox, reading its file when the
    // sandbox changed (each test has its own).
    void ensureLoaded() const;
    void load() const;
    // With the mutex held: writes the permanent credentials.
    void save() const;

    mutable std::mutex m_mutex;
    // Loaded lazily by the const readers too.
    mutable std::string m_home;
    mutable std::vector<Entry> m_entries;
};

} // namespace ns
