#pragma once

// Small helpers of the Chatnest SDK: the URLs that open Chatnest or the app, the installed and
// system-version tests, the screen-scale test, the property-list form of the pasteboard
// exchange, the version Chatnest advertises, and the SDK's own lenient base64. The system
// version and the screen scale are measured once and kept, since every send and receive asks.
// Main thread only.

#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

class ChatnestApiUtil {
public:
    ChatnestApiUtil() = delete;

    using Text = std::optional<std::string>;

    /// The Chatnest app's scheme and the named pasteboard where it publishes its version.
    static constexpr const char* kChatnestScheme = "chatnest";
    static constexpr const char* kSDKInfoPasteboardName = "chatnest_sdk_infomation";
    /// The pasteboard type every exchange pasteboard stores its property list under.
    static constexpr const char* kContentType = "content";

    /// Whether the system version (its leading decimal number, 7.1 for "7.1.2") is above 6.9.
    static bool isiOS7plus();
    /// Whether the main screen's scale is exactly 2.
    static bool is2xScreen();

    /// The property list the data holds; absent for no data or data that does not parse.
    static ns::Value propertyListFromData(const std::optional<ns::Data>& data);
    /// The value as a binary property list; none for an absent value or one a list cannot hold.
    static std::optional<ns::Data> dataFromPropertyList(const ns::Value& propertyList);

    /// "chatnest://app/<id>/", and with the extra text appended unchanged.
    static std::optional<ns::URL> getChatnestUrl(const Text& appId);
    static std::optional<ns::URL> getChatnestUrl(const Text& appId, const Text& extraUrl);
    /// "<id>://".
    static std::optional<ns::URL> getAppUrl(const Text& appId);
    /// Whether the URL's text begins with "<id>://".
    static bool isAppOpenUrl(const ns::URL& url, const Text& appId);
    /// Whether the device can open "<id>://".
    static bool isAppInstalledWithCatchException(const Text& appId);
    static bool isAppInstalledWithoutCatchException(const Text& appId);
    /// Opens "<id>://"; the platform's answer.
    static bool launchApp(const Text& appId);
    /// "<id>://platformId=chatnest", and with "/" and the arguments when there are any.
    static std::optional<ns::URL> getAppUrlWithPlatformId(const Text& appId);
    static std::optional<ns::URL> getAppUrlWithPlatformId(const Text& appId, const Text& otherArgs);
    /// Whether the device can open "chatnest://".
    static bool isCXAppSupportApi();
    /// The "version" Chatnest published on its version pasteboard, or none.
    static Text _internal_getSDKVersion();
    /// That version; else "1.0" when Chatnest answers its scheme, else "".
    static std::string getSDKVersion();

    /// Base64 of the text's UTF-8 bytes; none for no or empty text.
    static Text EncodeBase64(const Text& text);
    /// Base64 of the bytes; none for no or empty data.
    static Text NsDataEncodeBase64(const std::optional<ns::Data>& data);
    /// The bytes of whole groups of four characters, characters outside the alphabet counting
    /// as 0, less one byte per trailing "="; none for no text or no bytes.
    static std::optional<ns::Data> DecodeWithBase64(const Text& text);
    /// The decoded bytes as UTF-8 text up to the first zero byte; none as above or when they are
    /// not UTF-8.
    static Text DecodeBase64(const Text& text);
};
