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
        EXPECT_EQ(circle->frame(), ui::Rect());
        EXPECT_EQ(circle->solid(), solid);
        circle->setFrame(ui::Rect(0, 0, 10, 10));
        const ui::ImageRef image = ui::renderToImage(*circle, 2);
        // The stroke, one point wide, runs along the ellipse in (1, 1, 8, 8).
        for (ui::Point onStroke : {ui::Point{1, 5}, ui::Point{8.5, 5}, ui::Point{5, 1}})
            EXPECT_TRUE(near(pixelAt(image, onStroke.x, onStroke.y), red, 24));
        for (ui::Point outside : {ui::Point{0.1, 5}, ui::Point{9.6, 5}, ui::Point{0.5, 0.5}})
            EXPECT_TRUE(near(pixelAt(image, outside.x, outside.y), none));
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
    EXPECT_TRUE(near(pixelAt(ui::renderToImage(*circle, 2), 5, 5), rgb(255, 0, 0)));
    circle->setNeedsDisplay();
    EXPECT_TRUE(near(pixelAt(ui::renderToImage(*circle, 2), 5, 5), rgb(0, 0, 255)));
}

TEST(GradientView, keeps_its_gradient_in_its_layer)
{
    fwtest::resetToolkitWithBundleImages();
    GradientView view(ui::Rect(0, 0, 20, 40));
    EXPECT_EQ(view.layer()->className(), "CAGradientLayer");
    EXPECT_EQ(view.gradientLayer(), view.layer());
    EXPECT_EQ(view.colors(), std::nullopt);

    const std::vector<ui::Color> colours{ui::Color::whiteColor(), ui::Color::redColor()};
    view.setColors(colours);
    EXPECT_EQ(view.colors(), colours);
    EXPECT_EQ(view.gradientLayer()->colors(), colours);
    view.setLocations({0, 0.25});
    view.setStartPoint({0, 0});
    view.setEndPoint({1, 0});
    view.setType("radial");
    EXPECT_EQ(view.gradientLayer()->locations(), (std::vector<double>{0, 0.25}));
    EXPECT_EQ(view.gradientLayer()->endPoint(), (ui::Point{1, 0}));
    EXPECT_EQ(view.startPoint(), (ui::Point{0, 0}));
    EXPECT_EQ(view.type(), "radial");

    view.setColors(std::nullopt);
    EXPECT_EQ(view.colors(), std::nullopt);
    EXPECT_TRUE(view.gradientLayer()->colors().empty());
}
