/*
 * Implements the static helpers over the platform. The URL builders join the app id with fixed
 * text and return whatever ns::URL::URLWithString gives. The installed and launch tests ask the
 * shared application, and the version lookup reads a property list from a named pasteboard. The
 * system version and the screen scale class live in one process-wide Measured record, filled on
 * first use and cleared by a registered reset between tests. Encoding goes to ns::base64, while
 * decoding is done here with a 128-entry table.
 */
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/DictionaryMembers.h"

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/Pasteboard.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kChatnestAppUrlFormat = "chatnest://app/";
constexpr const char* kChatnestApiUrl = "chatnest://";
constexpr const char* kPlatformIdArgument = "platformId=chatnest";
constexpr const char* kVersionKey = "version";
constexpr const char* kDefaultSDKVersion = "1.0";
// Versions below this were never read.
constexpr double kUnreadVersion = 0.1;
// isiOS7plus needs the version strictly above this, so a reported "6.9" answers false and "7.0"
// answers true.
constexpr double kFirstVersionWithGeneralPasteboard = 6.9;
// kScaleUnmeasured marks a scale not yet read; kScaleOther covers every scale but exactly 2, a
// missing main screen included.
enum ScaleClass : int { kScaleUnmeasured = -1, kScaleOther = 1, kScaleDouble = 2 };

// The measured system version and screen scale class, kept for the process (tests start each
// case afresh, since they change the device).
struct Measured {
    double systemVersion = 0;
    int scaleClass = kScaleUnmeasured;
};

// Being a function-local static, the record exists on first use whatever the order of static
// initialisation, and the reset can overwrite it in place.
Measured& measured()
{
    static Measured values;
    return values;
}

// Runs once during static initialisation; the registered reset puts back a default Measured, so
// the next calls measure again.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { measured() = Measured(); });
    return true;
}();

// The decode table of the standard alphabet for 7-bit codes; every other code is 0.
constexpr std::array<uint8_t, 128> makeDecodeTable()
{
    // Value-initialised to zeros, so "=" and every other code outside the alphabet decode as 0,
    // the same value as 'A'.
    std::array<uint8_t, 128> table{};
    constexpr const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t value = 0; value < 64; ++value)
        table[static_cast<uint8_t>(kAlphabet[value])] = value;
    return table;
}

constexpr std::array<uint8_t, 128> kDecodeTable = makeDecodeTable();

// A negative char becomes 128 or more through the unsigned cast, which is past the table and gives
// 0.
uint32_t sextet(char c)
{
    auto code = static_cast<unsigned char>(c);
    return code < kDecodeTable.size() ? kDecodeTable[code] : 0;
}

bool openURL(const std::string& url)
{
    return ui::Application::sharedApplication()->openURL(url);
}

bool canOpenURL(const std::string& url)
{
    return ui::Application::sharedApplication()->canOpenURL(url);
}

} // namespace

bool ChatnestApiUtil::isiOS7plus()
{
    (void)kRegisteredReset;
    auto& values = measured();
    // A stored value below 0.1 counts as unread, so a device that reports such a version is asked
    // again on every call.
    if (values.systemVersion < kUnreadVersion)
        values.systemVersion = ns::text::doubleValue(ui::Device::currentDevice()->systemVersion());
    return values.systemVersion > kFirstVersionWithGeneralPasteboard;
}

bool ChatnestApiUtil::is2xScreen()
{
    auto& values = measured();
    if (values.scaleClass == kScaleUnmeasured) {
        const auto& screen = ui::Screen::mainScreen();
        // A missing main screen is stored as kScaleOther and kept, so later calls do not look
        // again.
        values.scaleClass = screen && screen->scale() == 2.0 ? kScaleDouble : kScaleOther;
    }
    return values.scaleClass == kScaleDouble;
}

ns::Value ChatnestApiUtil::propertyListFromData(const std::optional<ns::Data>& data)
{
    if (!data)
        return {};
    auto value = ns::PropertyListSerialization::propertyListWithData(*data);
    // A parse failure gives an absent Value, the same as no data, so callers cannot tell the two
    // apart.
    return value ? *value : ns::Value();
}

std::optional<ns::Data> ChatnestApiUtil::dataFromPropertyList(const ns::Value& propertyList)
{
    if (propertyList.isAbsent())
        return std::nullopt;
    return ns::PropertyListSerialization::dataWithPropertyList(propertyList,
                                                               ns::PropertyListFormat::Binary);
}

std::optional<ns::URL> ChatnestApiUtil::getChatnestUrl(const Text& appId)
{
    return getChatnestUrl(appId, std::nullopt);
}

std::optional<ns::URL> ChatnestApiUtil::getChatnestUrl(const Text& appId, const Text& extraUrl)
{
    if (!appId)
        return std::nullopt;
    std::string text = kChatnestAppUrlFormat + *appId + "/";
    if (extraUrl && !extraUrl->empty())
        text += *extraUrl;
    return ns::URL::URLWithString(text);
}

std::optional<ns::URL> ChatnestApiUtil::getAppUrl(const Text& appId)
{
    if (!appId)
        return std::nullopt;
    return ns::URL::URLWithString(*appId + "://");
}

bool ChatnestApiUtil::isAppOpenUrl(const ns::URL& url, const Text& appId)
{
    // A plain, case-sensitive prefix test on the absolute string; with no app id the answer is
    // false without looking at the URL.
    return appId && url.absoluteString().starts_with(*appId + "://");
}

bool ChatnestApiUtil::isAppInstalledWithCatchException(const Text& appId)
{
    // The device's test raises nothing here, so both forms answer alike.
    return isAppInstalledWithoutCatchException(appId);
}

bool ChatnestApiUtil::isAppInstalledWithoutCatchException(const Text& appId)
{
    return appId && canOpenURL(*appId + "://");
}

bool ChatnestApiUtil::launchApp(const Text& appId)
{
    return appId && openURL(*appId + "://");
}

std::optional<ns::URL> ChatnestApiUtil::getAppUrlWithPlatformId(const Text& appId)
{
    return getAppUrlWithPlatformId(appId, std::nullopt);
}

std::optional<ns::URL> ChatnestApiUtil::getAppUrlWithPlatformId(const Text& appId,
                                                                const Text& otherArgs)
{
    if (!appId)
        return std::nullopt;
    std::string text = *appId + "://" + kPlatformIdArgument;
    if (otherArgs && !otherArgs->empty())
        text += "/" + *otherArgs;
    return ns::URL::URLWithString(text);
}

bool ChatnestApiUtil::isCXAppSupportApi()
{
    return canOpenURL(kChatnestApiUrl);
}

ChatnestApiUtil::Text ChatnestApiUtil::_internal_getSDKVersion()
{
    auto board = ui::Pasteboard::pasteboardWithName(kSDKInfoPasteboardName, false);
    if (!board)
        return std::nullopt;
    // Missing data, data that is no property list, and a list whose root is not a dictionary all
    // end in none.
    ns::Value info = propertyListFromData(board->dataForPasteboardType(kContentType));
    const auto* dictionary = info.ifDictionary();
    if (!dictionary)
        return std::nullopt;
    const auto* version = cxmembers::stringMember(*dictionary, kVersionKey);
    return version ? Text(*version) : std::nullopt;
}

std::string ChatnestApiUtil::getSDKVersion()
{
    if (auto version = _internal_getSDKVersion())
        return *version;
    return isCXAppSupportApi() ? kDefaultSDKVersion : "";
}

ChatnestApiUtil::Text ChatnestApiUtil::EncodeBase64(const Text& text)
{
    if (!text || text->empty())
        return std::nullopt;
    return ns::base64::encode(std::string_view(*text));
}

ChatnestApiUtil::Text ChatnestApiUtil::NsDataEncodeBase64(const std::optional<ns::Data>& data)
{
    if (!data || data->empty())
        return std::nullopt;
    return ns::base64::encode(*data);
}

std::optional<ns::Data> ChatnestApiUtil::DecodeWithBase64(const Text& text)
{
    if (!text || text->empty())
        return std::nullopt;
    // Whole groups only; every trailing "=" takes one byte off.
    size_t groups = text->size() / 4;
    // padding counts every trailing "=" in the whole text, including those in a final partial
    // group; a text made only of "=" counts all its characters.
    size_t lastCharacter = text->find_last_not_of('=');
    size_t padding =
        lastCharacter == std::string::npos ? text->size() : text->size() - lastCharacter - 1;
    // Rejects input whose padding would remove every byte. 8 characters with 2 trailing "=" give 6
    // bytes cut to 4, while "====" gives 3 bytes against a padding of 4. Fewer than four
    // characters always give none.
    if (3 * groups <= padding)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(3 * groups);
    for (size_t group = 0; group < groups; ++group) {
        const char* characters = text->data() + 4 * group;
        // Four 6-bit values packed high to low into 24 bits, then split into three bytes.
        uint32_t bits = sextet(characters[0]) << 18 | sextet(characters[1]) << 12 |
                        sextet(characters[2]) << 6 | sextet(characters[3]);
        bytes.push_back(static_cast<uint8_t>(bits >> 16));
        bytes.push_back(static_cast<uint8_t>(bits >> 8));
        bytes.push_back(static_cast<uint8_t>(bits));
    }
    // One byte comes off per "="; characters past the last whole group were never decoded.
    bytes.resize(3 * groups - padding);
    return ns::Data(std::move(bytes));
}

ChatnestApiUtil::Text ChatnestApiUtil::DecodeBase64(const Text& text)
{
    auto bytes = DecodeWithBase64(text);
    if (!bytes)
        return std::nullopt;
    // Cuts at the first zero byte, so bytes 'h','i',0,'x' give "hi"; the UTF-8 check then sees
    // only the kept part.
    std::string decoded = bytes->toString();
    decoded.resize(decoded.find('\0') == std::string::npos ? decoded.size() : decoded.find('\0'));
    if (!ns::text::isValidUTF8(decoded))
        return std::nullopt;
    return decoded;
}
