/*
 * Checks the image helpers: skin- and screen-dependent name lookup, one-colour images, scaling,
 * rotation and cropping. Lookups depend on the main screen's size and the selected skin, which
 * each test sets before looking up. The drawing tests start from a 100 × 50 point source with a
 * red left half and a blue right half, so where the boundary between the colours lands in a result
 * shows how the picture was placed. The toolkit is reset before each test.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "framework/Skin.h"
#include "framework/UIImage+Extensions.h"
#include "framework/UIImage+Zol.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Image.h"
#include "uikit/Screen.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

namespace {

const cg::Pixel kRed = rgb(255, 0, 0);
const cg::Pixel kBlue = rgb(0, 0, 255);
const cg::Pixel kNothing = rgb(0, 0, 0, 0);

class ImageCategoriesTest : public ::testing::Test {
protected:
    void SetUp() override { fwtest::resetToolkitWithBundleImages(); }

    // 100 × 50 points: red on the left half, blue on the right.
    ui::ImageRef source =
        fwtest::halves(ui::Size{100, 50}, ui::Color::redColor(), ui::Color::blueColor());
};

} // namespace

TEST_F(ImageCategoriesTest, themed_lookups_put_the_skin_prefix_and_the_screen_form_before_the_name)
{
    auto* screen = ui::Screen::mainScreen().get();
    screen->setSize(ui::Screen::kShortScreenSize);
    Skin::useClassic();
    // With the classic skin no prefix is added and, on the short screen, no screen form, so both
    // lookups match the plain name.
    EXPECT_EQ(zol::tImageNamed("bg"), ui::Image::named("bg"));
    EXPECT_EQ(zol::tAdaptiveImageNamed("bg_shade"), ui::Image::named("bg_shade"));
    Skin::useMakeup();
    // The makeup skin puts "cos_" before the name.
    EXPECT_EQ(zol::tImageNamed("bg"), ui::Image::named("cos_bg"));
    ASSERT_TRUE(zol::tImageNamed("bg"));
    EXPECT_FALSE(zol::tImageNamed("Default")) << "no fallback to the plain name";

    screen->setSize(ui::Screen::kTallScreenSize);
    // On the tall screen the adaptive lookup adds both forms: the skin prefix first, then "_5"
    // after the name.
    ui::ImageRef tallShade = zol::tAdaptiveImageNamed("bg_shade");
    ASSERT_TRUE(tallShade);
    EXPECT_EQ(tallShade, ui::Image::named("cos_bg_shade_5"));
    EXPECT_EQ(tallShade->size(), (ui::Size{320, 548}));
    EXPECT_EQ(zol::adaptiveImageNamed("bg_shade"), ui::Image::named("bg_shade_5"))
        << "no skin prefix";
}

TEST_F(ImageCategoriesTest, the_tall_lookup_takes_the_zol5_form_then_the_568h_one_and_no_other)
{
    auto* screen = ui::Screen::mainScreen().get();
    screen->setSize(ui::Screen::kTallScreenSize);
    // On the tall screen the name with "-zol5" is tried first and the one with "-568h" second;
    // "Default" only has the second.
    ui::ImageRef launch = zol::zolImageNamed("Default");
    ASSERT_TRUE(launch) << "only a -568h form exists";
    EXPECT_EQ(launch->size(), (ui::Size{320, 568}));
    ui::ImageRef hint = zol::zolImageNamed("update_start");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint, ui::Image::named("update_start-zol5"));
    EXPECT_FALSE(zol::zolImageNamed("tool_bar"))
        << "neither tall form: the plain name is not tried";

    screen->setSize(ui::Screen::kShortScreenSize);
    // On the short screen the plain name is used.
    EXPECT_EQ(zol::zolImageNamed("Default"), ui::Image::named("Default"));
}

TEST_F(ImageCategoriesTest, one_colour_images_have_the_size_at_the_screen_scale)
{
    // Without a size the image is one point square; its bitmap is 2 pixels wide, so it is made at
    // scale 2.
    ui::ImageRef dot = zol::imageWithColor(ui::Color::redColor());
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->size(), (ui::Size{1, 1}));
    EXPECT_EQ(dot->bitmap()->width(), 2);
    EXPECT_TRUE(near(pixelAt(dot, 0.5, 0.5), kRed));

    ui::ImageRef button = zol::imageWithColor(ui::Color::blueColor(), ui::Size{140, 39});
    EXPECT_EQ(button->size(), (ui::Size{140, 39}));

    // A pattern tiles: a 4-point red-and-blue tile repeats every 4 points.
    ui::ImageRef tile =
        fwtest::halves(ui::Size{4, 4}, ui::Color::redColor(), ui::Color::blueColor(), 2);
    ui::ImageRef tiled = zol::imageWithColor(ui::Color::pattern(tile), ui::Size{12, 4});
    // x 9 is 1 point into the third repeat, on the red side; x 11 is 3 points in, on the blue
    // side.
    EXPECT_TRUE(near(pixelAt(tiled, 9, 1), kRed));
    EXPECT_TRUE(near(pixelAt(tiled, 11, 1), kBlue));
}

TEST_F(ImageCategoriesTest, scaling_fills_fits_or_stretches_into_exactly_the_target)
{
    // Aspect fill: 100 × 50 drawn at x -25, the overflow cut evenly on both sides.
    ui::ImageRef filled = zol::imageByScalingProportionallyToMinimumSize(*source, {50, 50});
    // Scale max(50/100, 50/50) = 1 keeps 100 × 50; drawn at x -25, the source boundary at 50 lands
    // at x 25.
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->size(), (ui::Size{50, 50}));
    // The result has scale 1, unlike the one-colour images.
    EXPECT_EQ(filled->scale(), 1);
    EXPECT_TRUE(near(pixelAt(filled, 24.5, 25), kRed));
    EXPECT_TRUE(near(pixelAt(filled, 25.5, 25), kBlue));

    // Aspect fit: 50 × 25 drawn at y 12.5, the rows above and below left empty.
    ui::ImageRef fitted = zol::imageByScalingProportionallyToSize(*source, {50, 50});
    EXPECT_EQ(fitted->size(), (ui::Size{50, 50}));
    // Scale min(50/100, 50/50) = 0.5 gives 50 × 25 covering y 12.5 to 37.5; y 11.5 is above it and
    // 38.5 below.
    EXPECT_TRUE(near(pixelAt(fitted, 10, 11.5), kNothing));
    EXPECT_NEAR(pixelAt(fitted, 10, 12.5).alpha, 128, 16) << "half of the row is covered";
    EXPECT_TRUE(near(pixelAt(fitted, 10, 13.5), kRed));
    EXPECT_TRUE(near(pixelAt(fitted, 40, 36.5), kBlue));
    EXPECT_TRUE(near(pixelAt(fitted, 40, 38.5), kNothing));

    // Stretching ignores proportions: each half becomes 25 wide and the full 50 high.
    ui::ImageRef stretched = zol::imageByScalingToSize(*source, {50, 50});
    EXPECT_EQ(stretched->size(), (ui::Size{50, 50}));
    EXPECT_TRUE(near(pixelAt(stretched, 24.5, 49.5), kRed));
    EXPECT_TRUE(near(pixelAt(stretched, 25.5, 0.5), kBlue));

    // A target equal to the source size leaves the picture where it was.
    ui::ImageRef unchanged = zol::imageByScalingProportionallyToSize(*source, {100, 50});
    EXPECT_TRUE(near(pixelAt(unchanged, 49.5, 0.5), kRed));

    // Scaling to a height keeps proportions: 25 / 50 halves the width to 50.
    ui::ImageRef lower = extensions::compressThisImageWithHeight(*source, 25);
    EXPECT_EQ(lower->size(), (ui::Size{50, 25}));
}

TEST_F(ImageCategoriesTest, rotating_turns_the_picture_clockwise_into_its_bounding_box)
{
    // A 90-degree turn swaps the sides, 100 × 50 becoming 50 × 100.
    ui::ImageRef turned = zol::imageRotatedByDegrees(*source, 90);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), (ui::Size{50, 100}));
    EXPECT_TRUE(near(pixelAt(turned, 25, 10), kRed)) << "the left half ends up on top";
    EXPECT_TRUE(near(pixelAt(turned, 25, 90), kBlue));

    ui::ImageRef byRadians = extensions::imageRotatedByRadians(*source, std::numbers::pi / 2);
    ASSERT_TRUE(byRadians);
    EXPECT_EQ(byRadians->size(), turned->size());
    int differing = 0;
    // The loop compares the 50 × 100 block of pixels from the origin of both bitmaps.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 50; ++x)
            differing += !near(byRadians->bitmap()->pixel(x, y), turned->bitmap()->pixel(x, y));
    }
    EXPECT_EQ(differing, 0) << "the same picture within floating-point precision";

    ui::ImageRef upsideDown = zol::imageRotatedByDegrees(*source, 180);
    EXPECT_EQ(upsideDown->size(), (ui::Size{100, 50}));
    // At 180 degrees the size stays and the halves swap, so the left side shows blue.
    EXPECT_TRUE(near(pixelAt(upsideDown, 10, 25), kBlue));

    EXPECT_DOUBLE_EQ(DegreesToRadians(180), std::numbers::pi);
    EXPECT_DOUBLE_EQ(RadiansToDegrees(std::numbers::pi / 2), 90);
}

TEST_F(ImageCategoriesTest, cropping_cuts_the_bitmap_in_pixels)
{
    ui::ImageRef doubleSource =
        fwtest::halves(ui::Size{100, 50}, ui::Color::redColor(), ui::Color::blueColor(), 2);
    // The rect is in pixels of the scale-2 bitmap: x 100 to 200 is the right half, and 100 pixels
    // is the full 50-point height.
    ui::ImageRef right = extensions::imageAtRect(*doubleSource, ui::Rect(100, 0, 100, 100));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), (ui::Size{100, 100})) << "pixels, at scale 1";
    EXPECT_TRUE(near(pixelAt(right, 1, 1), kBlue));
    // A rect wholly outside the 200 × 100 pixel bitmap gives no image.
    EXPECT_FALSE(zol::imageAtRect(*doubleSource, ui::Rect(500, 500, 10, 10)));
}
