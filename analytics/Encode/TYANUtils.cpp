/*
 * Collects the analytics client's helpers. It offers lenient readers for loosely typed
 * dictionaries, query-string parsing and building, byte-bounded truncation, hashing and Base64,
 * random numbers, view-tree printing, image composition, bundle and URL lookups, and JSON
 * conversion, most of them stateless. The only shared state is the logging switch and line prefix
 * on the shared instance. That state is guarded by one mutex and reset to off and none before each
 * test through the registered hook. The store-sheet helper reaches an optional system framework
 * through the runtime by class name and selectors.
 */
#include "analytics/Encode/TYANUtils.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "analytics/Encode/TYANStringEncoding.h"
#include "analytics/Json/TYANJsonParser.h"
#include "analytics/Json/TYANJsonWriter.h"
#include "analytics/TYANProtocolData.h"
#include "commoncrypto/Digest.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/Scanner.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "runtime/Block.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "security/Random.h"
#include "uikit/Application.h"
#include "uikit/Screen.h"
#include "uikit/View.h"
#include "uikit/ViewController.h"

namespace {

constexpr const char* kStoreKitBundlePath = "/System/Library/Frameworks/StoreKit.framework";
constexpr const char* kStoreSheetClassName = "SKStoreProductViewController";
constexpr const char* kAdSupportBundlePath = "/System/Library/Frameworks/AdSupport.framework";

// The characters a query value may not carry unescaped, beyond those no URL may carry.
constexpr std::string_view kQueryValueReserved = "!*'\"();:@&=+$,/?%#[] ";

// The logger's settings, read from any thread that logs.
std::mutex& settingsMutex()
{
    // NoDestructor keeps the mutex alive through static destruction, so a thread logging late
    // still finds it.
    static ns::NoDestructor<std::mutex> mutex;
    return *mutex;
}

// Asks for the advertising framework's bundle once, when the program is loaded, so that the
// advertising identifier finds it ready; the bundle itself is not kept.
const bool kAdSupportPreload = [] {
    (void)ns::Bundle::bundleWithPath(TYANProtocolData::systemPath(kAdSupportBundlePath));
    return true;
}();

// Each test starts with logging off and no prefix, whatever an earlier test set.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] {
        TYANUtils::setOpenLog(false);
        TYANUtils::setPrefix(std::nullopt);
    });
    return true;
}();

// The dictionary and the key of the lenient accessors, when both are usable.
const ns::Value* memberOf(const ns::Value& dictionary, const ns::Value& key, bool& valid)
{
    const ns::Dictionary* members = dictionary.ifDictionary();
    const std::string* name = key.ifString();
    // valid needs a dictionary and a non-empty string key; the returned pointer is null when
    // either fails or the key is absent.
    valid = members && name && !name->empty();
    return valid ? members->find(*name) : nullptr;
}

void printLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// The bytes of the UTF-8 sequence a lead byte begins (1 for a byte that begins none).
size_t utf8SequenceLength(char lead)
{
    auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0 && byte <= 0xF7)
        return 4;
    if (byte >= 0xE0)
        return byte <= 0xEF ? 3 : 1;
    if (byte >= 0xC0)
        return 2;
    return 1;
}

std::string depthMarker(int depth)
{
    std::string marker;
    // Markers alternate starting with '|': depth 3 gives "|-|".
    for (int i = 0; i < depth; ++i)
        marker += (i % 2 == 0) ? '|' : '-';
    return marker;
}

} // namespace

TYANUtils& TYANUtils::sharedInstance()
{
    (void)kRegisteredReset;
    (void)kAdSupportPreload;
    static ns::NoDestructor<TYANUtils> instance(Key{});
    return *instance;
}

std::string TYANUtils::md5Value(std::string_view text)
{
    // Only the text up to the first NUL is hashed; the digest comes back in upper-case hex.
    size_t end = text.find('\0');
    return cc::md5Hex(text.substr(0, end), cc::HexCase::Upper);
}

std::string TYANUtils::getStringFromDictionary(const ns::Value& dictionary, const ns::Value& key)
{
    bool valid = false;
    const ns::Value* value = memberOf(dictionary, key, valid);
    // A missing or null member reads as the empty string; strings come back as they are and any
    // other value as its description.
    if (!value || value->isNull())
        return "";
    if (const std::string* text = value->ifString())
        return *text;
    return value->description();
}

int64_t TYANUtils::getIntergerFromDictionary(const ns::Value& dictionary, const ns::Value& key)
{
    bool valid = false;
    const ns::Value* value = memberOf(dictionary, key, valid);
    if (!value)
        return kNoInteger;
    if (value->isNumber() || value->isBool())
        return value->integerValue();
    // Strings count only when they scan wholly as one integer: "42" gives 42, while "4.2" or "42a"
    // give kNoInteger, as do null, arrays and dictionaries.
    if (const std::string* text = value->ifString(); text && isPureInt(*text))
        return value->integerValue();
    return kNoInteger;
}

ns::Dictionary TYANUtils::getDictionaryFromDictionary(const ns::Value& dictionary,
                                                      const ns::Value& key)
{
    bool valid = false;
    const ns::Value* value = memberOf(dictionary, key, valid);
    if (value && value->isDictionary())
        return value->asDictionary();
    return ns::Dictionary();
}

ns::Dictionary TYANUtils::dictionaryWithQueryString(std::string_view query)
{
    ns::Dictionary pairs;
    size_t start = 0;
    // Using <= visits the part after a trailing '&' and the single part of an empty query; empty
    // parts have no '=' and are skipped.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view part = query.substr(start, end - start);
        size_t equals = part.find('=');
        // A part counts only with exactly one '=': "a=1&b&c=x=y&d=%41" yields a = 1 and d = A. A
        // key or value whose escapes do not decode is kept raw.
        if (equals != std::string_view::npos &&
            part.find('=', equals + 1) == std::string_view::npos) {
            std::string_view key = part.substr(0, equals);
            std::string_view value = part.substr(equals + 1);
            pairs.set(urlDecode(key).value_or(std::string(key)),
                      urlDecode(value).value_or(std::string(value)));
        }
        start = end + 1;
    }
    return pairs.immutableCopy();
}

std::string TYANUtils::queryStringWithDictionary(const ns::Dictionary& dictionary)
{
    std::string query;
    for (const auto& [key, value] : dictionary) {
        if (!query.empty())
            query += '&';
        const std::string* text = value.ifString();
        // Only values are escaped; keys go in as they are, and non-string values are written as
        // their description.
        query += key + "=" + urlEncode(text ? *text : value.description());
    }
    return query;
}

std::optional<std::string> TYANUtils::subString(std::string_view text, ns::StringEncoding encode,
                                                size_t bytesLength)
{
    if (text.empty())
        return std::nullopt;
    if (bytesLength == 0)
        return std::string(text);
    // Lengths are measured without the byte-order mark the UTF-16 and UTF-32 forms carry.
    ns::StringEncoding measured = encode;
    // The plain Unicode forms would add a byte-order mark to every measurement, so the big-endian
    // forms stand in, counting the same code units without it.
    if (encode == ns::kUnicodeStringEncoding)
        measured = ns::kUTF16BigEndianStringEncoding;
    else if (encode == ns::kUTF32StringEncoding)
        measured = ns::kUTF32BigEndianStringEncoding;
    auto byteLength = [measured](std::string_view prefix) -> std::optional<size_t> {
        auto bytes = ns::text::encode(prefix, measured);
        return bytes ? std::optional<size_t>(bytes->length()) : std::nullopt;
    };
    auto whole = byteLength(text);
    // Text the encoding cannot represent is returned whole.
    if (!whole || *whole <= bytesLength)
        return std::string(text);

    // Whole characters only: the byte offsets where a character ends, then the longest prefix
    // ending at one of them that fits (the encoded length grows with the prefix).
    std::vector<size_t> ends;
    for (size_t offset = 0; offset < text.size();) {
        // Stray continuation or invalid lead bytes count as one-byte characters, so the scan
        // always advances, and a sequence cut off at the end stops at the text's end.
        offset = std::min(text.size(), offset + utf8SequenceLength(text[offset]));
        ends.push_back(offset);
    }
    size_t low = 0;
    size_t high = ends.size();
    while (low < high) {
        // Binary search for the count of whole characters that fit. Example: a text of two 3-byte
        // characters in UTF-8 with a 4-byte limit has ends 3 and 6; one character (3 bytes) fits,
        // two (6) do not, so the first character is returned.
        size_t middle = (low + high + 1) / 2;
        auto length = byteLength(text.substr(0, ends[middle - 1]));
        if (length && *length <= bytesLength)
            low = middle;
        else
            high = middle - 1;
    }
    // If not even the first character fits, the result is an empty string, not none.
    return low == 0 ? std::string() : std::string(text.substr(0, ends[low - 1]));
}

bool TYANUtils::isPureInt(std::string_view text)
{
    ns::Scanner scanner(text);
    int64_t value = 0;
    return scanner.scanLongLong(&value) && scanner.isAtEnd();
}

bool TYANUtils::isPureFloat(std::string_view text)
{
    ns::Scanner scanner(text);
    float value = 0;
    return scanner.scanFloat(&value) && scanner.isAtEnd();
}

std::string TYANUtils::urlEncode(std::string_view text)
{
    return ns::text::addPercentEscapes(text, std::string_view(), kQueryValueReserved);
}

std::optional<std::string> TYANUtils::urlDecode(std::string_view text)
{
    return ns::text::removePercentEscapes(text);
}

std::string TYANUtils::base64Encode(std::string_view text)
{
    // Each call builds a fresh padded Base64 encoding, so calls from different threads share
    // nothing.
    return TYANStringEncoding::rfc4648Base64StringEncoding()->encodeString(text);
}

std::string TYANUtils::base64EncodeData(const ns::Data& data)
{
    return TYANStringEncoding::rfc4648Base64StringEncoding()->encode(data);
}

void TYANUtils::setOpenLog(bool openLog)
{
    // All four settings accessors take the same mutex, so a logging thread sees the prefix either
    // before or after a change, never mid-write.
    TYANUtils& shared = sharedInstance();
    std::lock_guard lock(settingsMutex());
    shared.m_openLog = openLog;
}

bool TYANUtils::openLog()
{
    TYANUtils& shared = sharedInstance();
    std::lock_guard lock(settingsMutex());
    return shared.m_openLog;
}

void TYANUtils::setPrefix(std::optional<std::string> prefix)
{
    TYANUtils& shared = sharedInstance();
    std::lock_guard lock(settingsMutex());
    shared.m_prefix = std::move(prefix);
}

std::optional<std::string> TYANUtils::prefix()
{
    TYANUtils& shared = sharedInstance();
    std::lock_guard lock(settingsMutex());
    return shared.m_prefix;
}

void TYANUtils::writeLogLine(const std::optional<std::string>& text)
{
    // The text is written as it stands: a "%" in logged data is data, not a conversion.
    std::string line =
        ns::format("[%s(%5d)] - ", TYANProtocolData::timeMSString(), static_cast<int>(::gettid()));
    if (!text) {
        line += "nil\n";
    } else {
        std::optional<std::string> linePrefix = prefix();
        if (linePrefix && !linePrefix->empty())
            line += *linePrefix + " ";
        line += *text + " \n";
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed line by line so each line appears at once.
    std::fflush(stdout);
}

int32_t TYANUtils::getRand(int32_t min, int32_t max)
{
    // The span is worked out in 64 bits: max - min + 1 overflows 32 bits for wide ranges, and an
    // empty range would divide by zero.
    int64_t span = static_cast<int64_t>(max) - min + 1;
    // An inverted range, with max below min, gives min.
    if (span <= 0)
        return min;
    // Only min INT32_MIN with max INT32_MAX makes the span 2^32, too big for a uint32_t, so any
    // 32-bit draw is used; -2^31 plus at most 2^32 - 1 still fits an int32_t. For min -5 and max 5
    // the span is 11.
    uint32_t offset =
        span > UINT32_MAX ? sec::random32() : sec::randomUniform(static_cast<uint32_t>(span));
    return static_cast<int32_t>(min + static_cast<int64_t>(offset));
}

void TYANUtils::printViewHierarchy(const ui::View& view, int depth)
{
    for (const auto& subview : view.subviews()) {
        // Children are indented two marker characters per level, and each list of children ends
        // with a blank line, nested lists included.
        printLine(depthMarker(depth) + subview->description());
        if (!subview->subviews().empty())
            printViewHierarchy(*subview, depth + 2);
    }
    printLine("");
}

void TYANUtils::printViews(const std::vector<std::shared_ptr<ui::View>>& views, int depth)
{
    for (const auto& view : views) {
        printLine(depthMarker(depth) + view->description());
        if (!view->subviews().empty())
            printViewHierarchy(*view, depth + 2);
    }
    printLine("");
}

std::shared_ptr<const cg::Image> TYANUtils::addImage(const cg::Image& image, const cg::Image& base)
{
    cg::Size size = base.size();
    // The context has the base's size at the screen scale; the overlay is drawn at the origin at
    // its own size, so any part beyond the base is cut off.
    cg::beginImageContextWithOptions(size, false, ui::Screen::mainScreen()->scale());
    std::shared_ptr<const cg::Image> composed;
    if (cg::Context* context = cg::currentContext()) {
        base.drawInRect(*context, cg::Rect(cg::Point{}, size));
        image.drawInRect(*context, cg::Rect(cg::Point{}, image.size()));
        composed = cg::imageFromCurrentImageContext();
    }
    // The context is ended whether or not it was available; without one the result is null.
    cg::endImageContext();
    return composed;
}

std::optional<std::string> TYANUtils::getBundleRes(const std::optional<std::string>& name,
                                                   const std::optional<std::string>& bundleName)
{
    if (!name || !bundleName)
        return std::nullopt;
    auto bundle =
        ns::Bundle::bundleWithPath(ns::Bundle::mainBundle()->resourcePath() + "/" + *bundleName);
    if (!bundle)
        return std::nullopt;
    // The path is built, not checked: a name missing from the bundle still yields a path.
    return bundle->resourcePath() + "/" + *name;
}

bool TYANUtils::canOpenUrl(const std::string& url)
{
    return ui::Application::sharedApplication()->canOpenURL(url);
}

bool TYANUtils::openUrl(const std::string& url)
{
    return ui::Application::sharedApplication()->openURL(url);
}

bool TYANUtils::makingACall(const std::string& number)
{
    // The number goes into the URL unescaped.
    return openUrl(ns::format("tel://%@", number));
}

void TYANUtils::presentStoreProductForApp(const std::string& appId,
                                          const std::shared_ptr<ui::ViewController>& presenter,
                                          StoreSheetCompletion completion)
{
    // The store framework is optional: its controller is found by name, and without it the call
    // does nothing at all.
    if (!ns::Bundle::bundleWithPath(TYANProtocolData::systemPath(kStoreKitBundlePath)))
        return;
    rt::Class* storeClass = rt::getClass(kStoreSheetClassName);
    if (!storeClass)
        return;
    // The class is instantiated and sent init through the runtime; a null result ends the call.
    rt::Id store = rt::msgSend<rt::Id>(storeClass->createInstance(), rt::Selector("init"));
    if (!store)
        return;
    rt::Id presenterId = presenter;
    rt::msgSend(store, rt::Selector("setDelegate:"), presenterId);
    // The loaded block keeps the store's controller until the store answers (and drops the
    // block); the presenter is only its delegate, so a presenter gone by then shows nothing.
    std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    auto loaded = rt::makeBlock(
        [store, weakPresenter, completion = std::move(completion)](bool result, rt::Id error) {
            auto shownFrom = weakPresenter.lock();
            if (result && shownFrom) {
                auto controller = std::dynamic_pointer_cast<ui::ViewController>(store);
                if (controller)
                    shownFrom->presentViewController(controller, true);
            }
            if (completion) {
                std::optional<ns::Error> reported;
                if (auto failure = std::dynamic_pointer_cast<ns::Error>(error))
                    reported = *failure;
                // The completion runs whether or not anything was shown, with the error passed
                // only when it is an ns::Error.
                completion(result, reported);
            }
        });
    rt::msgSend(store, rt::Selector("loadProductWithParameters:completionBlock:"),
                ns::Value(ns::Dictionary{{"id", appId}}), rt::BlockRef(loaded));
}

std::optional<std::string> TYANUtils::JSONFragment(const ns::Value& value)
{
    auto writer = std::make_shared<TYANJsonWriter>();
    std::optional<std::string> json = writer->stringWithFragment(value);
    // Failures log the writer's or parser's error trace and pass the empty result through
    // unchanged.
    if (!json)
        ns::log("-JSONFragment failed. Error trace is: %@", writer->errorTrace());
    return json;
}

ns::Value TYANUtils::JSONValue(std::optional<std::string_view> text)
{
    auto parser = std::make_shared<TYANJsonParser>();
    ns::Value object = parser->objectWithString(text);
    if (object.isAbsent())
        ns::log("-JSONValue failed. Error trace is: %@", parser->errorTrace());
    return object;
}
