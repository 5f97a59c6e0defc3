#pragma once

// The toolbox of the ovulation tools: class functions only, no state. It holds the one request
// function through which every ovulation screen talks to the server (its own HTTP client on the
// settings' server URL, without the common request parameters), the server paths of the
// resource list "MoreFunctionsUrl", the four daily reminder times with their defaults, the date,
// time and temperature texts the screens show and send, and small builders of buttons, labels
// and panels in the tools' look. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "uikit/Types.h"

namespace ui {
class Button;
class Label;
class ScrollView;
class TextField;
class View;
} // namespace ui

class MoreFunctionsTool {
public:
    MoreFunctionsTool() = delete;

    /// The resource list of the server paths (a property list in the main bundle).
    static constexpr const char* kUrlListName = "MoreFunctionsUrl";
    static constexpr const char* kFetchPathKey = "post_message_url";
    static constexpr const char* kSavePathKey = "update_message_url";
    static constexpr const char* kChartPathKey = "get_graphview_url";
    static constexpr const char* kUserTokenKey = "user_token";

    /// The keys of the result dictionary a request hands its handler: exactly one of them.
    static constexpr const char* kSuccessKey = "success";
    static constexpr const char* kErrorKey = "error";
    /// The error of a reply that holds no JSON object or array with at least one element.
    static constexpr const char* kEmptyReplyDomain = "网络错误";
    static constexpr int64_t kEmptyReplyCode = 1;
    /// The error of a request that could not be sent at all (no server URL, no path).
    static constexpr const char* kNotSentDomain = "MoreFunctionsTool";

    /// The user-defaults keys of the reminder times and their defaults while absent.
    static constexpr const char* kTemperatureRemindTimeKey = "More_Temp_Remind_Time";
    static constexpr const char* kCervixRemindTimeKey = "More_Cerv_Remind_Time";
    static constexpr const char* kProgesteroneRemindTimeKey = "More_Prog_Remind_Time";
    static constexpr const char* kSpitRemindTimeKey = "More_Spit_Remind_Time";
    static constexpr const char* kDefaultTemperatureRemindTime = "8:54";
    static constexpr const char* kDefaultCervixRemindTime = "9:42";
    static constexpr const char* kDefaultProgesteroneRemindTime = "16:15";
    static constexpr const char* kDefaultSpitRemindTime = "20:24";

    /// Called once per request, on the main thread, with {"success": the parsed reply} or
    /// {"error": an ns::Error}.
    using Handler = std::function<void(const ns::Dictionary& result)>;

    // Server access.

    /// Posts the fields form-encoded to the path (relative to the settings' server URL) through
    /// a new client, with no common parameters and the library's default time-out, parses the
    /// reply itself and calls the handler once. A request that cannot be sent (no usable server
    /// URL, no path) fails through the handler too, with an error of kNotSentDomain.
    static void postMessageDic(const ns::Dictionary& fields,
                               std::optional<std::string> toThisServer, Handler handlblock);
    /// The fetch path of the record screens (the flag is ignored); none when the resource list
    /// or its key is missing. Each path getter reads the list afresh.
    static std::optional<std::string> getLastMessageUrl_WithTest(bool test);
    /// The save path of the record screens.
    static std::optional<std::string> getUpdateMessageUrl();
    /// The chart's path.
    static std::optional<std::string> getGraphViewUrl();
    /// The list's "user_token" entry (nothing asks for it).
    static std::optional<std::string> getUserToken_WithTest(bool test);
    /// The user-defaults value under "more_function_host_url", else the makers' web site.
    static std::string getHostUrl_WithTest(bool test);

    // Reminder times: the stored text unchanged, else the default.
    static std::string getTemperatureRemindTime();
    static std::string getCervixRemindTime();
    static std::string getProgesteroneRemindTime();
    static std::string getSpitRemindTime();

    // Dates and times in the device's calendar, locale and time zone.

    /// [year, month, day] of the date as "yyyy-MM-dd" (month and day with two digits).
    static std::vector<std::string> getDateArrayFromThisDate(ns::Date date);
    /// [hour, minute] of the date as "HH:mm".
    static std::vector<std::string> getTimeArrayFromThisDate(ns::Date date);
    /// The time of day the text names ("08:54", and the unpadded "8:54" the defaults have) on
    /// 2000-01-01; none when it does not read.
    static std::optional<ns::Date> getDateFromThisTimeString(std::string_view text);
    /// The date of a "yyyy-MM-dd" text; none when it does not read.
    static std::optional<ns::Date> getDateFromThisDateString(std::string_view text);
    /// "MM-dd".
    static std::string getMMddFromThisDate(ns::Date date);
    /// Whether the first [hour, minute] is later in the day than the second.
    static bool isRemindTime(const std::vector<std::string>& remindTime,
                             const std::vector<std::string>& PassToNowTime);

    // Temperatures as texts.

    /// The Fahrenheit value of a Celsius text, "%.8f".
    static std::string getF_TemperatureFromC_Temperature(std::string_view celsius);
    /// The Celsius value of a Fahrenheit text, "%.8f".
    static std::string getC_TemperatureFromF_Temperature(std::string_view fahrenheit);
    /// Split at the separator; at "." the number is first written with two decimals, so
    /// "37.00000000" gives "37" and "00", and 97.7 gives "97" and "70".
    static std::vector<std::string> getArrayFromThisSeparateString(std::string_view text,
                                                                   std::string_view ByThisString);

    // Colours, sizes and views.

    /// Red, green and blue on 0 to 255, alpha on 0 to 1.
    static ui::Color getColorFromRed(double red, double Green, double Blue, double Andalpha);
    /// The size of the text in the system font of the size, wrapped by words within the width
    /// (and a height of 9999).
    static ui::Size getSizeFromString(std::string_view text, double ByContainWidth,
                                      double AndFontSize);
    /// A custom button with the two bundle images as normal and highlighted backgrounds (a
    /// missing name gives none), the title and the system font of the size.
    static std::shared_ptr<ui::Button> buildButtonWithFrame(const ui::Rect& frame,
                                                            std::string_view AndImgOff,
                                                            std::string_view ImgOn,
                                                            std::string_view AndTitle, double Size);
    /// A custom button with the skin images of the two names in front (normal, highlighted),
    /// the skin's "bar_button_background" behind while highlighted, the title and font.
    static std::shared_ptr<ui::Button>
    buildButtonWithFrameEx(const ui::Rect& frame, std::string_view AndImgOff,
                           std::string_view ImgOn, std::string_view AndTitle, double Size);
    /// A clear, left-aligned label of any number of lines in the system font of the size.
    static std::shared_ptr<ui::Label> buildLabelWithFrame(const ui::Rect& frame, double AndTextSize,
                                                          const ui::Color& AndColor);
    /// A panel: corner radius 6, a grey (205, 205, 205) border of 1 point, clipped.
    static std::shared_ptr<ui::View> buildViewWithFrame(const ui::Rect& frame);
    /// A clipped scroll view with corner radius 6.
    static std::shared_ptr<ui::ScrollView> buildScrollerWithFrame(const ui::Rect& frame);
    /// A text field without border.
    static std::shared_ptr<ui::TextField> buildTextFieldWithFrame(const ui::Rect& frame);

    /// The main bundle's localized string for the key (an empty default); nothing calls it, the
    /// screens translate with zol::localize.
    static std::string localizeString(std::string_view key);
    static std::vector<std::string> localizeArray(const std::vector<std::string>& keys);

private:
    static std::optional<std::string> pathForKey(std::string_view key);
    static std::string remindTime(std::string_view key, std::string_view fallback);
};
