#pragma once

// Common holds the news module's settings for the whole process: the news server's base URL and
// the token every news request carries. The module's root screen writes both when it opens;
// the request builders read the base URL anew for every request. Both start unset. Main thread
// only, so not locked.

#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"

class Common {
public:
    /// The one instance, made on first use.
    static const std::shared_ptr<Common>& shareInstance();

    const std::optional<std::string>& token() const { return m_token; }
    void setToken(std::optional<std::string> token) { m_token = std::move(token); }
    const std::optional<ns::URL>& webUrl() const { return m_webUrl; }
    void setWebUrl(std::optional<ns::URL> webUrl) { m_webUrl = std::move(webUrl); }

private:
    std::optional<std::string> m_token;
    std::optional<ns::URL> m_webUrl;
};
