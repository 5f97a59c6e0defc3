/*
 * Implements the non-view half of Utility: user-defaults access, language and device queries, the
 * stock alerts, the common request parameters and the storing of a current-cycle reply. The alert
 * entry points differ only in title, tag and alignment and all go through one helper that builds
 * and shows the alert. Small helpers turn reply values into dates and numbers, and
 * parseAndSaveMenstruation uses them to write the reply into the record it gets from
 * MenstruationService, then persists it. Writes to the user defaults are synchronized at once.
 */
#include "core/Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Libs/Reachability/Reachability.h"
#include "Libs/SharedUDID/SharedUDID.h"
#include "core/BrimolaSetting.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ZolTrace.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "uikit/AlertView.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kAlertTitle = "注意";
constexpr const char* kAlertButton = "知道了";
constexpr const char* kChinaRegion = "-CN";
constexpr const char* kSimplifiedChinese = "zh-Hans";
constexpr const char* kTraditionalChinese = "zh-Hant";
// Points, compared strictly, so a side of exactly 500 does not count as big.
constexpr double kBigScreenMinimum = 500;
constexpr const char* kDayFormat = "yyyy-MM-dd";
constexpr double kSecondsPerHour = 3600.0;

// The keys of a current-cycle reply.
constexpr const char* kMenstruationKey = "menstruation";
constexpr const char* kStartDateKey = "start_date";
constexpr const char* kCycleEndDateKey = "cycle_end_date";
constexpr const char* kExpectedCycleEndDateKey = "expect_cycle_end_date";
constexpr const char* kExpectedPeriodEndDateKey = "expect_period_end_date";
constexpr const char* kPeriodLengthKey = "period_length";
constexpr const char* kCycleLengthKey = "cycle_length";
constexpr const char* kStateKey = "state";
constexpr const char* kCurrentIndexKey = "current_index";
constexpr const char* kPickerKey = "picker";
constexpr const char* kClockKey = "cycle";

// The language part of a code: "en" of "en-US", "zh" of "zh_TW".
std::string_view languagePart(std::string_view code)
{
    // find_first_of gives npos when there is no separator, and substr keeps the whole code then:
    // "fr" stays "fr".
    return code.substr(0, code.find_first_of("-_"));
}

bool isTraditionalChinese(std::string_view code)
{
    // Lower-casing and turning '_' into '-' let "zh_TW" and "ZH-Hant" match the same prefixes.
    std::string lower = ns::text::lowercase(code);
    std::replace(lower.begin(), lower.end(), '_', '-');
    if (lower.starts_with("zh-hant"))
        return true;
    // Older systems name traditional Chinese by region only.
    for (std::string_view region : {"zh-tw", "zh-hk", "zh-mo"}) {
        // The region must be the whole code or be followed by "-": "zh-tw" and "zh-hk-x" match,
        // "zh-hkx" does not.
        if (lower == region || lower.starts_with(std::string(region) + "-"))
            return true;
    }
    return false;
}

// Lines of the hardware-address lookup go to the standard output, as they stand.
void printToStandardOutput(const char* text)
{
    // Flushing at once makes the line appear even if the process stops right after.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void showMessageBox(std::string title, std::string_view message,
                    std::weak_ptr<ui::AlertViewDelegate> delegate, std::optional<int32_t> tag,
                    bool alignLeft)
{
    // The delegate is passed on weakly; the single button is titled with the localized
    // kAlertButton.
    auto alert = std::make_shared<ui::AlertView>(std::move(title), std::string(message),
                                                 std::move(delegate), zol::localize(kAlertButton));
    if (tag)
        alert->setTag(*tag);
    if (alignLeft)
        Utility::leftAlignAlert(*alert);
    // A shown alert keeps itself alive until it has gone.
    alert->show();
}

void setIfPresent(ns::Dictionary& parameters, const char* key,
                  const std::optional<std::string>& value)
{
    // A missing value leaves the key out instead of storing an empty text.
    if (value)
        parameters.set(key, *value);
}

// A reply date ("yyyy-MM-dd", local time zone); none when absent or unreadable.
std::optional<ns::Date> replyDate(const ns::Value& value)
{
    if (const std::string* text = value.ifString())
        return zol::toDateWithFormat(*text, kDayFormat);
    return std::nullopt;
}

// A reply number as the record keeps it: a 32-bit integer, 0 when absent.
MenstruationObject::Number replyNumber(const ns::Value& value)
{
    return value.intValue();
}

void applyMenstruation(MenstruationObject& record, const ns::Dictionary& menstruation)
{
    // Every field is overwritten, so a key missing from the reply clears that date or sets that
    // number to 0; an empty dictionary therefore clears them all.
    record.setStartDate(replyDate(menstruation.get(kStartDateKey)));
    record.setCycleEndDate(replyDate(menstruation.get(kCycleEndDateKey)));
    record.setExpectedCycleEndDate(replyDate(menstruation.get(kExpectedCycleEndDateKey)));
    record.setExpectedPeriodEndDate(replyDate(menstruation.get(kExpectedPeriodEndDateKey)));
    record.setBloodDuration(replyNumber(menstruation.get(kPeriodLengthKey)));
    record.setCycle(replyNumber(menstruation.get(kCycleLengthKey)));
    record.setState(replyNumber(menstruation.get(kStateKey)));
}

// The picker dates: cleared when the reply has none, kept when "picker" is not a list of at
// least two texts (a reply that cannot be read must not lose what the screens bound to).
void applyPicker(MenstruationObject& record, const ns::Value& picker)
{
    if (picker.isAbsent()) {
        record.setPickerAvailableBegin(std::nullopt);
        record.setPickerAvailableEnd(std::nullopt);
        return;
    }
    const ns::Array* dates = picker.ifArray();
    // Both entries must be texts before either is read; a text not in the day format still sets
    // that end to none.
    if (!dates || dates->size() < 2 || !(*dates)[0].isString() || !(*dates)[1].isString())
        return;
    record.setPickerAvailableBegin(replyDate((*dates)[0]));
    record.setPickerAvailableEnd(replyDate((*dates)[1]));
}

// The clock's segments: a new list of the reply's entries, empty when it has none; a "cycle"
// that is not a list leaves the clock as it was.
void applyClock(MenstruationObject& record, const ns::Value& clock)
{
    const ns::Array* segments = clock.ifArray();
    // An absent "cycle" goes on and stores an empty list; anything present that is not a list
    // returns here.
    if (!segments && !clock.isAbsent())
        return;
    // Whoever still holds the old list sees it emptied, as the record drops it.
    if (auto previous = record.clockData())
        previous->clear();
    record.setClockData(segments ? segments->copy() : ns::Array());
}

} // namespace

std::shared_ptr<ui::ApplicationDelegate> Utility::appDelegate()
{
    return ui::Application::sharedApplication()->delegate();
}

ns::Value Utility::getUD(std::string_view key)
{
    return ns::UserDefaults::standardUserDefaults()->objectForKey(key);
}

void Utility::setUD(std::string_view key, const ns::Value& withValue)
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // Synchronizing right after the write stores the value at once, so a value such as the
    // pending-upload number outlives a quit that follows.
    defaults->setObject(withValue, key);
    defaults->synchronize();
}

bool Utility::fileExists(const std::string& path)
{
    return ns::FileManager::defaultManager().fileExistsAtPath(path);
}

std::string Utility::getPreferredLanguage()
{
    std::string language = ns::Locale::preferredLanguages().front();
    ns::log("Preferred Language:%@", language);
    if (size_t region = language.find(kChinaRegion); region != std::string::npos)
        return language.substr(0, region);
    return language;
}

int32_t Utility::getLanguage()
{
    // The language part decides: "en-US" is English, "zh-Hant-TW" traditional Chinese.
    std::string language = ns::Locale::preferredLanguages().front();
    // This is tested before the language part, since "zh-Hant" and "zh-Hans" share the part "zh".
    if (isTraditionalChinese(language))
        return kLanguageTraditionalChinese;
    if (ns::text::lowercase(languagePart(language)) == "en")
        return kLanguageEnglish;
    return kLanguageSimplifiedChinese;
}

bool Utility::inChineseEnvir()
{
    std::string language = getPreferredLanguage();
    // The test runs on the cut code, so "zh-Hans-CN" counts as Chinese but "zh-Hans-US" does not.
    return language == kSimplifiedChinese || language == kTraditionalChinese;
}

std::string Utility::deviceTypeCode()
{
    // An empty text when the system value cannot be read.
    return ui::Device::currentDevice()->systemValue(ui::Device::kMachineSystemValue).value_or("");
}

bool Utility::networkReachable()
{
    const std::shared_ptr<Reachability> internet =
        Reachability::reachabilityForInternetConnection();
    // A null reachability object counts as not reachable.
    return internet && internet->currentReachabilityStatus() != Reachability::kNotReachable;
}

std::optional<std::string> Utility::getDeviceMAC()
{
    const auto& device = ui::Device::currentDevice();
    unsigned index = device->interfaceIndex(ui::Device::kPrimaryInterfaceName);
    // An index of 0 means the interface name was not found.
    if (index == 0) {
        printToStandardOutput("Error: if_nametoindex error/n");
        return std::nullopt;
    }
    auto address = device->linkLevelAddress(index);
    // Fewer than six bytes cannot fill the twelve hex digits.
    if (!address || address->length() < 6) {
        printToStandardOutput("Error: sysctl, take 1/n");
        return std::nullopt;
    }
    const auto bytes = address->span();
    std::string text = ns::format("%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                                  bytes[3], bytes[4], bytes[5]);
    return ns::text::uppercase(text);
}

bool Utility::bigScreen()
{
    ui::Rect bounds = ui::Screen::mainScreen()->bounds();
    // Either side decides: 320 × 480 is not big, 320 × 568 is.
    return bounds.size.width > kBigScreenMinimum || bounds.size.height > kBigScreenMinimum;
}

int32_t Utility::viewHeight()
{
    // The cast drops any fraction of a point.
    return static_cast<int32_t>(ui::Screen::mainScreen()->bounds().size.height -
                                ui::Screen::kStatusBarHeight);
}

void Utility::MessageBox(std::string_view message, std::weak_ptr<ui::AlertViewDelegate> andDelegate)
{
    showMessageBox(zol::localize(kAlertTitle), message, std::move(andDelegate), std::nullopt,
                   false);
}

void Utility::MessageBoxClean(std::string_view message,
                              std::weak_ptr<ui::AlertViewDelegate> andDelegate)
{
    // The title is an empty text, not a missing one.
    showMessageBox("", message, std::move(andDelegate), std::nullopt, false);
}

void Utility::MessageBoxClean(std::string_view message,
                              std::weak_ptr<ui::AlertViewDelegate> andDelegate, int32_t withTag)
{
    showMessageBox("", message, std::move(andDelegate), withTag, false);
}

void Utility::MessageBoxWithTitle(std::string_view title, std::string_view content,
                                  std::weak_ptr<ui::AlertViewDelegate> andDelegate, int32_t withTag)
{
    // Only this variant aligns the alert's text left.
    showMessageBox(std::string(title), content, std::move(andDelegate), withTag, true);
}

void Utility::leftAlignAlert(ui::AlertView& alert)
{
    const auto& subviews = alert.subviews();
    // The loop starts at 1 to skip the first subview; only subviews that are labels change.
    for (size_t index = 1; index < subviews.size(); ++index) {
        if (auto* label = dynamic_cast<ui::Label*>(subviews[index].get())) {
            label->setTextAlignment(ui::TextAlignment::Left);
            ns::log("left alert\n");
        }
    }
}

ns::Dictionary Utility::defaultParameter()
{
    ns::Dictionary parameters;
    parameters.reserve(10);
    setIfPresent(parameters, "mac", getDeviceMAC());
    parameters.set("time_zone", ns::TimeZone::defaultTimeZone().name());
    setIfPresent(parameters, "token", BrimolaToken::getFromSystem().value());
    auto deviceId = DeviceServerId::getFromSystem().value();
    setIfPresent(parameters, "device_id", deviceId);
    // The trace shows an absent value when no server id is stored.
    ZOL_TRACE("device id: %@", deviceId ? ns::Value(*deviceId) : ns::Value());
    parameters.set("open_udid", SharedUDID::value());
    const auto& setting = BrimolaSetting::sharedSetting();
    setIfPresent(parameters, "app_type", setting->appType());
    ns::Value version = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(ns::kBundleVersionKey);
    if (const std::string* text = version.ifString())
        parameters.set("version", ns::text::addPercentEscapes(*text));
    // An empty current language leaves the key out.
    if (std::string language = zol::currentLanguage(); !language.empty())
        parameters.set("language", std::move(language));
    setIfPresent(parameters, "push_id", PushIdSave::getFromSystem().value());
    if (!setting->inProduction())
        parameters.set("test_date", zol::formatTo(ns::Date::now(), kDayFormat));
    // Example: +5:30 gives 5.5 hours and "5"; -3:30 gives -3.5 and "-3", as trunc rounds toward
    // zero.
    double hours = ns::TimeZone::defaultTimeZone().secondsFromGMT() / kSecondsPerHour;
    parameters.set("timezone_offset", ns::format("%d", static_cast<int>(std::trunc(hours))));
    return parameters;
}

void Utility::parseAndSaveMenstruation(const ns::Dictionary& reply)
{
    // The stored record is changed where it stands; a new one is made only when none is stored.
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (!record)
        record = std::make_shared<MenstruationObject>();

    // A reply without "menstruation" clears its fields; one that is not an object leaves them.
    ns::Value menstruation = reply.get(kMenstruationKey);
    if (const ns::Dictionary* fields = menstruation.ifDictionary())
        applyMenstruation(*record, *fields);
    else if (menstruation.isAbsent())
        applyMenstruation(*record, ns::Dictionary());

    // The status is set first because the overdue test below reads it back from the record.
    record->setStatus(replyNumber(reply.get(request::kStatusKey)));
    // An overdue reply leaves the day index, the picker dates and the clock as the record holds
    // them; a record that holds none (the first cycle this device stores) takes the reply's, or
    // the home screen would have no clock to draw.
    const bool overdue = record->status() == request::kCycleStatusOverdue;
    // Example: an overdue reply with a stored index of 12 keeps 12; with no stored index it takes
    // the reply's.
    if (!overdue || !record->currentIndex())
        record->setCurrentIndex(replyNumber(reply.get(kCurrentIndexKey)));
    // The picker is taken only when both ends are unset, so one set end keeps both as they are.
    if (!overdue || (!record->pickerAvailableBegin() && !record->pickerAvailableEnd()))
        applyPicker(*record, reply.get(kPickerKey));
    if (!overdue || !record->clockData())
        applyClock(*record, reply.get(kClockKey));
    // The record is persisted once, after every field has been written.
    record->persistence();
}

void Utility::printResponse(const ns::Value& response, std::string_view withOps)
{
    // With logging off, the reply is not decoded at all.
    if (!BrimolaSetting::sharedSetting()->enableLog())
        return;
    ns::Value text;
    // Bytes that are not UTF-8 print as "(null)", as the platform's decoding gives nothing.
    if (const ns::Data* bytes = response.ifData();
        bytes && ns::text::isValidUTF8(bytes->toString()))
        text = bytes->toString();
    ZOL_TRACE("%@: %@", withOps, text);
}
