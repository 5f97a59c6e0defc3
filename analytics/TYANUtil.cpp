/*
 * Forwards most device facts to TYANProtocolData, and JSON, URL encoding and compression to the
 * shared utilities. The rest is computed here: screen pixel sizes from bounds and scale, digests
 * and hexadecimal text, the advertising identifier through a runtime lookup by name, a session id
 * hashed from the time, the app key and random numbers, and truncation that keeps whole UTF-8
 * characters. No state is kept between calls.
 */
#include "analytics/TYANUtil.h"

#include <algorithm>

#include "analytics/Encode/TYANDeflated.h"
#include "analytics/Encode/TYANUtils.h"
#include "analytics/TYANProtocolData.h"
#include "analytics/TrackleApp.h"
#include "commoncrypto/Digest.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "security/Random.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kAdSupportBundlePath = "/System/Library/Frameworks/AdSupport.framework";
constexpr const char* kAdvertisingManagerClassName = "ASIdentifierManager";

// The bytes of the UTF-8 sequence that begins at `offset` (1 for a byte that begins none).
size_t sequenceLength(std::string_view text, size_t offset)
{
    auto lead = static_cast<unsigned char>(text[offset]);
    size_t length = 1;
    // The lead byte's high bits give the length: 11110xxx means four bytes, 1110xxxx three,
    // 110xxxxx two. ASCII and stray continuation bytes count as one.
    if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xC0 && lead <= 0xDF)
        length = 2;
    // Clamped to the bytes left, so a sequence cut off at the end never runs past the text. E.g. a
    // three-byte lead with two bytes left gives 2.
    return std::min(length, text.size() - offset);
}

} // namespace

std::string TYANUtil::dateString()
{
    return TYANProtocolData::dateString();
}

std::string TYANUtil::timeString()
{
    return TYANProtocolData::timeString();
}

std::string TYANUtil::idfv()
{
    return TYANProtocolData::deviceIDVendorString();
}

std::string TYANUtil::sharedUDIDString()
{
    return TYANProtocolData::sharedUDIDString();
}

std::string TYANUtil::deviceModelString()
{
    return TYANProtocolData::deviceModelString();
}

std::string TYANUtil::resolutionString()
{
    return TYANProtocolData::resolutionString();
}

int32_t TYANUtil::resolutionHeight()
{
    const auto& screen = ui::Screen::mainScreen();
    // Bounds are in points, and scaling gives pixels. E.g. 667 points at scale 2 gives 1334;
    // fractions are truncated.
    return static_cast<int32_t>(screen->bounds().size.height * screen->scale());
}

int32_t TYANUtil::resolutionWidth()
{
    const auto& screen = ui::Screen::mainScreen();
    return static_cast<int32_t>(screen->bounds().size.width * screen->scale());
}

std::string TYANUtil::osString()
{
    return TYANProtocolData::osString();
}

std::string TYANUtil::osVersionString()
{
    return TYANProtocolData::osVersionString();
}

bool TYANUtil::isDeviceJailBreak()
{
    return TYANProtocolData::isDeviceJailBreak();
}

std::string TYANUtil::deviceJailBreakString()
{
    return TYANProtocolData::deviceJailBreakString();
}

bool TYANUtil::isPad()
{
    return TYANProtocolData::isPad();
}

std::string TYANUtil::accessString()
{
    return TYANProtocolData::accessString();
}

std::string TYANUtil::carrierString()
{
    return TYANProtocolData::carrierString();
}

std::string TYANUtil::appPackageNameString()
{
    return TYANProtocolData::appPackageNameString();
}

std::string TYANUtil::appDisplayNameString()
{
    return TYANProtocolData::appDisplayNameString();
}

std::string TYANUtil::appShortVersionString()
{
    return TYANProtocolData::appShortVersionString();
}

std::string TYANUtil::countryString()
{
    return TYANProtocolData::countryString();
}

std::string TYANUtil::languageString()
{
    return TYANProtocolData::languageString();
}

std::string TYANUtil::timezoneString()
{
    return TYANProtocolData::timezoneString();
}

int32_t TYANUtil::timezone()
{
    return TYANProtocolData::timezoneHours();
}

std::string TYANUtil::appVersionString()
{
    std::optional<std::string> version = TrackleApp::sharedInstance()->appVersion();
    // An empty setting counts as unset, so the bundle's build version takes over.
    if (version && !version->empty())
        return *version;
    return TYANProtocolData::appBundleVersionString();
}

std::string TYANUtil::idfa()
{
    // The advertising framework is optional: its manager is found by name.
    if (!ns::Bundle::bundleWithPath(TYANProtocolData::systemPath(kAdSupportBundlePath)))
        return "";
    rt::Class* managerClass = rt::getClass(kAdvertisingManagerClassName);
    // Each step returns "" on failure, so messaging never targets a missing class or a failed
    // instance.
    if (!managerClass)
        return "";
    rt::Id manager = rt::msgSend<rt::Id>(managerClass->createInstance(), rt::Selector("init"));
    if (!manager)
        return "";
    // The setting is asked, but the identifier is answered whatever it says.
    (void)rt::msgSend<bool>(manager, rt::Selector("isAdvertisingTrackingEnabled"));
    rt::Id identifier = rt::msgSend<rt::Id>(manager, rt::Selector("advertisingIdentifier"));
    ns::Value text = rt::msgSend<ns::Value>(identifier, rt::Selector("UUIDString"));
    const std::string* uuid = text.ifString();
    // An identifier whose text is not a string gives "".
    return uuid ? *uuid : "";
}

std::string TYANUtil::md5(std::string_view text)
{
    return TYANUtils::md5Value(text);
}

ns::Data TYANUtil::md5DataWithData(const ns::Data& data)
{
    cc::MD5Digest digest = cc::md5(data);
    // The digest bytes are copied into a new Data of the digest's size.
    return ns::Data(digest.data(), digest.size());
}

std::array<uint8_t, 16> TYANUtil::md5BytesWithString(std::string_view text)
{
    return cc::md5(text);
}

std::string TYANUtil::bytesToHexString(std::span<const uint8_t> bytes)
{
    return cc::hexString(bytes, cc::HexCase::Lower);
}

std::string TYANUtil::sha1WithData(const ns::Data& data)
{
    return cc::hexString(cc::sha1(data), cc::HexCase::Lower);
}

std::string TYANUtil::sha1WithString(std::string_view text)
{
    return cc::hexString(cc::sha1(text), cc::HexCase::Lower);
}

ns::Value TYANUtil::returnCheck(const ns::Value& object)
{
    // Only an absent value becomes the empty text; every other value, including the null object,
    // passes through unchanged.
    return object.isAbsent() ? ns::Value("") : object;
}

bool TYANUtil::isEmptyString(const ns::Value& object)
{
    if (object.isNil())
        return true;
    const std::string* text = object.ifString();
    // A value that is neither null nor text counts as not empty. A text is empty when nothing is
    // left after trimming, e.g. " \n".
    return text && ns::text::trimWhitespaceAndNewlines(*text).empty();
}

std::string TYANUtil::getString(std::string_view text, int32_t bytesLength)
{
    // A zero or negative limit allows no bytes, so the loop stops at once and the whole text is
    // returned.
    size_t limit = bytesLength > 0 ? static_cast<size_t>(bytesLength) : 0;
    size_t used = 0;
    while (used < text.size()) {
        size_t next = used + sequenceLength(text, used);
        // Stops before a character that would cross the limit, so no character is ever split. E.g.
        // "aé" (one byte, then two) with a limit of 2 keeps "a".
        if (next > limit)
            break;
        used = next;
    }
    // When nothing fits (used is 0), the whole text is returned rather than an empty one.
    return std::string(used > 0 ? text.substr(0, used) : text);
}

std::string TYANUtil::sessionId()
{
    std::optional<std::string> appKey = TrackleApp::sharedInstance()->appid();
    // The seed joins the time with its fractional seconds, the app key (an absent value when
    // unset) and two random 32-bit numbers, so two sessions started in the same instant still
    // differ.
    std::string seed =
        ns::format("%f%@%u%u", ns::Date::now().timeIntervalSince1970(),
                   appKey ? ns::Value(*appKey) : ns::Value(), sec::random32(), sec::random32());
    return md5(seed);
}

std::string TYANUtil::umStringDecode(std::string_view text)
{
    std::u16string units = ns::text::toUTF16(text);
    // Works on UTF-16 units, so each unit is shifted down by one. E.g. "Ifmmp" becomes "Hello".
    for (char16_t& unit : units)
        unit = static_cast<char16_t>(unit - 1);
    return ns::text::fromUTF16(units);
}

std::string TYANUtil::urlEncode(std::string_view text)
{
    return TYANUtils::urlEncode(text);
}

std::optional<std::string> TYANUtil::JSONFragment(const ns::Value& value)
{
    return TYANUtils::JSONFragment(value);
}

ns::Value TYANUtil::JSONValue(std::optional<std::string_view> text)
{
    return TYANUtils::JSONValue(text);
}

std::optional<ns::Data> TYANUtil::deflatedData(const ns::Data& data)
{
    return TYANDeflated::deflatedData(data);
}

std::optional<ns::Data> TYANUtil::deflatedDataPrefixedWith(const std::optional<ns::Data>& prefix,
                                                           int level, const ns::Data& source)
{
    return TYANDeflated::deflatedDataPrefixedWith(prefix, level, source);
}
