/*
 * Exercises ZolViewController the way the app's screens use it: skin-dependent bar and background
 * painting, bar items, titles, progress HUD messages and spinners, the network gate, alerts and
 * loading from interface files. The fixture sets the short screen and instant animations, and
 * showInNavigation puts the fixture's PlainScreen at the root of a plain navigation controller in
 * a shown window. Messages are timed with a manual clock and drained from the main loop, so each
 * test decides exactly when a delay ends. Two tests also write rendered pictures to the screen
 * path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/NSString+Zol.h"
#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "framework/ProgressHUD.h"
#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "framework/ZolTableViewCell.h"
#include "framework/ZolViewController.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/LogCapture.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Rendering.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// A plain screen as the app's screens are: it calls the base first, then adds its content.
class PlainScreen : public ZolViewController {
    UI_CLASS(PlainScreen)
    using ZolViewController::ZolViewController;

    // Calling the base first lets it put the skin background at the bottom; the note then goes on
    // top, and each further call adds one more note.
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        // The view is repainted only when a skin is selected and has a background colour;
        // otherwise its colour is left as it was.
        if (auto skin = Skin::selected(); skin && skin->backgroundColor())
            view()->setBackgroundColor(*skin->backgroundColor());
        auto note = std::make_shared<ui::Label>(ui::Rect(20, 40, 280, 30));
        note->setText("本月经期已记录");
        view()->addSubview(note);
    }
    // Counts taps on the back button instead of leaving the screen.
    void backToPreScreen() override { ++backs; }
    // The action target for save items; all it does is count.
    void save() { ++saves; }

    int backs = 0;
    int saves = 0;
};

// A screen with an interface file of its own name.
class FiledScreen : public ZolViewController {
    // Has only a name, so a builder registered under FiledScreen supplies its view.
    UI_CLASS(FiledScreen)
    using ZolViewController::ZolViewController;
};

// A cell laid out in an interface file of its own name.
class SymptomCell : public ZolTableViewCell {
    UI_CLASS(SymptomCell)
    SymptomCell() : ZolTableViewCell(ui::TableViewCellStyle::Default, "SymptomCell") {}
};

class Rows : public ui::TableViewDataSource {
public:
    // Three rows in any section, each asking for a SymptomCell.
    int numberOfRowsInSection(ui::TableView&, int) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath&) override
    {
        // cellForTable is expected to reuse a queued cell when there is one and to load the
        // interface file only otherwise.
        return ZolTableViewCell::cellForTable<SymptomCell>(table);
    }
};

class ZolViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        // The short screen fixes the 320-point width that the bar and message sizes below rely on.
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        // Transitions finish within each call, so pushes and presentations need no clock.
        automation::setInstantAnimations(true);
    }

    // The screen as the root of a navigation stack in a shown window.
    void showInNavigation()
    {
        // A plain ui::NavigationController, so only ZolViewController's own code paints the bar.
        navigation = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        automation::waitForIdle();
    }

    ui::ImageRef barImage() const
    {
        // The bar's background image for default metrics is where the skin's bar picture is set.
        return navigation->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::Default);
    }

    std::shared_ptr<ui::Button> buttonOf(const std::shared_ptr<ui::BarButtonItem>& item) const
    {
        // Null when the item's custom view is not a button.
        return std::dynamic_pointer_cast<ui::Button>(item->customView());
    }

    // gtest makes a new fixture for each test, so every test starts with an unloaded PlainScreen.
    std::shared_ptr<PlainScreen> screen = std::make_shared<PlainScreen>();
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// Whether the image shows the same pixels as the picture it was filled with, at a few places.
bool showsPicture(const ui::ImageRef& image, const ui::ImageRef& picture)
{
    // Three points across the bar's width, each allowed to differ by 2 per channel.
    for (ui::Point p : {ui::Point{5, 5}, ui::Point{160, 20}, ui::Point{300, 40}}) {
        if (!near(pixelAt(image, p.x, p.y), pixelAt(picture, p.x, p.y), 2))
            return false;
    }
    return true;
}

} // namespace

TEST_F(ZolViewControllerTest, the_makeup_skin_paints_its_bar_and_background_once_per_load)
{
    Skin::useMakeup();
    showInNavigation();
    ui::ImageRef bar = barImage();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->size(), (ui::Size{320, 64}));
    // Under makeup the bar shows cos_tool_bar_2 and not the classic tool_bar_2.
    EXPECT_TRUE(showsPicture(bar, ui::Image::named("cos_tool_bar_2")));
    EXPECT_FALSE(showsPicture(bar, ui::Image::named("tool_bar_2")));

    auto first = screen->background();
    ASSERT_TRUE(first);
    // The background is the view's first subview, under the note.
    EXPECT_EQ(screen->view()->subviews().front(), first);
    EXPECT_EQ(first->frame(), ui::Rect(0, 0, 320, 460)) << "the skin's background height";
    const size_t count = screen->view()->subviews().size();

    // The application delegate runs it again after a skin change.
    screen->viewDidLoad();
    EXPECT_NE(screen->background(), first);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(screen->view()->subviews().front(), screen->background());
    int backgrounds = 0;
    for (const ui::ViewRef& subview : screen->view()->subviews())
        backgrounds += std::dynamic_pointer_cast<ui::ImageView>(subview) != nullptr;
    EXPECT_EQ(backgrounds, 1);
    // The first load left a background and a note; the second adds one more note while the
    // background count stays at 1.
    EXPECT_EQ(screen->view()->subviews().size(), count + 1) << "one more note, no second paper";
}

TEST_F(ZolViewControllerTest, the_classic_skin_paints_white_and_older_systems_the_short_bar)
{
    Skin::useClassic();
    showInNavigation();
    ui::ImageRef bar = barImage();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->size(), (ui::Size{320, 64}));
    // Classic fills the bar with white, checked near two opposite corners.
    EXPECT_TRUE(near(pixelAt(bar, 10, 10), rgb(255, 255, 255)));
    EXPECT_TRUE(near(pixelAt(bar, 310, 60), rgb(255, 255, 255)));
    ASSERT_TRUE(screen->background());
    EXPECT_EQ(screen->background()->frame().size.height, 0) << "present, without height";
    // With bounds starting at y = -64, a subview at y = 0 is drawn 64 points down.
    EXPECT_EQ(screen->view()->bounds().origin.y, -64) << "content below the bar";

    // On system 6.1 the reload picks the 44-point tool_bar picture instead.
    ui::Device::currentDevice()->setSystemVersion("6.1");
    screen->viewDidLoad();
    bar = barImage();
    EXPECT_EQ(bar->size(), (ui::Size{320, 44}));
    EXPECT_TRUE(showsPicture(bar, ui::Image::named("tool_bar")));

    // Without a navigation controller the bars are left alone.
    auto alone = std::make_shared<PlainScreen>();
    // Without a navigation controller, loading still makes the background.
    alone->loadViewIfNeeded();
    EXPECT_TRUE(alone->background());
}

TEST_F(ZolViewControllerTest, bar_items_are_sized_by_their_text_and_aimed_at_the_screen)
{
    Skin::useMakeup();
    showInNavigation();
    // With these metrics, 2 characters take 17 points, 4 take 34 and 5 take 42.5.
    cg::testing::FixedTextMetrics metrics; // 8.5 points a character in the 17-point font
    auto save = screen->barItemWithText("保存", ZolViewController::action(&PlainScreen::save));
    auto saveButton = buttonOf(save);
    ASSERT_TRUE(saveButton);
    // Short text gets a 50 by 30 button with the short background.
    EXPECT_EQ(saveButton->frame().size, (ui::Size{50, 30}));
    EXPECT_EQ(saveButton->backgroundImageForState(ui::kControlStateNormal),
              ui::Image::named("cos_bar_button_background"));
    EXPECT_EQ(saveButton->titleForState(ui::kControlStateNormal), "保存");
    EXPECT_EQ(saveButton->titleLabel()->font(), ui::Font::boldSystemFont(12));

    auto longer = buttonOf(screen->barItemWithText("12345", ZolViewController::Action()));
    // 42.5 points of text take the long background and an 80 by 30 button, while 34 points still
    // fit the short one.
    EXPECT_EQ(longer->backgroundImageForState(ui::kControlStateNormal),
              ui::Image::named("cos_bar_button_background_long"))
        << "42 points of text";
    EXPECT_EQ(longer->frame().size, (ui::Size{80, 30}));
    auto shorter = buttonOf(screen->barItemWithText("1234", ZolViewController::Action()));
    EXPECT_EQ(shorter->frame().size, (ui::Size{50, 30})) << "34 points of text";

    // With no text the background picture becomes the normal image and the highlighted background,
    // and there is neither a title nor a normal background.
    auto plain = buttonOf(screen->barItemWithText("", ZolViewController::Action()));
    EXPECT_FALSE(plain->titleForState(ui::kControlStateNormal));
    EXPECT_EQ(plain->imageForState(ui::kControlStateNormal),
              ui::Image::named("cos_bar_button_background"));
    EXPECT_FALSE(plain->backgroundImageForState(ui::kControlStateNormal));
    EXPECT_EQ(plain->backgroundImageForState(ui::kControlStateHighlighted),
              ui::Image::named("cos_bar_button_background"));

    auto coloured = buttonOf(
        screen->barItemWithText("OK", ZolViewController::Action(), ui::Color::rgb(0.9, 0.3, 0.5)));
    // With a colour the button is a rounded rectangle of that colour, 55 by 30 for 17 points of
    // text.
    EXPECT_EQ(coloured->frame().size, (ui::Size{55, 30}));
    EXPECT_EQ(coloured->layer()->cornerRadius(), 3);
    EXPECT_EQ(coloured->backgroundColor(), ui::Color::rgb(0.9, 0.3, 0.5));

    screen->navigationItem()->setRightBarButtonItem(save);
    // The back item comes after a fixed space of width -10 in the left items.
    screen->setupBackBarButtonItem();
    const auto& left = screen->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->systemItem(), ui::BarButtonSystemItem::FixedSpace);
    EXPECT_EQ(left[0]->width(), -10);
    auto back = buttonOf(left[1]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageForState(ui::kControlStateNormal),
              ui::Image::named("cos_home_screen_back"));
    // Waiting for idle lays out the bar so that the buttons can be tapped.
    automation::waitForIdle();
    ASSERT_TRUE(automation::tap(back));
    ASSERT_TRUE(automation::tap(saveButton));
    EXPECT_EQ(screen->backs, 1);
    EXPECT_EQ(screen->saves, 1);
    // Every picture asked for by name was found.
    EXPECT_TRUE(ui::Image::missedNames().empty());
}

namespace {

// Where a picture is white (as the bar's text), in points: the bounding box of its white pixels
// and their area.
struct WhiteArea {
    // Bounding box of the white pixels in points; it stays zero-sized when there are none.
    ui::Rect box;
    // The count of white pixels divided by the scale squared: 8 pixels at scale 2 make 2 square
    // points.
    double area = 0;
};

WhiteArea whiteIn(const ui::ImageRef& image)
{
    WhiteArea area;
    int pixels = 0;
    const cg::BitmapRef bitmap = image->bitmap();
    double minX = 1e9, minY = 1e9, maxX = -1, maxY = -1;
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) {
            const cg::Pixel pixel = bitmap->pixel(x, y);
            // Only nearly opaque, nearly white pixels count; a pixel with any colour channel below
            // 245 or alpha below 250 is skipped.
            if (pixel.alpha < 250 || pixel.red < 245 || pixel.green < 245 || pixel.blue < 245)
                continue;
            ++pixels;
            // The maximum bounds use x + 1 and y + 1, so a single pixel at (3, 4) gives a box 1
            // pixel wide and 1 high.
            minX = std::min<double>(minX, x), maxX = std::max<double>(maxX, x + 1);
            minY = std::min<double>(minY, y), maxY = std::max<double>(maxY, y + 1);
        }
    }
    // With no white pixel the box and the area keep their defaults.
    if (pixels > 0) {
        const double scale = image->scale();
        area.area = pixels / (scale * scale);
        area.box =
            ui::Rect(minX / scale, minY / scale, (maxX - minX) / scale, (maxY - minY) / scale);
    }
    return area;
}

} // namespace

TEST_F(ZolViewControllerTest, a_forward_item_without_words_shows_a_white_tick_in_the_makeup_skin)
{
    showInNavigation();
    for (const bool makeup : {false, true}) {
        SCOPED_TRACE(makeup ? "makeup" : "classic");
        // The skin is switched after showing, so each item takes its pictures from the skin that
        // is current when it is made.
        makeup ? Skin::useMakeup() : Skin::useClassic();
        auto button = buttonOf(
            screen->barItemWithText("", "bar_button_confirm", ZolViewController::Action()));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->imageForState(ui::kControlStateNormal),
                  zol::tImageNamed("bar_button_confirm"));
        // Rendered at scale 2; whiteIn converts the result back to points.
        const WhiteArea tick = whiteIn(ui::renderToImage(*button, 2));
        // The pictures that carry a title stay plain.
        EXPECT_EQ(whiteIn(zol::tImageNamed("bar_button_confirm_long")).area, 0);
        // Classic shows no white at all.
        if (!makeup) {
            EXPECT_EQ(tick.area, 0);
            continue;
        }
        const ui::Rect bounds = button->bounds();
        // The tick is centred within 1.5 points and spans 40 to 80 percent of the width and over
        // 40 percent of the height.
        EXPECT_NEAR(tick.box.midX(), bounds.midX(), 1.5);
        EXPECT_NEAR(tick.box.midY(), bounds.midY(), 1.5);
        EXPECT_GT(tick.box.width(), bounds.size.width * 0.4);
        EXPECT_LT(tick.box.width(), bounds.size.width * 0.8);
        EXPECT_GT(tick.box.height(), bounds.size.height * 0.4);
        // As heavy as the save item's tick: both carry about the same amount of white.
        const WhiteArea save = whiteIn(zol::tImageNamed("edit_save"));
        // Within 20 percent of the white in edit_save.
        EXPECT_NEAR(tick.area, save.area, save.area * 0.2);
    }
}

TEST_F(ZolViewControllerTest, the_title_takes_the_skin_colour)
{
    Skin::useMakeup();
    showInNavigation();
    screen->setNavigationTitle("设置");
    auto title = std::dynamic_pointer_cast<ui::Label>(screen->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "设置");
    // The makeup title is white, bold 20-point text with a dark red shadow, sized to its text.
    EXPECT_EQ(title->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(title->font(), ui::Font::boldSystemFont(20));
    EXPECT_EQ(title->shadowColor(), ui::Color::rgb(63 / 255.0, 13 / 255.0, 16 / 255.0));
    EXPECT_GT(title->frame().size.width, 0) << "the size of its text";
}

TEST_F(ZolViewControllerTest, messages_show_for_their_delay_on_the_navigation_view)
{
    Skin::useClassic();
    showInNavigation();
    ns::testing::ManualClock clock;
    // Two seconds on the navigation controller's view, because no view is given.
    screen->showMessage("保存成功", 2);
    auto hud = ProgressHUD::HUDForView(*navigation->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), ProgressHUDMode::Text);
    EXPECT_EQ(hud->labelText(), "保存成功");
    // The text is also expected to be found on screen.
    EXPECT_TRUE(automation::waitForText("保存成功"));

    // The long form leaves the main label empty and puts the text in the details label.
    screen->showLongMessage("手机日期错误，无法提交数据。", 5);
    auto longer = ProgressHUD::HUDForView(*navigation->view());
    EXPECT_EQ(longer->labelText(), "");
    EXPECT_EQ(longer->detailsLabelText(), "手机日期错误，无法提交数据。");

    // On the screen's own view with size 19: the details font uses that size and the HUD sits 20
    // points higher.
    screen->showMessage("网络无法访问，请检查网络环境。", 3, screen->view().get(), 19);
    auto sized = ProgressHUD::HUDForView(*screen->view());
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->yOffset(), -20);
    EXPECT_EQ(sized->detailsLabelText(), "网络无法访问，请检查网络环境。");
    EXPECT_EQ(sized->detailsLabelFont(), ui::Font::systemFont(19)) << "the size reaches the text";

    // At 2.4 s the 2-second message is gone while the 5-second one stays.
    clock.advance(2.4);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ProgressHUD::allHUDsForView(*navigation->view()),
              (std::vector<std::shared_ptr<ProgressHUD>>{longer}));
    // At 5.4 s the 5-second and the 3-second messages are both gone.
    clock.advance(3);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(ProgressHUD::HUDForView(*navigation->view()));
    EXPECT_FALSE(ProgressHUD::HUDForView(*screen->view()));
}

TEST_F(ZolViewControllerTest, a_message_too_wide_for_one_line_wraps_whole_in_the_details_label)
{
    // Every character 16 points wide in a 16-point font, every line 20 points tall; the
    // widest one-line text on a 320-point view is 320 - 4 × 20 = 240 points.
    cg::testing::FixedTextMetrics metrics({.advance = 1, .ascent = 15, .descent = 5});
    const ui::Font bold16 = ui::Font::boldSystemFont(16);
    struct Case {
        const char* text;
        bool wraps;
    } cases[] = {
        {"网络出错、联网失败，无法修改数据", true}, // 256 points
        {"网络出错、联网失败，无法修改数", false},  // 240 points: fits
        {"修改月经成功", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh page per case, so HUDs from earlier cases do not interfere.
        auto page = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
        screen->showMessage(c.text, 2, page.get());
        auto hud = ProgressHUD::HUDForView(*page);
        ASSERT_TRUE(hud);
        // Layout sets the HUD's size from its labels.
        hud->layoutIfNeeded();
        EXPECT_EQ(hud->labelText(), c.wraps ? "" : c.text);
        EXPECT_EQ(hud->detailsLabelText(), c.wraps ? c.text : "");
        EXPECT_EQ(hud->labelFont(), bold16);
        if (c.wraps) {
            EXPECT_EQ(hud->detailsLabelFont(), bold16);
            EXPECT_EQ(hud->size().height, 2 * 20 + 2 * 20) << "two lines inside the margins";
        } else {
            EXPECT_EQ(hud->size().height, 20 + 2 * 20) << "one line";
        }
    }
}

TEST_F(ZolViewControllerTest, spinners_stay_until_dismissed_and_need_a_navigation_controller)
{
    Skin::useClassic();
    showInNavigation();
    ns::testing::ManualClock clock;
    screen->dismissHud(); // nothing shown: nothing happens

    // An empty spinner: indeterminate, with no label.
    screen->showMessageWithSpinner("");
    auto bare = ProgressHUD::HUDForView(*navigation->view());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mode(), ProgressHUDMode::Indeterminate);
    EXPECT_EQ(bare->labelText(), "");
    // A second spinner goes on top, and HUDForView returns the latest.
    screen->showMessageWithSpinner("正在同步");
    auto labelled = ProgressHUD::HUDForView(*navigation->view());
    EXPECT_EQ(labelled->labelText(), "正在同步");
    // modifyHudMessage relabels the top spinner.
    screen->modifyHudMessage("正在上传");
    EXPECT_EQ(labelled->labelText(), "正在上传");
    // Both spinners leave their superview at once, not after a delay.
    screen->dismissHud();
    EXPECT_FALSE(bare->superview());
    EXPECT_FALSE(labelled->superview());

    // Without a navigation controller only the empty spinner shows, on the screen's own view.
    auto alone = std::make_shared<PlainScreen>();
    // With no navigation controller the labelled spinner shows nothing; only the empty one
    // appears, on the screen's view.
    alone->showMessageWithSpinner("正在同步");
    alone->showEmptySpinnner();
    auto own = ProgressHUD::HUDForView(*alone->view());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->labelText(), "");
    alone->view()->addSubview(std::make_shared<ui::View>());
    // After another subview was added on top, enfrontHUD brings the HUD back to the front.
    alone->enfrontHUD();
    EXPECT_EQ(alone->view()->subviews().back(), own);
    alone->dismissHud();
    EXPECT_FALSE(ProgressHUD::HUDForView(*alone->view()));
}

TEST_F(ZolViewControllerTest, dismissing_hides_the_top_hud_and_removes_every_spinner)
{
    Skin::useClassic();
    showInNavigation();
    ns::testing::ManualClock clock;
    enum class Shown { Spinner, Message };
    struct Case {
        const char* name;
        std::vector<Shown> shown; // bottom to top
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a spinner", {Shown::Spinner}},
        {"a message", {Shown::Message}},
        {"a message over a spinner", {Shown::Spinner, Shown::Message}},
        {"two messages", {Shown::Message, Shown::Message}},
    };
    const ui::ViewRef host = navigation->view();
    // The cases share one screen and one host; each case ends with the host empty, so the next one
    // starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Shown shown : c.shown) {
            if (shown == Shown::Spinner)
                screen->showMessageWithSpinner("正在同步");
            else
                screen->showMessage("保存成功", 2);
        }
        const std::vector<std::shared_ptr<ProgressHUD>> huds = ProgressHUD::allHUDsForView(*host);
        ASSERT_EQ(huds.size(), c.shown.size());

        screen->dismissHud();
        for (size_t i = 0; i < huds.size(); ++i) {
            SCOPED_TRACE(i);
            const bool top = i + 1 == huds.size();
            if (c.shown[i] == Shown::Spinner) {
                EXPECT_FALSE(huds[i]->superview()) << "every spinner goes";
            } else {
                EXPECT_EQ(huds[i]->superview(), host);
                EXPECT_EQ(huds[i]->isHidden(), top) << "only the top message is hidden at once";
            }
        }
        // The messages still go at the end of their delay, not before.
        clock.advance(1.5);
        ns::testing::drainMainLoop();
        for (size_t i = 0; i < huds.size(); ++i) {
            if (c.shown[i] == Shown::Message) {
                EXPECT_EQ(huds[i]->superview(), host);
            }
        }
        // 2.5 s in total passes the delay and removes every message.
        clock.advance(1);
        ns::testing::drainMainLoop();
        EXPECT_FALSE(ProgressHUD::HUDForView(*host));
    }
}

TEST_F(ZolViewControllerTest, ending_spinners_leaves_every_message_to_its_delay)
{
    Skin::useClassic();
    showInNavigation();
    ns::testing::ManualClock clock;
    const ui::ViewRef host = navigation->view();
    // A message between two spinners; another on the screen's own view.
    auto first = screen->showEmptySpinnner();
    screen->showMessage("保存成功", 2);
    auto message = ProgressHUD::HUDForView(*host);
    auto second = screen->showEmptySpinnner();
    screen->showMessage("网络无法访问，请检查网络环境。", 2, screen->view().get(), 19);
    auto own = ProgressHUD::HUDForView(*screen->view());
    ASSERT_TRUE(first && second && message && own);
    EXPECT_EQ(second, ProgressHUD::HUDForView(*host)) << "the spinner is the one shown";

    // One spinner alone: the other and the messages stay.
    ZolViewController::dismissSpinner(first);
    // Dismissing a spinner already removed, or passing null, is expected to do nothing.
    ZolViewController::dismissSpinner(first); // gone already: nothing happens
    ZolViewController::dismissSpinner(nullptr);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->superview(), host);
    // Every spinner: the messages stay shown until their own end.
    screen->dismissSpinners();
    EXPECT_FALSE(second->superview());
    for (const auto& shown : {message, own}) {
        EXPECT_TRUE(shown->superview());
        EXPECT_FALSE(shown->isHidden());
    }
    // 2.5 s passes both 2-second delays.
    clock.advance(2.5);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(message->superview());
    EXPECT_FALSE(own->superview());
}

TEST_F(ZolViewControllerTest, offline_the_gate_shows_the_text_and_drops_the_block)
{
    Skin::useClassic();
    showInNavigation();
    ns::testing::ManualClock clock;
    int runs = 0;
    // Flags of 0 mark every target unreachable.
    sc::NetworkConditions::setFlagsForAllTargets(0);
    // Offline, the block is not run and the text shows in the details label.
    screen->networkReachable([&] { ++runs; }, "网络出错、联网失败，无法修改数据");
    auto hud = ProgressHUD::HUDForView(*navigation->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->detailsLabelText(), "网络出错、联网失败，无法修改数据");
    // At 1.9 s the 2-second message is still up; at 2.1 s it is gone.
    clock.advance(1.9);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(hud->superview()) << "shown for 2 seconds";
    clock.advance(0.2);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(hud->superview());
    EXPECT_EQ(runs, 0);

    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    // Reachable: the block runs before the call returns and no HUD is shown.
    screen->networkReachable([&] { ++runs; }, "网络出错、联网失败，无法修改数据");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ProgressHUD::HUDForView(*navigation->view()));
}

TEST_F(ZolViewControllerTest, an_alert_and_the_memory_warning_line)
{
    showInNavigation();
    screen->alertWithMsg("数据已保存");
    auto alert = automation::visibleAlert();
    ASSERT_TRUE(alert);
    ASSERT_FALSE(automation::shownAlerts().empty());
    // The last recorded alert has no title, the message, and one localized button that is also the
    // cancel button.
    const auto& record = automation::shownAlerts().back();
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.message, "数据已保存");
    EXPECT_EQ(record.buttonTitles, (std::vector<std::string>{zol::localize("知道了")}));
    EXPECT_EQ(record.cancelButtonIndex, 0);
    // Choosing the button closes the alert, so it does not stay over later checks.
    ASSERT_TRUE(automation::chooseAlertButton(0));

    ns::testing::LogCapture log;
    // The log line names the controller's class.
    screen->didReceiveMemoryWarning();
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "controller:PlainScreen  --> didReceiveMemoryWarning");
}

TEST_F(ZolViewControllerTest, screens_and_cells_come_from_the_interface_file_of_their_name)
{
    int built = 0;
    // The builder receives the controller as its owner and sets that controller's view directly.
    ui::Nib::registerBuilder("FiledScreen", [&](const std::shared_ptr<ns::Object>& owner) {
        ++built;
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 460));
        view->setTag(77);
        std::dynamic_pointer_cast<ui::ViewController>(owner)->setView(view);
        return ui::Nib::Objects{view};
    });
    // controllerInstance finds a builder under the class name and records it as the nib name
    // without loading it.
    auto filed = ZolViewController::controllerInstance<FiledScreen>();
    EXPECT_EQ(filed->nibName(), "FiledScreen");
    EXPECT_FALSE(filed->isViewLoaded()) << "made, not yet loaded";
    // The first view access runs the builder exactly once; tag 77 shows that its view was used.
    EXPECT_EQ(filed->view()->tag(), 77);
    EXPECT_EQ(built, 1);
    auto coded = ZolViewController::controllerInstance<PlainScreen>();
    EXPECT_FALSE(coded->nibName()) << "no file of its name: built in code";

    int cellsLoaded = 0;
    ui::Nib::registerBuilder("SymptomCell", [&](const std::shared_ptr<ns::Object>&) {
        ++cellsLoaded;
        return ui::Nib::Objects{std::make_shared<ui::Label>(), std::make_shared<SymptomCell>()};
    });
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 400));
    table->setDataSource(rows);
    table->reloadData();
    table->layoutIfNeeded();
    // Three rows give three cells, each loaded from the file because the queue starts empty.
    EXPECT_EQ(table->visibleCells().size(), 3u);
    EXPECT_EQ(cellsLoaded, 3);
    // Reloading takes the cells back from the queue, so the file is not loaded again.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(cellsLoaded, 3) << "queued cells are used again";
}

TEST_F(ZolViewControllerTest, a_screen_per_skin_with_a_spinner_and_a_message)
{
    for (const bool makeup : {false, true}) {
        SCOPED_TRACE(makeup ? "makeup" : "classic");
        if (makeup)
            Skin::useMakeup();
        else
            Skin::useClassic();
        // A fresh screen per skin, so viewDidLoad runs with the skin just chosen.
        screen = std::make_shared<PlainScreen>();
        showInNavigation();
        screen->setNavigationTitle("经期记录");
        screen->setupBackBarButtonItem();
        screen->navigationItem()->setRightBarButtonItem(
            screen->barItemWithText("保存", ZolViewController::action(&PlainScreen::save)));
        screen->showMessageWithSpinner("正在同步");
        // A 15-point message on top of the spinner, both on the navigation view.
        screen->showMessage("保存成功", 2, navigation->view().get(), 15);
        automation::waitForIdle();
        const std::string skin = makeup ? "makeup" : "classic";
        ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("screen-" + skin + ".png")));
        ui::ImageRef picture = automation::renderScreenImage();
        // The centre pixel lies on the HUD panels, near black within 70 per channel.
        EXPECT_TRUE(near(pixelAt(picture, 160, 200), rgb(0, 0, 0), 70)) << "the panels";

        // Dismissing removes the spinner and hides the message at once, so neither text can be
        // found.
        screen->dismissHud();
        automation::waitForIdle();
        ASSERT_FALSE(
            automation::renderScreen(fwtest::screenPath("screen-" + skin + "-dismissed.png")));
        EXPECT_FALSE(automation::findByText("保存成功")) << "the message on top is hidden";
        EXPECT_FALSE(automation::findByText("正在同步"));
        EXPECT_TRUE(ui::Image::missedNames().empty());
    }
}
