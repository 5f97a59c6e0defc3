/*
 * Tests RoundSwitch, a toggle drawn with three layers: a knob, a sliding strip that carries both
 * labels and the tint, and an outline. The fixture places switches in settings rows in a shown
 * window and runs a manual clock that drives animations, taps and drags. finishChange advances
 * that clock and drains the main loop until a change completes. The tests cover layout at rest in
 * each state, localized labels, and when the value-changed event goes out relative to the two
 * animation transactions. They also cover taps and drags handled through the switch's gesture
 * recognizers, skipped redraws, sizeToFit and rendered screenshots.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"
#include "framework/RoundSwitch.h"
#include "framework/RoundSwitchKnobLayer.h"
#include "framework/RoundSwitchOutlineLayer.h"
#include "framework/RoundSwitchToggleLayer.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Label.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/ShapeLayer.h"
#include "uikit/ToolkitBundle.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using State = ui::GestureRecognizer::State;

namespace {

// The tint every row's switch is given by addRow.
const ui::Color kGreen = ui::Color::rgb(0.5450980392156862, 0.7843137254901961, 0);

// A knob of another look, for a switch that substitutes its layers.
class SquareKnobLayer : public RoundSwitchKnobLayer {
public:
    std::string className() const override { return "SquareKnobLayer"; }
};

class SquareKnobSwitch : public RoundSwitch {
    UI_CLASS(SquareKnobSwitch)
    SquareKnobSwitch(Key key, const ui::Rect& frame) : RoundSwitch(key, frame) {}
    // The switch makes its knob through the factory returned here, so a subclass can swap in
    // another knob type.
    KnobLayerClass knobLayerClass() const override
    {
        return [] { return std::make_shared<SquareKnobLayer>(); };
    }
};

class RoundSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        screen->view()->setBackgroundColor(ui::Color::white(0.95));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    void TearDown() override { window->setHidden(true); }

    // A settings row with its label and an 80 × 30 switch at (220, 7), as the app lays it out.
    std::shared_ptr<RoundSwitch> addRow(double top, const std::string& title)
    {
        // A 44-point row holds a label from x 15 to 205 and the switch from x 220 to 300. The
        // switch's right edge at 300 is what sizeToFit keeps.
        auto row = std::make_shared<ui::View>(ui::Rect(0, top, 320, 44));
        row->setBackgroundColor(ui::Color::whiteColor());
        auto label = std::make_shared<ui::Label>(ui::Rect(15, 7, 190, 30));
        label->setText(title);
        row->addSubview(label);
        auto toggle = RoundSwitch::initWithFrame(ui::Rect(220, 7, 80, 30));
        toggle->setOnTintColor(kGreen);
        row->addSubview(toggle);
        screen->view()->addSubview(row);
        return toggle;
    }

    // Runs the clock on until the change in progress has finished.
    void finishChange()
    {
        // Each step advances one slide-step duration, and each drain lets any transaction that
        // ended run its completion.
        for (int step = 0; step < 4; ++step) {
            clock.advance(RoundSwitch::kSlideStepDuration);
            ns::testing::drainMainLoop();
        }
    }

    // The strip's x tells the position: -51 when off and -1 when on.
    static double toggleX(const RoundSwitch& toggle)
    {
        return toggle.toggleLayer()->frame().origin.x;
    }

    // Animations, taps and drags all run on this clock.
    ns::testing::ManualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
};

} // namespace

// The strip is 132 points wide and slides 50 points between its ends. The outline's x mirrors the
// strip's, so their sum stays 0: -51 with 51 when off, and -1 with 1 when on. The 32-point knob
// overhangs the switch by one point on each side, so on it sits at 80 - 32 + 1 = 49.
TEST_F(RoundSwitchTest, an_80_by_30_switch_lays_out_its_knob_strip_and_outline)
{
    auto toggle = addRow(100, "经期提醒");
    automation::flushDisplay();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(toggle->knobLayer()->frame(), ui::Rect(-1, -1, 32, 32));
    EXPECT_EQ(toggle->toggleLayer()->frame(), ui::Rect(-51, 0, 132, 30));
    EXPECT_EQ(toggle->outlineLayer()->frame(), ui::Rect(51, 0, 80, 30));
    EXPECT_EQ(toggle->toggleLayer()->labelFont().pointSize(), 18);
    EXPECT_TRUE(toggle->toggleLayer()->clip());
    EXPECT_FALSE(toggle->toggleLayer()->drawOnTint());
    for (const ui::Layer* layer : {static_cast<const ui::Layer*>(toggle->knobLayer().get()),
                                   static_cast<const ui::Layer*>(toggle->toggleLayer().get()),
                                   static_cast<const ui::Layer*>(toggle->outlineLayer().get())})
        EXPECT_EQ(layer->contentsScale(), 2);

    toggle->setOn(true);
    finishChange();
    EXPECT_EQ(toggle->toggleLayer()->frame(), ui::Rect(-1, 0, 132, 30));
    EXPECT_EQ(toggle->knobLayer()->frame(), ui::Rect(49, -1, 32, 32));
    EXPECT_EQ(toggle->outlineLayer()->frame(), ui::Rect(1, 0, 80, 30));
    EXPECT_FALSE(toggle->toggleLayer()->mask()) << "at rest the strip clips itself";
    EXPECT_TRUE(toggle->toggleLayer()->drawOnTint());

    // A subclass draws with its own layers; the default frame is 77 × 27.
    auto square = RoundSwitch::make<SquareKnobSwitch>(ui::Rect(0, 0, 80, 30));
    EXPECT_TRUE(std::dynamic_pointer_cast<SquareKnobLayer>(square->knobLayer()));
    EXPECT_EQ(RoundSwitch::init()->frame(), ui::Rect(0, 0, 77, 27));
}

// Labels follow the first preferred language when the toolkit bundle can be found. With the bundle
// path pointed nowhere, the Chinese setting falls back to the plain ON and OFF keys.
TEST_F(RoundSwitchTest, labels_come_from_the_toolkit_in_the_user_language_else_the_keys)
{
    struct Case {
        const char* language;
        bool bundle;
        const char* on;
        const char* off;
    };
    for (const Case c : {Case{"en", true, "ON", "OFF"}, Case{"zh-Hans", true, "开", "关"},
                         Case{"zh-Hant", true, "開", "關"}, Case{"zh-Hans", false, "ON", "OFF"}}) {
        SCOPED_TRACE(testing::Message() << c.language << (c.bundle ? "" : " without the bundle"));
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{c.language},
                                                            "AppleLanguages");
        ui::setToolkitBundlePath(c.bundle ? std::nullopt
                                          : std::optional<std::string>("/nonexistent/Toolkit"));
        auto toggle = RoundSwitch::initWithFrame(ui::Rect(0, 0, 80, 30));
        EXPECT_EQ(toggle->toggleLayer()->onString(), c.on);
        EXPECT_EQ(toggle->toggleLayer()->offString(), c.off);
        EXPECT_EQ(toggle->toggleLayer()->onTintColor(), ui::Color::rgb(0.0, 0.478, 0.882, 1.0));
        // Until a tint is set on the switch, it reports none while its strip draws a default blue.
        EXPECT_FALSE(toggle->onTintColor());
    }
}

// The cases run in a chain, each starting where the last one ended. The value changes at once, and
// for one slide step the switch ignores taps, grips the knob and masks the strip. The event goes
// out only after both transactions end, and only when the value actually changed and the third
// argument was false.
TEST_F(RoundSwitchTest, value_changed_goes_out_after_both_transactions_and_only_on_a_change)
{
    auto toggle = addRow(100, "经期提醒");
    automation::flushDisplay();
    uitest::EventLog log;
    log.watch(*toggle, ui::kControlEventValueChanged);

    struct Case {
        bool from;
        bool to;
        bool ignore;
        bool sent;
    };
    for (const Case c : {Case{false, true, false, true}, Case{true, true, false, false},
                         Case{true, false, true, false}, Case{false, false, false, false},
                         Case{false, true, true, false}, Case{true, false, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " ignore " << c.ignore);
        ASSERT_EQ(toggle->isOn(), c.from);
        log.clear();
        toggle->setOn(c.to, false, c.ignore);
        EXPECT_EQ(toggle->isOn(), c.to) << "the value is stored at once";
        EXPECT_TRUE(toggle->ignoreTap());
        EXPECT_TRUE(toggle->knobLayer()->gripped());
        EXPECT_TRUE(toggle->toggleLayer()->mask()) << "sliding under the mask";
        ns::testing::drainMainLoop();
        EXPECT_TRUE(log.events().empty());
        clock.advance(RoundSwitch::kSlideStepDuration);
        ns::testing::drainMainLoop(); // the first transaction ends; the second has no animation
        ns::testing::drainMainLoop();
        EXPECT_FALSE(toggle->ignoreTap());
        EXPECT_FALSE(toggle->knobLayer()->gripped());
        EXPECT_FALSE(toggle->toggleLayer()->mask());
        EXPECT_EQ(toggleX(*toggle), c.to ? -1 : -51);
        EXPECT_EQ(log.events().size(), c.sent ? 1u : 0u);
    }
}

// Two switches changed in one turn each finish their own change and each send one event.
TEST_F(RoundSwitchTest, switches_changed_in_the_same_turn_each_finish_their_change)
{
    auto first = addRow(100, "经期提醒");
    auto second = addRow(144, "排卵提醒");
    automation::flushDisplay();
    uitest::EventLog firstLog;
    uitest::EventLog secondLog;
    firstLog.watch(*first, ui::kControlEventValueChanged);
    secondLog.watch(*second, ui::kControlEventValueChanged);
    first->setOn(true);
    second->setOn(true);
    finishChange();
    for (const auto* log : {&firstLog, &secondLog})
        EXPECT_EQ(log->events().size(), 1u);
    EXPECT_FALSE(first->ignoreTap());
    EXPECT_FALSE(second->ignoreTap());
}

// The first tap flips the switch. The second lands while the strip is still sliding, so it neither
// flips the switch nor sends a touch-down.
TEST_F(RoundSwitchTest, a_tap_flips_it_and_taps_during_the_change_are_ignored)
{
    auto toggle = addRow(100, "经期提醒");
    automation::waitForIdle();
    uitest::EventLog log;
    log.watch(*toggle);

    ASSERT_TRUE(automation::tap(toggle));
    EXPECT_TRUE(toggle->isOn());
    ASSERT_TRUE(automation::tap(toggle)) << "lands while the slide still runs";
    EXPECT_TRUE(toggle->isOn());
    automation::waitForIdle();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"TouchDown", "TouchUpOutside",
                                                      "TouchUpInside", "ValueChanged"}))
        << "the tap recognizer takes the first touch over (a cancel, sent as up-outside); the "
           "second tap sends no touch-down and does not flip the switch";
    // The strip rests at its on end.
    EXPECT_EQ(toggleX(*toggle), -1);

    log.clear();
    ASSERT_TRUE(automation::tap(toggle));
    automation::waitForIdle();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(log.events().back(), "ValueChanged");
}

// With the recognizers disabled, the control's own touch tracking reports every touch as down then
// up-inside. This holds even for a drag 80 points below a 30-point switch, and the tap leaves the
// knob gripped.
TEST_F(RoundSwitchTest, a_touch_reports_down_then_up_inside_wherever_it_lifts)
{
    auto toggle = addRow(100, "经期提醒");
    automation::waitForIdle();
    // Without its recognizers nothing takes the touch from the switch.
    for (const auto& recognizer : toggle->gestureRecognizers())
        recognizer->setEnabled(false);
    uitest::EventLog log;
    log.watch(*toggle);

    ASSERT_TRUE(automation::tapAt(toggle, ui::Point{40, 15}));
    EXPECT_EQ(log.events(), (std::vector<std::string>{"TouchDown", "TouchUpInside"}));
    EXPECT_TRUE(toggle->knobLayer()->gripped());
    log.clear();
    ASSERT_TRUE(automation::dragFrom(toggle, ui::Point{40, 15}, ui::Size{0, 80}));
    EXPECT_EQ(log.events(), (std::vector<std::string>{"TouchDown", "TouchUpInside"}))
        << "no drag, exit or up-outside events of the control's own tracking";
}

// Each case drags the knob from its centre, which is strip x + 66: 65 when on and 15 when off. The
// strip is held between -51 and -1. On release it settles on only if its x is past the middle at
// -26: -26 settles off and -25 settles on. A drag that ends outside the 80 by 30 bounds sends
// "out", for example 65 + 60 = 125 or a y of 15 + 40 = 55.
TEST_F(RoundSwitchTest, a_drag_slides_the_strip_within_its_ends_and_settles_on_a_side)
{
    auto toggle = addRow(100, "经期提醒");
    toggle->setOn(true);
    automation::waitForIdle();
    // What each pan callback saw: its state and, after the switch handled it, the strip's x and
    // the drag event the switch sent.
    struct Step {
        State state;
        double x;
        std::string event;
    };
    std::vector<Step> steps;
    std::string lastDrag;
    // These actions record only the last drag event, and the pan callback copies and then clears
    // it.
    toggle->addAction([&lastDrag](ui::Control&) { lastDrag = "in"; },
                      ui::kControlEventTouchDragInside);
    toggle->addAction([&lastDrag](ui::Control&) { lastDrag = "out"; },
                      ui::kControlEventTouchDragOutside);
    std::shared_ptr<ui::GestureRecognizer> pan;
    for (const auto& recognizer : toggle->gestureRecognizers()) {
        if (std::dynamic_pointer_cast<ui::PanGestureRecognizer>(recognizer))
            pan = recognizer;
    }
    ASSERT_TRUE(pan);
    pan->addAction([&](ui::GestureRecognizer& recognizer) {
        steps.push_back(Step{recognizer.state(), toggleX(*toggle), lastDrag});
        lastDrag.clear();
    });

    struct Case {
        const char* name;
        bool from;
        ui::Size offset;
        double released;
        bool settles;
        const char* event;
    };
    // The knob's centre is 15 points inside the strip's middle; the strip's middle lies on the
    // switch's (40) at x -26.
    for (const Case& c : {
             Case{"past the on end", true, {60, 0}, -1, true, "out"},
             Case{"past the off end", false, {-60, 0}, -51, false, "out"},
             Case{"exactly to the middle", true, {-25, 0}, -26, false, "in"},
             Case{"one point right of it", true, {-24, 0}, -25, true, "in"},
             Case{"across and below the switch", false, {60, 40}, -1, true, "out"},
             Case{"not far enough", false, {20, 0}, -31, false, "in"},
         }) {
        SCOPED_TRACE(c.name);
        toggle->setOn(c.from);
        automation::waitForIdle();
        steps.clear();
        const ui::Point knob{toggleX(*toggle) + 66, 15};
        // Five moves make at least a began step, a changed step and an ended step.
        ASSERT_TRUE(automation::dragFrom(toggle, knob, c.offset, 5));
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps.front().state, State::Began);
        EXPECT_EQ(steps.back().state, State::Ended);
        for (const Step& step : steps) {
            EXPECT_FALSE(step.event.empty()) << "every pan callback sends a drag event";
            EXPECT_GE(step.x, -51);
            EXPECT_LE(step.x, -1);
        }
        EXPECT_EQ(steps.back().event, c.event);
        // The step before Ended shows where the strip was when the finger lifted. For "not far
        // enough" that is -51 + 20 = -31, short of the middle, so the switch stays off.
        EXPECT_EQ(steps[steps.size() - 2].x, c.released);
        EXPECT_EQ(toggle->isOn(), c.settles);
        automation::waitForIdle();
        EXPECT_EQ(toggleX(*toggle), c.settles ? -1 : -51);
    }
}

// Setting an unchanged text or tint leaves the strip without a pending redraw; only a real change
// marks it.
TEST_F(RoundSwitchTest, setting_the_same_look_again_draws_nothing_new)
{
    auto toggle = addRow(100, "经期提醒");
    toggle->setOnText("开");
    toggle->setOffText("关");
    automation::waitForIdle();
    EXPECT_EQ(toggle->onTintColor(), kGreen);
    ASSERT_FALSE(toggle->toggleLayer()->needsDisplay());
    toggle->setOnText("开");
    toggle->setOffText("关");
    toggle->setOnTintColor(kGreen);
    EXPECT_FALSE(toggle->toggleLayer()->needsDisplay());
    toggle->setOffText("不");
    EXPECT_TRUE(toggle->toggleLayer()->needsDisplay());
    EXPECT_EQ(toggle->toggleLayer()->offString(), "不");
    toggle->setOnTintColor(ui::Color::grayColor());
    EXPECT_EQ(toggle->toggleLayer()->onTintColor(), ui::Color::grayColor());
}

// Under the fixed metrics OFF is 27 points and the four-character label is 36. The width is the
// wider label plus twice the 132-point strip. x becomes 300 minus that width, so a 291-point
// switch starts at 9.
TEST_F(RoundSwitchTest, size_to_fit_takes_the_widest_label_and_keeps_the_right_edge)
{
    cg::testing::FixedTextMetrics metrics; // 9 points a character in the 18-point font
    struct Case {
        const char* on;
        const char* off;
        double width;
    };
    // Twice the 132-point strip beside the wider label.
    for (const Case c : {Case{"ON", "OFF", 27 + 264}, Case{"开启提醒", "关", 36 + 264}}) {
        SCOPED_TRACE(c.on);
        auto toggle = RoundSwitch::initWithFrame(ui::Rect(220, 7, 80, 30));
        toggle->setOnText(c.on);
        toggle->setOffText(c.off);
        toggle->sizeToFit();
        EXPECT_EQ(toggle->frame(), ui::Rect(300 - c.width, 7, c.width, 30));
    }
}

TEST_F(RoundSwitchTest, switches_on_off_and_mid_drag)
{
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{"zh-Hans"}, "AppleLanguages");
    auto on = addRow(80, "经期提醒");
    auto off = addRow(124, "排卵提醒");
    auto gray = addRow(168, "测量提醒");
    gray->setOnTintColor(ui::Color::grayColor());
    on->setOn(true);
    gray->setOn(true);
    automation::waitForIdle();
    ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("round-switch.png")));
    const ui::ImageRef picture = automation::renderScreenImage();
    // The on switch shows its tint left of the knob, the off one its light half right of it.
    EXPECT_TRUE(
        uitest::near(uitest::pixelAt(picture, 228, 80 + 7 + 6), uitest::rgb(139, 200, 0), 12));
    EXPECT_TRUE(
        uitest::near(uitest::pixelAt(picture, 290, 124 + 7 + 6), uitest::rgb(246, 246, 246), 12));

    // Half way through a drag the knob sits in the middle over both halves.
    std::shared_ptr<ui::GestureRecognizer> pan;
    for (const auto& recognizer : on->gestureRecognizers()) {
        if (std::dynamic_pointer_cast<ui::PanGestureRecognizer>(recognizer))
            pan = recognizer;
    }
    ASSERT_TRUE(pan);
    bool rendered = false;
    // Renders only once, on the first changed step with the strip at -20 or further left, which is
    // near the middle of the drag.
    pan->addAction([&](ui::GestureRecognizer& recognizer) {
        if (rendered || recognizer.state() != State::Changed || toggleX(*on) > -20)
            return;
        rendered = true;
        ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("round-switch-drag.png")));
    });
    // The drag starts at the on switch's knob centre, 65, and moves 30 points left in six moves.
    ASSERT_TRUE(automation::dragFrom(on, ui::Point{65, 15}, ui::Size{-30, 0}, 6));
    EXPECT_TRUE(rendered);
}
