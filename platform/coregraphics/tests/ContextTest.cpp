/*
 * Exercises Context drawing end to end: each test paints into a fresh image or bitmap context,
 * then reads single pixels back through pixelAt or Bitmap::pixel and compares them exactly or
 * within a tolerance. Points passed to pixelAt use a top-left origin, and at the default scale of
 * 2 each point spans two pixels per axis. Fills, clips, gradients, shadows, masks, transforms and
 * pattern colours are each checked both where paint must land and where it must not, including
 * state that saveGState and restoreGState bring back.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "coregraphics/Context.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/Image.h"
#include "coregraphics/Path.h"
#include "support/Probe.h"

using cg::Color;
using cg::Context;
using cg::Pixel;
using cg::Point;
using cg::Rect;
using cg::Size;
using cgtest::near;
using cgtest::pixelAt;

namespace {

// Expected samples as red, green, blue, alpha, compared against pixels read back from the
// contexts.
const Pixel kTransparent{0, 0, 0, 0};
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kWhite{255, 255, 255, 255};

// Makes a test canvas sized in points; with the default scale of 2 a 10 x 10 canvas has 20 x 20
// pixels. EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal assertions only
// compile in functions returning void.
std::unique_ptr<Context> canvas(double width, double height, double scale = 2)
{
    auto context = Context::imageContext(Size{width, height}, false, scale);
    EXPECT_TRUE(context);
    return context;
}

} // namespace

TEST(Context, image_context_has_points_at_its_scale_and_bitmap_context_has_pixels)
{
    // 320 x 480 points at scale 2 gives 640 x 960 pixels, while size() still reports points.
    auto image = Context::imageContext(Size{320, 480}, false, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 960);
    EXPECT_EQ(image->size(), (Size{320, 480}));
    // A zero width or a negative height makes creation fail and return null.
    EXPECT_FALSE(Context::imageContext(Size{0, 10}, false, 2));
    EXPECT_FALSE(Context::bitmapContext(10, -1, true));

    // The platform's bitmap contexts count y upwards from the bottom row.
    auto bitmap = Context::bitmapContext(4, 4, true);
    ASSERT_TRUE(bitmap);
    bitmap->setFillColor(Color::redColor());
    bitmap->fillRect(Rect(0, 0, 4, 1));
    // The rectangle at y 0 lands in the last of the four stored rows, which pixel(0, 3) reads,
    // while row 0 stays untouched.
    cg::BitmapRef pixels = bitmap->makeBitmap();
    EXPECT_EQ(pixels->pixel(0, 3), kRed);
    EXPECT_EQ(pixels->pixel(0, 0), kTransparent);
}

TEST(Context, filled_circle_covers_its_centre_and_not_the_corner)
{
    auto context = canvas(10, 10);
    // The solid circle view: stroke and fill the ellipse inscribed in (1, 1, 8, 8).
    context->setLineWidth(1);
    context->setStrokeColor(Color::rgb(243 / 255.0, 99 / 255.0, 0));
    context->setFillColor(Color::rgb(243 / 255.0, 99 / 255.0, 0));
    context->addEllipseInRect(Rect(1, 1, 8, 8));
    context->strokePath();
    context->fillEllipseInRect(Rect(1, 1, 8, 8));
    EXPECT_EQ(pixelAt(*context, 5, 5), (Pixel{243, 99, 0, 255}));
    // The circle has radius 4 around (5, 5) and the stroke reaches half a point beyond it, so
    // points near the corners, nearly 7 points from the centre, stay clear.
    EXPECT_EQ(pixelAt(*context, 0.2, 0.2), kTransparent);
    EXPECT_EQ(pixelAt(*context, 9.8, 9.8), kTransparent);
    // After strokePath and fillEllipseInRect no path remains in the context.
    EXPECT_TRUE(context->isPathEmpty());
}

TEST(Context, even_odd_fill_leaves_a_ring_hole_that_winding_fill_covers)
{
    // Both ellipses go into one path, so the fill rule alone decides the inner disc: (10, 10) lies
    // inside both and is counted twice, which even-odd leaves clear, while (2.5, 10) lies in the
    // outer ring only.
    for (bool evenOdd : {true, false}) {
        auto context = canvas(20, 20);
        context->setFillColor(Color::blueColor());
        context->addEllipseInRect(Rect(0, 0, 20, 20));
        context->addEllipseInRect(Rect(5, 5, 10, 10));
        if (evenOdd)
            context->eoFillPath();
        else
            context->fillPath();
        EXPECT_EQ(pixelAt(*context, 10, 10), evenOdd ? kTransparent : kBlue) << evenOdd;
        EXPECT_EQ(pixelAt(*context, 2.5, 10), kBlue) << evenOdd;
    }
}

TEST(Context, linear_gradient_shows_its_end_colours_and_stops_without_extension)
{
    cg::Gradient gradient({Color::redColor(), Color::blueColor()});
    auto context = canvas(100, 10, 1);
    // With options 0 only the span between the start and end points is painted. At x 50 the
    // position is (50 - 20) / 60 = 0.5, so red and blue mix to about 128 and 127.
    context->drawLinearGradient(gradient, Point{20, 0}, Point{80, 0}, 0);
    EXPECT_TRUE(near(pixelAt(*context, 20.5, 5), kRed, 4));
    EXPECT_TRUE(near(pixelAt(*context, 79.5, 5), kBlue, 4));
    EXPECT_TRUE(near(pixelAt(*context, 50, 5), (Pixel{128, 0, 127, 255}), 4));
    EXPECT_EQ(pixelAt(*context, 5, 5), kTransparent);
    EXPECT_EQ(pixelAt(*context, 95, 5), kTransparent);

    auto extended = canvas(100, 10, 1);
    extended->drawLinearGradient(gradient, Point{20, 0}, Point{80, 0},
                                 cg::kGradientDrawsAfterEndLocation);
    EXPECT_EQ(pixelAt(*extended, 5, 5), kTransparent);
    EXPECT_EQ(pixelAt(*extended, 95, 5), kBlue);
}

TEST(Context, radial_gradient_darkens_towards_the_edge_and_continues_beyond_it)
{
    // The HUD's dimmed background: clear at the centre to black at 0.75 at radius 50, continued.
    cg::Gradient gradient({Color::white(0, 0), Color::white(0, 0.75)});
    auto context = canvas(100, 100, 1);
    // Alpha runs from 0 at the centre to 0.75 times 255, about 191, at radius 50. At (75, 50),
    // radius 25, it is halfway, about 96; the corners lie about 70 points out, beyond the end
    // circle, and keep the end colour because of the extension flag.
    context->drawRadialGradient(gradient, Point{50, 50}, 0, Point{50, 50}, 50,
                                cg::kGradientDrawsAfterEndLocation);
    EXPECT_LE(pixelAt(*context, 50, 50).alpha, 3);
    EXPECT_NEAR(pixelAt(*context, 75, 50).alpha, 96, 4);
    EXPECT_NEAR(pixelAt(*context, 99, 99).alpha, 191, 2);
    EXPECT_NEAR(pixelAt(*context, 0, 0).alpha, 191, 2);
}

TEST(Context, clip_limits_painting_until_the_state_is_restored)
{
    auto context = canvas(20, 20);
    context->saveGState();
    // The clip's bounding box equals the clip rectangle, and only that area receives the
    // full-canvas fill.
    context->clipToRect(Rect(5, 5, 10, 10));
    EXPECT_EQ(context->clipBoundingBox(), Rect(5, 5, 10, 10));
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, 20, 20));
    // Restoring the state drops the clip, so the later 1 x 1 fill at the corner paints outside the
    // old clip.
    context->restoreGState();
    EXPECT_EQ(pixelAt(*context, 10, 10), kRed);
    EXPECT_EQ(pixelAt(*context, 2, 2), kTransparent);
    EXPECT_EQ(pixelAt(*context, 17, 17), kTransparent);
    context->setFillColor(Color::blueColor());
    context->fillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(pixelAt(*context, 0.5, 0.5), kBlue);

    // An even-odd clip to a ring (the switch knob's rim) keeps the hole clear.
    auto ring = canvas(20, 20);
    ring->addEllipseInRect(Rect(0, 0, 20, 20));
    ring->addEllipseInRect(Rect(4, 4, 12, 12));
    // Under the even-odd rule the clip excludes the inner disc from 4 to 16 as well as the canvas
    // corners outside the outer ellipse.
    ring->eoClip();
    // Alpha runs from opaque at y 0 to half at y 20; at the pixel centre 1.25 points down it is
    // about 255 times 0.969, near 247, and at 19.25 points about 132.
    ring->drawLinearGradient(cg::Gradient({Color::whiteColor(), Color::white(1, 0.5)}), Point{0, 0},
                             Point{0, 20}, 0);
    EXPECT_EQ(pixelAt(*ring, 10, 10), kTransparent);
    EXPECT_NEAR(pixelAt(*ring, 10, 1).alpha, 247, 3);  // white at the top ...
    EXPECT_NEAR(pixelAt(*ring, 10, 19).alpha, 131, 3); // ... to half alpha at the bottom
    EXPECT_EQ(pixelAt(*ring, 0.5, 0.5), kTransparent);

    // A rounded clip, cleared to transparency: the cover's cut-out.
    auto cover = canvas(40, 40);
    cover->setFillColor(Color::white(0, 0.8));
    cover->fillRect(Rect(0, 0, 40, 40));
    cover->saveGState();
    // The corner radius of 5 means clearing the rectangle under this clip empties the middle but
    // leaves the corner tips, where the 0.8 cover alpha is about 204.
    cover->addPath(cg::Path::roundedRect(Rect(10, 10, 20, 20), 5));
    cover->clip();
    cover->clearRect(Rect(10, 10, 20, 20));
    cover->restoreGState();
    EXPECT_EQ(pixelAt(*cover, 20, 20).alpha, 0);
    EXPECT_GT(pixelAt(*cover, 10.2, 10.2).alpha, 150); // the rounded corner keeps its cover
    EXPECT_GT(pixelAt(*cover, 5, 5).alpha, 150);
}

TEST(Context, masked_recolouring_paints_the_icon_shape_in_the_fill_colour)
{
    // A tab icon: a blue disc on a transparent 20 x 20 point image at scale 2.
    auto iconContext = canvas(20, 20);
    iconContext->setFillColor(Color::blueColor());
    iconContext->fillEllipseInRect(Rect(2, 2, 16, 16));
    // At scale 2 the icon bitmap is 40 x 40 pixels, the disc covering pixels 4 to 36.
    cg::BitmapRef icon = iconContext->makeBitmap();

    // Its shape, black on white, from a bitmap context clipped to the icon as a mask.
    auto shapeContext = Context::bitmapContext(icon->width(), icon->height(), true);
    Rect whole(0, 0, icon->width(), icon->height());
    shapeContext->setFillColor(Color::rgb(1, 1, 1, 1));
    shapeContext->fillRect(whole);
    shapeContext->clipToMask(whole, *icon);
    shapeContext->setFillColor(Color::rgb(0, 0, 0, 1));
    shapeContext->fillRect(whole);
    cg::BitmapRef shape = shapeContext->makeBitmap();
    EXPECT_EQ(shape->pixel(20, 20), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(shape->pixel(1, 1), kWhite);

    // The grey fill, masked by the shape, drawn centred in a larger image.
    auto fillContext = canvas(20, 20);
    fillContext->setFillColor(Color::rgb(150 / 255.0, 150 / 255.0, 150 / 255.0));
    fillContext->fillRect(Rect(0, 0, 20, 20));
    // imageMask turns the black-on-white shape into a mask that keeps the grey where the shape is
    // dark; wrapped at scale 2 the result is 20 x 20 points drawn into (10, 5, 20, 20), so (20,
    // 15) is its centre, (10.5, 5.5) its transparent corner and (2, 15) lies outside it.
    cg::BitmapRef masked = fillContext->makeBitmap()->withMask(*cg::Bitmap::imageMask(*shape));
    auto result = canvas(40, 30);
    cg::Image::withBitmap(masked, 2)->drawInRect(*result, Rect(10, 5, 20, 20));
    EXPECT_EQ(pixelAt(*result, 20, 15), (Pixel{150, 150, 150, 255}));
    EXPECT_EQ(pixelAt(*result, 10.5, 5.5), kTransparent);
    EXPECT_EQ(pixelAt(*result, 2, 15), kTransparent);

    // An image mask drawn directly paints the fill colour where its samples are dark.
    auto direct = canvas(20, 20);
    direct->setFillColor(Color::redColor());
    // Drawing the mask as an image paints the current fill colour at the disc and nothing where
    // the shape is white.
    direct->drawImage(Rect(0, 0, 20, 20), *cg::Bitmap::imageMask(*shape));
    EXPECT_EQ(pixelAt(*direct, 10, 10), kRed);
    EXPECT_EQ(pixelAt(*direct, 0.5, 0.5), kTransparent);
}

TEST(Context, shadow_falls_below_the_shape_in_the_top_left_space)
{
    auto context = canvas(40, 40);
    // A blur of 0 gives a hard shadow, and the offset (0, 6) moves it down in this top-left space:
    // the rectangle spans y 10 to 20 and its shadow 16 to 26, so y 23 is black, y 15 shows the
    // white shape on top and y 8, above both, stays clear.
    context->setShadow(Size{0, 6}, 0, Color::blackColor());
    context->setFillColor(Color::whiteColor());
    context->fillRect(Rect(10, 10, 20, 10));
    EXPECT_EQ(pixelAt(*context, 20, 15), kWhite);
    EXPECT_EQ(pixelAt(*context, 20, 23), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*context, 20, 8), kTransparent);

    // A blurred default shadow is soft: partial alpha just outside the shape.
    auto soft = canvas(40, 40);
    // No colour is passed here, so the default shadow colour applies; one point outside the square
    // the blurred alpha lies between 0 and 85.
    soft->setShadow(Size{0, 0}, 4);
    soft->setFillColor(Color::whiteColor());
    soft->fillRect(Rect(10, 10, 20, 20));
    uint8_t edge = pixelAt(*soft, 9, 20).alpha;
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 85);
    // With nullopt as the colour, the small fill at the corner leaves (3, 1), one point past its
    // edge, without alpha.
    soft->setShadow(Size{0, 0}, 0, std::nullopt);
    soft->fillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(pixelAt(*soft, 3, 1).alpha, 0);
}

TEST(Context, alpha_dash_and_line_width_shape_strokes)
{
    auto context = canvas(100, 20, 1);
    // The global alpha of 0.5 scales the fill to alpha 128; it is reset to 1 so the strokes below
    // draw opaque.
    context->setAlpha(0.5);
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, 10, 10));
    EXPECT_TRUE(near(pixelAt(*context, 5, 5), (Pixel{255, 0, 0, 128}), 1));
    context->setAlpha(1);

    // The dashed line: 6 on, 3 off, phase 2, two points wide.
    context->setStrokeColor(Color::blueColor());
    // Phase 2 skips the first 2 points of the 6-point dash, so dashes cover 0 to 4 and 7 to 13
    // with gaps 4 to 7 and 13 to 16; x 9 therefore lies in the second dash.
    context->setLineDash(2, {6, 3});
    context->setLineWidth(2);
    context->moveToPoint(Point{0, 15});
    context->addLineToPoint(Point{100, 15});
    context->strokePath();
    EXPECT_EQ(pixelAt(*context, 1, 15), kBlue);          // within the first dash (0 to 4)
    EXPECT_EQ(pixelAt(*context, 5.5, 15), kTransparent); // in the first gap (4 to 7)
    EXPECT_EQ(pixelAt(*context, 9, 15), kBlue);
    EXPECT_EQ(pixelAt(*context, 9, 13.5), kTransparent); // a 2-point line ends at 14

    // Lengths that cannot dash fall back to a solid line.
    context->setLineDash(0, {0, 0});
    context->moveToPoint(Point{0, 5});
    context->addLineToPoint(Point{100, 5});
    context->strokePath();
    EXPECT_EQ(pixelAt(*context, 60, 5), kBlue);
}

TEST(Context, rounded_rectangle_by_tangent_arcs_and_chosen_corners)
{
    // The shape category's rounded rectangle, built with arcs through the corners.
    auto context = canvas(40, 40);
    context->setFillColor(Color::redColor());
    double x = 5, y = 5, w = 30, h = 30, r = 10;
    context->moveToPoint(Point{x + r, y});
    context->addLineToPoint(Point{x + w - r, y});
    // Each addArcToPoint rounds the corner between the current point and the next with radius 10,
    // so (6, 6), about 12.7 points from the arc centre (15, 15), falls outside the shape while
    // points along the edges stay inside.
    context->addArcToPoint(Point{x + w, y}, Point{x + w, y + r}, r);
    context->addLineToPoint(Point{x + w, y + h - r});
    context->addArcToPoint(Point{x + w, y + h}, Point{x + w - r, y + h}, r);
    context->addLineToPoint(Point{x + r, y + h});
    context->addArcToPoint(Point{x, y + h}, Point{x, y + h - r}, r);
    context->addLineToPoint(Point{x, y + r});
    context->addArcToPoint(Point{x, y}, Point{x + r, y}, r);
    context->fillPath();
    EXPECT_EQ(pixelAt(*context, 20, 20), kRed);
    EXPECT_EQ(pixelAt(*context, 6, 6), kTransparent);
    EXPECT_EQ(pixelAt(*context, 20, 5.5), kRed);
    EXPECT_EQ(pixelAt(*context, 5.5, 20), kRed);

    // Only the two top corners rounded: the bottom corners stay square.
    auto gloss = canvas(40, 40);
    gloss->setFillColor(Color::redColor());
    // The corner mask selects only the two top corners, with 12 x 12 radii: (1, 1) and (39, 1)
    // fall in the cut-away arcs, while the bottom corners are filled to the edge.
    gloss->addPath(cg::Path::roundedRect(
        Rect(0, 0, 40, 40), cg::kRectCornerTopLeft | cg::kRectCornerTopRight, Size{12, 12}));
    gloss->fillPath();
    EXPECT_EQ(pixelAt(*gloss, 1, 1), kTransparent);
    EXPECT_EQ(pixelAt(*gloss, 39, 1), kTransparent);
    EXPECT_EQ(pixelAt(*gloss, 0.5, 39.5), kRed);
    EXPECT_EQ(pixelAt(*gloss, 39.5, 39.5), kRed);
    EXPECT_EQ(cg::Path::ellipse(Rect(1, 2, 3, 4)).boundingBox(), Rect(1, 2, 3, 4));
}

TEST(Context, arcs_turn_by_increasing_or_decreasing_angle)
{
    // A pie slice from the top to the right: increasing the angle runs, in the top-left space,
    // clockwise over the upper-right quarter; decreasing it goes the long way round.
    for (bool clockwise : {false, true}) {
        auto context = canvas(40, 40, 1);
        context->setFillColor(Color::redColor());
        context->moveToPoint(Point{20, 20});
        // Angle -pi / 2 starts at (20, 2), straight up in this space, and 0 ends at (38, 20).
        // Increasing the angle covers the upper-right quarter holding (28, 12); decreasing it
        // covers the other three quarters, holding (12, 12) and (28, 28).
        context->addArc(Point{20, 20}, 18, -std::numbers::pi / 2, 0, clockwise);
        context->closePath();
        context->fillPath();
        EXPECT_EQ(pixelAt(*context, 28, 12), clockwise ? kTransparent : kRed) << clockwise;
        EXPECT_EQ(pixelAt(*context, 12, 12), clockwise ? kRed : kTransparent) << clockwise;
        EXPECT_EQ(pixelAt(*context, 28, 28), clockwise ? kRed : kTransparent) << clockwise;
    }
}

TEST(Context, transforms_move_later_drawing_and_a_flat_scale_draws_nothing)
{
    auto context = canvas(40, 40, 1);
    context->setFillColor(Color::redColor());
    context->saveGState();
    context->translateCTM(20, 20);
    // Translating then rotating maps a user point (x, y) to (20 - y, 20 + x), so (17, 25) is
    // covered, while (25, 22) would only be covered without the rotation.
    context->rotateCTM(std::numbers::pi / 2);
    context->fillRect(Rect(0, 0, 10, 5)); // turned to cover x 15..20, y 20..30
    // ctm().tx reports the translation, which the rotation applied after it leaves at 20.
    EXPECT_NEAR(context->ctm().tx, 20, 1e-12);
    context->restoreGState();
    EXPECT_EQ(pixelAt(*context, 17, 25), kRed);
    EXPECT_EQ(pixelAt(*context, 25, 22), kTransparent);
    // restoreGState brings back the identity transform.
    EXPECT_TRUE(context->ctm().isIdentity());

    context->saveGState();
    // A zero x scale collapses every shape to zero width, so the full-canvas fill paints nothing;
    // after the restore the same colour fills normally.
    context->scaleCTM(0, 1);
    context->fillRect(Rect(0, 0, 40, 40));
    context->restoreGState();
    EXPECT_EQ(pixelAt(*context, 35, 5), kTransparent);
    context->fillRect(Rect(30, 0, 10, 10));
    EXPECT_EQ(pixelAt(*context, 35, 5), kRed);
}

TEST(Context, pattern_colour_tiles_its_image_from_the_phase)
{
    // A 2 x 2 point tile: red left column, blue right column.
    auto tileContext = canvas(2, 2);
    tileContext->setFillColor(Color::redColor());
    tileContext->fillRect(Rect(0, 0, 1, 2));
    tileContext->setFillColor(Color::blueColor());
    tileContext->fillRect(Rect(1, 0, 1, 2));
    // Wrapped at scale 2 the 4 x 4 pixel bitmap is a 2 x 2 point tile.
    cg::ImageRef tile = cg::Image::withBitmap(tileContext->makeBitmap(), 2);

    auto context = canvas(10, 10);
    context->setFillColor(Color::pattern(tile));
    context->fillRect(Rect(0, 0, 10, 10));
    // Tiles repeat every 2 points from x 0: 4.5 leaves 0.5, red, and 9.5 leaves 1.5, blue.
    EXPECT_EQ(pixelAt(*context, 0.5, 5), kRed);
    EXPECT_EQ(pixelAt(*context, 1.5, 5), kBlue);
    EXPECT_EQ(pixelAt(*context, 4.5, 7), kRed);
    EXPECT_EQ(pixelAt(*context, 9.5, 1), kBlue);

    // Translating the user space does not move the tiles; the phase does.
    auto phased = canvas(10, 10);
    phased->translateCTM(1, 0);
    // The translation to x 1 leaves the tiles where they were; the phase of 1 shifts them, so red
    // now covers 1 to 2 and blue 2 to 3.
    phased->setPatternPhase(Size{1, 0});
    phased->setFillColor(Color::pattern(tile));
    phased->fillRect(Rect(0, 0, 8, 10));
    EXPECT_EQ(pixelAt(*phased, 1.5, 5), kRed);
    EXPECT_EQ(pixelAt(*phased, 2.5, 5), kBlue);
}
