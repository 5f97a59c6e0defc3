/*
 * Tests for the toolkit's simple controls and views: button state fallback and layout, edge
 * insets, title wrapping, hit-test overrides, label sizing, switch, segmented control, page
 * control, progress and activity views, and image content modes. Each test gets a key, visible
 * window made after uitest::resetToolkit(), plus an event log that watches chosen control events.
 * Taps go through a TouchDriver on that window, so delivery and hit testing follow the real view
 * tree; other checks read frames after layoutIfNeeded or pixels from renderToImage. The blankImage
 * helper makes empty scale-2 images whose only role is their size or identity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coregraphics/Context.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/PageControl.h"
#include "uikit/ProgressView.h"
#include "uikit/Rendering.h"
#include "uikit/SegmentedControl.h"
#include "uikit/Switch.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    // Collects the events of the controls a test watches; tests compare how many arrived.
    uitest::EventLog events;
    std::shared_ptr<Window> window;
};

ImageRef blankImage(Size size)
{
    // An unfilled scale-2 image of the given point size, used where only size and identity matter.
    return cg::Image::withBitmap(cg::Context::imageContext(size, false, 2)->makeBitmap(), 2);
}

} // namespace

TEST_F(ControlsTest, a_button_shows_the_values_of_its_state_falling_back_to_normal)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 200, 44));
    ImageRef normal = blankImage(Size{20, 20});
    ImageRef pressed = blankImage(Size{20, 20});
    button->setTitle("Normal", kControlStateNormal);
    button->setTitle("Chosen", kControlStateSelected);
    // Only the highlighted state gets a title colour, so every other state must fall back to
    // normal's white.
    button->setTitleColor(Color::redColor(), kControlStateHighlighted);
    button->setImage(normal, kControlStateNormal);
    button->setImage(pressed, kControlStateHighlighted);

    struct Case {
        bool highlighted;
        bool selected;
        bool enabled;
        const char* title;
        Color color;
        ImageRef image;
    };
    // Each value is looked up on its own: highlighted and selected together take the selected
    // title "Chosen" but the highlighted colour and image, and the disabled row shows normal's
    // values because nothing was set for disabled.
    const Case cases[] = {
        {false, false, true, "Normal", Color::whiteColor(), normal},
        {true, false, true, "Normal", Color::redColor(), pressed},
        {false, true, true, "Chosen", Color::whiteColor(), normal},
        {true, true, true, "Chosen", Color::redColor(), pressed},
        {false, false, false, "Normal", Color::whiteColor(), normal},
    };
    for (const Case& c : cases) {
        // The three flags are set on every pass, so each row's state is independent of the row
        // before.
        button->setHighlighted(c.highlighted);
        button->setSelected(c.selected);
        button->setEnabled(c.enabled);
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->titleLabel()->textColor(), c.color);
        EXPECT_EQ(button->imageView()->image(), c.image);
    }

    // Clearing the selected title makes the selected state fall back to the normal one.
    button->setTitle(std::nullopt, kControlStateSelected);
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Normal") << "an unset value falls back to normal";
}

TEST_F(ControlsTest, a_button_lays_out_its_image_and_title_side_by_side)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 200, 44));
    button->setImage(blankImage(Size{20, 20}), kControlStateNormal);
    button->setTitle("Title", kControlStateNormal);
    button->layoutIfNeeded();
    Rect image = button->imageView()->frame();
    Rect title = button->titleLabel()->frame();
    // The image is centred vertically in the 44-point button, mid y 22.
    EXPECT_DOUBLE_EQ(image.midY(), 22);
    EXPECT_DOUBLE_EQ(title.minX(), image.maxX());
    // Image and title are centred as one block: the midpoint of the image's left edge and the
    // title's right edge is 100, half the 200-point width.
    EXPECT_NEAR((image.minX() + title.maxX()) / 2, 100, 0.01) << "centred together";

    button->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
    button->setContentEdgeInsets(EdgeInsets{0, 10, 0, 0});
    button->layoutIfNeeded();
    // Left alignment with a left content inset of 10 starts the image at x 10.
    EXPECT_DOUBLE_EQ(button->imageView()->frame().minX(), 10);

    Size fitted = button->sizeThatFits(Size{});
    // The fitting width is the 10-point left inset plus the 20-point image plus the title's own
    // fitting width, rounded up to whole points.
    EXPECT_DOUBLE_EQ(fitted.width,
                     std::ceil(10 + 20 + button->titleLabel()->sizeThatFits(Size{}).width));
}

TEST_F(ControlsTest, edge_insets_move_the_image_and_the_title_within_their_own_areas)
{
    // A 188 × 55 button with a 38 × 35 image and a title some 100 points wide.
    auto button = std::make_shared<Button>(Rect(0, 0, 188, 55));
    button->setImage(blankImage(Size{38, 35}), kControlStateNormal);
    button->setTitle("A title of some width", kControlStateNormal);
    const double titleWidth = button->titleLabel()->sizeThatFits(Size{}).width;
    // The layout cases below need a title wide enough that the swap case moves the image clearly
    // past it.
    ASSERT_GT(titleWidth, 60);

    struct Case {
        const char* what;
        EdgeInsets image;
        EdgeInsets title;
        double imageX;
        double titleX;
    };
    // Where the centred image-and-title block starts; for a title 100 wide that is (188 - 38 -
    // 100) / 2 = 25, with the title starting 38 points later.
    const double blockX = (188 - 38 - titleWidth) / 2;
    // Insets are top, left, bottom, right. Left 10 and right 140 leave an area of exactly 38
    // points, so the image sits at 10; with left 0 the 48-point area still puts it at 0. In the
    // swap case the image moves right by the title's width and the title left by 38, so for a
    // 100-point title the image is at 125 and the title at 25.
    const Case cases[] = {
        {"no insets: centred together", {}, {}, blockX, blockX + 38},
        {"an area just the image's size holds the image", {10, 10, 10, 140}, {}, 10, blockX + 38},
        {"an area with a little room beside the image", {10, 0, 10, 140}, {}, 0, blockX + 38},
        {"image and title swapped by opposite insets",
         {0, titleWidth, 0, -titleWidth},
         {0, -38, 0, 38},
         blockX + titleWidth,
         blockX},
    };
    for (const Case& c : cases) {
        button->setImageEdgeInsets(c.image);
        button->setTitleEdgeInsets(c.title);
        button->layoutIfNeeded();
        const Rect image = button->imageView()->frame();
        EXPECT_NEAR(image.minX(), c.imageX, 0.01) << c.what;
        EXPECT_NEAR(button->titleLabel()->frame().minX(), c.titleX, 0.01) << c.what;
        // Whatever the insets, the image keeps its 38-point width and stays vertically centred at
        // 27.5.
        EXPECT_DOUBLE_EQ(image.width(), 38) << c.what;
        EXPECT_DOUBLE_EQ(image.midY(), 55.0 / 2) << c.what;
    }
}

TEST_F(ControlsTest, a_title_of_several_lines_wraps_within_the_button)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 60, 100));
    button->setTitle("one two three four", kControlStateNormal);
    button->layoutIfNeeded();
    const Rect single = button->titleLabel()->frame();
    // On one line the title is cut to the button's 60-point width rather than widening past it.
    EXPECT_DOUBLE_EQ(single.width(), 60) << "one line is cut to the button";

    button->titleLabel()->setNumberOfLines(0);
    // Changing the label's line count does not lay out the button by itself; marking it is what
    // gives layoutIfNeeded work to do.
    button->setNeedsLayout();
    button->layoutIfNeeded();
    const Rect wrapped = button->titleLabel()->frame();
    EXPECT_LE(wrapped.width(), 60);
    EXPECT_GT(wrapped.height(), single.height()) << "more lines";
    // The wrapped title stays vertically centred in the 100-point-high button.
    EXPECT_DOUBLE_EQ(wrapped.midY(), 50);
}

TEST_F(ControlsTest, a_button_consults_the_hit_test_override_before_its_bounds)
{
    auto button = std::make_shared<Button>(Rect(50, 50, 44, 44));
    window->addSubview(button);
    // An enlarged touch area of 10 points all round, as the app's buttons may have.
    Button::setPointInsideOverride(
        [](const Button& b, Point point, const Event*) -> std::optional<bool> {
            if (b.tag() != 1 || !b.isEnabled() || b.isHidden())
                return std::nullopt;
            // Insetting by -10 grows the 44 × 44 bounds to run from -10 to 54 in the button's own
            // coordinates.
            return b.bounds().inset(-10, -10).contains(point);
        });
    button->setTag(1);
    TouchDriver driver(window);
    // The button starts at x 50, so window x 41 is local x -9, inside the grown area; x 39 is
    // local -11 and misses, so the window gets the tap.
    EXPECT_EQ(driver.tap(Point{41, 100}), button);
    EXPECT_EQ(driver.tap(Point{39, 100}), window);
    button->setTag(0);
    // With the tag cleared the override returns nullopt, and x 41 falls outside the plain 50 to 94
    // bounds.
    EXPECT_EQ(driver.tap(Point{41, 100}), window);
    // Clearing the shared override keeps it from affecting later tests.
    Button::setPointInsideOverride(nullptr);
}

TEST_F(ControlsTest, a_label_sizes_to_its_text_one_line_or_wrapped)
{
    auto label = std::make_shared<Label>(Rect(10, 10, 0, 0));
    label->setText("A fairly long line of text for a label");
    label->setFont(Font::systemFont(17));
    // sizeToFit changes only the size; the origin stays at 10, 10.
    label->sizeToFit();
    Size oneLine = label->frame().size;
    EXPECT_GT(oneLine.width, 200);
    EXPECT_EQ(label->frame().origin, (Point{10, 10}));

    label->setNumberOfLines(0);
    // A width of 100 with a height of 0 asks for wrapping within 100 points and no height limit.
    Size wrapped = label->sizeThatFits(Size{100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 2 * oneLine.height);
    // Fitted sizes are rounded up to whole points.
    EXPECT_EQ(wrapped.width, std::ceil(wrapped.width)) << "whole points";

    label->setText("");
    // Empty text fits in a zero size, whatever width is offered.
    EXPECT_EQ(label->sizeThatFits(Size{100, 0}), (Size{0, 0}));
}

TEST_F(ControlsTest, a_switch_flips_on_a_tap_and_not_from_code)
{
    auto toggle = std::make_shared<Switch>(Rect(10, 10, 100, 100));
    // The requested 100 × 100 is replaced by the switch's fixed 51 × 31; the origin is kept.
    EXPECT_EQ(toggle->frame(), Rect(10, 10, 51, 31)) << "a switch has one size";
    window->addSubview(toggle);
    events.watch(*toggle, kControlEventValueChanged);
    TouchDriver driver(window);
    // Point (30, 20) lies inside the switch's frame, from 10 to 61 across and 10 to 41 down.
    driver.tap(Point{30, 20});
    EXPECT_TRUE(toggle->isOn());
    driver.tap(Point{30, 20});
    EXPECT_FALSE(toggle->isOn());
    toggle->setOn(true, true);
    // Only the two taps were logged; setOn from code, even animated, sends no value-changed event.
    EXPECT_EQ(events.events().size(), 2u);
}

TEST_F(ControlsTest, a_segmented_control_selects_the_tapped_segment)
{
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"});
    segments->setFrame(Rect(0, 0, 300, 29));
    window->addSubview(segments);
    events.watch(*segments, kControlEventValueChanged);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    TouchDriver driver(window);

    // The 300-point control has three segments of 100 points each, so x 150 falls in segment 1.
    driver.tap(Point{150, 10});
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    driver.tap(Point{150, 10}); // the selected segment again: nothing
    segments->setEnabled(false, 2);
    driver.tap(Point{250, 10}); // a disabled segment: nothing
    // Only the first tap counted: tapping the selected segment again and tapping disabled segment
    // 2 at x 250 send nothing.
    EXPECT_EQ(events.events().size(), 1u);
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);

    segments->setWidth(200, 0);
    EXPECT_EQ(segments->rectForSegmentAtIndex(0), Rect(0, 0, 200, 29));
    // Segment 0 takes its fixed 200 points and the other two share the remaining 100, 50 each.
    EXPECT_EQ(segments->rectForSegmentAtIndex(1), Rect(200, 0, 50, 29));

    segments->removeSegmentAtIndex(0, false);
    // Removing segment 0 shifts the selected segment from index 1 to 0, so the selection stays
    // with "B".
    EXPECT_EQ(segments->selectedSegmentIndex(), 0) << "the selection follows its segment";
    EXPECT_EQ(segments->titleForSegmentAtIndex(0), "B");

    segments->setMomentary(true);
    events.clear();
    driver.tap(Point{50, 10});
    EXPECT_EQ(events.events().size(), 1u);
    // A momentary control still sends value-changed for the tap but leaves no segment selected
    // afterwards.
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

TEST_F(ControlsTest, a_page_control_steps_one_page_towards_the_tapped_side)
{
    auto pages = std::make_shared<PageControl>(Rect(0, 0, 320, 37));
    pages->setNumberOfPages(3);
    window->addSubview(pages);
    events.watch(*pages, kControlEventValueChanged);
    TouchDriver driver(window);
    driver.tap(Point{300, 10});
    driver.tap(Point{300, 10});
    // Taps on the right half go forward one page; the third tap is already at the last page and
    // neither moves nor sends an event.
    driver.tap(Point{300, 10}); // already on the last page
    EXPECT_EQ(pages->currentPage(), 2);
    driver.tap(Point{20, 10});
    EXPECT_EQ(pages->currentPage(), 1);
    // Three events: two steps forward and one step back from the tap on the left.
    EXPECT_EQ(events.events().size(), 3u);

    pages->setCurrentPage(9);
    // A page past the end is clamped to the last page, index 2.
    EXPECT_EQ(pages->currentPage(), 2);
    // For three pages the expected width is 3 * 7 + 2 * 9 = 39 points.
    EXPECT_EQ(pages->sizeForNumberOfPages(3).width, 3 * 7 + 2 * 9);
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    // With one page and hidesForSinglePage on, the control hides itself.
    EXPECT_TRUE(pages->isHidden());
}

TEST_F(ControlsTest, progress_and_activity_views_keep_their_values_in_range_and_show_state)
{
    auto progress = std::make_shared<ProgressView>();
    progress->setProgress(1.5);
    // Progress above 1 is clamped to 1.
    EXPECT_EQ(progress->progress(), 1);
    progress->setProgress(0.25, true);
    // An animated change still reports its new value at once.
    EXPECT_EQ(progress->progress(), 0.25);
    progress->setFrame(Rect(0, 0, 100, 2));
    progress->setProgressTintColor(Color::redColor());
    ImageRef shot = renderToImage(*progress);
    // At 0.25 progress the tinted part covers the first 25 of 100 points, so x 10 is red and x 50
    // is not.
    EXPECT_TRUE(uitest::near(uitest::pixelAt(shot, 10, 1), uitest::rgb(255, 0, 0)));
    EXPECT_FALSE(uitest::near(uitest::pixelAt(shot, 50, 1), uitest::rgb(255, 0, 0)));

    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    // The large white style gives the indicator a 37 × 37 frame.
    EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
    EXPECT_TRUE(spinner->isHidden()) << "hidden while stopped";
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    // Turning hidesWhenStopped off shows the stopped indicator at once.
    EXPECT_FALSE(spinner->isHidden());
}

TEST_F(ControlsTest, an_image_view_places_its_image_by_content_mode)
{
    auto view = std::make_shared<ImageView>(blankImage(Size{10, 20}));
    // A view made with an image takes the image's 10 × 20 size.
    EXPECT_EQ(view->frame(), Rect(0, 0, 10, 20)) << "takes the image's size";
    EXPECT_FALSE(view->isUserInteractionEnabled());
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // For a 10 × 20 image in a 100 × 100 box: aspect fit scales by 5 to 50 × 100, centred at x 25;
    // aspect fill scales by 10 to 100 × 200, centred at y -50; Center keeps 10 × 20 at (45, 40);
    // BottomRight puts it at (90, 80).
    const Case cases[] = {
        {ContentMode::ScaleToFill, Rect(0, 0, 100, 100)},
        {ContentMode::ScaleAspectFit, Rect(25, 0, 50, 100)},
        {ContentMode::ScaleAspectFill, Rect(0, -50, 100, 200)},
        {ContentMode::Center, Rect(45, 40, 10, 20)},
        {ContentMode::BottomRight, Rect(90, 80, 10, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentRect(c.mode, Size{10, 20}, Rect(0, 0, 100, 100)), c.expected);
}
