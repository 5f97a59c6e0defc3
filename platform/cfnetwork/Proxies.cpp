#include "cfnetwork/Proxies.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Text.h"
#include "foundation/URL.h"

namespace cf {

namespace {

std::optional<std::string> environment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string(value);
    }
    return std::nullopt;
}

struct ProxyAddress {
    std::string scheme;
    std::string host;
    int port;
};

// "http://user:pass@host:8080/", "host:8080", "socks5://[::1]:1080": the scheme (or "http"),
// the host and the port (the scheme's usual one when none is written).
std::optional<ProxyAddress> parseProxy(std::string_view text)
{
    ProxyAddress address{"http", "", 0};
    if (size_t separator = text.find("://"); separator != std::string_view::npos) {
        address.scheme = ns::text::lowercase(text.substr(0, separator));
        text.remove_prefix(separator + 3);
    }
    text = text.substr(0, text.find('/'));
    if (size_t at = text.rfind('@'); at != std::string_view::npos)
        text.remove_prefix(at + 1);
    std::string_view port;
    if (text.starts_with("[")) {
        size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        address.host = std::string(text.substr(1, close - 1));
        if (text.size() > close + 1 && text[close + 1] == ':')
            port = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        address.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos)
            port = text.substr(colon + 1);
    }
    if (address.host.empty())
        return std::nullopt;
    if (!port.empty()) {
        address.port = std::atoi(std::string(port).c_str());
        if (address.port <= 0 || address.port > 65535)
            return std::nullopt;
    } else {
        address.port = address.scheme == "https"             ? 443
                       : address.scheme.starts_with("socks") ? 1080
                                                             : 80;
    }
    return address;
}

void setProxy(ns::Dictionary& settings, const char* enable, const char* hostKey,
              const char* portKey, const ProxyAddress& address)
{
    settings.set(enable, 1);
    settings.set(hostKey, address.host);
    settings.set(portKey, address.port);
}

// Whether `host` goes direct under the exceptions list.
bool isException(const std::string& host, const ns::Value& exceptions)
{
    const ns::Array* list = exceptions.ifArray();
    if (!list)
        return false;
    std::string name = ns::text::lowercase(host);
    for (const auto& item : *list) {
        std::string pattern = ns::text::lowercase(item.stringValue());
        if (pattern.starts_with("*."))
            pattern.erase(0, 1);
        if (pattern.empty())
            continue;
        if (pattern == "*")
            return true;
        std::string domain = pattern.starts_with(".") ? pattern.substr(1) : pattern;
        if (name == domain || (name.size() > domain.size() && name.ends_with("." + domain)))
            return true;
    }
    return false;
}

ns::Dictionary proxyEntry(const char* type, const ns::Value& host, const ns::Value& port)
{
    return ns::Dictionary{{kProxyTypeKey, type},
                          {kProxyHostNameKey, host.stringValue()},
                          {kProxyPortNumberKey, port.integerValue()}};
}

} // namespace

ns::Dictionary copySystemProxySettings()
{
    ns::Dictionary settings;
    // Only the lower-case name for plain HTTP: a CGI program gets its request's "Proxy" header
    // as HTTP_PROXY.
    if (auto value = environment({"http_proxy"}); value) {
        if (auto address = parseProxy(*value))
            setProxy(settings, kNetworkProxiesHTTPEnable, kNetworkProxiesHTTPProxy,
                     kNetworkProxiesHTTPPort, *address);
    }
    if (auto value = environment({"https_proxy", "HTTPS_PROXY"}); value) {
        if (auto address = parseProxy(*value))
            setProxy(settings, kNetworkProxiesHTTPSEnable, kNetworkProxiesHTTPSProxy,
                     kNetworkProxiesHTTPSPort, *address);
    }
    if (auto value = environment({"all_proxy", "ALL_PROXY"}); value) {
        auto address = parseProxy(*value);
        if (address && address->scheme.starts_with("socks"))
            setProxy(settings, kNetworkProxiesSOCKSEnable, kNetworkProxiesSOCKSProxy,
                     kNetworkProxiesSOCKSPort, *address);
    }
    if (auto value = environment({"no_proxy", "NO_PROXY"}); value) {
        ns::Array exceptions;
        std::string_view rest = *value;
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            while (!item.empty() && item.front() == ' ')
                item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ')
                item.remove_suffix(1);
            if (!item.empty())
                exceptions.push_back(std::string(item));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        settings.set(kNetworkProxiesExceptionsList, exceptions);
    }
    if (auto value = environment({"auto_proxy", "AUTO_PROXY"}); value) {
        settings.set(kNetworkProxiesProxyAutoConfigEnable, 1);
        settings.set(kNetworkProxiesProxyAutoConfigURLString, *value);
    }
    return settings;
}

std::optional<ns::Array> copyProxiesForURL(const ns::URL& url, const ns::Dictionary& settings)
{
    if (!url.host() || url.host()->empty())
        return std::nullopt;
    if (settings.get(kNetworkProxiesProxyAutoConfigEnable).boolValue()) {
        if (auto script = ns::URL::URLWithString(
                settings.get(kNetworkProxiesProxyAutoConfigURLString).stringValue())) {
            return ns::Array{ns::Dictionary{
                {kProxyTypeKey, kProxyTypeAutoConfigurationURL},
                {kProxyAutoConfigurationURLKey, std::make_shared<ns::URL>(*script)}}};
        }
    }
    ns::Array proxies;
    if (!isException(*url.host(), settings.get(kNetworkProxiesExceptionsList))) {
        std::string scheme = ns::text::lowercase(url.scheme());
        if (scheme == "http" && settings.get(kNetworkProxiesHTTPEnable).boolValue())
            proxies.push_back(proxyEntry(kProxyTypeHTTP, settings.get(kNetworkProxiesHTTPProxy),
                                         settings.get(kNetworkProxiesHTTPPort)));
        if (scheme == "https" && settings.get(kNetworkProxiesHTTPSEnable).boolValue())
            proxies.push_back(proxyEntry(kProxyTypeHTTPS, settings.get(kNetworkProxiesHTTPSProxy),
                                         settings.get(kNetworkProxiesHTTPSPort)));
        if (settings.get(kNetworkProxiesSOCKSEnable).boolValue())
            proxies.push_back(proxyEntry(kProxyTypeSOCKS, settings.get(kNetworkProxiesSOCKSProxy),
                                         settings.get(kNetworkProxiesSOCKSPort)));
    }
    if (proxies.empty())
        proxies.push_back(ns::Dictionary{{kProxyTypeKey, kProxyTypeNone}});
    return proxies;
}

} // namespace cf
