/*
 * Tests the global context stack that image drawing goes through. beginImageContext and
 * beginImageContextWithOptions push an image-backed context, and currentContext returns the top of
 * the stack. rectFill draws into that context, imageFromCurrentImageContext snapshots it and
 * endImageContext pops it. pushContext and popContext put ordinary contexts on the same stack, and
 * endImageContext leaves those in place.
 */
#include <gtest/gtest.h>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "support/Probe.h"

using cg::Color;
using cg::Size;

TEST(ImageContext, one_colour_image_has_the_size_in_points_at_the_screen_scale)
{
    // The image category's imageWithColor:size:, as the app builds button backgrounds.
    cg::beginImageContextWithOptions(Size{140, 39}, false, 0);
    ASSERT_TRUE(cg::currentContext());
    cg::currentContext()->setFillColor(Color::rgb(0.2, 0.4, 0.6));
    cg::rectFill(cg::Rect(0, 0, 140, 39));
    cg::ImageRef image = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    EXPECT_FALSE(cg::currentContext());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{140, 39}));
    EXPECT_EQ(image->scale(), cg::mainScreenScale());
    // 280 is 140 points at scale 2, so this expects a main screen scale of 2.
    EXPECT_EQ(image->bitmap()->width(), 280);
    // (279, 77) is the last pixel of the 280 x 78 bitmap, and 0.2, 0.4 and 0.6 of 255 give 51, 102
    // and 153.
    EXPECT_EQ(image->bitmap()->pixel(279, 77), (cg::Pixel{51, 102, 153, 255}));

    // The rectangle fill replaces what is there, even with a clear colour.
    cg::beginImageContext(Size{2, 2});
    cg::currentContext()->setFillColor(Color::redColor());
    cg::rectFill(cg::Rect(0, 0, 2, 2));
    cg::currentContext()->setFillColor(Color::clearColor());
    cg::rectFill(cg::Rect(0, 0, 1, 2));
    cg::ImageRef half = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    // Without options the scale is 1, so this bitmap is 2 x 2 pixels.
    EXPECT_EQ(half->scale(), 1);
    EXPECT_EQ(half->bitmap()->pixel(0, 0).alpha, 0);
    EXPECT_EQ(half->bitmap()->pixel(1, 0), (cg::Pixel{255, 0, 0, 255}));
}

TEST(ImageContext, contexts_nest_and_an_empty_size_gives_no_context)
{
    auto viewContext = cg::Context::imageContext(Size{10, 10}, false, 1);
    cg::pushContext(*viewContext);
    EXPECT_EQ(cg::currentContext(), viewContext.get());
    EXPECT_FALSE(cg::imageFromCurrentImageContext()); // a view's context is not an image context

    // A zero width pushes no context, so nothing shadows the view's context.
    cg::beginImageContextWithOptions(Size{0, 20}, false, 2);
    EXPECT_FALSE(cg::currentContext());
    EXPECT_FALSE(cg::imageFromCurrentImageContext());
    // Ending after a begin that pushed nothing must not pop the view's context.
    cg::endImageContext();
    EXPECT_EQ(cg::currentContext(), viewContext.get());

    cg::endImageContext(); // not an image context: stays
    EXPECT_EQ(cg::currentContext(), viewContext.get());
    cg::popContext();
    EXPECT_FALSE(cg::currentContext());
    cg::popContext(); // nothing left: ignored
}
