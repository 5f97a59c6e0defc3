#pragma once

// Class-level services every part of the app calls: the application delegate, the user-defaults
// store by key, device queries (hardware address, model code, screen class), the user's
// language, the stock message boxes, the common parameters of every server request and the
// storing of a current-cycle reply. Never instantiated.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace ui {
class AlertView;
class AlertViewDelegate;
class ApplicationDelegate;
} // namespace ui

class Utility {
public:
    Utility() = delete;

    /// Language numbers of getLanguage().
    static constexpr int32_t kLanguageEnglish = 0;
    static constexpr int32_t kLanguageTraditionalChinese = 1;
    static constexpr int32_t kLanguageSimplifiedChinese = 2;

    /// The shared application's delegate (the app's AppDelegate once it has launched).
    static std::shared_ptr<ui::ApplicationDelegate> appDelegate();

    /// The user-defaults value under the key; absent when there is none.
    static ns::Value getUD(std::string_view key);
    /// Stores the value under the key (an absent value removes the key) and writes the store.
    static void setUD(std::string_view key, const ns::Value& withValue);
    static bool fileExists(const std::string& path);

    /// The user's first preferred language, cut before a "-CN" region ("zh-Hans-CN" gives
    /// "zh-Hans", "en-CN" gives "en"); other regions stay ("en-US").
    static std::string getPreferredLanguage();
    /// kLanguageTraditionalChinese for "zh-Hant…" (and the Hong Kong, Macau and Taiwan codes),
    /// kLanguageEnglish for "en…", kLanguageSimplifiedChinese for every other language.
    static int32_t getLanguage();
    /// getPreferredLanguage() is "zh-Hans" or "zh-Hant".
    static bool inChineseEnvir();

    /// The hardware model code (the system value "hw.machine").
    static std::string deviceTypeCode();
    /// The hardware address of the Wi-Fi interface "en0" as 12 upper-case hex digits; none when
    /// it cannot be read.
    static std::optional<std::string> getDeviceMAC();
    /// The main screen's width or height exceeds 500 points.
    static bool bigScreen();
    /// The main screen's height less the status bar, truncated.
    static int32_t viewHeight();

    /// An alert titled localize("注意") with the message and one button localize("知道了").
    static void MessageBox(std::string_view message,
                           std::weak_ptr<ui::AlertViewDelegate> andDelegate);
    /// The same without a title.
    static void MessageBoxClean(std::string_view message,
                                std::weak_ptr<ui::AlertViewDelegate> andDelegate);
    static void MessageBoxClean(std::string_view message,
                                std::weak_ptr<ui::AlertViewDelegate> andDelegate, int32_t withTag);
    /// An alert with the title and the message as given (left-aligned), one button
    /// localize("知道了") and the tag.
    static void MessageBoxWithTitle(std::string_view title, std::string_view content,
                                    std::weak_ptr<ui::AlertViewDelegate> andDelegate,
                                    int32_t withTag);
    /// Aligns left every label of the alert after its first subview (the title).
    static void leftAlignAlert(ui::AlertView& alert);

    /// A new set of the parameters every server request carries: "mac", "time_zone", "token",
    /// "device_id", "open_udid", "app_type", "version", "language", "push_id", "test_date"
    /// (today, outside production only) and "timezone_offset" (whole hours from GMT, truncated
    /// toward zero). A value that is missing leaves its key out.
    static ns::Dictionary defaultParameter();
    /// Writes a current-cycle reply ("menstruation", "status", "current_index", "picker",
    /// "cycle") into the stored record (a new, empty one when none is stored) and persists it.
    /// With status 21002 the record keeps its index, picker dates and clock. A "menstruation"
    /// that is not an object, a "picker" that is not a list of at least two texts and a "cycle"
    /// that is not a list leave the fields they would set as they were.
    static void parseAndSaveMenstruation(const ns::Dictionary& reply);
    /// Traces the raw reply, decoded as UTF-8, after the label, while the settings' log switch
    /// is on.
    static void printResponse(const ns::Value& response, std::string_view withOps);
};
