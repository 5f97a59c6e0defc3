#include "foundation/URLCredentialStorage.h"

#include "foundation/NoDestructor.h"

namespace ns {

URLCredentialStorage& URLCredentialStorage::sharedCredentialStorage()
{
    static NoDestructor<URLCredentialStorage> storage;
    return *storage;
}

URLCredentialStorage::Entry* URLCredentialStorage::find(const URLProtectionSpace& space)
{
    for (auto& entry : m_entries) {
        if (entry.space == space)
            return &entry;
    }
    return nullptr;
}

const URLCredentialStorage::Entry* URLCredentialStorage::find(const URLProtectionSpace& space) const
{
    return const_cast<URLCredentialStorage*>(this)->find(space);
}

URLCredentialStorage::Entry& URLCredentialStorage::keep(const URLCredential& credential,
                                                        const URLProtectionSpace& space)
{
    Entry* entry = find(space);
    if (!entry)
        entry = &m_entries.emplace_back(Entry{space, {}, std::nullopt});
    entry->byUser.insert_or_assign(credential.user(), credential);
    return *entry;
}

std::map<std::string, URLCredential>
URLCredentialStorage::credentialsForProtectionSpace(const URLProtectionSpace& space) const
{
    std::lock_guard lock(m_mutex);
    if (const Entry* entry = find(space))
        return entry->byUser;
    return {};
}

void URLCredentialStorage::setCredential(const URLCredential& credential,
                                         const URLProtectionSpace& forProtectionSpace)
{
    if (credential.persistence() == URLCredentialPersistence::None)
        return;
    std::lock_guard lock(m_mutex);
    keep(credential, forProtectionSpace);
}

void URLCredentialStorage::removeCredential(const URLCredential& credential,
                                            const URLProtectionSpace& forProtectionSpace)
{
    std::lock_guard lock(m_mutex);
    Entry* entry = find(forProtectionSpace);
    if (!entry)
        return;
    entry->byUser.erase(credential.user());
    if (entry->defaultUser == credential.user())
        entry->defaultUser.reset();
}

std::optional<URLCredential>
URLCredentialStorage::defaultCredentialForProtectionSpace(const URLProtectionSpace& space) const
{
    std::lock_guard lock(m_mutex);
    const Entry* entry = find(space);
    if (!entry || !entry->defaultUser)
        return std::nullopt;
    auto found = entry->byUser.find(*entry->defaultUser);
    if (found == entry->byUser.end())
        return std::nullopt;
    return found->second;
}

void URLCredentialStorage::setDefaultCredential(const URLCredential& credential,
                                                const URLProtectionSpace& forProtectionSpace)
{
    if (credential.persistence() == URLCredentialPersistence::None)
        return;
    std::lock_guard lock(m_mutex);
    keep(credential, forProtectionSpace).defaultUser = credential.user();
}

void URLCredentialStorage::removeAllCredentials()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace ns
