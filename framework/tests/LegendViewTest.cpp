/*
 * Checks that a LegendView lays out three labels with a marker before each one, and that the
 * marker's kind and colour follow the skin selected when the legend is built. Three legends are
 * made: one under the classic skin, one under a bare Skin that sets only the safe-day colour, and
 * one under the makeup skin. partsOf collects a view's direct subviews of one type, in subview
 * order, and the checks then index into that list. The legends are finally stacked on a page and
 * written to a screenshot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/LegendView.h"
#include "framework/Skin.h"
#include "framework/ZolCircleView.h"
#include "support/MonthCalendarTesting.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

// Inherits show and writeScreen from the month-calendar test fixture.
class LegendViewTest : public mctest::MonthCalendarTest {};

ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0, 1);
}

// Only direct subviews are searched, and subviews of other types are skipped without breaking the
// order.
template <class T> std::vector<std::shared_ptr<T>> partsOf(const ui::View& view)
{
    std::vector<std::shared_ptr<T>> parts;
    for (const ui::ViewRef& subview : view.subviews()) {
        if (auto part = std::dynamic_pointer_cast<T>(subview))
            parts.push_back(part);
    }
    return parts;
}

} // namespace

TEST_F(LegendViewTest, classic_dots_and_makeup_pictures_stand_before_their_names)
{
    // A skin of its own with no pictures: only the ordinary days' dot takes its colour.
    auto plain = std::make_shared<Skin>();
    plain->setThemeSafeColor(ui::Color::blueColor());

    Skin::useClassic();
    auto classic = std::make_shared<LegendView>(ui::Rect(40, 20, 240, 30));
    // The checks run only after all three legends exist, so each legend is expected to keep the
    // look of the skin that was selected when it was built.
    Skin::setSelected(plain);
    auto own = std::make_shared<LegendView>(ui::Rect(40, 60, 240, 30));
    Skin::useMakeup();
    auto makeup = std::make_shared<LegendView>(ui::Rect(40, 100, 240, 30));

    for (const auto& legend : {classic, own, makeup}) {
        const auto labels = partsOf<ui::Label>(*legend);
        ASSERT_EQ(labels.size(), 3u);
        EXPECT_EQ(labels[0]->text(), "经期");
        EXPECT_EQ(labels[1]->text(), "排卵期");
        EXPECT_EQ(labels[2]->text(), "普通期");
        // The labels stand at the same points under every skin.
        EXPECT_EQ(labels[0]->frame().origin, (ui::Point{24, 6}));
        EXPECT_EQ(labels[1]->frame().origin, (ui::Point{104, 6}));
        EXPECT_EQ(labels[2]->frame().origin, (ui::Point{196, 6}));
        EXPECT_EQ(labels[0]->font(), ui::Font::boldSystemFont(14));
    }

    for (const auto& legend : {classic, own}) {
        const auto dots = partsOf<ZolCircleView>(*legend);
        ASSERT_EQ(dots.size(), 3u);
        // Each dot is an 18-point circle; each label starts 24 points after its own dot.
        EXPECT_EQ(dots[0]->frame(), ui::Rect(0, 6, 18, 18));
        EXPECT_EQ(dots[1]->frame(), ui::Rect(80, 6, 18, 18));
        EXPECT_EQ(dots[2]->frame(), ui::Rect(172, 6, 18, 18));
        EXPECT_TRUE(dots[0]->solid());
        EXPECT_EQ(dots[0]->color(), rgb255(243, 99, 0));
        EXPECT_EQ(dots[1]->color(), rgb255(247, 235, 0));
        EXPECT_TRUE(partsOf<ui::ImageView>(*legend).empty());
    }
    EXPECT_EQ(partsOf<ZolCircleView>(*classic)[2]->color(), rgb255(184, 208, 0));
    // The bare skin changes only the third dot, which takes its safe-day colour.
    EXPECT_EQ(partsOf<ZolCircleView>(*own)[2]->color(), ui::Color::blueColor());

    EXPECT_TRUE(partsOf<ZolCircleView>(*makeup).empty());
    const auto pictures = partsOf<ui::ImageView>(*makeup);
    ASSERT_EQ(pictures.size(), 3u);
    // Each picture sits 3 points right and 2 points lower than the dot it replaces.
    EXPECT_EQ(pictures[0]->frame(), ui::Rect(3, 8, 18, 18));
    EXPECT_EQ(pictures[1]->frame(), ui::Rect(83, 8, 18, 18));
    EXPECT_EQ(pictures[2]->frame(), ui::Rect(175, 8, 18, 18));
    EXPECT_EQ(pictures[2]->image(), ui::Image::named("cos_green_small"));
    EXPECT_TRUE(ui::Image::missedNames().empty()) << "the classic skin has no pictures to miss";

    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 150));
    for (const auto& legend : {classic, own, makeup})
        page->addSubview(legend);
    show(page);
    writeScreen("LegendView.png");
}
