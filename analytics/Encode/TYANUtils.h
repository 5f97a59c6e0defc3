#pragma once

// The analytics client's general utilities: MD5 in hexadecimal, URL encoding and decoding, JSON
// in and out (through the client's own reader and writer), Base64, lenient dictionary access,
// query strings, a debug logger to standard output, view-tree printing, image compositing, URL
// opening and the store sheet. Class operations only; the one shared instance holds the
// logger's two settings. Plain calls on the caller's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Format.h"
#include "foundation/StringEncoding.h"
#include "foundation/Value.h"

namespace cg {
class Image;
}

namespace ns {
class Error;
}

namespace ui {
class View;
class ViewController;
} // namespace ui

class TYANUtils {
    struct Key {};

public:
    /// The largest signed 64-bit value: what getIntergerFromDictionary answers for no number.
    static constexpr int64_t kNoInteger = INT64_MAX;

    explicit TYANUtils(Key) {}

    /// The one instance, made on first use under a lock.
    static TYANUtils& sharedInstance();

    static std::string utilsVersion() { return "1.2.4"; }
    /// The MD5 of the text's UTF-8 bytes up to the first zero byte, as 32 upper-case
    /// hexadecimal digits.
    static std::string md5Value(std::string_view text);

    /// The value under `key` when `dictionary` is a dictionary and `key` a non-empty text: a text
    /// as it is, "" for the null object or no value, any other value's description; else "".
    static std::string getStringFromDictionary(const ns::Value& dictionary, const ns::Value& key);
    /// The value's integer value when it is a number or a text of only an integer; else
    /// kNoInteger.
    static int64_t getIntergerFromDictionary(const ns::Value& dictionary, const ns::Value& key);
    /// The value when it is a dictionary; else an empty dictionary.
    static ns::Dictionary getDictionaryFromDictionary(const ns::Value& dictionary,
                                                      const ns::Value& key);

    /// "a=1&b=%41" as {a: 1, b: A} (immutable); parts without exactly one "=" are skipped, a
    /// piece that does not decode stays as it is, a later key wins.
    static ns::Dictionary dictionaryWithQueryString(std::string_view query);
    /// "key=value" pairs in the dictionary's order, values URL-encoded, joined with "&".
    static std::string queryStringWithDictionary(const ns::Dictionary& dictionary);
    /// The longest prefix of whole characters whose bytes in `encoding` fit in `bytesLength`;
    /// the text itself when it fits, when the limit is 0 or when it cannot be encoded; none for
    /// an empty text.
    static std::optional<std::string> subString(std::string_view text, ns::StringEncoding encode,
                                                size_t bytesLength);
    /// Whether the text is one integer and nothing else (leading white space allowed).
    static bool isPureInt(std::string_view text);
    /// Whether the text is one floating-point number and nothing else.
    static bool isPureFloat(std::string_view text);

    /// Percent escapes of the UTF-8 bytes of every character that may not stand in a query
    /// value, these included: ! * ' " ( ) ; : @ & = + $ , / ? % # [ ] and space.
    static std::string urlEncode(std::string_view text);
    /// Every percent escape decoded ("+" stays); none when the escapes are not valid UTF-8.
    static std::optional<std::string> urlDecode(std::string_view text);
    /// Padded RFC 4648 Base64 of the text's UTF-8 bytes.
    static std::string base64Encode(std::string_view text);
    static std::string base64EncodeData(const ns::Data& data);

    /// The logger's settings (off and none at first).
    static void setOpenLog(bool openLog);
    static bool openLog();
    static void setPrefix(std::optional<std::string> prefix);
    static std::optional<std::string> prefix();

    /// When the logger is on, prints "[time(thread)] - ", the prefix and a space when there is
    /// one, the formatted text as it stands and " \n" to standard output; a null format prints
    /// "nil".
    template <typename... Args> static void outLog(const char* format, const Args&... arguments)
    {
        if (!openLog())
            return;
        if (!format)
            writeLogLine(std::nullopt);
        else
            writeLogLine(ns::format(format, arguments...));
    }

    /// Uniform over `min` to `max` inclusive; `min` when the range is empty.
    static int32_t getRand(int32_t min, int32_t max);

    /// Prints each subview's description behind the first `depth` characters of "|-|-…", its
    /// own subviews 2 deeper, then an empty line.
    static void printViewHierarchy(const ui::View& view, int depth);
    /// The same for each view of the list and its subviews.
    static void printViews(const std::vector<std::shared_ptr<ui::View>>& views, int depth);
    /// `image` drawn over `base` at the origin, in an image of the base's size at the main
    /// screen's scale.
    static std::shared_ptr<const cg::Image> addImage(const cg::Image& image, const cg::Image& base);
    /// The path of `name` inside the bundle `bundleName` of the main bundle's resources; none
    /// when either is missing.
    static std::optional<std::string> getBundleRes(const std::optional<std::string>& name,
                                                   const std::optional<std::string>& bundleName);
    static bool canOpenUrl(const std::string& url);
    static bool openUrl(const std::string& url);
    /// Opens "tel://<number>".
    static bool makingACall(const std::string& number);
    using StoreSheetCompletion = std::function<void(bool result, std::optional<ns::Error> error)>;
    /// Loads the store's product sheet for `appId` and presents it from `presenter` when it
    /// loaded; then calls `completion`. Where the store framework or its controller class is
    /// missing, nothing happens (not even the completion).
    static void presentStoreProductForApp(const std::string& appId,
                                          const std::shared_ptr<ui::ViewController>& presenter,
                                          StoreSheetCompletion completion);

    /// The value as JSON text (any single value); none, with the error trace in the platform
    /// log, when it cannot be written.
    static std::optional<std::string> JSONFragment(const ns::Value& value);
    /// The object or array the JSON text holds; absent, with the error trace in the platform
    /// log, for anything else.
    static ns::Value JSONValue(std::optional<std::string_view> text);

private:
    static void writeLogLine(const std::optional<std::string>& text);

    bool m_openLog = false;
    std::optional<std::string> m_prefix;
};
