/*
 * Keeps credentials in a list of entries, one per protection space, each mapping user names to
 * credentials with an optional default user. Every public method takes the mutex, then calls
 * ensureLoaded. Changes go through keep into memory. When a permanent credential or a default mark
 * is touched, save rebuilds the whole file from the kept credentials. load and save use the same
 * dictionary keys, so what one writes the other reads back.
 */
#include "foundation/URLCredentialStorage.h"

#include <sys/stat.h>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"

namespace ns {

namespace {

constexpr const char* kCredentialsFolder = "Credentials";
constexpr const char* kCredentialsFile = "Credentials.plist";
// Passwords are in the file as they are: only the app's user may read it or list its folder.
constexpr int64_t kFilePermissions = 0600;
// Owner-only access for the folder; chmod runs after every creation attempt, so a folder that
// already existed is tightened too.
constexpr mode_t kFolderPermissions = 0700;

// Dictionary keys of one saved credential, shared by save, spaceFrom and load; renaming one makes
// files already on disk unreadable.
constexpr const char* kHostKey = "host";
constexpr const char* kPortKey = "port";
constexpr const char* kProtocolKey = "protocol";
constexpr const char* kProxyTypeKey = "proxyType";
constexpr const char* kRealmKey = "realm";
constexpr const char* kMethodKey = "authenticationMethod";
constexpr const char* kUserKey = "user";
constexpr const char* kPasswordKey = "password";
constexpr const char* kPersistenceKey = "persistence";
constexpr const char* kDefaultKey = "default";

// Only Permanent (2) and Synchronizable (3) go to the file; None, ForSession and any other number
// read back from a file stay out.
bool isKept(const URLCredential& credential)
{
    return credential.persistence() == URLCredentialPersistence::Permanent ||
           credential.persistence() == URLCredentialPersistence::Synchronizable;
}

std::string credentialsPath()
{
    return path::appendingPathComponent(
        path::appendingPathComponent(Sandbox::libraryDirectory(), kCredentialsFolder),
        kCredentialsFile);
}

// Rebuilds a space from a saved dictionary, or none when host or method is not a string. A string
// proxyType makes a proxy space even if a protocol is present; otherwise protocol must be a
// string. A realm that is not a string becomes none.
std::optional<URLProtectionSpace> spaceFrom(const Dictionary& entry)
{
    Value host = entry.get(kHostKey);
    Value method = entry.get(kMethodKey);
    Value realmText = entry.get(kRealmKey);
    Value type = entry.get(kProxyTypeKey);
    Value protocol = entry.get(kProtocolKey);
    if (!host.isString() || !method.isString())
        return std::nullopt;
    int port = entry.get(kPortKey).intValue();
    std::optional<std::string> realm;
    if (realmText.isString())
        realm = realmText.asString();
    if (type.isString())
        return URLProtectionSpace::proxySpace(host.asString(), port, type.asString(), realm,
                                              method.asString());
    if (!protocol.isString())
        return std::nullopt;
    return URLProtectionSpace(host.asString(), port, protocol.asString(), realm, method.asString());
}

} // namespace

URLCredentialStorage& URLCredentialStorage::sharedCredentialStorage()
{
    static NoDestructor<URLCredentialStorage> storage;
    return *storage;
}

// Compares the home directory on each call; only when it changed is memory cleared and the file
// read, so session credentials vanish on such a switch.
void URLCredentialStorage::ensureLoaded() const
{
    std::string home = Sandbox::homeDirectory();
    if (home == m_home)
        return;
    m_home = std::move(home);
    load();
}

void URLCredentialStorage::load() const
{
    m_entries.clear();
    std::string path = credentialsPath();
    if (!FileManager::defaultManager().fileExistsAtPath(path))
        return;
    std::optional<Error> error;
    auto list = PropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    const Array* entries = list ? list->ifArray() : nullptr;
    // A file that fails to parse, or whose top level is not an array, is logged and skipped,
    // leaving the storage empty.
    if (!entries) {
        log("URLCredentialStorage: the kept credentials in \"%s\" cannot be read (%s); starting "
            "without them",
            path, error ? error->localizedDescription() : std::string("not a list"));
        return;
    }
    // Bad entries are skipped one at a time: not a dictionary, no valid space, no string user or
    // password, or not permanent. One broken entry does not drop the rest.
    for (const Value& value : *entries) {
        const Dictionary* entry = value.ifDictionary();
        if (!entry)
            continue;
        auto space = spaceFrom(*entry);
        Value user = entry->get(kUserKey);
        Value password = entry->get(kPasswordKey);
        if (!space || !user.isString() || !password.isString())
            continue;
        auto persistence =
            static_cast<URLCredentialPersistence>(entry->get(kPersistenceKey).intValue());
        URLCredential credential(user.asString(), password.asString(), persistence);
        if (!isKept(credential))
            continue;
        // load runs from const readers but keep is non-const, hence the cast; two saved entries
        // for the same space and user merge, the later one winning.
        Entry& kept = const_cast<URLCredentialStorage*>(this)->keep(credential, *space);
        if (entry->get(kDefaultKey).boolValue())
            kept.defaultUser = user.asString();
    }
}

void URLCredentialStorage::save() const
{
    Array list;
    // Only kept credentials are written, so a session credential never reaches the file, and
    // neither does a default mark on a session-only user.
    for (const auto& entry : m_entries) {
        for (const auto& [user, credential] : entry.byUser) {
            if (!isKept(credential))
                continue;
            const URLProtectionSpace& space = entry.space;
            Dictionary item{{kHostKey, space.host()},
                            {kPortKey, space.port()},
                            {kMethodKey, space.authenticationMethod()},
                            {kUserKey, user},
                            {kPasswordKey, credential.password()},
                            {kPersistenceKey, static_cast<int64_t>(credential.persistence())},
                            {kDefaultKey, entry.defaultUser == user}};
            // Optional fields are written only when present; spaceFrom relies on this, telling a
            // proxy space by the presence of proxyType.
            if (space.protocol())
                item.set(kProtocolKey, *space.protocol());
            if (space.proxyType())
                item.set(kProxyTypeKey, *space.proxyType());
            if (space.realm())
                item.set(kRealmKey, *space.realm());
            list.push_back(std::move(item));
        }
    }
    std::string path = credentialsPath();
    std::string folder = path::deletingLastPathComponent(path);
    auto& files = FileManager::defaultManager();
    std::optional<Error> error;
    bool written = files.createDirectoryAtPath(folder, true, &error);
    if (written) {
        ::chmod(folder.c_str(), kFolderPermissions);
        std::optional<Data> bytes = PropertyListSerialization::dataWithPropertyList(
            list, PropertyListFormat::Binary, &error);
        written = bytes &&
                  files.createFileAtPath(
                      path, *bytes, Dictionary{{kFilePosixPermissions, kFilePermissions}}, &error);
    }
    // Failures are only logged: the change still holds in memory for this process although the
    // file was not updated.
    if (!written) {
        log("URLCredentialStorage: could not keep the permanent credentials: %s",
            error ? error->localizedDescription() : std::string("unknown failure"));
    }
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
    // Entries are appended here and removed only by removeAllCredentials or a reload, so a space
    // emptied by removeCredential keeps its entry.
    if (!entry)
        entry = &m_entries.emplace_back(Entry{space, {}, std::nullopt});
    entry->byUser.insert_or_assign(credential.user(), credential);
    return *entry;
}

std::map<std::string, URLCredential>
URLCredentialStorage::credentialsForProtectionSpace(const URLProtectionSpace& space) const
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    if (const Entry* entry = find(space))
        return entry->byUser;
    return {};
}

void URLCredentialStorage::setCredential(const URLCredential& credential,
                                         const URLProtectionSpace& forProtectionSpace)
{
    // Persistence None returns before locking: nothing is stored, and an existing credential of
    // the same user stays as it was.
    if (credential.persistence() == URLCredentialPersistence::None)
        return;
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    // The file is also rewritten when a permanent credential is replaced by a session one.
    // Example: permanent "ann" replaced by ForSession "ann" gives replacedKept true, and save
    // writes the list without ann's old password.
    bool replacedKept = false;
    if (const Entry* entry = find(forProtectionSpace)) {
        auto previous = entry->byUser.find(credential.user());
        replacedKept = previous != entry->byUser.end() && isKept(previous->second);
    }
    keep(credential, forProtectionSpace);
    if (isKept(credential) || replacedKept)
        save();
}

void URLCredentialStorage::removeCredential(const URLCredential& credential,
                                            const URLProtectionSpace& forProtectionSpace)
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    Entry* entry = find(forProtectionSpace);
    if (!entry)
        return;
    auto stored = entry->byUser.find(credential.user());
    if (stored == entry->byUser.end())
        return;
    // Whether the removed credential was on file decides the rewrite; removing a session
    // credential leaves the file untouched.
    bool kept = isKept(stored->second);
    entry->byUser.erase(stored);
    if (entry->defaultUser == credential.user())
        entry->defaultUser.reset();
    if (kept)
        save();
}

std::optional<URLCredential>
URLCredentialStorage::defaultCredentialForProtectionSpace(const URLProtectionSpace& space) const
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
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
    ensureLoaded();
    // Stores the credential, replacing one of the same user, before marking it default. A session
    // credential is stored too, but save writes no mark for it.
    Entry& entry = keep(credential, forProtectionSpace);
    entry.defaultUser = credential.user();
    // The default mark of the space is in the file with its permanent credentials.
    save();
}

void URLCredentialStorage::removeAllCredentials()
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    // Saving an empty list rewrites the file with no credentials rather than deleting it.
    m_entries.clear();
    save();
}

void URLCredentialStorage::reload()
{
    std::lock_guard lock(m_mutex);
    // Setting the home before load keeps the next ensureLoaded from reading the file again.
    m_home = Sandbox::homeDirectory();
    load();
}

} // namespace ns
