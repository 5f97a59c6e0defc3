/*
 * Checks how images are built from bitmaps and drawn: orientation applied when drawing and by
 * upright(), rotation inside an image context, resizable images with stretched or tiled middles,
 * and bitmap cropping. The helpers build reference pixels. distinctPixels gives every pixel its
 * own colour, so a moved pixel is caught. drawnUpright draws an image at its displayed size, and
 * fixOrientation repeats the app's transform-based straightening so the two results can be
 * compared.
 */
#include <numbers>

#include <gtest/gtest.h>

#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageContext.h"
#include "support/Probe.h"

using cg::AffineTransform;
using cg::Color;
using cg::Context;
using cg::Image;
using cg::ImageRef;
using cg::Pixel;
using cg::Rect;
using cg::Size;
using Orientation = cg::Image::Orientation;

namespace {

// A w x h bitmap at scale 1 whose every pixel has its own colour.
cg::BitmapRef distinctPixels(int width, int height)
{
    auto context = Context::imageContext(Size{double(width), double(height)}, false, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises 40 a column from 20 and green 60 a row from 30, so within the 4 x 3
            // bitmaps used here no channel passes 255 and no two pixels match; pixel (1, 1) has
            // red 60 and green 90.
            context->setFillColor(Color::rgb((40 * x + 20) / 255.0, (60 * y + 30) / 255.0, 0.5));
            context->fillRect(Rect(x, y, 1, 1));
        }
    }
    return context->makeBitmap();
}

cg::BitmapRef drawnUpright(const ImageRef& image)
{
    // The context takes the image's displayed size, so drawInRect itself must apply the
    // orientation.
    auto context = Context::imageContext(image->size(), false, 1);
    image->drawInRect(*context, Rect(cg::Point(), image->size()));
    return context->makeBitmap();
}

// The chat's photo straightening, step by step as the app does it: a transform for the
// orientation, then the bitmap drawn into a bitmap context (origin at the lower left).
cg::BitmapRef fixOrientation(const ImageRef& image)
{
    // size() is the displayed size, already swapped for quarter turns, so for those the stored
    // bitmap is h wide and w tall.
    double w = image->size().width;
    double h = image->size().height;
    AffineTransform transform;
    switch (image->orientation()) {
    case Orientation::Down:
    case Orientation::DownMirrored:
        // Turning by pi about the corner (w, h) maps the rectangle onto itself upside down.
        transform = transform.translate(w, h).rotate(std::numbers::pi);
        break;
    case Orientation::Left:
    case Orientation::LeftMirrored:
        transform = transform.translate(w, 0).rotate(std::numbers::pi / 2);
        break;
    case Orientation::Right:
    case Orientation::RightMirrored:
        transform = transform.translate(0, h).rotate(-std::numbers::pi / 2);
        break;
    default: break;
    }
    switch (image->orientation()) {
    case Orientation::UpMirrored:
    // Mirroring comes after the turn and flips across the width of the space the bitmap is drawn
    // in: w normally, h after a quarter turn.
    case Orientation::DownMirrored: transform = transform.translate(w, 0).scale(-1, 1); break;
    case Orientation::LeftMirrored:
    case Orientation::RightMirrored: transform = transform.translate(h, 0).scale(-1, 1); break;
    default: break;
    }
    auto context = Context::bitmapContext(int(w), int(h), true);
    context->concatCTM(transform);
    bool quarter = image->orientation() == Orientation::Left ||
                   image->orientation() == Orientation::Right ||
                   image->orientation() == Orientation::LeftMirrored ||
                   image->orientation() == Orientation::RightMirrored;
    // Quarter turns draw the bitmap at its stored proportions, h x w, which the rotation lays
    // across the w x h context.
    context->drawImage(quarter ? Rect(0, 0, h, w) : Rect(0, 0, w, h), *image->bitmap());
    return context->makeBitmap();
}

} // namespace

TEST(Image, every_orientation_draws_as_the_straightened_photo)
{
    cg::BitmapRef stored = distinctPixels(3, 2);
    for (int value = 0; value < 8; ++value) {
        auto orientation = static_cast<Orientation>(value);
        ImageRef image = Image::withBitmap(stored, 1, orientation);
        // Values 2, 3, 6 and 7 are the ones whose displayed size swaps from 3 x 2 to 2 x 3.
        bool quarter = value == 2 || value == 3 || value == 6 || value == 7;
        EXPECT_EQ(image->size(), quarter ? (Size{2, 3}) : (Size{3, 2})) << value;
        cg::BitmapRef upright = drawnUpright(image);
        cg::BitmapRef straightened = fixOrientation(image);
        ASSERT_EQ(upright->width(), straightened->width()) << value;
        for (int y = 0; y < upright->height(); ++y) {
            for (int x = 0; x < upright->width(); ++x)
                EXPECT_EQ(upright->pixel(x, y), straightened->pixel(x, y))
                    << "orientation " << value << " at " << x << "," << y;
        }
    }
    // A portrait camera photo (turned right): its stored bottom-left pixel shows top left.
    cg::BitmapRef right = drawnUpright(Image::withBitmap(stored, 1, Orientation::Right));
    // Turned right, the displayed 2 x 3 image's top-left (0, 0) is stored (0, 1), and its
    // bottom-right (1, 2) is the stored top-right (2, 0).
    EXPECT_EQ(right->pixel(0, 0), stored->pixel(0, 1));
    EXPECT_EQ(right->pixel(1, 2), stored->pixel(2, 0));
    // upright() bakes the orientation into a new bitmap marked Up, so its raw pixels and its
    // drawing agree.
    ImageRef upright = Image::withBitmap(stored, 1, Orientation::LeftMirrored)->upright();
    EXPECT_EQ(upright->orientation(), Orientation::Up);
    EXPECT_EQ(upright->bitmap()->pixel(1, 2), drawnUpright(upright)->pixel(1, 2));
}

TEST(Image, rotating_a_quarter_turn_in_an_image_context_swaps_the_sides)
{
    // The image category's rotation: a 100 x 50 image with a red top-left corner.
    auto sourceContext = Context::imageContext(Size{100, 50}, false, 1);
    sourceContext->setFillColor(Color::blueColor());
    sourceContext->fillRect(Rect(0, 0, 100, 50));
    sourceContext->setFillColor(Color::redColor());
    sourceContext->fillRect(Rect(0, 0, 10, 10));
    cg::BitmapRef source = sourceContext->makeBitmap();

    double angle = 90 * std::numbers::pi / 180;
    // The rotated 100 x 50 rectangle's bounding box is 50 x 100, which becomes the new image's
    // size.
    Rect box = AffineTransform::makeRotation(angle).apply(Rect(0, 0, 100, 50));
    cg::beginImageContext(box.size);
    Context* context = cg::currentContext();
    ASSERT_TRUE(context);
    // Moving the origin to the box's centre and drawing the source at (-50, -25) centres it there,
    // so the turn happens about the middle.
    context->translateCTM(box.width() / 2, box.height() / 2);
    context->rotateCTM(angle);
    context->scaleCTM(1, -1);
    context->drawImage(Rect(-50, -25, 100, 50), *source);
    ImageRef rotated = cg::imageFromCurrentImageContext();
    cg::endImageContext();

    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->size(), (Size{50, 100}));
    // The source's red top-left square must end at the top right, with blue left where it began.
    EXPECT_EQ(rotated->bitmap()->pixel(45, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(rotated->bitmap()->pixel(5, 5), (Pixel{0, 0, 255, 255}));
}

TEST(Image, resizable_image_keeps_its_caps_and_fills_the_middle)
{
    // 10 x 10 points: red 3-point border columns, a green middle, blue 3-point bands top and
    // bottom.
    auto source = Context::imageContext(Size{10, 10}, false, 2);
    source->setFillColor(Color::greenColor());
    source->fillRect(Rect(0, 0, 10, 10));
    source->setFillColor(Color::redColor());
    source->fillRect(Rect(0, 3, 3, 4));
    source->fillRect(Rect(7, 3, 3, 4));
    source->setFillColor(Color::blueColor());
    source->fillRect(Rect(0, 0, 10, 3));
    source->fillRect(Rect(0, 7, 10, 3));
    // At scale 2 the 10-point source is 20 x 20 pixels; insets of 3 points fix the border bands
    // and leave a 4-point middle to stretch.
    ImageRef image = Image::withBitmap(source->makeBitmap(), 2)
                         ->resizableImage(cg::EdgeInsets{3, 3, 3, 3}, Image::ResizingMode::Stretch);
    ASSERT_TRUE(image->isResizable());

    auto context = Context::imageContext(Size{60, 30}, false, 2);
    image->drawInRect(*context, Rect(0, 0, 60, 30));
    // In the 60 x 30 target the caps stay 3 points: red at x 1.5 and 58.5 on the middle row, green
    // already at x 4, and blue bands within 3 points of the top and bottom.
    EXPECT_EQ(cgtest::pixelAt(*context, 1.5, 15), (Pixel{255, 0, 0, 255}));  // left cap
    EXPECT_EQ(cgtest::pixelAt(*context, 58.5, 15), (Pixel{255, 0, 0, 255})); // right cap
    EXPECT_EQ(cgtest::pixelAt(*context, 4, 15), (Pixel{0, 255, 0, 255}));    // cap stays 3 wide
    EXPECT_EQ(cgtest::pixelAt(*context, 30, 15), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(cgtest::pixelAt(*context, 30, 1.5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(cgtest::pixelAt(*context, 30, 28.5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(cgtest::pixelAt(*context, 30, 4), (Pixel{0, 255, 0, 255}));

    // The stretchable form with a left cap of 1 and no top cap: drawn at its own size it is
    // the image itself.
    ImageRef stretchable = Image::withBitmap(source->makeBitmap(), 2)->stretchableImage(1, 0);
    // With a left cap of 1 the right inset is 10 - 1 - 1 = 8, so a single point column stretches;
    // a top cap of 0 leaves no vertical caps.
    EXPECT_EQ(stretchable->capInsets(), (cg::EdgeInsets{0, 1, 0, 8}));
    auto same = Context::imageContext(Size{10, 10}, false, 2);
    stretchable->drawInRect(*same, Rect(0, 0, 10, 10));
    cg::BitmapRef original = source->makeBitmap();
    cg::BitmapRef drawn = same->makeBitmap();
    // Steps of 3 over the 20 x 20 pixels sample both caps and the middle.
    for (int y = 0; y < 20; y += 3) {
        for (int x = 0; x < 20; x += 3)
            EXPECT_EQ(drawn->pixel(x, y), original->pixel(x, y)) << x << "," << y;
    }
}

TEST(Image, tiled_middle_repeats_and_small_targets_shrink_the_caps)
{
    // 4 x 1 points at scale 1: a black cap, red and blue middle columns, a black cap.
    auto source = Context::imageContext(Size{4, 1}, false, 1);
    source->setFillColor(Color::blackColor());
    source->fillRect(Rect(0, 0, 4, 1));
    source->setFillColor(Color::redColor());
    source->fillRect(Rect(1, 0, 1, 1));
    source->setFillColor(Color::blueColor());
    source->fillRect(Rect(2, 0, 1, 1));
    // Caps of 1 point leave the red and blue columns as a 2-point middle tile.
    ImageRef tiled = Image::withBitmap(source->makeBitmap())
                         ->resizableImage(cg::EdgeInsets{0, 1, 0, 1}, Image::ResizingMode::Tile);
    auto context = Context::imageContext(Size{8, 1}, false, 1);
    tiled->drawInRect(*context, Rect(0, 0, 8, 1));
    cg::BitmapRef drawn = context->makeBitmap();
    const Pixel red{255, 0, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    // The 8-point target has 6 middle points between its caps, so the tile repeats as red, blue,
    // red, blue, red, blue from x 1 to 6.
    EXPECT_EQ(drawn->pixel(1, 0), red);
    EXPECT_EQ(drawn->pixel(2, 0), blue);
    EXPECT_EQ(drawn->pixel(3, 0), red);
    EXPECT_EQ(drawn->pixel(4, 0), blue);
    EXPECT_EQ(drawn->pixel(7, 0), (Pixel{0, 0, 0, 255}));

    // Caps wider than the target share it in proportion.
    ImageRef wide = Image::withBitmap(source->makeBitmap())
                        ->resizableImage(cg::EdgeInsets{0, 2, 0, 2}, Image::ResizingMode::Stretch);
    auto narrow = Context::imageContext(Size{2, 1}, false, 1);
    // Caps of 2 + 2 points in a 2-point target shrink to 1 each in proportion; the opaque pixels
    // show that both are filled, with no gap.
    wide->drawInRect(*narrow, Rect(0, 0, 2, 1));
    EXPECT_GT(narrow->makeBitmap()->pixel(0, 0).alpha, 250);
    EXPECT_GT(narrow->makeBitmap()->pixel(1, 0).alpha, 250);
}

TEST(Image, cropping_cuts_pixels_from_the_top_left)
{
    cg::BitmapRef stored = distinctPixels(4, 3);
    cg::BitmapRef part = stored->cropped(Rect(1, 1, 2, 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width(), 2);
    EXPECT_EQ(part->height(), 2);
    EXPECT_EQ(part->pixel(0, 0), stored->pixel(1, 1));
    EXPECT_EQ(part->pixel(1, 1), stored->pixel(2, 2));
    // The rect is in pixels and clipped to the bitmap: x 2.5 starts at column 2, leaving 2
    // columns, and y from -1 to 9 keeps all 3 rows.
    cg::BitmapRef edge = stored->cropped(Rect(2.5, -1, 10, 10));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->width(), 2);
    EXPECT_EQ(edge->height(), 3);
    EXPECT_EQ(edge->pixel(0, 0), stored->pixel(2, 0));
    // A rect wholly outside the bitmap gives no bitmap.
    EXPECT_FALSE(stored->cropped(Rect(10, 10, 5, 5)));
    EXPECT_FALSE(Image::withBitmap(nullptr));
}
