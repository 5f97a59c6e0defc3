/*
 * Implements the stateless toolbox. postMessageDic checks the settings' server URL and the given
 * path, then posts through a fresh NKHTTPClient. It turns either library callback, or an early
 * failure queued on the main queue, into a one-key result dictionary for the handler. The path
 * getters parse the bundled property list on every call. The host and reminder-time getters read
 * user defaults and fall back to fixed texts. The date helpers make a new formatter per call, and
 * the view builders only configure and return new views.
 */
#include "ovulation/MoreFunctionsTool.h"

#include <cstdlib>
#include <utility>

#include "Libs/Json/JsonParser.h"
#include "Libs/NetKit/NKHTTPClient.h"
#include "Libs/NetKit/NKJSONRequestOperation.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "coregraphics/StringDrawing.h"
#include "dispatch/Queue.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormatter.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/PropertyListSerialization.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/ScrollView.h"
#include "uikit/TextField.h"

namespace {

// User-defaults key read by getHostUrl_WithTest; a missing or non-string value gives the fixed
// default below.
constexpr const char* kHostUrlKey = "more_function_host_url";
constexpr const char* kDefaultHostUrl = "http://www.quorvane.com/";
// Shared by buildViewWithFrame and buildScrollerWithFrame, so the panels and the help scroller
// have the same rounding.
constexpr double kPanelCornerRadius = 6;
// Height bound for getSizeFromString, large enough that only the width limits the wrapping.
constexpr double kMeasureHeight = 9999;

// A new formatter per call, so the pattern set here cannot affect any other helper's formatting.
std::string formatDate(ns::Date date, std::string_view pattern)
{
    ns::DateFormatter formatter;
    formatter.setDateFormat(pattern);
    return formatter.stringFromDate(date);
}

// Answers none when the text does not match the pattern; getDateFromThisTimeString relies on this
// to try a second pattern.
std::optional<ns::Date> parseDate(std::string_view text, std::string_view pattern)
{
    ns::DateFormatter formatter;
    formatter.setDateFormat(pattern);
    return formatter.dateFromString(text);
}

// Keeps empty pieces: "a--b" at "-" gives "a", "", "b", and "" gives one empty piece. An empty
// separator answers the whole text as one piece, because find of an empty string matches at start
// and start would never advance.
std::vector<std::string> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t found = text.find(separator, start);
        // When found is npos, npos - start is still huge, and substr clamps it to the rest of the
        // text, so the last piece needs no special case.
        parts.emplace_back(text.substr(start, found - start));
        if (found == std::string_view::npos)
            break;
        start = found + separator.size();
    }
    return parts;
}

// Parsing goes through ns::Value::doubleValue, so how non-numeric text converts is decided there.
double number(std::string_view text)
{
    return ns::Value(std::string(text)).doubleValue();
}

// Hands the failure to the handler on a later turn of the main loop, as a request's would come.
void failLater(MoreFunctionsTool::Handler handler, ns::Error error)
{
    // The handler is moved into the block and the error captured by value, because both must
    // outlive this call; the empty-handler check happens only when the block runs.
    dispatch::async(dispatch::mainQueue(), [handler = std::move(handler), error] {
        ns::Dictionary result;
        result.set(MoreFunctionsTool::kErrorKey, std::make_shared<ns::Error>(error));
        if (handler)
            handler(result);
    });
}

// The reply's JSON when it is an object or array with at least one element.
std::optional<ns::Value> nonEmptyJson(const ns::Value& responseObject)
{
    // parsed stays an empty Value when the reply is neither bytes nor a container, so both size
    // checks fail and none is answered.
    ns::Value parsed;
    // Raw bytes are parsed here; a reply the library has already turned into a dictionary or array
    // is taken as it is.
    if (const ns::Data* bytes = responseObject.ifData())
        parsed = JsonParser().objectWithData(*bytes);
    else if (responseObject.isDictionary() || responseObject.isArray())
        parsed = responseObject;
    // An empty object or array counts as no reply, so a {} or [] body reaches the handler as the
    // empty-reply error.
    if (parsed.isDictionary() && parsed.asDictionary().size() > 0)
        return parsed;
    if (parsed.isArray() && parsed.asArray().size() > 0)
        return parsed;
    return std::nullopt;
}

} // namespace

// Both checks run before any client is made, and each early exit returns right after queuing its
// failure, so an unsendable request still reaches the handler: code 1 for a missing URL, code 2
// for a missing path.
void MoreFunctionsTool::postMessageDic(const ns::Dictionary& fields,
                                       std::optional<std::string> toThisServer, Handler handlblock)
{
    ns::assertMainThread();
    auto baseURL = ZolHTTPClient::serverURL();
    if (!baseURL) {
        failLater(std::move(handlblock),
                  ns::Error::withDescription(kNotSentDomain, 1,
                                             "no usable server URL in the settings resource"));
        return;
    }
    if (!toThisServer) {
        failLater(std::move(handlblock),
                  ns::Error::withDescription(kNotSentDomain, 2,
                                             ns::format("no server path in the resource list "
                                                        "\"%s\"",
                                                        kUrlListName)));
        return;
    }

    // A new client per request, so no headers, parameters or operation classes carry over between
    // calls.
    auto client = NKHTTPClient::clientWithBaseURL(*baseURL);
    // The JSON class takes no request here (no "Accept" header, no ".json" path), so the reply
    // comes as raw bytes and is parsed below; it is registered all the same, as the tools
    // always did, so that a path ending in ".json" would be parsed by the library instead.
    client->registerHTTPOperationClass(NKJSONRequestOperation::classObject());
    // Wrapped in one shared_ptr so the success and failure blocks both reach the same handler.
    auto handler = std::make_shared<Handler>(std::move(handlblock));
    client->postPath(
        *toThisServer, fields.copy(),
        [handler](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            ns::Dictionary result;
            // Success means a non-empty JSON object or array; any body that does not parse to one
            // is reported under kErrorKey with kEmptyReplyDomain and kEmptyReplyCode.
            if (auto reply = nonEmptyJson(responseObject))
                result.set(kSuccessKey, *reply);
            else
                result.set(kErrorKey,
                           std::make_shared<ns::Error>(kEmptyReplyDomain, kEmptyReplyCode));
            // Each block checks the wrapped function for emptiness, so a caller may pass no
            // handler.
            if (*handler)
                (*handler)(result);
        },
        [handler](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
            ns::Dictionary result;
            // Transport failures are passed on wrapped in a new shared error built from the
            // library's one.
            result.set(kErrorKey, std::make_shared<ns::Error>(error));
            if (*handler)
                (*handler)(result);
        });
}

// A missing plist, a root that is not a dictionary or an entry that is not a string each answer
// none; passed to postMessageDic, that none becomes its code-2 failure.
std::optional<std::string> MoreFunctionsTool::pathForKey(std::string_view key)
{
    auto path = ns::Bundle::mainBundle()->pathForResource(kUrlListName, "plist");
    if (!path)
        return std::nullopt;
    // The error out-parameter is null, so the reason a read failed is dropped and only the missing
    // list is seen.
    auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path, nullptr);
    if (!list || !list->isDictionary())
        return std::nullopt;
    const ns::Value entry = list->asDictionary().get(key);
    if (!entry.isString())
        return std::nullopt;
    return entry.asString();
}

std::optional<std::string> MoreFunctionsTool::getLastMessageUrl_WithTest(bool)
{
    return pathForKey(kFetchPathKey);
}

std::optional<std::string> MoreFunctionsTool::getUpdateMessageUrl()
{
    return pathForKey(kSavePathKey);
}

std::optional<std::string> MoreFunctionsTool::getGraphViewUrl()
{
    return pathForKey(kChartPathKey);
}

std::optional<std::string> MoreFunctionsTool::getUserToken_WithTest(bool)
{
    return pathForKey(kUserTokenKey);
}

// Any non-string stored value, such as a number, falls back to the default host.
std::string MoreFunctionsTool::getHostUrl_WithTest(bool)
{
    const ns::Value stored = Utility::getUD(kHostUrlKey);
    return stored.isString() ? stored.asString() : std::string(kDefaultHostUrl);
}

// Used by the four reminder getters. The stored text is answered unchanged, so it may be "H:mm" or
// "HH:mm"; readers need to accept both, as getDateFromThisTimeString does.
std::string MoreFunctionsTool::remindTime(std::string_view key, std::string_view fallback)
{
    const ns::Value stored = Utility::getUD(key);
    return stored.isString() ? stored.asString() : std::string(fallback);
}

std::string MoreFunctionsTool::getTemperatureRemindTime()
{
    return remindTime(kTemperatureRemindTimeKey, kDefaultTemperatureRemindTime);
}

std::string MoreFunctionsTool::getCervixRemindTime()
{
    return remindTime(kCervixRemindTimeKey, kDefaultCervixRemindTime);
}

std::string MoreFunctionsTool::getProgesteroneRemindTime()
{
    return remindTime(kProgesteroneRemindTimeKey, kDefaultProgesteroneRemindTime);
}

std::string MoreFunctionsTool::getSpitRemindTime()
{
    return remindTime(kSpitRemindTimeKey, kDefaultSpitRemindTime);
}

std::vector<std::string> MoreFunctionsTool::getDateArrayFromThisDate(ns::Date date)
{
    // The pieces keep their leading zeros: month 3, day 5 give "03" and "05".
    return split(formatDate(date, "yyyy-MM-dd"), "-");
}

std::vector<std::string> MoreFunctionsTool::getTimeArrayFromThisDate(ns::Date date)
{
    // A 24-hour clock with two digits: 9:05 in the evening gives "21" and "05".
    return split(formatDate(date, "HH:mm"), ":");
}

std::optional<ns::Date> MoreFunctionsTool::getDateFromThisTimeString(std::string_view text)
{
    // The stored times have two-digit hours; the defaults ("8:54") have one.
    if (auto date = parseDate(text, "HH:mm"))
        return date;
    // Answers none only when neither the padded nor the unpadded hour pattern reads.
    return parseDate(text, "H:mm");
}

std::optional<ns::Date> MoreFunctionsTool::getDateFromThisDateString(std::string_view text)
{
    return parseDate(text, "yyyy-MM-dd");
}

std::string MoreFunctionsTool::getMMddFromThisDate(ns::Date date)
{
    return formatDate(date, "MM-dd");
}

// Hours are compared first, then minutes, as integers, so "8" equals "08"; a missing part counts
// as 0. Equal times answer false: ["9","42"] against ["09","42"] is false, against ["9","41"]
// true.
bool MoreFunctionsTool::isRemindTime(const std::vector<std::string>& remindTime,
                                     const std::vector<std::string>& PassToNowTime)
{
    auto part = [](const std::vector<std::string>& time, size_t index) {
        return index < time.size() ? ns::Value(time[index]).integerValue() : 0;
    };
    const int64_t hour = part(remindTime, 0);
    const int64_t nowHour = part(PassToNowTime, 0);
    return hour > nowHour || (hour == nowHour && part(remindTime, 1) > part(PassToNowTime, 1));
}

std::string MoreFunctionsTool::getF_TemperatureFromC_Temperature(std::string_view celsius)
{
    // F = C × 9 / 5 + 32 with eight decimals: "36.5" gives 328.5 / 5 + 32 = "97.70000000".
    return ns::format("%.8f", number(celsius) * 9 / 5 + 32);
}

std::string MoreFunctionsTool::getC_TemperatureFromF_Temperature(std::string_view fahrenheit)
{
    // The inverse: "97.7" gives 65.7 × 5 / 9 = 36.5, printed as "36.50000000" after floating-point
    // rounding.
    return ns::format("%.8f", (number(fahrenheit) - 32) * 5 / 9);
}

std::vector<std::string>
MoreFunctionsTool::getArrayFromThisSeparateString(std::string_view text,
                                                  std::string_view ByThisString)
{
    // Only "." gets the numeric treatment: "36.5" is rewritten as "36.50", giving "36" and "50".
    // Any other separator splits the raw text.
    if (ByThisString == ".")
        return split(ns::format("%.2f", number(text)), ".");
    return split(text, ByThisString);
}

ui::Color MoreFunctionsTool::getColorFromRed(double red, double Green, double Blue, double Andalpha)
{
    // Scales each 0–255 channel to 0–1, so 205 becomes about 0.804; alpha is passed through
    // unchanged.
    return ui::Color::rgb(red / 255.0, Green / 255.0, Blue / 255.0, Andalpha);
}

ui::Size MoreFunctionsTool::getSizeFromString(std::string_view text, double ByContainWidth,
                                              double AndFontSize)
{
    // Measures with the same system-font size a label is built with, so a label sized from this
    // result fits its text at that width.
    return cg::sizeWithFont(text, ui::Font::systemFont(AndFontSize),
                            ui::Size{ByContainWidth, kMeasureHeight}, ui::LineBreakMode::WordWrap);
}

std::shared_ptr<ui::Button> MoreFunctionsTool::buildButtonWithFrame(const ui::Rect& frame,
                                                                    std::string_view AndImgOff,
                                                                    std::string_view ImgOn,
                                                                    std::string_view AndTitle,
                                                                    double Size)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    // An empty name skips the call and leaves that state without a background image; the hub's
    // help links are title-only buttons made this way.
    if (!AndImgOff.empty())
        button->setBackgroundImage(ui::Image::named(AndImgOff), ui::kControlStateNormal);
    if (!ImgOn.empty())
        button->setBackgroundImage(ui::Image::named(ImgOn), ui::kControlStateHighlighted);
    button->setTitle(std::string(AndTitle), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(Size));
    return button;
}

std::shared_ptr<ui::Button> MoreFunctionsTool::buildButtonWithFrameEx(const ui::Rect& frame,
                                                                      std::string_view AndImgOff,
                                                                      std::string_view ImgOn,
                                                                      std::string_view AndTitle,
                                                                      double Size)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    // Unlike buildButtonWithFrame, the names set the foreground image, with no empty check, and go
    // through zol::tImageNamed.
    button->setImage(zol::tImageNamed(AndImgOff), ui::kControlStateNormal);
    button->setImage(zol::tImageNamed(ImgOn), ui::kControlStateHighlighted);
    // A fixed background that appears only while pressed, behind the icon.
    button->setBackgroundImage(zol::tImageNamed("bar_button_background"),
                               ui::kControlStateHighlighted);
    button->setTitle(std::string(AndTitle), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(Size));
    return button;
}

std::shared_ptr<ui::Label> MoreFunctionsTool::buildLabelWithFrame(const ui::Rect& frame,
                                                                  double AndTextSize,
                                                                  const ui::Color& AndColor)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::systemFont(AndTextSize));
    // Zero lines lets the label wrap to as many lines as its frame holds, which the measured help
    // texts rely on.
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setTextColor(AndColor);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

std::shared_ptr<ui::View> MoreFunctionsTool::buildViewWithFrame(const ui::Rect& frame)
{
    auto panel = std::make_shared<ui::View>(frame);
    panel->layer()->setCornerRadius(kPanelCornerRadius);
    panel->layer()->setBorderWidth(1);
    // The border is a light grey at 205 of 255 per channel, fully opaque.
    panel->layer()->setBorderColor(getColorFromRed(205, 205, 205, 1));
    // Clipping keeps subviews inside the rounded corners.
    panel->setClipsToBounds(true);
    return panel;
}

std::shared_ptr<ui::ScrollView> MoreFunctionsTool::buildScrollerWithFrame(const ui::Rect& frame)
{
    auto scroller = std::make_shared<ui::ScrollView>(frame);
    scroller->setClipsToBounds(true);
    scroller->layer()->setCornerRadius(kPanelCornerRadius);
    return scroller;
}

std::shared_ptr<ui::TextField> MoreFunctionsTool::buildTextFieldWithFrame(const ui::Rect& frame)
{
    auto field = std::make_shared<ui::TextField>(frame);
    field->setBorderStyle(ui::TextBorderStyle::None);
    return field;
}

std::string MoreFunctionsTool::localizeString(std::string_view key)
{
    return ns::Bundle::mainBundle()->localizedStringForKey(key, "");
}

std::vector<std::string> MoreFunctionsTool::localizeArray(const std::vector<std::string>& keys)
{
    // One localized text per key, in the same order and count as the keys.
    std::vector<std::string> texts;
    texts.reserve(keys.size());
    for (const std::string& key : keys)
        texts.push_back(localizeString(key));
    return texts;
}
