// The chat's photo sizes and the upright redraw of camera photos.
#include <gtest/gtest.h>

#include "chat/ToolControl.h"
#include "chat/UIImage+fixOrientation.h"
#include "coregraphics/Bitmap.h"
#include "coregraphics/Context.h"

using Orientation = cg::Image::Orientation;

namespace {

// A picture of `width` × `height` pixels whose every pixel has its own colour.
cg::BitmapRef distinctPixels(int width, int height)
{
    // Scale 1 gives one pixel per point. Red grows with x and green with y, so in a 6 × 4 picture
    // no two pixels are alike and any pixel in the wrong place shows.
    auto context = cg::Context::imageContext(cg::Size{double(width), double(height)}, true, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            context->setFillColor(cg::Color::rgb(x * 40 / 255.0, y * 60 / 255.0, 0.5));
            context->fillRect(cg::Rect(x, y, 1, 1));
        }
    }
    return context->makeBitmap();
}

// The image as it is displayed: drawn upright into a context of its displayed size.
cg::BitmapRef displayed(const cg::Image& image)
{
    // Drawing applies the image's orientation, so this is the reference that the redraw must match
    // pixel by pixel.
    auto context = cg::Context::imageContext(image.size(), true, 1);
    image.drawInRect(*context, cg::Rect(cg::Point{}, image.size()));
    return context->makeBitmap();
}

cg::ImageRef sized(double width, double height)
{
    // An empty bitmap is enough, because only the image's size matters to the size functions.
    auto bitmap = cg::Context::imageContext(cg::Size{width, height}, true, 1)->makeBitmap();
    return cg::Image::withBitmap(bitmap);
}

} // namespace

TEST(ToolControl, thumbnail_and_sending_sizes_keep_the_proportion)
{
    struct Case {
        double width, height;
        cg::Size thumbnail;
        cg::Size sending;
    };
    // The thumbnail scales the longer side to 100, enlarging small photos (80 × 80 becomes 100 ×
    // 100). The sending size is always 320 wide, with the height in proportion (100 × 200 becomes
    // 320 × 640).
    const Case cases[] = {
        {200, 100, {100, 50}, {320, 160}},
        {100, 200, {50, 100}, {320, 640}},
        {640, 480, {100, 75}, {320, 240}},
        {80, 80, {100, 100}, {320, 320}},
    };
    for (const Case& c : cases) {
        auto image = sized(c.width, c.height);
        EXPECT_EQ(ToolControl::adjustSizeWithThisImage(*image), c.thumbnail) << c.width;
        // The width argument does not change the result: 320, 100 and 0 all give the 320-wide
        // size.
        for (double width : {320.0, 100.0, 0.0})
            EXPECT_EQ(ToolControl::adjustSizeWithThisImage(*image, width), c.sending) << c.width;
    }
}

TEST(FixOrientation, every_orientation_is_redrawn_as_it_is_displayed)
{
    const auto bitmap = distinctPixels(6, 4);
    // Each value from 1 to 7 is cast to an orientation; the redraw must be Up, keep the displayed
    // size and match the reference bitmap.
    for (int value = 1; value <= 7; ++value) {
        SCOPED_TRACE("orientation " + std::to_string(value));
        auto image = cg::Image::withBitmap(bitmap, 1, Orientation(value));
        auto upright = fixorientation::fixOrientation(image);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), Orientation::Up);
        EXPECT_EQ(upright->size(), image->size());
        auto expected = displayed(*image);
        ASSERT_EQ(upright->bitmap()->width(), expected->width());
        ASSERT_EQ(upright->bitmap()->height(), expected->height());
        for (int y = 0; y < expected->height(); ++y) {
            for (int x = 0; x < expected->width(); ++x) {
                cg::Pixel got = upright->bitmap()->pixel(x, y);
                cg::Pixel want = expected->pixel(x, y);
                ASSERT_EQ(got, want) << "at " << x << "," << y;
            }
        }
    }
    auto up = cg::Image::withBitmap(bitmap);
    // An upright image is returned as the same object, not redrawn.
    EXPECT_EQ(fixorientation::fixOrientation(up), up) << "an upright image is kept";
}

TEST(FixOrientation, the_result_has_a_pixel_per_point)
{
    // An 8 × 4 bitmap at scale 2 is 4 × 2 points, and this orientation swaps that to 2 × 4.
    auto image = cg::Image::withBitmap(distinctPixels(8, 4), 2, Orientation::Right);
    ASSERT_EQ(image->size(), (cg::Size{2, 4}));
    auto upright = fixorientation::fixOrientation(image);
    // The redraw is at scale 1, so its bitmap is 2 × 4 pixels, one per point.
    EXPECT_EQ(upright->scale(), 1);
    EXPECT_EQ(upright->bitmap()->width(), 2);
    EXPECT_EQ(upright->bitmap()->height(), 4);
}
