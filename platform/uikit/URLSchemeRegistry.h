#pragma once

// The apps installed on the device, as far as opening URLs goes: a handler for each URL scheme
// it can open. The device comes with its own apps (the browser for "http" and "https", the app
// store for "itms" and "itms-apps", the phone, mail and messages for "tel", "mailto" and
// "sms"); a peer program (the messaging-app stand-in) or a test registers the scheme of another
// app. Opening a URL answers at once whether an app takes it; that app's handler then runs on
// the main run loop, as the other app would take it up after the switch. Every URL opened is
// recorded. Safe from any thread.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
template <class T> class NoDestructor;
}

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

    /// Whether an app takes the URL's scheme; false for a text without a scheme.
    bool canOpenURL(std::string_view url) const;
    /// Hands the URL to the app of its scheme (on the main run loop); false when none takes it.
    bool openURL(std::string_view url);
    /// The URLs opened, oldest first.
    std::vector<std::string> openedURLs() const;

    /// Back to the device's own apps, with no URL opened.
    void reset();

    /// The scheme of a URL in lower case ("http" of "HTTP://a"); empty when it has none.
    static std::string schemeOfURL(std::string_view url);

private:
    friend class ns::NoDestructor<URLSchemeRegistry>;
    URLSchemeRegistry();

    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::vector<std::string> m_opened;
};

} // namespace ui
