#pragma once

// What the analytics client reports about the device and the application, asked of the platform
// afresh at every call: dates and times, the device's model, system, screen, orientation,
// identifiers and network access, the bundle's names and versions, the locale's country and
// language and the time zone. Stateless class operations, callable from any thread. The client
// reaches most of them through TYANUtil.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TYANProtocolData {
public:
    /// The paths whose presence marks a modified (jailbroken) system.
    static const std::vector<std::string>& jailBreakMarkers();

    TYANProtocolData() = delete;

    /// Now in the default time zone: "yyyy-MM-dd", "HH:mm:ss", "HH:mm:ss.SSS".
    static std::string dateString();
    static std::string timeString();
    static std::string timeMSString();
    /// The location is not reported: always "".
    static std::string latString() { return ""; }
    static std::string lngString() { return ""; }
    /// The vendor identifier's text (36 upper-case characters); "" when the device has none.
    static std::string deviceIDVendorString();
    /// The Wi-Fi interface's hardware address, "%02X:…"; none, after a printed line, when it
    /// cannot be read.
    static std::optional<std::string> deviceMacString();
    /// The shared device identifier; "" when working it out failed.
    static std::string sharedUDIDString();
    static std::string UUIDString();
    /// The MD5 of a fresh UUID's text, 32 upper-case digits.
    static std::string UUIDMD5String();
    /// The hardware model ("hw.machine"); "" when unknown.
    static std::string deviceModelString();
    /// The screen mode's size in pixels, height first: "1334 x 750".
    static std::string resolutionString();
    static std::string osString() { return "iOS"; }
    static std::string osVersionString();
    static std::string cpuString() { return ""; }
    /// "0" held upright (either way up), "1" otherwise (unknown included).
    static std::string orientationString();
    /// Whether one of the marker paths of a modified system exists.
    static bool isDeviceJailBreak();
    /// "YES" or "NO".
    static std::string deviceJailBreakString();
    static bool isPad();
    /// "WiFi" on a simulator or with "en0" up, "CellNetwork" with another IPv4 interface up,
    /// "" with none.
    static std::string accessString();
    /// The cellular carrier's name, found through the telephony classes by name; "" without
    /// them.
    static std::string carrierString();
    /// The Info dictionary's texts; "" when absent.
    static std::string appPackageNameString();
    static std::string appDisplayNameString();
    static std::string appBundleVersionString();
    static std::string appShortVersionString();
    /// The current locale's two-letter country; "" when it has none.
    static std::string countryString();
    /// The most preferred language's tag; "" when there is none.
    static std::string languageString();
    /// The time zone's offset from GMT in whole hours, truncated toward zero ("-3" for -3:30).
    static std::string timezoneString();
    /// The time zone's offset in whole hours, as timezoneString.
    static int timezoneHours();
    /// The MD5 of the text's UTF-8 bytes up to the first zero byte, 32 upper-case digits.
    static std::string md5Value(std::string_view text);

    /// Where a path of the system's own folders (frameworks, marker paths) is found: under the
    /// root a test set, else as it stands.
    static std::string systemPath(std::string_view path);
    /// Tests: the folder that stands for the system's root (none: the real one).
    static void setSystemRootForTesting(std::optional<std::string> root);
};
