/*
 * Checks how toolkit views look once drawn, by rendering windows or single views to images and
 * sampling pixel colours at chosen points. Each test starts after uitest::resetToolkit in SetUp.
 * The on-screen test builds a window around a navigation controller, waits for the automation
 * layer to go idle, then renders the screen and compares pixels. The helpers swatch and
 * darkPointsInRow make solid test images and count dark samples along a row, and screensDirectory
 * picks where rendered PNG files go. One test checks layout numbers under fixed text metrics and
 * draws nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "coregraphics/AttributedString.h"
#include "coregraphics/Context.h"
#include "coregraphics/FixedTextMetrics.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Error.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Rendering.h"
#include "uikit/Screen.h"
#include "uikit/SegmentedControl.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;
using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// Used as the bar background; times 255 per channel it is about 237, 107 and 140, the colour the
// screen test expects on the bar.
const Color kPink = Color::rgb(0.93, 0.42, 0.55);
// Written in 0–255 steps so the selected-segment pixel can be matched against rgb(20, 180, 20).
const Color kGreen = Color::rgb(20 / 255.0, 180 / 255.0, 20 / 255.0);

std::filesystem::path screensDirectory()
{
    // A set, non-empty build directory gets a test-screens/uikit subfolder; otherwise the shots go
    // to a folder under the system temporary directory.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "uikit"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    // Makes any missing parent folders as well; an existing folder is not an error, so every call
    // can repeat this.
    std::filesystem::create_directories(directory);
    return directory;
}

// A plain image of the colour, rounded when asked.
ImageRef swatch(Size size, const Color& color, double radius = 0)
{
    // Draws at scale 2, then wraps the bitmap with the same scale so the image measures its size
    // in points.
    auto context = cg::Context::imageContext(size, false, 2);
    context->setFillColor(color);
    context->beginPath();
    // A positive radius gives rounded corners, as the segment backgrounds use; zero or less fills
    // the plain rectangle.
    context->addPath(radius > 0 ? cg::Path::roundedRect(Rect(Point{}, size), radius)
                                : cg::Path::rect(Rect(Point{}, size)));
    context->fillPath();
    return cg::Image::withBitmap(context->makeBitmap(), 2);
}

// How many pixels of the row (in points) of the image are dark, one count per point.
int darkPointsInRow(const ImageRef& image, double y, double fromX, double toX)
{
    // Takes one sample per point from fromX up to but not including toX, each a quarter point into
    // the point. A sample counts when alpha is above 128 and every channel is below 90. For
    // example, fromX 10 and toX 20 give at most 10.
    int dark = 0;
    for (double x = fromX; x < toX; x += 1) {
        cg::Pixel p = pixelAt(image, x + 0.25, y + 0.25);
        dark += p.alpha > 128 && p.red < 90 && p.green < 90 && p.blue < 90;
    }
    return dark;
}

// An empty controller used only for its plain view.
class Blank : public ViewController {};

class LooksTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::resetToolkit(); }
};

} // namespace

TEST_F(LooksTest, a_white_tinted_bar_holds_an_image_styled_segmented_control)
{
    auto root = std::make_shared<Blank>();
    auto navigation = std::make_shared<NavigationController>(root);
    auto window = std::make_shared<Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The root title is the one the back button shows once news is pushed; the white back-title
    // check below looks for it.
    root->setTitle("插件");
    root->view()->setBackgroundColor(Color::whiteColor());
    auto news = std::make_shared<Blank>();
    news->view()->setBackgroundColor(Color::white(0.93));
    // Pushing without animation puts the news screen on top at once and gives the bar a back
    // button.
    navigation->pushViewController(news, false);

    // The bar as the news screen sets it up: white tint over a coloured skin background.
    auto bar = navigation->navigationBar();
    // The 320 by 64 pink image fills the bar, including the part behind the status bar that the
    // sample at y 10 reads.
    bar->setBackgroundImage(swatch(Size{320, 64}, kPink), BarMetrics::Default);
    bar->setTintColor(Color::whiteColor());
    auto segments = std::make_shared<SegmentedControl>(Rect(80, 10, 160, 30));
    segments->setSegmentedControlStyle(SegmentedControlStyle::Plain);
    segments->insertSegmentWithTitle("关键词", 0, true);
    segments->insertSegmentWithTitle("按日期", 1, true);
    segments->setTitleTextAttributes({Color::blackColor(), Font::boldSystemFont(16), {}, {}},
                                     kControlStateNormal);
    segments->setTitleTextAttributes({Color::whiteColor(), {}, {}, {}}, kControlStateSelected);
    // Caps of 8 points left and right keep the 5-point rounded corners of the 20-point swatches
    // unstretched while the middle stretches to the segment width.
    EdgeInsets caps{0, 8, 0, 8};
    segments->setBackgroundImage(swatch(Size{20, 30}, kGreen, 5)->resizableImage(caps),
                                 kControlStateSelected, BarMetrics::Default);
    segments->setBackgroundImage(swatch(Size{20, 30}, Color::white(0.87), 5)->resizableImage(caps),
                                 kControlStateNormal, BarMetrics::Default);
    // One 2-point grey divider serves both selected/normal orders, so it shows whichever segment
    // is selected.
    auto split = swatch(Size{2, 30}, Color::white(0.4));
    segments->setDividerImage(split, kControlStateSelected, kControlStateNormal,
                              BarMetrics::Default);
    segments->setDividerImage(split, kControlStateNormal, kControlStateSelected,
                              BarMetrics::Default);
    segments->setSelectedSegmentIndex(0);
    Rect frame = segments->frame();
    // Moves the control up 3 points and fixes its height at 30, the height of the background
    // images.
    segments->setFrame(Rect(frame.origin.x, frame.origin.y - 3, frame.size.width, 30));
    bar->addSubview(segments);

    // The 160-point width less a 2-point divider leaves 158, or 79 per segment: segment 0 spans 0
    // to 79, the divider 79 to 81, and segment 1 starts at 81.
    EXPECT_EQ(segments->rectForSegmentAtIndex(1), Rect(81, 0, 79, 30)) << "room for the divider";
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->backButton()->titleColorForState(kControlStateNormal), Color::whiteColor());

    ASSERT_TRUE(automation::waitForIdle());
    auto path = (screensDirectory() / "white-tinted-bar-with-image-segments.png").string();
    // A false result means no error, so the PNG was written.
    ASSERT_FALSE(automation::renderScreen(path));
    ImageRef shot = automation::renderScreenImage();
    ASSERT_TRUE(shot);
    // Segment 0 selected (green), segment 1 normal (light grey), the divider between, all on
    // the pink bar, which also lies behind the status bar.
    EXPECT_TRUE(near(pixelAt(shot, 90, 30), rgb(20, 180, 20)));
    // Screen x 230 lies in segment 1 (161 to 240 on screen); white(0.87) is about 222 per channel.
    EXPECT_TRUE(near(pixelAt(shot, 230, 30), rgb(222, 222, 222)));
    // Screen x 160 lies in the divider at 159 to 161; white(0.4) gives 102.
    EXPECT_TRUE(near(pixelAt(shot, 160, 42), rgb(102, 102, 102)));
    // x 300 is right of the control and y 10 is behind the status bar, so pink there shows the bar
    // background reaches up.
    EXPECT_TRUE(near(pixelAt(shot, 300, 10), rgb(237, 107, 140)));
    // The white back title is drawn on the pink bar.
    int white = 0;
    // Counts half-point samples at mid-bar height across the left side that are within 40 of
    // white; more than 3 means some back-title glyphs were drawn.
    for (double x = 20; x < 78; x += 0.5)
        white += near(pixelAt(shot, x, 42), rgb(255, 255, 255), 40);
    EXPECT_GT(white, 3) << "white back title";

    // Taps switch the selection and its look.
    int changes = 0;
    // The counter proves the tap fires exactly one value-changed event.
    segments->addAction([&changes](Control&) { ++changes; }, kControlEventValueChanged);
    // Point 120 in the control's own coordinates lies past 81, in segment 1.
    ASSERT_TRUE(automation::tapAt(segments, Point{120, 15}));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    // Flushes pending drawing so the next render shows the new selection.
    automation::flushDisplay();
    shot = automation::renderScreenImage();
    // Segment 1 now carries the green selected background.
    EXPECT_TRUE(near(pixelAt(shot, 230, 30), rgb(20, 180, 20)));
}

TEST_F(LooksTest, an_underlined_button_title_draws_a_line_under_its_text)
{
    // The underlined button sits 90 points right of the plain one (100 minus 10); the plain-row
    // scan below relies on that offset.
    auto panel = std::make_shared<View>(Rect(0, 0, 200, 60));
    panel->setBackgroundColor(Color::whiteColor());
    auto plain = std::make_shared<Button>(Rect(10, 4, 88, 26));
    plain->setTitle("有账号？去登录", kControlStateNormal);
    auto underlined = std::make_shared<Button>(Rect(100, 4, 88, 26));
    cg::AttributedString title("有账号？去登录");
    // Underlines the whole string, from index 0 to its length.
    title.setUnderlineStyle({0, title.length()}, cg::kUnderlineStyleSingle);
    underlined->setAttributedTitle(title, kControlStateNormal);
    // Same font and colour for both, so the underline is the only difference.
    for (const auto& button : {plain, underlined}) {
        button->titleLabel()->setFont(Font::systemFont(12));
        button->setTitleColor(Color::blackColor(), kControlStateNormal);
        panel->addSubview(button);
    }
    // The attributed title still reports its plain text through automation and through the title
    // label.
    EXPECT_EQ(underlined->automationText(), "有账号？去登录");
    EXPECT_EQ(underlined->titleLabel()->text(), "有账号？去登录");

    auto path = (screensDirectory() / "underlined-button-title.png").string();
    ASSERT_FALSE(renderToPNG(*panel, path));
    ImageRef shot = renderToImage(*panel);
    ASSERT_TRUE(shot);
    // A dark row right under the text runs the text's width; the plain title has none.
    Rect text = underlined->convertRect(underlined->titleLabel()->frame(), panel.get());
    int longestUnderlined = 0;
    int longestPlain = 0;
    // Scans half-point rows from the text's middle to 2 points below its bottom, where the
    // underline lies. Each row is counted on the underlined title and on the same span shifted 90
    // points left, onto the plain title.
    for (double y = text.minY() + text.size.height / 2; y < text.maxY() + 2; y += 0.5) {
        longestUnderlined =
            std::max(longestUnderlined, darkPointsInRow(shot, y, text.minX(), text.maxX()));
        longestPlain =
            std::max(longestPlain, darkPointsInRow(shot, y, text.minX() - 90, text.maxX() - 90));
    }
    // For example, a 70-point-wide title needs 63 dark points in one row, while the plain title
    // must stay below 42.
    EXPECT_GE(longestUnderlined, int(text.size.width * 0.9)) << "the underline";
    EXPECT_LT(longestPlain, int(text.size.width * 0.6)) << "glyphs alone leave gaps";
}

TEST_F(LooksTest, fixed_metrics_put_texts_on_either_side_of_a_height_threshold)
{
    // 8.5 points a Chinese character in the 17-point font, 30 to a 260-point line, lines one
    // point tall: 6000 characters are 200 points, 6001 are 201.
    cg::testing::FixedTextMetrics fixed({0.5, 0.75, 0.25});
    // Unlimited lines and word wrapping, measured within a 260 by 2000 box, so the label's
    // starting height of 10 does not cap the result.
    auto measure = [](size_t characters) {
        std::string text;
        for (size_t i = 0; i < characters; ++i)
            text += "经";
        auto label = std::make_shared<Label>(Rect(20, 20, 260, 10));
        label->setFont(Font::systemFont(17));
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setText(text);
        return label->sizeThatFits(Size{260, 2000}).height;
    };
    // The dialog's rule: above 200 the message scrolls in 300 points, else it takes its height
    // and 30 more.
    auto messageHeight = [](double fitted) { return fitted > 200 ? 300 : fitted + 30; };
    // 6000 characters land exactly on 200, which the rule keeps, giving 230; 6001 cross it and get
    // the fixed 300.
    EXPECT_EQ(measure(6000), 200);
    EXPECT_EQ(messageHeight(measure(6000)), 230);
    EXPECT_EQ(measure(6001), 201);
    EXPECT_EQ(messageHeight(measure(6001)), 300);
}

TEST_F(LooksTest, bars_take_prompts_styles_and_positions)
{
    // A standalone bar sized to fit, with and without a prompt.
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 10));
    auto item = std::make_shared<NavigationItem>("server.example");
    bar->pushNavigationItem(item);
    bar->sizeToFit();
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 44));
    item->setPrompt("Login to this secure server.");
    bar->sizeToFit();
    // The prompt adds 30 points: 44 becomes 74.
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 74));
    // Layout runs first so the title frame read next reflects the prompt.
    bar->layoutIfNeeded();
    EXPECT_GE(bar->titleLabel()->frame().minY(), NavigationBar::kPromptHeight)
        << "the title sits under the prompt";
    auto described = automation::describeView(*bar);
    // The described tree shows the prompt text in quotes.
    EXPECT_NE(described.find("\"Login to this secure server.\""), std::string::npos) << described;
    // An empty prompt counts as none and restores the 44-point height.
    item->setPrompt("");
    bar->sizeToFit();
    EXPECT_EQ(bar->frame().size.height, 44);

    // The black style: a dark bar with a white title.
    bar->setBarStyle(BarStyle::Black);
    ImageRef dark = renderToImage(*bar);
    // A red value below 60 near the top left shows the dark style was drawn.
    EXPECT_LT(pixelAt(dark, 5, 5).red, 60);
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::whiteColor());

    // A navigation controller's bar reaches up behind the status bar unless its delegate puts
    // it elsewhere.
    class Positioning : public NavigationControllerDelegate, public BarPositioningDelegate {
    public:
        // Any instead of the top-attached default, so the bar no longer draws behind the status
        // bar.
        BarPosition positionForBar(View&) override { return BarPosition::Any; }
    };
    auto navigation = std::make_shared<NavigationController>(std::make_shared<Blank>());
    auto window = std::make_shared<Window>();
    // A red window shows through wherever the bar does not cover the top.
    window->setBackgroundColor(Color::redColor());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    EXPECT_EQ(navigation->navigationBar()->barPosition(), BarPosition::TopAttached);
    // While top-attached, the bar's light grey covers the red window at y 10, behind the status
    // bar.
    EXPECT_TRUE(near(pixelAt(renderToImage(*window), 160, 10), rgb(247, 247, 247)));
    auto positioning = std::make_shared<Positioning>();
    // Setting the delegate changes the position at once, and the top strip then shows the window's
    // red.
    navigation->setDelegate(positioning);
    EXPECT_EQ(navigation->navigationBar()->barPosition(), BarPosition::Any);
    EXPECT_TRUE(near(pixelAt(renderToImage(*window), 160, 10), rgb(255, 0, 0)));
}
