#pragma once

// ns::HTTPCookieStorage keeps the process's cookies: URL connections store those of every
// response and send the matching ones with every request (unless the request turns cookie
// handling off), and the HTTP libraries read and write it directly. One cookie per name, domain
// and path: a newer one replaces it, an expired one deletes it.
//
// Cookies with an expiry are kept in the sandbox (Library/Cookies/Cookies.plist, written
// atomically at each change) and come back at the next start; session cookies live only as
// long as the process. The shared storage may be used from any thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/HTTPCookie.h"

namespace ns {

class URL;

class HTTPCookieStorage {
public:
    /// The process's storage, reading the kept cookies of the sandbox on first use.
    static HTTPCookieStorage& sharedHTTPCookieStorage();

    /// Every cookie that has not expired, oldest first.
    std::vector<HTTPCookie> cookies();
    /// The cookies that go along with a request for `url` (host, path, scheme), longer paths
    /// first, then oldest first: the order of the "Cookie" field.
    std::vector<HTTPCookie> cookiesForURL(const URL& url);
    /// Stores a cookie (replacing the one of its name, domain and path; an expired one only
    /// deletes that).
    void setCookie(const HTTPCookie& cookie);
    /// Stores the cookies of a response for `forURL` (setCookies:forURL:mainDocumentURL: with no
    /// main document): those whose domain the URL's host does not belong to are refused.
    void setCookies(const std::vector<HTTPCookie>& cookies, const std::optional<URL>& forURL);
    /// Removes the stored cookie of the same name, domain and path.
    void deleteCookie(const HTTPCookie& cookie);

    /// Forgets the cookies held in memory and reads the kept ones back from the sandbox, as the
    /// next start of the app does: session cookies are gone.
    void reload();

    HTTPCookieStorage(const HTTPCookieStorage&) = delete;
    HTTPCookieStorage& operator=(const HTTPCookieStorage&) = delete;

private:
    template <class T> friend class NoDestructor;
    HTTPCookieStorage() = default;

    // With the mutex held: binds the storage to the current sandbox, reading its file when the
    // sandbox changed (each test has its own).
    void ensureLoaded();
    void load();
    // With the mutex held: writes the cookies that have an expiry.
    void save();
    // With the mutex held; answers whether a kept (non-session) cookie changed.
    bool store(const HTTPCookie& cookie);
    void removeExpired();

    std::mutex m_mutex;
    std::string m_home;
    std::vector<HTTPCookie> m_cookies;
};

} // namespace ns
