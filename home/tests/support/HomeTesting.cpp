/*
 * Resets the toolkit for simplified-Chinese tests, stores a cycle record with chosen clock data
 * and index, and sets or clears the registered flag. It also chooses where screenshot PNGs go, and
 * supplies a delegate that records each skin or tab request before applying it.
 */
#include "support/HomeTesting.h"

#include <cstdlib>
#include <filesystem>

#include "core/MenstruationObject.h"
#include "core/Utility.h"
#include "foundation/Date.h"
#include "foundation/UserDefaults.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Window.h"

namespace hometest {

void resetToolkit()
{
    uitest::resetToolkit();
    // The language is written after the toolkit reset, as a one-element AppleLanguages array.
    setLanguage("zh-Hans");
}

void setLanguage(const std::string& language)
{
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{language}, "AppleLanguages");
}

void storeRecord(std::optional<ns::Array> clockData, std::optional<int64_t> currentIndex)
{
    auto record = std::make_shared<MenstruationObject>();
    record->setStartDate(ns::Date::now());
    record->setBloodDuration(5);
    record->setCycle(28);
    record->setStatus(21000);
    record->setClockData(std::move(clockData));
    record->setCurrentIndex(currentIndex);
    record->persistence();
}

void setRegistered(bool registered)
{
    // Registration is stored as 1; unregistering writes an empty value, not 0.
    if (registered)
        Utility::setUD(CustomTabBar::kRegisterOkKey, 1);
    else
        Utility::setUD(CustomTabBar::kRegisterOkKey, ns::Value());
}

std::string screenPath(const std::string& name)
{
    // An unset or empty QUORVANE_BUILD_DIR falls back to the system temp directory. The directory
    // is created on each call, so the PNG write always has a folder.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "home"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / (name + ".png")).string();
}

void SkinDelegate::testMockData()
{
    requests.push_back("makeup");
    Skin::useMakeup();
    Utility::setUD(Skin::kCurrentThemeKey, 1);
}

void SkinDelegate::testMockData1()
{
    requests.push_back("classic");
    Skin::useClassic();
    Utility::setUD(Skin::kCurrentThemeKey, 0);
}

void SkinDelegate::switchTab()
{
    requests.push_back("switchTab");
    // The window is held weakly. If it is gone, the request is still recorded but no root changes.
    if (auto shown = window.lock())
        shown->setRootViewController(TabbarHandler::sharedTabbarHandler()->currentController());
}

} // namespace hometest
