/*
 * Tests small framework pieces: converting between integers or hex text and colours, the widened
 * hit area of a button with a margin, and the portrait-only rotation rule of three dialog
 * controllers. The button test builds a key window around a plain view controller so that
 * automated taps reach the button through ordinary hit testing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/AaButton.h"
#include "framework/ConfirmDialogController.h"
#include "framework/DatePickerDialogController.h"
#include "framework/DialogController.h"
#include "framework/UIColor+hex.h"
#include "support/FrameworkTesting.h"
#include "uikit/Automation.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// Reads the colour's RGBA components and compares them. The -1 starting values make a failed read
// visible, and the 1e-3 tolerance absorbs the rounding of 8-bit components such as 128/255 ≈
// 0.502.
void expectComponents(const ui::Color& color, double red, double green, double blue, double alpha)
{
    double r = -1, g = -1, b = -1, a = -1;
    ASSERT_TRUE(color.getRed(&r, &g, &b, &a));
    EXPECT_NEAR(r, red, 1e-3);
    EXPECT_NEAR(g, green, 1e-3);
    EXPECT_NEAR(b, blue, 1e-3);
    EXPECT_DOUBLE_EQ(a, alpha);
}

} // namespace

TEST(ColorHexTest, numbers_become_colours_from_their_lowest_three_bytes)
{
    struct Case {
        int64_t value;
        double red, green, blue;
    };
    // Only the low 24 bits count: 0x1FFFFFF and -1 (all bits set) both give white, and 0xFF8000
    // gives red 1, green 128/255 and blue 0. Every colour made this way has alpha 1.
    for (const Case c : {Case{0, 0, 0, 0}, Case{0xFFFFFF, 1, 1, 1}, Case{0x1FFFFFF, 1, 1, 1},
                         Case{0xFF8000, 1.0, 0.502, 0.0},
                         Case{0x14B414, 20 / 255.0, 180 / 255.0, 20 / 255.0}, Case{-1, 1, 1, 1}}) {
        SCOPED_TRACE(c.value);
        expectComponents(hex::colorWithHex(c.value), c.red, c.green, c.blue, 1);
    }
    // The optional second argument is the alpha, which is passed through unchanged.
    expectComponents(hex::colorWithHex(0x333333, 0.7), 0.2, 0.2, 0.2, 0.7);
}

TEST(ColorHexTest, hex_text_has_two_digits_a_component)
{
    struct Case {
        ui::Color color;
        const char* text;
    };
    // A pattern colour has no RGB components to read; its expected text is uppercase "#FFFFFF",
    // while converted components print in lowercase.
    const auto pattern = ui::Color::pattern(
        fwtest::halves(ui::Size{2, 2}, ui::Color::redColor(), ui::Color::blueColor()));
    // Each component is scaled to two hex digits: grey at 0.5 prints as 7f (127), and the 0.5
    // alpha of the white case is dropped.
    for (const Case& c :
         {Case{hex::colorWithHex(0x010203), "#010203"},
          Case{hex::colorWithHex(0xFF8000), "#ff8000"}, Case{ui::Color::blackColor(), "#000000"},
          Case{ui::Color::white(1, 0.5), "#ffffff"}, Case{ui::Color::grayColor(), "#7f7f7f"},
          Case{pattern, "#FFFFFF"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hex::hexFromUIColor(c.color), c.text);
    }
}

TEST(AaButtonTest, touches_within_the_margin_hit_the_button)
{
    fwtest::resetToolkitWithBundleImages();
    auto screen = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // A 44×44 button with margin 10 accepts touches from -10 to 54 on each axis in its own
    // coordinates.
    auto button = std::make_shared<AaButton>(ui::Rect(100, 100, 44, 44));
    button->setMargin(10);
    int taps = 0;
    button->addAction([&taps](ui::Control&) { ++taps; }, ui::kControlEventTouchUpInside);
    screen->view()->addSubview(button);

    struct Case {
        ui::Point point;
        bool hits;
    };
    // Each point is checked twice, with pointInside for the geometry and a real tap for the
    // action. (-9, 50) and (53.5, 22) lie in the margin, while (-11, 20) and (22, 54.5) fall just
    // outside it.
    for (const Case c : {Case{{-9, 50}, true}, Case{{-11, 20}, false}, Case{{53.5, 22}, true},
                         Case{{22, 54.5}, false}, Case{{22, 22}, true}}) {
        SCOPED_TRACE(testing::Message() << c.point);
        EXPECT_EQ(button->pointInside(c.point, nullptr), c.hits);
        const int before = taps;
        ASSERT_TRUE(automation::tapAt(button, c.point));
        // For a hit the tap count must rise by exactly one, and for a miss it must stay the same.
        EXPECT_EQ(taps - before, c.hits ? 1 : 0);
    }

    // A negative margin shrinks the area.
    button->setMargin(-10);
    // At -10 the accepted area shrinks to 10..34 on each axis, so (5, 5) misses while the centre
    // still hits.
    EXPECT_FALSE(button->pointInside(ui::Point{5, 5}, nullptr));
    EXPECT_TRUE(button->pointInside(ui::Point{22, 22}, nullptr));
    EXPECT_EQ(button->margin(), -10);
    window->setHidden(true);
}

TEST(DialogControllerTest, dialogs_keep_to_portrait)
{
    // The three dialog types are held through the base view-controller pointer, so each call
    // reaches the override.
    const std::shared_ptr<ui::ViewController> dialogs[] = {
        std::make_shared<DialogController>(), std::make_shared<DatePickerDialogController>(),
        std::make_shared<ConfirmDialogController>()};
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->className());
        EXPECT_TRUE(
            dialog->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
        // Only Portrait is allowed; upside-down and both landscape orientations are refused.
        for (auto turned :
             {ui::InterfaceOrientation::PortraitUpsideDown, ui::InterfaceOrientation::LandscapeLeft,
              ui::InterfaceOrientation::LandscapeRight})
            EXPECT_FALSE(dialog->shouldAutorotateToInterfaceOrientation(turned));
    }
}
