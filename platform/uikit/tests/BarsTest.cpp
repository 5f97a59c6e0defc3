/*
 * Tests for navigation bars, toolbars and their bar button items, run against a fresh key, visible
 * window that the fixture builds after uitest::resetToolkit(). The filledImage helper makes
 * solid-colour images at scale 2, used for item pictures, bar backgrounds and shadows whose pixels
 * are then checked in a rendered window. The tests check item and title placement, back-button
 * naming and popping, bar appearance, toolbar spacing, the tinted camera picture, target-action
 * delivery, landscape images on phones, and the runtime initialisers reached by message sends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coregraphics/Bitmap.h"
#include "coregraphics/Context.h"
#include "foundation/Bundle.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Rendering.h"
#include "uikit/Toolbar.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

// Draws a rectangle of one colour over the whole context and wraps the bitmap as an image of scale
// 2, the same scale the context was made with, so the image's point size equals the size passed
// in.
ImageRef filledImage(Size size, Color color)
{
    auto context = cg::Context::imageContext(size, false, 2);
    context->setFillColor(color);
    context->fillRect(Rect(0, 0, size.width, size.height));
    return cg::Image::withBitmap(context->makeBitmap(), 2);
}

// An object the bar items can aim at.
class Target : public ns::Object {
public:
    // Counts deliveries, so a test can tell whether an item's action reached this target.
    void hit() { ++hits; }
    int hits = 0;
};

class BarsTest : public ::testing::Test {
protected:
    // The toolkit reset comes before the window is made, so each test starts with its own window
    // rather than one from an earlier test.
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(BarsTest, a_navigation_bar_places_items_title_and_fixed_spaces)
{
    auto screen = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(screen);
    window->setRootViewController(navigation);
    // The navigation controller's bar shows the top screen's navigation item, so changes to that
    // item below relabel and re-lay this bar.
    auto bar = navigation->navigationBar();

    auto custom = std::make_shared<Button>(Rect(0, 0, 44, 30));
    auto item = screen->navigationItem();
    // The app's tighter margin: a fixed space of -10 before the left item.
    item->setLeftBarButtonItems(
        {BarButtonItem::fixedSpace(-10), BarButtonItem::withCustomView(custom)});
    auto right = BarButtonItem::withTitle("Save", BarButtonItemStyle::Done);
    item->setRightBarButtonItem(right);
    item->setTitle("Calendar");

    // The -10 fixed space pulls the custom view 10 points left of the usual margin; a y of 7 is
    // what centring the 30-point button in a 44-point bar gives, (44 - 30) / 2.
    EXPECT_EQ(custom->frame(), Rect(NavigationBar::kItemMargin - 10, 7, 44, 30));
    ASSERT_TRUE(right->button());
    Rect rightFrame = right->button()->frame();
    // The right item's trailing edge sits one margin in from the 320-point bar's right edge.
    EXPECT_EQ(rightFrame.origin.x + rightFrame.size.width, 320 - NavigationBar::kItemMargin);
    // The Done style is what makes the item's title bold.
    EXPECT_TRUE(right->button()->titleLabel()->font().isBold());
    EXPECT_EQ(bar->titleLabel()->text(), "Calendar");
    // Centred on a 320-point bar means a mid x of 160, allowing one point for rounding.
    EXPECT_NEAR(bar->titleLabel()->frame().midX(), 160, 1) << "the title is centred";

    // A title view takes the title's place, centred.
    auto titleView = std::make_shared<Label>(Rect(0, 0, 100, 20));
    item->setTitleView(titleView);
    // The 100 × 20 title view is centred: x = (320 - 100) / 2 = 110 and y = (44 - 20) / 2 = 12.
    EXPECT_EQ(titleView->frame(), Rect(110, 12, 100, 20));
    EXPECT_TRUE(bar->titleLabel()->isHidden());

    // Taking the items away takes their views off the bar.
    item->setLeftBarButtonItem(nullptr);
    // Having no superview shows the bar removed the custom view when its item went.
    EXPECT_FALSE(custom->superview());
}

TEST_F(BarsTest, the_back_button_is_named_after_the_screen_below_and_pops_it)
{
    auto first = std::make_shared<ViewController>();
    first->setTitle("Fruits");
    auto second = std::make_shared<ViewController>();
    second->setTitle("Apple");
    auto navigation = std::make_shared<NavigationController>(first);
    window->setRootViewController(navigation);
    navigation->pushViewController(second, false);
    // The bar makes a back button only while a screen lies below the top one.
    auto back = navigation->navigationBar()->backButton();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "Fruits");
    // The screen below may name its back button itself.
    first->navigationItem()->setBackBarButtonItem(
        BarButtonItem::withTitle("List", BarButtonItemStyle::Plain));
    // Setting the back item on the lower screen renames the existing back button without a new
    // push.
    EXPECT_EQ(back->currentTitle(), "List");
    // A left item of the top screen replaces the back button.
    second->navigationItem()->setLeftBarButtonItem(
        BarButtonItem::withTitle("Close", BarButtonItemStyle::Plain));
    // While the top screen has a left item there is no back button at all, not just a hidden one.
    EXPECT_FALSE(navigation->navigationBar()->backButton());
    // Clearing the left item brings the back button back, which the tap below depends on.
    second->navigationItem()->setLeftBarButtonItem(nullptr);

    ASSERT_TRUE(ui::testing::tap(navigation->navigationBar()->backButton()));
    EXPECT_EQ(navigation->topViewController(), first);
    // Once the root is on top again there is nothing to go back to, so the bar drops the back
    // button.
    EXPECT_FALSE(navigation->navigationBar()->backButton());
}

TEST_F(BarsTest, bar_look_background_image_reaches_behind_the_status_bar_and_appearance_applies)
{
    ImageRef shadow = filledImage(Size{320, 5}, Color::rgb(1, 0, 0));
    // Set on the class-wide appearance before the bar exists, so the next line shows a new bar
    // picking it up when made.
    NavigationBar::appearance().shadowImage = shadow;
    auto bar = std::make_shared<NavigationBar>(Rect(0, 20, 320, 44));
    EXPECT_EQ(bar->shadowImage(), shadow) << "made after the appearance was set";
    ImageRef tall = filledImage(Size{320, 64}, Color::rgb(0, 0, 1));
    // The image is 64 points tall while the bar is 44 tall at y 20, so the image reaches from y 0
    // to 64 and covers the status bar strip above the bar.
    bar->setBackgroundImage(tall, BarMetrics::Default);
    bar->setTitleTextAttributes(
        {Color::whiteColor(), Font::boldSystemFont(20), std::nullopt, std::nullopt});
    bar->pushNavigationItem(std::make_shared<NavigationItem>("Title"));
    window->addSubview(bar);
    EXPECT_EQ(bar->backgroundImageForBarMetrics(BarMetrics::Default), tall);
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::whiteColor());

    ImageRef shot = renderToImage(*window);
    // y 5 lies above the bar's frame, inside the status bar area, so blue there proves the tall
    // background reaches behind it.
    EXPECT_TRUE(uitest::near(uitest::pixelAt(shot, 10, 5), uitest::rgb(0, 0, 255)))
        << "a 64-point image covers the status bar too";
    EXPECT_TRUE(uitest::near(uitest::pixelAt(shot, 10, 60), uitest::rgb(0, 0, 255)));
    // The 5-point shadow starts at the bar's bottom edge, y 64, so y 66 falls inside it.
    EXPECT_TRUE(uitest::near(uitest::pixelAt(shot, 10, 66), uitest::rgb(255, 0, 0)))
        << "the shadow lies under the bar";

    // Appearance values outlive the bar; resetting them keeps this shadow away from bars made
    // later, as the next check confirms.
    NavigationBar::resetAppearance();
    EXPECT_FALSE(std::make_shared<NavigationBar>()->shadowImage());
}

TEST_F(BarsTest, toolbar_flexible_spaces_share_the_spare_width)
{
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, 320, 44));
    auto cancel = BarButtonItem::withTitle("Cancel", BarButtonItemStyle::Plain);
    auto title = BarButtonItem::withTitle("Title", BarButtonItemStyle::Plain);
    auto ok = BarButtonItem::withTitle("OK", BarButtonItemStyle::Done);
    // The two flexible spaces take whatever width the three titled items leave and split it
    // between them.
    toolbar->setItems(
        {cancel, BarButtonItem::flexibleSpace(), title, BarButtonItem::flexibleSpace(), ok});
    Rect left = cancel->button()->frame();
    Rect middle = title->button()->frame();
    Rect right = ok->button()->frame();
    // With flexible spaces at both sides of the middle item, the first item stays at the left
    // margin and the last one is pushed to the right margin.
    EXPECT_EQ(left.origin.x, Toolbar::kItemMargin);
    EXPECT_NEAR(right.origin.x + right.size.width, 320 - Toolbar::kItemMargin, 1);
    EXPECT_NEAR(middle.origin.x - (left.origin.x + left.size.width),
                right.origin.x - (middle.origin.x + middle.size.width), 1)
        << "the two flexible spaces are equal";

    // A fixed space takes its width; items taken out leave the bar.
    toolbar->setItems({BarButtonItem::fixedSpace(40), ok});
    // A fixed space of 40 puts the next item 40 points past the left margin.
    EXPECT_EQ(ok->button()->frame().origin.x, Toolbar::kItemMargin + 40);
    // Items missing from the new list lose their buttons from the toolbar.
    EXPECT_FALSE(cancel->button()->superview());
}

TEST_F(BarsTest, the_camera_item_shows_the_camera_picture_in_the_bars_tint)
{
    // System item pictures load from the resource directory, so the bundle's resource path is set
    // before the camera item is made.
    Image::setResourceDirectory(ns::Bundle::mainBundle()->resourcePath());
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, 320, 44));
    auto camera = BarButtonItem::withSystemItem(BarButtonSystemItem::Camera);
    toolbar->setTintColor(Color::rgb(1, 0, 0));
    toolbar->setItems({camera});
    auto button = camera->button();
    EXPECT_FALSE(button->currentTitle()) << "a picture, not a character";
    EXPECT_EQ(button->accessibilityLabel(), "Camera");
    ImageRef picture = button->currentImage();
    ASSERT_TRUE(picture);
    // The size is in points; the bitmap holds scale times as many pixels, which is why the pixel
    // reads below multiply by scale().
    EXPECT_EQ(picture->size(), (Size{20, 16}));
    // The body's lower left is ink, in the tint; the lens's ring around its middle is cut out.
    const cg::Pixel body =
        picture->bitmap()->pixel(int(3 * picture->scale()), int(13 * picture->scale()));
    // Point (3, 13) becomes a bitmap pixel by multiplying by the image's scale, for example pixel
    // (6, 26) at scale 2; it must be fully opaque in the red tint.
    EXPECT_EQ(body, (cg::Pixel{255, 0, 0, 255}));
    toolbar->setTintColor(Color::rgb(0, 0, 1));
    // After a tint change the same pixel is read from the button's current image, which must now
    // be blue.
    EXPECT_EQ(camera->button()->currentImage()->bitmap()->pixel(int(3 * picture->scale()),
                                                                int(13 * picture->scale())),
              (cg::Pixel{0, 0, 255, 255}))
        << "a new tint paints it anew";
    // Clears the resource directory so later tests do not load pictures from the bundle.
    Image::setResourceDirectory("");
}

TEST_F(BarsTest, a_bar_item_sends_its_action_only_while_enabled_and_its_target_lives)
{
    auto target = std::make_shared<Target>();
    auto item = BarButtonItem::withTitle("Go", BarButtonItemStyle::Plain);
    // The target is passed as a shared pointer with a member function; the end of this test relies
    // on the item not keeping it alive.
    item->setTarget(target, &Target::hit);
    auto toolbar = std::make_shared<Toolbar>();
    toolbar->setItems({item});
    window->addSubview(toolbar);
    ASSERT_TRUE(ui::testing::tap(item->button()));
    EXPECT_EQ(target->hits, 1);
    item->setEnabled(false);
    EXPECT_FALSE(item->button()->isEnabled());
    // The tap's result is not asserted because the button is disabled; only the unchanged hit
    // count matters.
    ui::testing::tap(item->button());
    EXPECT_EQ(target->hits, 1);
    item->setEnabled(true);

    // Once the target is gone the action is not sent; an action without a target always is.
    int untargeted = 0;
    // A system item made with a block has no target, so its action runs whenever it is sent.
    auto free = BarButtonItem::withSystemItem(BarButtonSystemItem::Rewind,
                                              [&](BarButtonItem&) { ++untargeted; });
    free->sendAction();
    EXPECT_EQ(untargeted, 1);
    EXPECT_EQ(free->button()->accessibilityLabel(), "Rewind");
    int afterTarget = 0;
    item->setAction([&](BarButtonItem&) { ++afterTarget; });
    // Releasing the last owner ends the target; sendAction must then skip the new action, because
    // it still belongs to the target that is gone.
    target.reset();
    item->sendAction();
    EXPECT_EQ(afterTarget, 0);
}

TEST_F(BarsTest, a_phone_shows_the_landscape_image_while_its_interface_is_landscape)
{
    auto portrait = filledImage(Size(20, 20), Color::rgb(1, 0, 0));
    auto landscape = filledImage(Size(16, 16), Color::rgb(0, 0, 1));
    auto item = BarButtonItem::withImage(portrait, landscape, BarButtonItemStyle::Plain);
    auto application = Application::sharedApplication();
    EXPECT_EQ(item->button()->currentImage(), portrait);
    // Turning the interface landscape switches the item's button to the landscape image without
    // touching the item.
    application->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft, false);
    EXPECT_EQ(item->button()->currentImage(), landscape);
    Device::currentDevice()->setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    // Setting the landscape image again under the pad idiom makes the item pick its image anew,
    // and it keeps the portrait one because only phones use landscape images.
    item->setLandscapeImagePhone(landscape);
    EXPECT_EQ(item->button()->currentImage(), portrait) << "only a phone";
    Device::currentDevice()->setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    // Idiom and orientation are put back to phone and portrait before the final check.
    application->setStatusBarOrientation(InterfaceOrientation::Portrait, false);
    EXPECT_EQ(item->button()->currentImage(), portrait);
}

TEST_F(BarsTest, the_runtime_initialisers_set_the_look_and_the_message_to_send)
{
    // A class registered with the runtime under its own name, so the bar items can send it
    // "itemTapped:" as a selector; it records what each sender was called.
    struct Recorder : ns::Object {
        // Matches the name given to rt::describe below.
        std::string className() const override { return "QVBarItemRecorder"; }
        std::vector<std::string> heard;
    };
    // The static flag makes the class description run only once, however many times this test body
    // runs.
    static const bool described =
        rt::describe<Recorder>("QVBarItemRecorder", [](rt::ClassBuilder<Recorder>& cls) {
            cls.method("itemTapped:", [](Recorder& self,
                                         const std::shared_ptr<BarButtonItem>& item) {
                // A titled item records its title; one without a title, like the system Trash
                // item, records its button's accessibility label instead, which gives "Delete" in
                // the final check.
                self.heard.push_back(item->title().value_or(item->button()->accessibilityLabel()));
            });
        });
    (void)described;
    auto recorder = std::make_shared<Recorder>();
    // The class object of the runtime's "UIBarButtonItem", so items are made by alloc and init
    // messages as runtime callers make them.
    rt::Id itemClass = rt::getClass("UIBarButtonItem")->object();
    // Sends alloc, then the given initialiser with its leading arguments followed by the recorder
    // as target and "itemTapped:" as action, and casts the result back to a BarButtonItem, which
    // is null if the runtime answered something else.
    auto made = [&](const char* init, auto... arguments) {
        return std::dynamic_pointer_cast<BarButtonItem>(rt::msgSend<rt::Id>(
            rt::msgSend<rt::Id>(itemClass, rt::Selector("alloc")), rt::Selector(init), arguments...,
            rt::Id(recorder), rt::Selector("itemTapped:")));
    };
    // Enum arguments travel through the runtime as long values.
    auto titled = made("initWithTitle:style:target:action:", std::string("Go"),
                       static_cast<long>(BarButtonItemStyle::Done));
    auto system = made("initWithBarButtonSystemItem:target:action:",
                       static_cast<long>(BarButtonSystemItem::Trash));
    // The runtime initialiser takes images as runtime objects, so the image is wrapped in an
    // ImageObject.
    auto image = std::make_shared<ImageObject>(filledImage(Size(20, 20), Color::rgb(1, 0, 0)));
    auto pictured = made("initWithImage:landscapeImagePhone:style:target:action:", rt::Id(image),
                         rt::Id(image), static_cast<long>(BarButtonItemStyle::Plain));
    ASSERT_TRUE(titled && system && pictured);
    EXPECT_EQ(titled->style(), BarButtonItemStyle::Done);
    EXPECT_EQ(system->systemItem(), BarButtonSystemItem::Trash);
    // The item stores the wrapped image, not the wrapper object.
    EXPECT_EQ(pictured->image(), image->image());
    EXPECT_EQ(pictured->landscapeImagePhone(), image->image());
    titled->sendAction();
    system->sendAction();
    // Two actions in send order: the titled item's title, then the Trash item's accessibility
    // label.
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"Go", "Delete"}));
}
