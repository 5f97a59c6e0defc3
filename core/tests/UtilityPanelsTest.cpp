/*
 * Tests the panels Utility builds. The vertical two-button panel is looked up by tags 2001 to
 * 2003: the description label, then the first and second buttons. It is checked for its layout
 * arithmetic, for running each button's block when that button's text is tapped in a visible
 * window, and for taking a new description through setVertivallyAlertDesc. The shadow variant is
 * checked for using the given colours as its second button's background images.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Utility.h"
#include "coregraphics/Image.h"
#include "foundation/Error.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

// Keeps the tap log and the panel in one object, because both blocks capture this and append to
// this object's vector. taps is declared before vertical, so it is constructed first.
struct Panels {
    std::vector<std::string> taps;
    std::shared_ptr<ui::View> vertical = Utility::twoButtonVerticallyAlertWithDescription(
        "您的月经周期已经更新，是否现在去看看新的预测？", "以后再说", "去看看",
        [this] { taps.push_back("later"); }, [this] { taps.push_back("go"); });
};

// Returns the PNG path for a rendered screen, which goes under test-screens/core in the build
// directory.
std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    // An unset or empty variable falls back to the system temporary directory.
    std::filesystem::path folder = build && *build
                                       ? std::filesystem::path(build) / "test-screens" / "core"
                                       : std::filesystem::temp_directory_path();
    // create_directories succeeds when the folder already exists, so repeated runs reuse it.
    std::filesystem::create_directories(folder);
    return (folder / (name + ".png")).string();
}

} // namespace

TEST(UtilityPanels, description_over_two_stacked_buttons_that_run_their_blocks)
{
    Panels panels;
    ui::View& panel = *panels.vertical;
    auto text = std::dynamic_pointer_cast<ui::Label>(panel.viewWithTag(2001));
    auto first = std::dynamic_pointer_cast<ui::Button>(panel.viewWithTag(2002));
    auto second = std::dynamic_pointer_cast<ui::Button>(panel.viewWithTag(2003));
    ASSERT_TRUE(text && first && second);

    // A 258-point panel with a 16-point inset on each side leaves 258 − 2 × 16 = 226 points, which
    // is the button width checked below.
    EXPECT_EQ(panel.frame().size.width, 258);
    EXPECT_EQ(text->frame().origin.x, 16);
    EXPECT_LE(text->frame().size.width, 258);
    EXPECT_EQ(first->frame().size, (ui::Size{226, 45}));
    EXPECT_EQ(second->frame().size, (ui::Size{226, 45}));
    // The gaps are 15 points each: below the description, between the two buttons, and again after
    // the second button, where the last gap sets the panel's height.
    EXPECT_EQ(first->frame().origin.y, text->frame().maxY() + 15);
    EXPECT_EQ(second->frame().origin.y, first->frame().maxY() + 15);
    EXPECT_EQ(panel.frame().size.height, second->frame().maxY() + 15);
    EXPECT_EQ(text->textColor(), cg::Color::whiteColor());

    // Shown in a window, each button runs its own block on a tap.
    auto screen = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    panels.vertical->setCenter(ui::Point{160, 284});
    screen->view()->addSubview(panels.vertical);
    ASSERT_TRUE(ui::testing::tapText("去看看"));
    ASSERT_TRUE(ui::testing::tapText("以后再说"));
    // Taps are logged in tap order, not button order: "go" comes first because the second button
    // was tapped first.
    EXPECT_EQ(panels.taps, (std::vector<std::string>{"go", "later"}));
    EXPECT_FALSE(ui::testing::renderScreen(screenPath("two-button-panel")));

    // A new description fills the description's width and keeps the panel as it is.
    const double width = text->frame().size.width;
    Utility::setVertivallyAlertDesc(panel, "短");
    EXPECT_EQ(text->text(), "短");
    EXPECT_LE(text->frame().size.width, width);
    window->setHidden(true);
}

TEST(UtilityPanels, the_shadow_panel_takes_the_second_buttons_colours)
{
    auto panel = Utility::twoButtonShadowAlertWithDescription(
        "说明", "一", "二", nullptr, nullptr, cg::Color::redColor(), cg::Color::blueColor());
    auto second = std::dynamic_pointer_cast<ui::Button>(panel->viewWithTag(2003));
    ASSERT_TRUE(second);
    // Reads the top-left pixel of the second button's background for a state. A missing image or
    // bitmap yields a default Pixel instead of dereferencing null.
    auto colourOf = [&](unsigned state) {
        auto image = second->backgroundImageForState(state);
        return image && image->bitmap() ? image->bitmap()->pixel(0, 0) : cg::Pixel{};
    };
    // The normal state shows the last colour argument (blue), and the highlighted state shows the
    // one before it (red).
    EXPECT_EQ(colourOf(ui::kControlStateNormal), (cg::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(colourOf(ui::kControlStateHighlighted), (cg::Pixel{255, 0, 0, 255}));
}
