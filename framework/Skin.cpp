/*
 * Keeps the one skin in force in a function-local static, and builds the two known skins. Each
 * builder makes a fresh Skin, puts it in force and then sets every property, so lookups made while
 * filling it already see its prefix. If no makeup background image is found, the makeup skin's
 * background colour stays empty. useStoredTheme picks a builder from the stored user-defaults
 * value.
 */
#include "framework/Skin.h"

#include "core/Utility.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"
#include "framework/UIImage+Zol.h"

namespace {

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
std::shared_ptr<Skin>& selectedSkin()
{
    static std::shared_ptr<Skin> skin;
    return skin;
}

// A test starts with no skin chosen, as the app does before its launch picks one.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { selectedSkin().reset(); }), true);

// Turns 0–255 channels into the 0–1 components that ui::Color::rgb takes; for example, 246 becomes
// about 0.965.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

} // namespace

std::shared_ptr<Skin> Skin::selected()
{
    ns::assertMainThread();
    return selectedSkin();
}

void Skin::setSelected(std::shared_ptr<Skin> skin)
{
    ns::assertMainThread();
    selectedSkin() = std::move(skin);
}

// This goes through selected(), so it also asserts the main thread.
std::string Skin::selectedResourcePrefix()
{
    auto skin = selected();
    return skin ? skin->resourcePrefix() : std::string();
}

std::shared_ptr<Skin> Skin::useMakeup()
{
    auto skin = std::make_shared<Skin>();
    setSelected(skin);
    skin->setResourcePrefix("cos_");
    skin->setSkinNaviConfirmButtonText("");
    skin->setSkinNaviConfirmButtonText2("");
    skin->setSkinNaviFinishButtonText("");
    skin->setUpdateButtonHeight(88);
    skin->setUpdateButtonWidth(295);
    skin->setStartButtonTextColor(rgb255(246, 41, 155));
    skin->setEndButtonTextColor(rgb255(176, 214, 61));
    skin->setNaviTextColor(ui::Color::whiteColor());
    skin->setClockViewName("CosmeticsClockView");
    // In the makeup skin, the background and its shadow run the full view height; the classic skin
    // sets both to 0.
    skin->setBgHeight(Utility::viewHeight());
    skin->setBgShadowHeight(Utility::viewHeight());
    skin->setToolbarWidth(320);
    // The update buttons sit lower on big screens: 334 points down there and 271 otherwise. The
    // classic skin uses 354 and 291.
    skin->setUpdateButtonTop(Utility::bigScreen() ? 334 : 271);
    // Looked up with the prefix set above: the makeup skin's own paper, never the plain one.
    if (ui::ImageRef paper = zol::tImageNamed("bg"))
        skin->setBackgroundColor(ui::Color::pattern(paper));
    skin->setTabbarHeight(53);
    skin->setTabbarGlossy(false);
    skin->setThemeBloodColor(rgb255(245, 41, 149));
    skin->setThemeOvuColor(rgb255(248, 229, 56));
    skin->setThemeSafeColor(rgb255(169, 207, 76));
    skin->setLabelOffset(30);
    return skin;
}

std::shared_ptr<Skin> Skin::useStoredTheme()
{
    return Utility::getUD(kCurrentThemeKey).integerValue() != 0 ? useMakeup() : useClassic();
}

std::shared_ptr<Skin> Skin::useClassic()
{
    auto skin = std::make_shared<Skin>();
    setSelected(skin);
    skin->setResourcePrefix("");
    skin->setSkinNaviConfirmButtonText("下一步");
    skin->setSkinNaviConfirmButtonText2("确认");
    skin->setSkinNaviFinishButtonText("完成");
    skin->setUpdateButtonHeight(50);
    skin->setUpdateButtonWidth(240);
    skin->setStartButtonTextColor(ui::Color::blackColor());
    skin->setEndButtonTextColor(ui::Color::blackColor());
    skin->setNaviTextColor(ui::Color::blackColor());
    skin->setClockViewName("ClockView");
    skin->setBgHeight(0);
    skin->setBgShadowHeight(0);
    skin->setToolbarWidth(0);
    skin->setUpdateButtonTop(Utility::bigScreen() ? 354 : 291);
    // The classic background is a plain colour with no image lookup, so it never depends on an
    // image being found.
    skin->setBackgroundColor(rgb255(249, 247, 247));
    skin->setTabbarHeight(49);
    skin->setTabbarGlossy(true);
    skin->setThemeBloodColor(rgb255(243, 99, 0));
    skin->setThemeOvuColor(rgb255(247, 235, 0));
    skin->setThemeSafeColor(rgb255(184, 208, 0));
    skin->setLabelOffset(0);
    return skin;
}
