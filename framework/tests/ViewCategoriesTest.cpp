/*
 * Exercises the free view helpers in the rz and zol namespaces: frame edges and sizes, positions
 * summed through the view tree, class searches, centring, screenshots, gradients, loading from
 * interface files, duplication, transformed corners and small view makers. Each test builds its
 * own views with the view helper, and SetUp resets the toolkit so screen size, skin and registered
 * state start the same every time. TipPanel and EmptyPanel serve as classes whose interface-file
 * builders the nib test registers, and TipPanel is also the view that the duplicate test expects
 * the archive not to rebuild.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "core/NSString+Zol.h"
#include "framework/Skin.h"
#include "framework/UIApplication+Zol.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIImageView+Zol.h"
#include "framework/UILabel+Zol.h"
#include "framework/UITextField+Zol.h"
#include "framework/UIView+RZ.h"
#include "framework/UIView+Zol.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/LogCapture.h"
#include "uikit/Application.h"
#include "uikit/ClassRegistry.h"
#include "uikit/GradientLayer.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

namespace {

// A panel kept in an interface file of its own name, after a label.
class TipPanel : public ui::View {
    // The macro supplies the class name that className reports, and the nib test registers its
    // builder under that same name.
    UI_CLASS(TipPanel)
};
// A file that holds no object of its class.
class EmptyPanel : public ui::View {
    UI_CLASS(EmptyPanel)
};

class ViewCategoriesTest : public ::testing::Test {
protected:
    void SetUp() override { fwtest::resetToolkitWithBundleImages(); }

    static ui::ViewRef view(double x, double y, double width, double height)
    {
        // Each helper view is a plain ui::View with the given frame and no superview.
        return std::make_shared<ui::View>(ui::Rect(x, y, width, height));
    }
};

} // namespace

TEST_F(ViewCategoriesTest, edges_move_the_view_and_sizes_keep_its_origin)
{
    auto box = view(10, 20, 30, 40);
    // Moving the right edge keeps the width: 100 - 30 puts the left edge at 70.
    rz::setRight(*box, 100);
    EXPECT_EQ(box->frame(), ui::Rect(70, 20, 30, 40));
    // In the same way, 100 - 40 puts the top at 60; setRight left y alone.
    rz::setBottom(*box, 100);
    EXPECT_EQ(box->frame(), ui::Rect(70, 60, 30, 40));
    EXPECT_EQ(rz::right(*box), 100);
    EXPECT_EQ(rz::bottom(*box), 100);
    // Width and height change only the size; the origin stays at (70, 60).
    rz::setWidth(*box, 50);
    rz::setHeight(*box, 10);
    EXPECT_EQ(box->frame(), ui::Rect(70, 60, 50, 10));
    zol::setLeft(*box, 1);
    zol::setTop(*box, 2);
    EXPECT_EQ(zol::origin(*box), (ui::Point{1, 2}));
    rz::setSize(*box, ui::Size{4, 6});
    // Centring keeps the 4 by 6 size: x = 10 - 4 / 2 = 8 and y = 20 - 6 / 2 = 17.
    rz::setCenterX(*box, 10);
    rz::setCenterY(*box, 20);
    EXPECT_EQ(box->frame(), ui::Rect(8, 17, 4, 6));
    EXPECT_EQ(rz::centerX(*box), 10);
}

TEST_F(ViewCategoriesTest, positions_sum_up_the_tree)
{
    auto root = view(5, 5, 300, 300);
    auto middle = view(20, 30, 200, 200);
    auto leaf = view(10, 10, 50, 50);
    root->addSubview(middle);
    middle->addSubview(leaf);
    // Screen positions add each frame origin from the leaf up: 10 + 20 + 5 = 35 and 10 + 30 + 5 =
    // 45.
    EXPECT_EQ(rz::screenX(*leaf), 35);
    EXPECT_EQ(zol::screenY(*leaf), 45);
    // From the direct superview the offset is only the leaf's own origin; from the leaf itself it
    // is zero.
    EXPECT_EQ(rz::offsetFromView(*leaf, middle.get()), (ui::Point{10, 10}));
    EXPECT_EQ(rz::offsetFromView(*leaf, leaf.get()), (ui::Point{0, 0}));
    auto stranger = view(0, 0, 1, 1);
    // A view outside the chain gets the same sum as the screen position, because the walk stops
    // only at the root.
    EXPECT_EQ(rz::offsetFromView(*leaf, stranger.get()), (ui::Point{35, 45}))
        << "not an ancestor: up to the root";
}

TEST_F(ViewCategoriesTest, class_searches_go_depth_first_down_and_straight_up)
{
    auto root = view(0, 0, 100, 100);
    auto first = view(0, 0, 10, 10);
    auto deepLabel = std::make_shared<ui::Label>();
    auto secondLabel = std::make_shared<ui::Label>();
    root->addSubview(first);
    first->addSubview(deepLabel);
    root->addSubview(secondLabel);
    // The search checks the view, then each subview's whole subtree in order, so deepLabel under
    // first is found before secondLabel.
    EXPECT_EQ(rz::descendantOrSelfWithClass<ui::Label>(*root), deepLabel)
        << "the first subview's subtree before the second subview";
    // The view itself counts and is a View, so the root is returned before any subview is looked
    // at.
    EXPECT_EQ(rz::descendantOrSelfWithClass<ui::View>(*root), root);
    EXPECT_FALSE(rz::descendantOrSelfWithClass<ui::ImageView>(*root));
    // Upward, the view itself is checked first, then each superview; nothing in the chain is an
    // ImageView, so that search returns null.
    EXPECT_EQ(rz::ancestorOrSelfWithClass<ui::Label>(*deepLabel), deepLabel);
    EXPECT_EQ(zol::ancestorOrSelfWithClass<ui::View>(*deepLabel), deepLabel);
    EXPECT_FALSE(rz::ancestorOrSelfWithClass<ui::ImageView>(*deepLabel));

    // Every subview is detached, so each removed view also loses its superview.
    rz::removeAllSubviews(*root);
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_FALSE(first->superview());
    // A second call on a view with no subviews is expected to do nothing.
    rz::removeAllSubviews(*root);
}

TEST_F(ViewCategoriesTest, centring_in_the_superview_and_on_the_screen)
{
    auto parent = view(0, 0, 200, 100);
    auto child = view(0, 0, 40, 20);
    parent->addSubview(child);
    // Centred in 200 by 100: ((200 - 40) / 2, (100 - 20) / 2) = (80, 40).
    rz::centerInSuperview(*child);
    EXPECT_EQ(child->frame(), ui::Rect(80, 40, 40, 20));
    // Only x changes, to 140, which matches (320 - 40) / 2; y keeps its 40.
    zol::horizontalCenterInScreen(*child);
    EXPECT_EQ(child->frame().origin.x, 140);
    auto alone = view(3, 4, 10, 10);
    rz::centerInSuperview(*alone);
    // Without a superview the centre is (0, 0), so the 10 by 10 view gets origin (-5, -5).
    EXPECT_EQ(alone->frame(), ui::Rect(-5, -5, 10, 10)) << "centred on a superview of size 0";
}

TEST_F(ViewCategoriesTest, a_screenshot_has_the_bounds_at_the_screen_scale)
{
    auto page = view(0, 0, 320, 480);
    page->setBackgroundColor(ui::Color::blueColor());
    auto corner = view(300, 460, 20, 20);
    corner->setBackgroundColor(ui::Color::redColor());
    page->addSubview(corner);
    ui::ImageRef shot = zol::screenShotImage(*page);
    ASSERT_TRUE(shot);
    // The image size is in points while the bitmap has twice as many pixels each way, so the
    // screen scale here is 2.
    EXPECT_EQ(shot->size(), (ui::Size{320, 480}));
    EXPECT_EQ(shot->bitmap()->width(), 640);
    EXPECT_EQ(shot->bitmap()->height(), 960);
    // Samples are in points: (10, 10) is on the blue page and (310, 470) falls inside the red
    // corner view at (300, 460).
    EXPECT_TRUE(near(pixelAt(shot, 10, 10), rgb(0, 0, 255)));
    EXPECT_TRUE(near(pixelAt(shot, 310, 470), rgb(255, 0, 0)));
}

TEST_F(ViewCategoriesTest, a_gradient_goes_below_every_other_layer)
{
    auto page = view(0, 0, 100, 100);
    page->addSubview(view(0, 0, 10, 10));
    rz::insertGradient(*page,
                       {ui::Color::redColor(), ui::Color::blueColor(), ui::Color::whiteColor()},
                       ui::Rect(0, 0, 100, 50), ui::Point{0, 0}, ui::Point{1, 1});
    // The gradient is expected as the first sublayer, below the layer of the subview added
    // earlier.
    auto gradient =
        std::dynamic_pointer_cast<ui::GradientLayer>(page->layer()->sublayers().front());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->frame(), ui::Rect(0, 0, 100, 50));
    // Only the first two of the three colours passed are expected on the layer.
    EXPECT_EQ(gradient->colors(),
              (std::vector<ui::Color>{ui::Color::redColor(), ui::Color::blueColor()}));
    EXPECT_EQ(gradient->endPoint(), (ui::Point{1, 1}));
}

TEST_F(ViewCategoriesTest, views_come_from_the_interface_file_of_their_class)
{
    // The builder returns a label before the panel, so instanceFromNib must pick the object of the
    // requested class and not simply the first one.
    ui::Nib::registerBuilder("TipPanel", [](const std::shared_ptr<ns::Object>&) {
        return ui::Nib::Objects{std::make_shared<ui::Label>(), std::make_shared<TipPanel>()};
    });
    // This file's objects include no EmptyPanel, so loading one returns null.
    ui::Nib::registerBuilder("EmptyPanel", [](const std::shared_ptr<ns::Object>&) {
        return ui::Nib::Objects{std::make_shared<ui::Label>()};
    });
    auto panel = zol::instanceFromNib<TipPanel>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->className(), "TipPanel");
    EXPECT_FALSE(rz::instanceFromNib<EmptyPanel>());
}

TEST_F(ViewCategoriesTest, a_duplicate_is_a_new_tree_with_the_same_content)
{
    auto card = view(10, 20, 100, 60);
    card->setTag(3);
    // A label with text and a font at origin (4, 5), so the copy has content to compare.
    auto title = zol::initWithText("经期", ui::Font::boldSystemFont(14), ui::Point{4, 5});
    card->addSubview(title);
    // The copy is a distinct tree with equal frame, tag and subview text, and its subviews are new
    // objects too.
    ui::ViewRef copy = rz::duplicate(*card);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, card);
    EXPECT_EQ(copy->frame(), card->frame());
    EXPECT_EQ(copy->tag(), 3);
    ASSERT_EQ(copy->subviews().size(), 1u);
    auto titleCopy = std::dynamic_pointer_cast<ui::Label>(copy->subviews().front());
    ASSERT_TRUE(titleCopy);
    EXPECT_EQ(titleCopy->text(), "经期");
    EXPECT_NE(titleCopy, title);

    // TipPanel cannot be rebuilt by the archive, so duplicating any tree that holds one returns
    // null as a whole.
    card->addSubview(std::make_shared<TipPanel>());
    EXPECT_FALSE(rz::duplicate(*card)) << "a view class the archive cannot rebuild";
}

TEST_F(ViewCategoriesTest, transformed_corners_turn_about_the_centre)
{
    auto box = view(0, 0, 40, 20);
    box->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi / 2));
    // originalFrame gives the frame without the transform, (0, 0, 40, 20), and the transform is
    // restored afterwards.
    EXPECT_EQ(rz::originalFrame(*box), ui::Rect(0, 0, 40, 20));
    EXPECT_EQ(box->transform(), ui::AffineTransform::makeRotation(std::numbers::pi / 2))
        << "the transform is put back";
    // Corner (0, 0) lies at (-20, -10) from the centre (20, 10); a quarter turn maps it to (10,
    // -20), giving (30, -10).
    ui::Point topLeft = rz::newTopLeft(*box);
    EXPECT_NEAR(topLeft.x, 30, 1e-9) << "a quarter turn clockwise about (20, 10)";
    EXPECT_NEAR(topLeft.y, -10, 1e-9);
    // Corner (40, 20) lies at (20, 10) from the centre and turns to (-10, 20), giving (10, 30).
    ui::Point bottomRight = rz::newBottomRight(*box);
    EXPECT_NEAR(bottomRight.x, 10, 1e-9);
    EXPECT_NEAR(bottomRight.y, 30, 1e-9);
    // centerOffset subtracts the centre (20, 10) from the point and pointRelativeToCenter adds it
    // back, so each undoes the other.
    EXPECT_EQ(rz::centerOffset(*box, ui::Point{25, 10}), (ui::Point{5, 0}));
    EXPECT_EQ(rz::pointRelativeToCenter(*box, ui::Point{5, 0}), (ui::Point{25, 10}));
}

TEST_F(ViewCategoriesTest, small_view_makers_and_readers)
{
    // The short screen size fixes the 320 by 480 frame that the launch picture gets below.
    ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
    Skin::useMakeup();
    // Under the makeup skin the name gets the cos_ prefix; the view takes the picture's 30 by 30
    // size at the given origin.
    auto back = zol::imageNamed("home_screen_back", ui::Point{5, 6});
    EXPECT_EQ(back->image(), ui::Image::named("cos_home_screen_back"));
    EXPECT_EQ(back->frame(), ui::Rect(5, 6, 30, 30));
    Skin::useClassic();
    // The classic skin uses the name as given.
    EXPECT_EQ(zol::imageNamed("home_screen_back", ui::Point{})->image(),
              ui::Image::named("home_screen_back"));
    auto launch = zol::zolImageNamed("Default", ui::Point{0, 20});
    EXPECT_EQ(launch->frame(), ui::Rect(0, 20, 320, 480));

    // initWithText sizes the label to its text and gives it black text on a clear background.
    auto label = zol::initWithText("Hi", ui::Font::systemFont(12), ui::Point{1, 2});
    EXPECT_EQ(label->frame().origin, (ui::Point{1, 2}));
    EXPECT_GT(label->frame().size.width, 0);
    EXPECT_EQ(label->textColor(), ui::Color::blackColor());
    EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());

    auto field = std::make_shared<ui::TextField>();
    field->setText("  a@b.cn \t");
    // trimText is expected to equal trim applied to the field's text, here with spaces and a tab
    // at the ends.
    EXPECT_EQ(zol::trimText(*field), zol::trim("  a@b.cn \t"));
}

TEST_F(ViewCategoriesTest, opening_a_web_address_that_nothing_takes_is_logged)
{
    ns::testing::LogCapture log;
    // Nothing takes the string, so nothing opens and the attempt only leaves a log line that ends
    // with the text passed.
    zol::openWebView("not a url at all");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "invalid url:not a url at all");
}
