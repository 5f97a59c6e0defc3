#pragma once

// The analytics client's facade over device facts, identifiers, digests and string checks: most
// facts forward to TYANProtocolData, the fixed ones (the reported hardware address, the SDK
// version and type) and those built from settings (the application version, the session id) are
// made here, and JSON, URL encoding and compression forward to the shared utilities. Nothing is
// cached; stateless class operations callable from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Value.h"

class TYANUtil {
public:
    /// The identifier a device gives when it will not give a real one.
    static constexpr const char* kAllZeroIdentifier = "00000000-0000-0000-0000-000000000000";

    TYANUtil() = delete;

    // Facts of the device and the application (TYANProtocolData's).
    static std::string dateString();
    static std::string timeString();
    /// The vendor identifier's text; "" when the device has none.
    static std::string idfv();
    static std::string sharedUDIDString();
    static std::string deviceModelString();
    static std::string resolutionString();
    /// The main screen's bounds times its scale, truncated.
    static int32_t resolutionHeight();
    static int32_t resolutionWidth();
    static std::string osString();
    static std::string osVersionString();
    static bool isDeviceJailBreak();
    static std::string deviceJailBreakString();
    static bool isPad();
    static std::string accessString();
    static std::string carrierString();
    static std::string appPackageNameString();
    static std::string appDisplayNameString();
    static std::string appShortVersionString();
    static std::string countryString();
    static std::string languageString();
    static std::string timezoneString();
    /// The time zone's offset in whole hours, truncated toward zero.
    static int32_t timezone();

    // Facts made here.
    /// Never the hardware's: "02:00:00:00:00:00" on every device.
    static std::string deviceMacAddressString() { return "02:00:00:00:00:00"; }
    static std::string sdkVersionString() { return "3.6.4"; }
    static std::string sdkTypeString() { return "iOS"; }
    /// The settings' application version when set and not empty, else the bundle's build
    /// version; "" when both are missing.
    static std::string appVersionString();
    /// The advertising identifier's text, whatever the tracking setting; "" when the
    /// advertising framework or its class is missing.
    static std::string idfa();
    static bool isDebugging() { return true; }

    // Digests and hexadecimal.
    /// 32 upper-case hexadecimal digits.
    static std::string md5(std::string_view text);
    static ns::Data md5DataWithData(const ns::Data& data);
    /// The 16 digest bytes of the text's UTF-8 bytes.
    static std::array<uint8_t, 16> md5BytesWithString(std::string_view text);
    /// "%02x" per byte; "" for no bytes.
    static std::string bytesToHexString(std::span<const uint8_t> bytes);
    /// 40 lower-case hexadecimal digits.
    static std::string sha1WithData(const ns::Data& data);
    static std::string sha1WithString(std::string_view text);

    // Strings.
    /// The value, or "" for no value.
    static ns::Value returnCheck(const ns::Value& object);
    /// Absent, the null object, or a text of only white space and line breaks.
    static bool isEmptyString(const ns::Value& object);
    /// The longest prefix of whole characters within `bytesLength` UTF-8 bytes; the text itself
    /// when not even one character fits.
    static std::string getString(std::string_view text, int32_t bytesLength);
    /// A new session id: the MD5 of now, the application key and two random numbers.
    static std::string sessionId();
    /// Each UTF-16 unit one lower ("bcd" → "abc").
    static std::string umStringDecode(std::string_view text);

    // The shared utilities.
    static std::string urlEncode(std::string_view text);
    static std::optional<std::string> JSONFragment(const ns::Value& value);
    static ns::Value JSONValue(std::optional<std::string_view> text);
    static std::optional<ns::Data> deflatedData(const ns::Data& data);
    static std::optional<ns::Data> deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix,
                                                            int level, const ns::Data& source);
};
