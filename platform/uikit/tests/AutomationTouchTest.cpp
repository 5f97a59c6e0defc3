/*
 * Exercises the touch-level automation helpers against a bare key window: point taps decided by
 * hit testing, repeated taps for a tap recognizer, accessibility elements that are found,
 * described and tapped, lookup by accessibility label, and drags from a point. Each test starts
 * from uitest::resetToolkit and a fresh white key window. TearDown clears the Button point-inside
 * override so that one test's enlarged hit area does not reach the others. Tiles stands for
 * custom-drawn content: its elements carry window-coordinate frames, and its touchesEnded maps a
 * tap's x back to a day.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/UIKitTestSupport.h"
#include "uikit/AccessibilityElement.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Event.h"
#include "uikit/Label.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/Touch.h"
#include "uikit/Window.h"

using namespace ui;
namespace automation = ui::testing;

namespace {

// A row of day tiles drawn by the view itself: each day is an accessibility element, and a tap
// is turned into a day by where it lands.
class Tiles : public View {
public:
    explicit Tiles(const Rect& frame) : View(frame) {}
    // Must run after the view is in the window, because each frame is converted to window
    // coordinates at build time. Day 3's cell x=92 inside tiles at (0,100) becomes (92 100; 46
    // 44).
    void build()
    {
        for (int day = 1; day <= 7; ++day) {
            // weak_from_this requires Tiles to be owned by a shared_ptr, as it is in the test.
            auto element = std::make_shared<AccessibilityElement>(weak_from_this());
            element->setAccessibilityLabel("Day " + std::to_string(day));
            element->setAccessibilityValue(day == 3 ? "Has Events" : "No Events");
            Rect cell((day - 1) * 46, 0, 46, 44);
            element->setAccessibilityFrame(convertRect(cell, nullptr));
            element->setAccessibilityTraits(kAccessibilityTraitButton);
            elements.push_back(element);
        }
    }
    // Tiles is a container rather than an element, so its seven elements are searched and tapped
    // in its place.
    bool isAccessibilityElement() const override { return false; }
    int accessibilityElementCount() const override { return int(elements.size()); }
    std::shared_ptr<AccessibilityElement> accessibilityElementAtIndex(int index) const override
    {
        // Out-of-range indexes answer null.
        return index >= 0 && index < int(elements.size()) ? elements[size_t(index)] : nullptr;
    }
    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        // Uses only the first touch. A tap at the middle of day 3, x=115, gives 115/46 = 2, plus 1
        // = 3.
        tapped.push_back(int(touches.front()->locationInView(this).x / 46) + 1);
    }
    std::vector<std::shared_ptr<AccessibilityElement>> elements;
    std::vector<int> tapped;
};

class AutomationTouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
    }
    // Clears the hit-test override so it cannot reach later tests.
    void TearDown() override { Button::setPointInsideOverride(nullptr); }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(AutomationTouchTest, tapAt_lands_where_hit_testing_says_even_outside_the_view)
{
    // The app's enlarged touch areas: insets of -10 on every side.
    Button::setPointInsideOverride([](const Button& button, Point point, const Event*) {
        return std::optional<bool>(button.bounds().inset(-10, -10).contains(point));
    });
    auto button = std::make_shared<Button>(Rect(100, 100, 40, 40));
    int fired = 0;
    button->addAction([&fired](Control&) { ++fired; }, kControlEventTouchUpInside);
    window->addSubview(button);

    struct Case {
        Point point;
        int fires;
        const char* what;
    };
    const Case cases[] = {
        {{-9, 20}, 1, "9 points left of the button: inside the enlarged area"},
        {{-11, 20}, 0, "11 points left: outside it, the window takes the tap"},
        {{20, 49}, 1, "9 points below"},
        {{20, 20}, 1, "the middle"},
    };
    for (const Case& c : cases) {
        fired = 0;
        // tapAt succeeds even when hit testing gives the tap to the window; only fired shows
        // whether the button got it.
        EXPECT_TRUE(automation::tapAt(button, c.point)) << c.what;
        EXPECT_EQ(fired, c.fires) << c.what;
    }

    // A hidden view cannot be tapped, and the message says why.
    button->setHidden(true);
    auto result = automation::tapAt(button, Point{20, 20});
    EXPECT_FALSE(result);
    EXPECT_NE(result.message().find("it is not seen"), std::string::npos) << result.message();
}

TEST_F(AutomationTouchTest, tapAt_repeats_taps_for_a_double_tap)
{
    auto picture = std::make_shared<View>(Rect(0, 100, 320, 200));
    window->addSubview(picture);
    std::vector<std::string> heard;
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addAction([&heard](GestureRecognizer& recognizer) {
        Point at = recognizer.locationInView(recognizer.view().get());
        heard.push_back("double at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
    });
    picture->addGestureRecognizer(doubleTap);

    ASSERT_TRUE(automation::tapAt(picture, Point{50, 60}));
    EXPECT_TRUE(heard.empty()) << "one tap is not a double tap";
    // Two taps at the same point make the double tap, reported in the picture's own coordinates.
    ASSERT_TRUE(automation::tapAt(picture, Point{50, 60}, 2));
    EXPECT_EQ(heard, std::vector<std::string>{"double at 50,60"});
}

TEST_F(AutomationTouchTest, accessibility_elements_are_found_described_and_tapped)
{
    // 322 = 7 days × 46 points.
    auto tiles = std::make_shared<Tiles>(Rect(0, 100, 322, 44));
    window->addSubview(tiles);
    // Built after addSubview so the frames are converted against the window.
    tiles->build();

    auto third = automation::findElementByText("Day 3");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->accessibilityValue(), "Has Events");
    // Matches a substring of the label.
    EXPECT_EQ(automation::findElementByTextContaining("ay 5"), tiles->elements[4]);
    EXPECT_FALSE(automation::findElementByText("Day 9"));

    ASSERT_TRUE(automation::tap(third));
    ASSERT_TRUE(automation::tapText("Day 6")) << "tapText falls back to the elements";
    // Tapping an element delivers a touch inside its frame, which Tiles maps back to days 3 and 6.
    EXPECT_EQ(tiles->tapped, (std::vector<int>{3, 6}));

    std::string screen = automation::describeScreen();
    EXPECT_NE(
        screen.find("  UIAccessibilityElement (92 100; 46 44) \"Day 3\" value=\"Has Events\""),
        std::string::npos)
        << screen;

    // An element whose frame is covered by another view is not tapped.
    window->addSubview(std::make_shared<View>(Rect(0, 90, 320, 60)));
    auto covered = automation::tap(third);
    EXPECT_FALSE(covered);
    EXPECT_NE(covered.message().find("landed on <UIView"), std::string::npos) << covered.message();
}

TEST_F(AutomationTouchTest, views_without_text_of_their_own_are_found_by_their_label)
{
    auto icon = std::make_shared<View>(Rect(10, 10, 30, 30));
    icon->setAccessibilityLabel("Settings");
    auto caption = std::make_shared<Label>(Rect(10, 50, 100, 20));
    caption->setText("Today");
    caption->setAccessibilityLabel("Today's date");
    window->addSubview(icon);
    window->addSubview(caption);

    EXPECT_EQ(automation::findByText("Settings"), icon);
    // The label's own text is matched, and its accessibility label is not.
    EXPECT_EQ(automation::findByText("Today"), caption) << "a label's own text comes first";
    EXPECT_FALSE(automation::findByText("Today's date"));
}

TEST_F(AutomationTouchTest, dragFrom_moves_the_finger_from_a_point_by_an_offset)
{
    class Trail : public View {
    public:
        using View::View;
        void touchesBegan(const TouchSet& touches, const Event&) override
        {
            points.push_back(touches.front()->locationInView(this));
        }
        void touchesEnded(const TouchSet& touches, const Event&) override
        {
            points.push_back(touches.front()->locationInView(this));
        }
        std::vector<Point> points;
    };
    auto knob = std::make_shared<Trail>(Rect(100, 100, 60, 30));
    window->addSubview(knob);
    // The touch starts at (5,15) and ends 40 points to the right, at (45,15).
    ASSERT_TRUE(automation::dragFrom(knob, Point{5, 15}, Size{40, 0}, 4));
    ASSERT_EQ(knob->points.size(), 2u);
    EXPECT_EQ(knob->points[0], (Point{5, 15}));
    EXPECT_EQ(knob->points[1], (Point{45, 15}));
}
