/*
 * Renders ZolCircleView and GradientView at scale 2 and compares sampled pixels with expected
 * colours. The circle tests cover the hollow and solid fills and show that a colour change only
 * appears once the view is marked for display. The gradient tests set colours, start and end
 * points and stop locations, then check where along the axis each colour lands, and that clearing
 * the colours leaves the view transparent. Each test resets the toolkit first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "framework/GradientView.h"
#include "framework/ZolCircleView.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/GradientLayer.h"
#include "uikit/Rendering.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

TEST(ZolCircleView, strokes_the_circle_one_point_inside_and_fills_it_when_solid)
{
    fwtest::resetToolkitWithBundleImages();
    const cg::Pixel red = rgb(255, 0, 0);
    const cg::Pixel none = rgb(0, 0, 0, 0);
    for (auto fill : {ZolCircleView::Fill::Hollow, ZolCircleView::Fill::Solid}) {
        const bool solid = fill == ZolCircleView::Fill::Solid;
        SCOPED_TRACE(solid ? "solid" : "hollow");
        auto circle = std::make_shared<ZolCircleView>(fill, ui::Color::redColor());
        // A new circle has an empty frame, so it is given a 10-point square before it is rendered.
        EXPECT_EQ(circle->frame(), ui::Rect());
        EXPECT_EQ(circle->solid(), solid);
        circle->setFrame(ui::Rect(0, 0, 10, 10));
        const ui::ImageRef image = ui::renderToImage(*circle, 2);
        // The stroke, one point wide, runs along the ellipse in (1, 1, 8, 8).
        for (ui::Point onStroke : {ui::Point{1, 5}, ui::Point{8.5, 5}, ui::Point{5, 1}})
            EXPECT_TRUE(near(pixelAt(image, onStroke.x, onStroke.y), red, 24));
        // Points inside the frame but outside the inset stroke stay fully transparent, as does the
        // corner at (0.5, 0.5).
        for (ui::Point outside : {ui::Point{0.1, 5}, ui::Point{9.6, 5}, ui::Point{0.5, 0.5}})
            EXPECT_TRUE(near(pixelAt(image, outside.x, outside.y), none));
        // The centre tells the two fills apart: red when solid, transparent when hollow.
        EXPECT_TRUE(near(pixelAt(image, 5, 5), solid ? red : none));
    }
}

TEST(ZolCircleView, a_new_colour_shows_at_the_next_drawing)
{
    fwtest::resetToolkitWithBundleImages();
    auto circle =
        std::make_shared<ZolCircleView>(ZolCircleView::Fill::Solid, ui::Color::redColor());
    circle->setFrame(ui::Rect(0, 0, 10, 10));
    EXPECT_TRUE(near(pixelAt(ui::renderToImage(*circle, 2), 5, 5), rgb(255, 0, 0)));
    circle->setColor(ui::Color::blueColor());
    // Still red after setColor: the earlier drawing is reused until setNeedsDisplay marks the view
    // for redrawing.
    EXPECT_TRUE(near(pixelAt(ui::renderToImage(*circle, 2), 5, 5), rgb(255, 0, 0)));
    circle->setNeedsDisplay();
    EXPECT_TRUE(near(pixelAt(ui::renderToImage(*circle, 2), 5, 5), rgb(0, 0, 255)));
}

TEST(GradientView, draws_its_colours_along_its_points_and_locations)
{
    fwtest::resetToolkitWithBundleImages();
    // White to red: the green and blue channels tell how far along the gradient a pixel is.
    const cg::Pixel white = rgb(255, 255, 255);
    const cg::Pixel red = rgb(255, 0, 0);
    // Halfway from white to red, green and blue are about 128, so this colour marks the middle of
    // the gradient.
    const cg::Pixel halfway = rgb(255, 128, 128);
    struct Probe {
        ui::Point at;
        cg::Pixel colour;
    };
    struct Case {
        const char* name;
        bool horizontal;
        // When set, the stops of the two colours as fractions of the axis; with {0, 0.25} full red
        // is reached at x 10 of 40, so x 5 is halfway and x 30 is red.
        std::optional<std::vector<double>> locations;
        std::vector<Probe> probes;
    };
    // Each case also samples a point across the axis, which must show the halfway colour because
    // the colour only changes along the axis.
    const Case cases[] = {
        {"top to bottom by default",
         false,
         std::nullopt,
         {{{20, 0.25}, white}, {{20, 20}, halfway}, {{20, 39.75}, red}, {{0.25, 20}, halfway}}},
        {"left to right from (0, 0) to (1, 0)",
         true,
         std::nullopt,
         {{{0.25, 20}, white}, {{20, 20}, halfway}, {{39.75, 20}, red}, {{20, 0.25}, halfway}}},
        {"full red a quarter of the way",
         true,
         std::vector<double>{0, 0.25},
         {{{0.25, 20}, white}, {{5, 20}, halfway}, {{10.5, 20}, red}, {{30, 20}, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientView view(ui::Rect(0, 0, 40, 40));
        // The layer's class is checked so the drawing is known to come from a gradient layer.
        EXPECT_EQ(view.layer()->className(), "CAGradientLayer");
        view.setColors(std::vector<ui::Color>{ui::Color::whiteColor(), ui::Color::redColor()});
        if (c.horizontal) {
            // Points are unit coordinates of the bounds: (0, 0) to (1, 0) runs left to right in
            // place of the default top-to-bottom direction.
            view.setStartPoint({0, 0});
            view.setEndPoint({1, 0});
        }
        if (c.locations)
            view.setLocations(*c.locations);
        const ui::ImageRef image = ui::renderToImage(view, 2);
        for (const Probe& probe : c.probes) {
            const cg::Pixel seen = pixelAt(image, probe.at.x, probe.at.y);
            EXPECT_TRUE(near(seen, probe.colour, 10))
                << "at (" << probe.at.x << ", " << probe.at.y << "): " << int(seen.red) << " "
                << int(seen.green) << " " << int(seen.blue);
        }
    }
}

TEST(GradientView, without_colours_draws_nothing)
{
    fwtest::resetToolkitWithBundleImages();
    GradientView view(ui::Rect(0, 0, 20, 20));
    EXPECT_EQ(view.colors(), std::nullopt);
    view.setColors(std::vector<ui::Color>{ui::Color::whiteColor(), ui::Color::redColor()});
    // Setting nullopt after real colours checks that colours can be cleared, not only that they
    // start unset.
    view.setColors(std::nullopt);
    EXPECT_EQ(view.colors(), std::nullopt);
    // The centre pixel is fully transparent: nothing at all is drawn, not even a background.
    EXPECT_TRUE(near(pixelAt(ui::renderToImage(view, 2), 10, 10), rgb(0, 0, 0, 0)));
}
