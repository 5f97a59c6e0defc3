#pragma once

// The apps installed on the device, as far as opening URLs goes: a handler for each URL scheme
// it can open. The device comes with its own apps (the browser for "http" and "https", the app
// store for "itms" and "itms-apps", the phone, mail and messages for "tel", "mailto" and
// "sms"); a test registers the scheme of another app in-process. Opening a URL answers at once
// whether an app takes it; that app's handler then runs on the main run loop, as the other app
// would take it up after the switch. Every URL opened is recorded. Safe from any thread.
//
// Apps in other processes: a process owns a scheme (ownScheme) by listening on a Unix datagram
// socket named "<scheme>.scheme" in the directory the pasteboards share (Pasteboard::directory,
// however long its path: a long one is reached through a descriptor of the directory);
// its main run loop hands every URL that arrives to the application's open-URL path
// (ApplicationLifecycle::openURL). Opening a URL whose scheme has no handler in this process
// sends it there, and answers true only when a living process took it; a socket left by a
// process that died takes nothing.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
class Error;
class FileDescriptorSource;
template <class T> class NoDestructor;
} // namespace ns

namespace ui {

class URLSchemeRegistry {
public:
    /// Receives the URL opened, on the main thread.
    using Handler = std::function<void(const std::string& url)>;

    static URLSchemeRegistry& shared();

    /// `handler` takes the URLs of `scheme` (compared without regard to case) from now on,
    /// replacing the handler before.
    void registerHandler(std::string_view scheme, Handler handler);
    /// No app takes the scheme any more.
    void unregisterHandler(std::string_view scheme);

    /// This process takes the URLs of `scheme` that other processes (and this one, when it has
    /// no handler for it) open: they reach ApplicationLifecycle::openURL on the main run loop.
    /// False when the socket cannot be made or a living process owns the scheme already (code
    /// EADDRINUSE), with one line saying why and naming the folder, in the log and in `error`;
    /// true when this process owns it already. Any folder path works. Call on the main thread.
    bool ownScheme(std::string_view scheme, std::optional<ns::Error>* error = nullptr);
    /// Stops listening for `scheme`; nothing when this process does not own it.
    void disownScheme(std::string_view scheme);

    /// Whether an app takes the URL's scheme: a handler here, or a living process that owns
    /// it; false for a text without a scheme.
    bool canOpenURL(std::string_view url) const;
    /// Hands the URL to the app of its scheme (on the main run loop, here or in the owning
    /// process); false when none takes it.
    bool openURL(std::string_view url);
    /// The URLs opened, oldest first.
    std::vector<std::string> openedURLs() const;

    /// Back to the device's own apps, with no URL opened and no scheme owned.
    void reset();

    /// The scheme of a URL in lower case ("http" of "HTTP://a"); empty when it has none.
    static std::string schemeOfURL(std::string_view url);

private:
    friend class ns::NoDestructor<URLSchemeRegistry>;
    URLSchemeRegistry();

    struct OwnedScheme {
        int fd = -1;
        std::string path;
        std::shared_ptr<ns::FileDescriptorSource> source;
    };
    static void closeOwned(OwnedScheme& owned);
    static void removeOwnedAtExit();

    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::vector<std::string> m_opened;
    std::map<std::string, OwnedScheme> m_owned;
    bool m_exitHandlerInstalled = false;
};

} // namespace ui
