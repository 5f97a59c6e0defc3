/*
 * Tests skin selection. There is one process-wide selected skin, and it starts out empty. Two
 * factory calls each install a fresh skin with a fixed resource prefix, texts, sizes and colours,
 * and a third call picks one of them from a stored user-defaults value. Some sizes come from the
 * main screen's size, so a test sets the screen before it makes a skin. SetUp resets the toolkit
 * before each test, and the first test relies on that reset leaving no skin selected.
 */
#include <gtest/gtest.h>

#include "core/Utility.h"
#include "foundation/Value.h"
#include "framework/Skin.h"
#include "support/FrameworkTesting.h"
#include "uikit/Image.h"
#include "uikit/Screen.h"

namespace {

// Turns 0–255 channel values into the unit-range components ui::Color::rgb takes, so expectations
// can be written as byte triples; for example, 246 becomes about 0.965.
ui::Color rgb(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

class SkinTest : public ::testing::Test {
protected:
    // Each test starts from a reset toolkit with the bundle images loaded, so a skin chosen in one
    // test is not the selection in the next.
    void SetUp() override { fwtest::resetToolkitWithBundleImages(); }
};

} // namespace

TEST_F(SkinTest, none_is_in_force_until_one_is_chosen_and_a_new_one_is_empty)
{
    // With nothing chosen, selected() is falsy and the selected prefix falls back to the empty
    // string.
    EXPECT_FALSE(Skin::selected());
    EXPECT_EQ(Skin::selectedResourcePrefix(), "");
    // A default-constructed skin has an empty prefix, zero background height, no glossy tab bar
    // and no navigation text colour.
    Skin blank;
    EXPECT_EQ(blank.resourcePrefix(), "");
    EXPECT_EQ(blank.bgHeight(), 0);
    EXPECT_FALSE(blank.tabbarGlossy());
    EXPECT_FALSE(blank.naviTextColor());
}

TEST_F(SkinTest, the_two_skins_carry_their_values_and_replace_each_other)
{
    // The short screen size is set first because the makeup skin takes its heights and button
    // positions from the screen when it is made.
    ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
    auto makeup = Skin::useMakeup();
    EXPECT_EQ(Skin::selected(), makeup);
    EXPECT_EQ(makeup->resourcePrefix(), "cos_");
    EXPECT_EQ(makeup->skinNaviConfirmButtonText(), "");
    EXPECT_EQ(makeup->updateButtonWidth(), 295);
    EXPECT_EQ(makeup->updateButtonHeight(), 88);
    EXPECT_EQ(makeup->updateButtonTop(), 271);
    EXPECT_EQ(makeup->startButtonTextColor(), rgb(246, 41, 155));
    EXPECT_EQ(makeup->endButtonTextColor(), rgb(176, 214, 61));
    EXPECT_EQ(makeup->naviTextColor(), ui::Color::whiteColor());
    EXPECT_EQ(makeup->clockViewName(), "CosmeticsClockView");
    // 460 is the 480-point short screen less a 20-point status bar; the tall-screen test gets 548
    // from 568 the same way.
    EXPECT_EQ(makeup->bgHeight(), 460) << "the screen less the status bar";
    EXPECT_EQ(makeup->bgShadowHeight(), 460);
    EXPECT_EQ(makeup->toolbarWidth(), 320);
    EXPECT_EQ(makeup->tabbarHeight(), 53);
    EXPECT_FALSE(makeup->tabbarGlossy());
    EXPECT_EQ(makeup->themeBloodColor(), rgb(245, 41, 149));
    EXPECT_EQ(makeup->themeOvuColor(), rgb(248, 229, 56));
    EXPECT_EQ(makeup->themeSafeColor(), rgb(169, 207, 76));
    EXPECT_EQ(makeup->labelOffset(), 30);
    // The skin is in force before it is filled, so its paper is its own, never the plain one.
    ASSERT_TRUE(makeup->backgroundColor());
    EXPECT_EQ(makeup->backgroundColor()->patternImage(), ui::Image::named("cos_bg"));
    EXPECT_NE(makeup->backgroundColor()->patternImage(), ui::Image::named("bg"));

    // Switching installs a new skin object as the selection; the earlier pointer stays valid and
    // keeps its values.
    auto classic = Skin::useClassic();
    EXPECT_EQ(Skin::selected(), classic);
    EXPECT_NE(classic, makeup) << "a switch makes a new skin";
    EXPECT_EQ(makeup->resourcePrefix(), "cos_") << "and leaves the old one as it was";
    EXPECT_EQ(classic->resourcePrefix(), "");
    EXPECT_EQ(classic->skinNaviConfirmButtonText(), "下一步");
    EXPECT_EQ(classic->skinNaviConfirmButtonText2(), "确认");
    EXPECT_EQ(classic->skinNaviFinishButtonText(), "完成");
    EXPECT_EQ(classic->updateButtonWidth(), 240);
    EXPECT_EQ(classic->updateButtonHeight(), 50);
    EXPECT_EQ(classic->updateButtonTop(), 291);
    EXPECT_EQ(classic->naviTextColor(), ui::Color::blackColor());
    EXPECT_EQ(classic->clockViewName(), "ClockView");
    // The classic skin leaves background height and toolbar width at zero and uses a plain colour,
    // not a pattern image, as its background.
    EXPECT_EQ(classic->bgHeight(), 0);
    EXPECT_EQ(classic->toolbarWidth(), 0);
    EXPECT_EQ(classic->backgroundColor(), rgb(249, 247, 247));
    EXPECT_EQ(classic->tabbarHeight(), 49);
    EXPECT_TRUE(classic->tabbarGlossy());
    EXPECT_EQ(classic->themeBloodColor(), rgb(243, 99, 0));
    EXPECT_EQ(classic->themeSafeColor(), rgb(184, 208, 0));
    EXPECT_EQ(classic->labelOffset(), 0);
}

TEST_F(SkinTest, a_big_screen_lowers_the_update_buttons)
{
    // On the tall screen both skins move their update button down by 63 points (271 to 334, and
    // 291 to 354), and the makeup background grows to 548.
    ui::Screen::mainScreen()->setSize(ui::Screen::kTallScreenSize);
    EXPECT_EQ(Skin::useMakeup()->updateButtonTop(), 334);
    EXPECT_EQ(Skin::selected()->bgHeight(), 548);
    EXPECT_EQ(Skin::useClassic()->updateButtonTop(), 354);
}

TEST_F(SkinTest, the_stored_choice_picks_the_skin_and_none_stored_is_the_classic_one)
{
    struct Case {
        ns::Value stored;
        const char* prefix;
    };
    // An absent or zero stored value picks the classic skin. The values 1 and 2, and even the text
    // "1", all pick the makeup one.
    const Case cases[] = {
        {ns::Value(), ""},      {ns::Value(0), ""},       {ns::Value(1), "cos_"},
        {ns::Value(2), "cos_"}, {ns::Value("1"), "cos_"},
    };
    for (const Case& c : cases) {
        // Each case writes the theme key before asking for the stored theme. useStoredTheme must
        // both return the skin and make it the selected one.
        Utility::setUD(Skin::kCurrentThemeKey, c.stored);
        EXPECT_EQ(Skin::useStoredTheme()->resourcePrefix(), c.prefix) << c.stored.description();
        EXPECT_EQ(Skin::selected()->resourcePrefix(), c.prefix);
    }
}
