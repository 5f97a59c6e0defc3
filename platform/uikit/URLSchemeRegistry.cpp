#include "uikit/URLSchemeRegistry.h"

#include <algorithm>
#include <cctype>

#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"

namespace ui {

namespace {

// The schemes the device's own apps take; they show the URL, which the record keeps.
constexpr const char* kBuiltInSchemes[] = {"http", "https",  "itms", "itms-apps",
                                           "tel",  "mailto", "sms"};

const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { URLSchemeRegistry::shared().reset(); });
    return true;
}();

} // namespace

URLSchemeRegistry& URLSchemeRegistry::shared()
{
    static ns::NoDestructor<URLSchemeRegistry> registry;
    return *registry;
}

URLSchemeRegistry::URLSchemeRegistry()
{
    reset();
}

std::string URLSchemeRegistry::schemeOfURL(std::string_view url)
{
    // A scheme is a letter followed by letters, digits, "+", "-" or ".", then ":".
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return ns::text::asciiLowercase(url.substr(0, colon));
}

void URLSchemeRegistry::registerHandler(std::string_view scheme, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[ns::text::asciiLowercase(scheme)] = std::move(handler);
}

void URLSchemeRegistry::unregisterHandler(std::string_view scheme)
{
    std::lock_guard lock(m_mutex);
    m_handlers.erase(ns::text::asciiLowercase(scheme));
}

bool URLSchemeRegistry::canOpenURL(std::string_view url) const
{
    std::string scheme = schemeOfURL(url);
    std::lock_guard lock(m_mutex);
    return !scheme.empty() && m_handlers.contains(scheme);
}

bool URLSchemeRegistry::openURL(std::string_view url)
{
    std::string scheme = schemeOfURL(url);
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        auto found = scheme.empty() ? m_handlers.end() : m_handlers.find(scheme);
        if (found == m_handlers.end())
            return false;
        handler = found->second;
        m_opened.emplace_back(url);
    }
    if (handler)
        ns::RunLoop::main()->perform(
            [handler = std::move(handler), opened = std::string(url)] { handler(opened); });
    return true;
}

std::vector<std::string> URLSchemeRegistry::openedURLs() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void URLSchemeRegistry::reset()
{
    (void)kRegisteredReset;
    std::lock_guard lock(m_mutex);
    m_handlers.clear();
    for (const char* scheme : kBuiltInSchemes)
        m_handlers[scheme] = nullptr;
    m_opened.clear();
}

} // namespace ui
