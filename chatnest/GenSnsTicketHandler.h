#pragma once

// Turns the cached login record into a ticket for an app id. The cache is a keyed archive in the
// Library directory holding the record in base64: encrypted under the SDK's cache key, it is a
// 16-character ticket key followed by the device id. The ticket is the device id, the time, a
// random number, the app id and the bundle id, encrypted under the ticket key, in base64. One
// shared handler for the process. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class GenSnsTicketHandler {
public:
    using Text = std::optional<std::string>;

    static const std::shared_ptr<GenSnsTicketHandler>& shareGenSnsTicketHandlerInstance();

    /// The ticket; none without a readable login record of at least 17 characters.
    Text getSnsTicket(const std::string& appId);
    /// Replaces the cached login record (written atomically).
    void updateLoginInfo(const Text& loginInfo);
    /// The cached login record; none when there is no cache or it holds no text.
    Text getLoginInfo();
    std::string getCacheLoginInfoPath();
    /// Whole seconds since 1970.
    uint32_t genCurrentTime();

    /// The key the login record is encrypted under.
    static std::string cacheKey();
};
