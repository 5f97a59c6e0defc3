/*
 * Holds the process's cookies in one vector kept in creation order, oldest first, behind a mutex
 * that every public method takes before calling ensureLoaded. ensureLoaded reloads from the
 * sandbox's property list whenever the sandbox home differs from the one last loaded, so the
 * vector always belongs to the current sandbox. Changes go through store, which reports whether a
 * cookie with an expiry was added, replaced or removed, and only then does save rewrite the whole
 * file from the vector. Session and expired cookies are never written, and expired or session
 * entries are dropped when read.
 */
#include "foundation/HTTPCookieStorage.h"

#include <algorithm>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace ns {

namespace {

constexpr const char* kCookiesFolder = "Cookies";
constexpr const char* kCookiesFile = "Cookies.plist";
// Kept beside the platform's own properties of each stored cookie, so that the order of the
// "Cookie" field survives a restart.
constexpr const char* kCreatedKey = "Created";

// Builds <library>/Cookies/Cookies.plist; load and save both go through it, so the file is read
// from where it was written.
std::string cookiesPath(const std::string& library)
{
    return path::appendingPathComponent(path::appendingPathComponent(library, kCookiesFolder),
                                        kCookiesFile);
}

} // namespace

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage()
{
    static NoDestructor<HTTPCookieStorage> storage;
    return *storage;
}

void HTTPCookieStorage::ensureLoaded()
{
    std::string home = Sandbox::homeDirectory();
    // Comparing homes rather than keeping a loaded flag means a switch of sandbox between calls
    // discards the cookies in memory, session ones included, and reads the new sandbox's file.
    if (home == m_home)
        return;
    m_home = std::move(home);
    load();
}

void HTTPCookieStorage::load()
{
    // Cleared first, so a missing or unreadable file leaves the storage empty rather than holding
    // the previous sandbox's cookies.
    m_cookies.clear();
    std::string path = cookiesPath(Sandbox::libraryDirectory());
    if (!FileManager::defaultManager().fileExistsAtPath(path))
        return;
    std::optional<Error> error;
    auto list = PropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    // A file that parses but is not an array is handled like an unreadable one: logged and
    // ignored.
    const Array* entries = list ? list->ifArray() : nullptr;
    if (!entries) {
        log("HTTPCookieStorage: the kept cookies in \"%s\" cannot be read (%s); starting "
            "without them",
            path, error ? error->localizedDescription() : std::string("not a list"));
        return;
    }
    // Entries are appended in file order; save writes them in the vector's creation order, so the
    // loaded vector comes back sorted when every entry carries its Created date.
    for (const Value& entry : *entries) {
        const Dictionary* properties = entry.ifDictionary();
        if (!properties)
            continue;
        auto cookie = HTTPCookie::cookieWithProperties(*properties);
        if (!cookie || cookie->isSessionOnly() || cookie->isExpired())
            continue;
        // Without a Created date the cookie keeps the creation date cookieWithProperties gave it.
        if (Value created = properties->get(kCreatedKey); created.isDate())
            cookie->setCreationDate(created.asDate());
        m_cookies.push_back(std::move(*cookie));
    }
}

void HTTPCookieStorage::save()
{
    Array entries;
    for (const auto& cookie : m_cookies) {
        // Session cookies stay in memory only, and expired ones are left out so the file does not
        // keep dead entries.
        if (cookie.isSessionOnly() || cookie.isExpired())
            continue;
        Dictionary properties = cookie.properties();
        properties.set(kCreatedKey, cookie.creationDate());
        entries.push_back(std::move(properties));
    }
    std::string library = Sandbox::libraryDirectory();
    std::string path = cookiesPath(library);
    auto& files = FileManager::defaultManager();
    std::optional<Error> error;
    // The folder holding the file is created before writing; either failure is only logged, and
    // the cookies in memory stay as they are.
    if (!files.createDirectoryAtPath(path::deletingLastPathComponent(path), true, &error) ||
        !PropertyListSerialization::writePropertyList(entries, path, PropertyListFormat::Binary,
                                                      &error)) {
        log("HTTPCookieStorage: could not keep the cookies: %s",
            error ? error->localizedDescription() : std::string("unknown failure"));
    }
}

void HTTPCookieStorage::removeExpired()
{
    // Only trims memory; the file is not rewritten here, and load skips expired entries anyway.
    std::erase_if(m_cookies, [](const HTTPCookie& cookie) { return cookie.isExpired(); });
}

bool HTTPCookieStorage::store(const HTTPCookie& cookie)
{
    // Becomes true when either the replaced cookie or the new one has an expiry, since only those
    // are in the file.
    bool keptChanged = false;
    auto existing = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const HTTPCookie& stored) {
        return stored.isSameCookie(cookie);
    });
    std::optional<Date> firstCreated;
    if (existing != m_cookies.end()) {
        keptChanged = !existing->isSessionOnly();
        firstCreated = existing->creationDate();
        // The old entry is removed before the expiry check, so an already expired cookie acts as a
        // deletion of its name, domain and path.
        m_cookies.erase(existing);
    }
    if (cookie.isExpired())
        return keptChanged;
    HTTPCookie stored = cookie;
    // A replaced cookie keeps its place in the order of the "Cookie" field.
    if (firstCreated)
        stored.setCreationDate(*firstCreated);
    keptChanged = keptChanged || !stored.isSessionOnly();
    // upper_bound puts the cookie after every stored one with the same creation date, so ties keep
    // arrival order. Example: stored dates 1, 2, 2, 3 and a new cookie dated 2 lands at index 3.
    auto position = std::upper_bound(m_cookies.begin(), m_cookies.end(), stored,
                                     [](const HTTPCookie& a, const HTTPCookie& b) {
                                         return a.creationDate() < b.creationDate();
                                     });
    m_cookies.insert(position, std::move(stored));
    return keptChanged;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies()
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    removeExpired();
    // Returns a copy, so callers never see later changes and need no lock.
    return m_cookies;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url)
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    removeExpired();
    std::vector<HTTPCookie> matching;
    for (const auto& cookie : m_cookies) {
        if (cookie.matchesURL(url))
            matching.push_back(cookie);
    }
    // Stored oldest first, so a stable sort by path length keeps age order within a length.
    std::stable_sort(
        matching.begin(), matching.end(),
        [](const HTTPCookie& a, const HTTPCookie& b) { return a.path().size() > b.path().size(); });
    return matching;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    if (store(cookie))
        save();
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies,
                                   const std::optional<URL>& forURL)
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    bool keptChanged = false;
    // Without forURL every cookie is stored; with a URL that has no host, none is.
    for (const auto& cookie : cookies) {
        // A cookie for another site than the response's is not the response's to set; its path
        // does not matter (a page may set cookies for other paths of its host).
        if (forURL && (!forURL->host() || !cookie.domainMatches(*forURL->host())))
            continue;
        // store is written first so that it runs for each accepted cookie even after keptChanged
        // is already true.
        keptChanged = store(cookie) || keptChanged;
    }
    // One save covers the whole batch.
    if (keptChanged)
        save();
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    auto existing = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const HTTPCookie& stored) {
        return stored.isSameCookie(cookie);
    });
    if (existing == m_cookies.end())
        return;
    // Read before the erase, which invalidates existing; removing a session cookie needs no write.
    bool kept = !existing->isSessionOnly();
    m_cookies.erase(existing);
    if (kept)
        save();
}

void HTTPCookieStorage::reload()
{
    std::lock_guard lock(m_mutex);
    // Setting m_home here keeps the next ensureLoaded from reading the same file a second time.
    m_home = Sandbox::homeDirectory();
    load();
}

} // namespace ns
