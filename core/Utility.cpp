#include "core/Utility.h"

#include <algorithm>
#include <cstdio>

#include "core/NSString+Zol.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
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
constexpr double kBigScreenMinimum = 500;

// The language part of a code: "en" of "en-US", "zh" of "zh_TW".
std::string_view languagePart(std::string_view code)
{
    return code.substr(0, code.find_first_of("-_"));
}

bool isTraditionalChinese(std::string_view code)
{
    std::string lower = ns::text::lowercase(code);
    std::replace(lower.begin(), lower.end(), '_', '-');
    if (lower.starts_with("zh-hant"))
        return true;
    // Older systems name traditional Chinese by region only.
    for (std::string_view region : {"zh-tw", "zh-hk", "zh-mo"}) {
        if (lower == region || lower.starts_with(std::string(region) + "-"))
            return true;
    }
    return false;
}

// Lines of the hardware-address lookup go to the standard output, as they stand.
void printToStandardOutput(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void showMessageBox(std::string title, std::string_view message,
                    std::weak_ptr<ui::AlertViewDelegate> delegate, std::optional<int32_t> tag,
                    bool alignLeft)
{
    auto alert = std::make_shared<ui::AlertView>(std::move(title), std::string(message),
                                                 std::move(delegate), zol::localize(kAlertButton));
    if (tag)
        alert->setTag(*tag);
    if (alignLeft)
        Utility::leftAlignAlert(*alert);
    // A shown alert keeps itself alive until it has gone.
    alert->show();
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
    if (isTraditionalChinese(language))
        return kLanguageTraditionalChinese;
    if (ns::text::lowercase(languagePart(language)) == "en")
        return kLanguageEnglish;
    return kLanguageSimplifiedChinese;
}

bool Utility::inChineseEnvir()
{
    std::string language = getPreferredLanguage();
    return language == kSimplifiedChinese || language == kTraditionalChinese;
}

std::string Utility::deviceTypeCode()
{
    return ui::Device::currentDevice()->systemValue(ui::Device::kMachineSystemValue).value_or("");
}

std::optional<std::string> Utility::getDeviceMAC()
{
    const auto& device = ui::Device::currentDevice();
    unsigned index = device->interfaceIndex(ui::Device::kPrimaryInterfaceName);
    if (index == 0) {
        printToStandardOutput("Error: if_nametoindex error/n");
        return std::nullopt;
    }
    auto address = device->linkLevelAddress(index);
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
    return bounds.size.width > kBigScreenMinimum || bounds.size.height > kBigScreenMinimum;
}

int32_t Utility::viewHeight()
{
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
    showMessageBox(std::string(title), content, std::move(andDelegate), withTag, true);
}

void Utility::leftAlignAlert(ui::AlertView& alert)
{
    const auto& subviews = alert.subviews();
    for (size_t index = 1; index < subviews.size(); ++index) {
        if (auto* label = dynamic_cast<ui::Label*>(subviews[index].get())) {
            label->setTextAlignment(ui::TextAlignment::Left);
            ns::log("left alert\n");
        }
    }
}
