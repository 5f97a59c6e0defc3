/*
 * Exercises the underlining labels and the segmented control by rendering them and reading pixels
 * back. linesOnly builds an UnderLineLabel whose text is drawn clear, so only its red lines
 * remain. inkSpan then measures a single pixel row, and the result is compared with spans worked
 * out from FixedTextMetrics' fixed character width. The segmented-control tests show the control
 * in a window through showOnScreen, tap its titles by text and record each delegate call in a
 * SegmentSpy. A last test lays all these views out on one page and writes it to a screenshot file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Error.h"
#include "framework/BrimolaSegmentedControl.h"
#include "framework/Skin.h"
#include "framework/UILabelExtend.h"
#include "framework/UIView+RZ.h"
#include "framework/UnderLineLabel.h"
#include "framework/UnderlineUILabel.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Rendering.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// Maps 0–255 channel values to the unit range ui::Color::rgb takes; 154, for example, becomes
// about 0.604.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

// The horizontal extent, in points, of the pixels of the row at `y` (points) that `matches`
// picks; none when no pixel does.
template <class Match>
std::optional<std::pair<double, double>> inkSpan(const ui::ImageRef& image, double y, Match matches)
{
    // The image must carry a bitmap, since it is dereferenced unchecked; the images here all come
    // from ui::renderToImage.
    const cg::Bitmap& pixels = *image->bitmap();
    double scale = image->scale();
    // Points become a pixel row by multiplying by the scale and truncating: at scale 2, y = 29
    // reads row 58 and y = 29.75 reads row 59.
    int row = int(y * scale);
    std::optional<int> first;
    int last = 0;
    // The whole row is scanned while the first and last matching columns are kept, so unmatched
    // gaps in between (between words, say) still fall inside one span.
    for (int x = 0; x < pixels.width(); ++x) {
        if (matches(pixels.pixel(x, row))) {
            if (!first)
                first = x;
            last = x;
        }
    }
    if (!first)
        return std::nullopt;
    // Converts back to points, with last + 1 making the end exclusive: matching columns 0 to 139
    // at scale 2 give (0, 70).
    return std::make_pair(*first / scale, (last + 1) / scale);
}

// A pixel within near's tolerance of 40 of pure red, the colour linesOnly gives the lines.
bool red(cg::Pixel pixel)
{
    return near(pixel, rgb(255, 0, 0), 40);
}

// Used against the link label, whose grey text (154 per channel) lies far outside this tolerance,
// so only its line matches.
bool black(cg::Pixel pixel)
{
    return near(pixel, rgb(0, 0, 0), 40);
}

using Span = std::optional<std::pair<double, double>>;
// Builds an expected inkSpan result in points, the start included and the end excluded.
Span span(double from, double to)
{
    return std::make_pair(from, to);
}

// An underlined label whose text itself is drawn clear, so that only its lines show: the text
// colour (the lines' colour) is red, the highlighted one, which the text is drawn in, clear.
std::shared_ptr<UnderLineLabel> linesOnly(const ui::Rect& frame, const std::string& text)
{
    auto label = std::make_shared<UnderLineLabel>(frame);
    label->setBackgroundColor(ui::Color::whiteColor());
    label->setFont(ui::Font::systemFont(20)); // 10 points a character, lines of 20
    // No line limit, so text too wide for the label wraps and the wrapping test can see every
    // line.
    label->setNumberOfLines(0);
    label->setText(text);
    label->setTextColor(ui::Color::redColor());
    label->setHighlightedTextColor(ui::Color::clearColor());
    // The highlighted state makes the text take the clear highlighted colour, while the lines keep
    // the red text colour.
    label->setHighlighted(true);
    label->setShouldUnderline(true);
    return label;
}

// Records the index the control reports at each delegate call, so the tests can count the calls
// and see the index at the moment of each one.
class SegmentSpy : public BrimolaSegmentedControlDelegate {
public:
    void brimolaSegmentedControlValueChanged(BrimolaSegmentedControl& control) override
    {
        changes.push_back(control.selectedSegmentIndex());
    }
    std::vector<int64_t> changes;
};

class LabelsAndSegmentsTest : public ::testing::Test {
protected:
    // Runs before every test, so each test starts from a fresh toolkit, and instant animations let
    // waitForIdle return with slides already finished.
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        automation::setInstantAnimations(true);
    }

    // The view as a screen's content in a shown window.
    void showOnScreen(const ui::ViewRef& view)
    {
        auto controller = std::make_shared<ui::ViewController>();
        controller->view()->setBackgroundColor(ui::Color::whiteColor());
        // Added as a subview of the controller's white view, the view keeps its own frame within
        // the screen.
        controller->view()->addSubview(view);
        // Kept in the fixture rather than a local, so the window and everything in it stay alive
        // and on screen for the rest of the test.
        window = std::make_shared<ui::Window>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        // Lets the window finish appearing before the test reads frames or taps.
        automation::waitForIdle();
    }

    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(LabelsAndSegmentsTest, a_line_that_fits_is_underlined_under_its_text_for_each_alignment)
{
    // While this object is in scope, text is measured at fixed widths; the tests rely on 10 points
    // a character at size 20.
    cg::testing::FixedTextMetrics metrics;
    struct Case {
        ui::TextAlignment alignment;
        Span line;
    };
    // "abc ace" is 70 points wide in a 200 × 40 label: one line from the top 10, its underline
    // at 10 + 20 - 1.
    for (const Case& c : {Case{ui::TextAlignment::Left, span(0, 70)},
                          Case{ui::TextAlignment::Center, span(65, 135)},
                          Case{ui::TextAlignment::Right, span(130, 200)}}) {
        SCOPED_TRACE(int(c.alignment));
        auto label = linesOnly(ui::Rect(0, 0, 200, 40), "abc ace");
        label->setTextAlignment(c.alignment);
        ui::ImageRef image = ui::renderToImage(*label);
        EXPECT_EQ(inkSpan(image, 29, red), c.line);
        EXPECT_EQ(inkSpan(image, 27, red), std::nullopt) << "1.5 points wide";
        // Rows 27 and 31 bound the line's thickness on both sides of row 29.
        EXPECT_EQ(inkSpan(image, 31, red), std::nullopt);
    }

    // Striking out moves the line up by a third of a line (20 / 3 = 6), and wins.
    auto struck = linesOnly(ui::Rect(0, 0, 200, 40), "abc ace");
    struck->setShouldStrikeOut(true);
    ui::ImageRef image = ui::renderToImage(*struck);
    EXPECT_EQ(inkSpan(image, 23, red), span(0, 70));
    // The underline row is clear, so the strike-out replaces the underline instead of adding to
    // it.
    EXPECT_EQ(inkSpan(image, 29, red), std::nullopt);

    // Moved by the offset; nothing without text or with both switches off.
    auto lowered = linesOnly(ui::Rect(0, 0, 200, 40), "abc ace");
    // Moves the line down by 4 points, from 29 to 33.
    lowered->setUnderLineOffset(4);
    EXPECT_EQ(inkSpan(ui::renderToImage(*lowered), 33, red), span(0, 70));
    auto empty = linesOnly(ui::Rect(0, 0, 200, 40), "");
    auto off = linesOnly(ui::Rect(0, 0, 200, 40), "abc ace");
    off->setShouldUnderline(false);
    // Every half point of the 40-point height is scanned, so red anywhere in either label fails
    // the test.
    for (const auto& label : {empty, off}) {
        ui::ImageRef plain = ui::renderToImage(*label);
        for (double y = 0; y < 40; y += 0.5)
            EXPECT_EQ(inkSpan(plain, y, red), std::nullopt) << y;
    }
}

TEST_F(LabelsAndSegmentsTest, wrapped_text_is_underlined_line_by_line_up_to_the_last_fitting_space)
{
    cg::testing::FixedTextMetrics metrics;
    // Within 80 points "aa bb cccc" (100) no longer fits: the first line ends at the space after
    // "bb", not the one after "aa"; the rest is the second line, one line height lower. The
    // two lines (40 points) are centred in 60: the first underline at 10 + 20 - 1.
    auto label = linesOnly(ui::Rect(0, 0, 80, 60), "aa bb cccc dd");
    ui::ImageRef image = ui::renderToImage(*label);
    // The first line "aa bb" is 5 characters, 50 points; the second, "cccc dd", is 70, with its
    // underline at 30 + 20 − 1 = 49.
    EXPECT_EQ(inkSpan(image, 29, red), span(0, 50));
    EXPECT_EQ(inkSpan(image, 49, red), span(0, 70));

    // Centred, each line is centred on its own width.
    label->setTextAlignment(ui::TextAlignment::Center);
    // The same label is re-rendered after its alignment changes: (80 − 50) / 2 = 15 and (80 − 70)
    // / 2 = 5 give the centred starts.
    image = ui::renderToImage(*label);
    EXPECT_EQ(inkSpan(image, 29, red), span(15, 65));
    EXPECT_EQ(inkSpan(image, 49, red), span(5, 75));
}

TEST_F(LabelsAndSegmentsTest, the_link_label_draws_a_black_underline_under_grey_text)
{
    cg::testing::FixedTextMetrics metrics;
    auto label = std::make_shared<UnderlineUILabel>(ui::Rect(0, 0, 200, 40));
    label->setBackgroundColor(ui::Color::whiteColor());
    label->setFont(ui::Font::systemFont(20));
    label->setTextColor(rgb255(154, 154, 154));
    // Set to left, yet the line is still expected centred in the 200-point width: (200 − 30) / 2 =
    // 85.
    label->setTextAlignment(ui::TextAlignment::Left); // the line stays centred
    label->setText("abc");
    ui::ImageRef image = ui::renderToImage(*label);
    // 30 × 20 of text: the line from 85 to 115 at 20 + 10, one point wide.
    EXPECT_EQ(inkSpan(image, 29.75, black), span(85, 115));
    // Rows just above and just below y = 30 both hold the line, while row 28.5 is clear of it.
    EXPECT_EQ(inkSpan(image, 30.25, black), span(85, 115));
    EXPECT_EQ(inkSpan(image, 28.5, black), std::nullopt);
}

TEST_F(LabelsAndSegmentsTest, segments_share_the_width_and_the_arrow_slides_under_the_tapped_one)
{
    // The colours and the arrow image expected below are checked with the classic skin selected
    // before the control is built.
    Skin::useClassic();
    auto control = std::make_shared<BrimolaSegmentedControl>(
        ui::Rect(0, 60, 320, 35), std::vector<std::string>{"症状", "体温"});
    control->addShadow();
    auto spy = std::make_shared<SegmentSpy>();
    control->setDelegate(spy);
    showOnScreen(control);

    const auto& buttons = control->buttonsArray();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->frame(), ui::Rect(0, 0, 160, 35));
    EXPECT_EQ(buttons[1]->frame(), ui::Rect(160, 0, 160, 35));
    EXPECT_EQ(buttons[0]->titleLabel()->font(), ui::Font::boldSystemFont(15));
    EXPECT_EQ(buttons[0]->titleColorForState(ui::kControlStateNormal), rgb255(100, 100, 100));
    EXPECT_EQ(buttons[0]->titleColorForState(ui::kControlStateSelected), rgb255(111, 24, 20));
    EXPECT_EQ(buttons[0]->titleColorForState(ui::kControlStateHighlighted), rgb255(111, 24, 20));
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_FALSE(buttons[1]->isSelected());
    ASSERT_TRUE(control->selectArrow());
    // Centred under the first segment: its middle at 80, minus half the 14-point arrow width,
    // gives 73.
    EXPECT_EQ(control->selectArrow()->frame(), ui::Rect(73, 0, 14, 7));
    EXPECT_EQ(control->selectArrow()->image(), ui::Image::named("brimola_segmentedControl_select"));
    // As the last subview, the arrow draws over the buttons.
    EXPECT_EQ(control->subviews().back(), control->selectArrow()) << "above the buttons";
    EXPECT_EQ(control->layer()->shadowOpacity(), 0.5);
    EXPECT_EQ(control->layer()->shadowOffset(), (ui::Size{0, 1}));

    ASSERT_TRUE(automation::tapText("体温"));
    // The delegate call is already recorded before waitForIdle, that is, before the slide
    // finishes.
    EXPECT_EQ(spy->changes, (std::vector<int64_t>{1})) << "told at once";
    automation::waitForIdle(); // the 0.4 s slide
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    // The second segment's middle is 160 + 80 = 240, and 240 − 7 gives 233.
    EXPECT_EQ(rz::left(*control->selectArrow()), 233);
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[1]->isSelected());

    // The selected segment again: nothing.
    ASSERT_TRUE(automation::tapText("体温"));
    automation::waitForIdle();
    EXPECT_EQ(spy->changes.size(), 1u);
    EXPECT_EQ(rz::left(*control->selectArrow()), 233);

    // From code the index changes alone.
    control->setSelectedSegmentIndex(0);
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_EQ(rz::left(*control->selectArrow()), 233);
    EXPECT_TRUE(spy->changes.size() == 1);

    // A gone delegate is not told; the arrow still moves.
    spy.reset();
    // The index was set back to 0 in code, so tapping the second title counts as a change again,
    // even though its button still showed selected.
    ASSERT_TRUE(automation::tapText("体温"));
    automation::waitForIdle();
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    ASSERT_TRUE(automation::tapText("症状"));
    automation::waitForIdle();
    EXPECT_EQ(rz::left(*control->selectArrow()), 73);
}

TEST_F(LabelsAndSegmentsTest, a_control_without_titles_has_no_buttons_and_no_arrow)
{
    // Built and inspected without being shown on screen.
    BrimolaSegmentedControl control(ui::Rect(0, 0, 320, 35), {});
    EXPECT_TRUE(control.buttonsArray().empty());
    EXPECT_FALSE(control.selectArrow());
    EXPECT_TRUE(control.subviews().empty());
}

TEST_F(LabelsAndSegmentsTest, the_labels_and_segments_look_as_they_should)
{
    // The screenshot is taken with the makeup skin.
    Skin::useMakeup();
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    auto control = std::make_shared<BrimolaSegmentedControl>(
        ui::Rect(0, 20, 320, 35), std::vector<std::string>{"症状", "体温", "爱爱"});
    control->addShadow();
    page->addSubview(control);
    auto underlined = std::make_shared<UnderLineLabel>(ui::Rect(20, 90, 280, 60));
    underlined->setNumberOfLines(0);
    underlined->setTextAlignment(ui::TextAlignment::Center);
    underlined->setText("Read the terms of service before you register");
    underlined->setShouldUnderline(true);
    page->addSubview(underlined);
    auto link = std::make_shared<UnderlineUILabel>(ui::Rect(20, 170, 280, 30));
    link->setTextAlignment(ui::TextAlignment::Center);
    link->setTextColor(rgb255(154, 154, 154));
    link->setText("我怀孕了");
    page->addSubview(link);
    auto styled =
        std::make_shared<UILabelExtend>(ui::Rect(20, 220, 280, 60), "经期第3天，排卵期还有11天");
    styled->setTextWithFont(ui::Font::systemFont(17), rgb255(100, 100, 100));
    // Bolds and recolours every "天" in the text, not only the first.
    styled->setKeyWordText("天", UILabelExtend::kAllOccurrences, ui::Font::boldSystemFont(17),
                           rgb255(245, 41, 149));
    styled->setLineSpace(6);
    page->addSubview(styled);
    showOnScreen(page);
    // Taps the third segment before capturing, so the arrow stands under it in the screenshot.
    ASSERT_TRUE(automation::tapText("爱爱"));
    automation::waitForIdle();
    EXPECT_FALSE(automation::renderScreen(fwtest::screenPath("labels_and_segments.png")));
    // An empty list of missed image names is required once the page has been drawn.
    EXPECT_TRUE(ui::Image::missedNames().empty());
}
