/*
 * Answers questions about the device, the application, the locale and the time by asking the
 * platform on each call. Only two things persist between calls: the date and time text, and the
 * test root. The time strings come from formattedNow, whose per-thread cache keeps one formatter
 * per pattern and reuses the last text until the clock's unit moves on. Paths into system folders
 * pass through systemPath, which puts a mutex-guarded test root in front of them; a per-test reset
 * registered at load clears that root. The optional telephony framework is loaded by path, and its
 * classes are reached by name through runtime messaging.
 */
#include "analytics/TYANProtocolData.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>

#include "analytics/TYANSharedUDID.h"
#include "commoncrypto/Digest.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormatter.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/TimeZone.h"
#include "foundation/UUID.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "uikit/Device.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kSimulatorModel = "iPhone Simulator";
constexpr const char* kWiFi = "WiFi";
constexpr const char* kCellNetwork = "CellNetwork";
constexpr const char* kTelephonyBundlePath = "/System/Library/Frameworks/CoreTelephony.framework";
constexpr const char* kTelephonyClassName = "CTTelephonyNetworkInfo";

// The test root and the mutex that guards it are reached only through systemRoot. The
// function-local static builds them on first use.
struct SystemRoot {
    std::mutex mutex;
    std::optional<std::string> root;
};

SystemRoot& systemRoot()
{
    static ns::NoDestructor<SystemRoot> state;
    return *state;
}

// Runs during static initialisation, so every test starts with the real system root. systemPath
// names this value, so it is referenced from code that runs.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset(
        [] { TYANProtocolData::setSystemRootForTesting(std::nullopt); });
    return true;
}();

// Every record is stamped with the day and the time of day, and making a date formatter costs
// far more than the rest of recording an event. So each thread keeps its formatters (for the
// default time zone and the current locale, made again when either changes) and the last text
// of each pattern, which holds until the clock reaches the next second (millisecond for "S").
struct FormattedNowCache {
    std::string zone;
    std::string locale;
    struct Pattern {
        ns::DateFormatter formatter;
        int64_t unit = 0;
        std::string text;
    };
    std::map<std::string, Pattern, std::less<>> patterns;
};

std::string formattedNow(std::string_view format)
{
    thread_local FormattedNowCache cache;
    ns::TimeZone zone = ns::TimeZone::defaultTimeZone();
    ns::Locale locale = ns::Locale::current();
    // A change of zone or locale makes every cached formatter stale. All patterns are dropped and
    // rebuilt when next asked for.
    if (zone.name() != cache.zone || locale.identifier() != cache.locale) {
        cache.patterns.clear();
        cache.zone = zone.name();
        cache.locale = locale.identifier();
    }
    auto found = cache.patterns.find(format);
    if (found == cache.patterns.end()) {
        found = cache.patterns.emplace(std::string(format), FormattedNowCache::Pattern()).first;
        found->second.formatter.setTimeZone(zone);
        found->second.formatter.setDateFormat(format);
        // The minimum value can never equal a real unit, so the first call for a pattern always
        // formats.
        found->second.unit = std::numeric_limits<int64_t>::min();
    }
    ns::Date now = ns::Date::now();
    // Patterns containing 'S' change every millisecond; others change every second. E.g. at
    // 1700000000.4567 s, "HH:mm:ss" keys on unit 1700000000 and "HH:mm:ss.SSS" keys on
    // 1700000000456.
    const double perSecond = format.find('S') == std::string_view::npos ? 1 : 1000;
    // floor, rather than truncation, keeps times before 1970 in the right unit.
    auto unit = static_cast<int64_t>(std::floor(now.timeIntervalSince1970() * perSecond));
    FormattedNowCache::Pattern& pattern = found->second;
    if (unit != pattern.unit) {
        pattern.text = pattern.formatter.stringFromDate(now);
        pattern.unit = unit;
    }
    // Returned by copy, because later calls on this thread overwrite the cached text.
    return pattern.text;
}

std::string infoText(const char* key)
{
    return ns::Bundle::mainBundle()->objectForInfoDictionaryKey(key).stringValue();
}

// On a simulator the machine name reports the host architecture, so these two names mark a
// simulator.
bool isSimulatorMachine(const std::string& machine)
{
    return machine == "x86_64" || machine == "i386";
}

} // namespace

const std::vector<std::string>& TYANProtocolData::jailBreakMarkers()
{
    // What a modified phone system leaves behind: its package manager, its tweak loader and the
    // places their data lives. None of them exists on an unmodified device.
    static ns::NoDestructor<std::vector<std::string>> kMarkers(std::vector<std::string>{
        "/Applications/Cydia.app",
        "/Library/MobileSubstrate/MobileSubstrate.dylib",
        "/private/var/lib/apt",
        "/private/var/lib/cydia",
        "/private/var/stash",
        "/usr/libexec/cydia",
    });
    return *kMarkers;
}

std::string TYANProtocolData::dateString()
{
    return formattedNow("yyyy-MM-dd");
}

std::string TYANProtocolData::timeString()
{
    return formattedNow("HH:mm:ss");
}

std::string TYANProtocolData::timeMSString()
{
    return formattedNow("HH:mm:ss.SSS");
}

std::string TYANProtocolData::deviceIDVendorString()
{
    auto identifier = ui::Device::currentDevice()->identifierForVendor();
    // A device with no vendor identifier yields the empty text, not none.
    return identifier ? identifier->UUIDString() : "";
}

std::optional<std::string> TYANProtocolData::deviceMacString()
{
    auto device = ui::Device::currentDevice();
    unsigned index = device->interfaceIndex(ui::Device::kPrimaryInterfaceName);
    // Index 0 means the primary interface was not found; the caller gets none after the printed
    // line.
    if (index == 0) {
        std::printf("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    auto address = device->linkLevelAddress(index);
    // Fewer than six bytes cannot form a hardware address, so the read counts as failed.
    if (!address || address->length() < 6) {
        std::printf("Error: sysctl, take 1\n");
        return std::nullopt;
    }
    const uint8_t* bytes = address->bytes();
    return ns::format("%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
}

std::string TYANProtocolData::sharedUDIDString()
{
    // Only ns::Exception is caught and turned into ""; any other exception passes on to the
    // caller.
    try {
        return TYANSharedUDID::value();
    } catch (const ns::Exception& exception) {
        ns::log("Exception occurred: %@, %@", exception.reason(), exception.userInfo());
        return "";
    }
}

std::string TYANProtocolData::UUIDString()
{
    return ns::UUID().UUIDString();
}

std::string TYANProtocolData::UUIDMD5String()
{
    // Each call hashes a new UUID, so the result differs every time.
    return md5Value(UUIDString());
}

std::string TYANProtocolData::deviceModelString()
{
    return ui::Device::currentDevice()->systemValue(ui::Device::kMachineSystemValue).value_or("");
}

std::string TYANProtocolData::resolutionString()
{
    ui::Size size = ui::Screen::mainScreen()->currentMode().size;
    // Both dimensions are truncated to int before formatting.
    return ns::format("%d x %d", static_cast<int>(size.height), static_cast<int>(size.width));
}

std::string TYANProtocolData::osVersionString()
{
    return ui::Device::currentDevice()->systemVersion();
}

std::string TYANProtocolData::orientationString()
{
    switch (ui::Device::currentDevice()->orientation()) {
    case ui::DeviceOrientation::Portrait:
    // Both upright orientations give "0"; every other value falls to "1".
    case ui::DeviceOrientation::PortraitUpsideDown: return "0";
    default: return "1";
    }
}

bool TYANProtocolData::isDeviceJailBreak()
{
    auto& files = ns::FileManager::defaultManager();
    // Stops at the first marker found. Each path goes through systemPath, so tests can plant
    // markers under a fake root.
    for (const std::string& marker : jailBreakMarkers()) {
        if (files.fileExistsAtPath(systemPath(marker)))
            return true;
    }
    return false;
}

std::string TYANProtocolData::deviceJailBreakString()
{
    return isDeviceJailBreak() ? "YES" : "NO";
}

bool TYANProtocolData::isPad()
{
    return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

std::string TYANProtocolData::accessString()
{
    auto device = ui::Device::currentDevice();
    // A simulator counts as Wi-Fi without its interfaces being examined. Both the model name and
    // the machine name are checked.
    if (device->model() == kSimulatorModel || isSimulatorMachine(deviceModelString()))
        return kWiFi;
    std::vector<std::string> names = device->ipv4InterfaceNames();
    // If the primary interface is anywhere in the list, the answer is Wi-Fi, even when other
    // interfaces are also up.
    for (const std::string& name : names) {
        if (name == ui::Device::kPrimaryInterfaceName)
            return kWiFi;
    }
    // Interfaces up but none of them primary means cellular; no interfaces up gives "".
    return names.empty() ? "" : kCellNetwork;
}

std::string TYANProtocolData::carrierString()
{
    // The telephony framework is optional: its classes are found by name.
    if (!ns::Bundle::bundleWithPath(systemPath(kTelephonyBundlePath)))
        return "";
    // Each step returns "" on failure, so a missing class or a failed init is never messaged
    // further.
    rt::Class* infoClass = rt::getClass(kTelephonyClassName);
    if (!infoClass)
        return "";
    rt::Id info = rt::msgSend<rt::Id>(infoClass->createInstance(), rt::Selector("init"));
    if (!info)
        return "";
    rt::Id provider = rt::msgSend<rt::Id>(info, rt::Selector("subscriberCellularProvider"));
    ns::Value name = rt::msgSend<ns::Value>(provider, rt::Selector("carrierName"));
    // A carrier name that is not text gives "".
    const std::string* text = name.ifString();
    return text ? *text : "";
}

std::string TYANProtocolData::appPackageNameString()
{
    return infoText(ns::kBundleIdentifierKey);
}

std::string TYANProtocolData::appDisplayNameString()
{
    return infoText(ns::kBundleDisplayNameKey);
}

std::string TYANProtocolData::appBundleVersionString()
{
    return infoText(ns::kBundleVersionKey);
}

std::string TYANProtocolData::appShortVersionString()
{
    return infoText(ns::kBundleShortVersionStringKey);
}

std::string TYANProtocolData::countryString()
{
    return ns::Locale::current().countryCode();
}

std::string TYANProtocolData::languageString()
{
    std::vector<std::string> languages = ns::Locale::preferredLanguages();
    // Only the first, most preferred language is reported.
    return languages.empty() ? "" : languages.front();
}

int TYANProtocolData::timezoneHours()
{
    // Integer division truncates toward zero: -3:30 is -3 hours, +5:45 is 5.
    return ns::TimeZone::defaultTimeZone().secondsFromGMT() / 3600;
}

std::string TYANProtocolData::timezoneString()
{
    // For example, an offset of 19800 seconds (+5:30) gives "5", and -12600 gives "-3".
    return ns::format("%ld", static_cast<long>(timezoneHours()));
}

std::string TYANProtocolData::md5Value(std::string_view text)
{
    // Text after the first zero byte is ignored. With no zero byte, find gives npos and substr
    // keeps the whole text.
    size_t end = text.find('\0');
    return cc::md5Hex(text.substr(0, end), cc::HexCase::Upper);
}

std::string TYANProtocolData::systemPath(std::string_view path)
{
    (void)kRegisteredReset;
    // The lock covers the read of root. E.g. with root "/tmp/r", the path "/usr/x" becomes
    // "/tmp/r/usr/x"; with no root, the path is returned unchanged.
    std::lock_guard lock(systemRoot().mutex);
    return systemRoot().root.value_or("") + std::string(path);
}

void TYANProtocolData::setSystemRootForTesting(std::optional<std::string> root)
{
    std::lock_guard lock(systemRoot().mutex);
    // Replaced under the same mutex that systemPath takes.
    systemRoot().root = std::move(root);
}
