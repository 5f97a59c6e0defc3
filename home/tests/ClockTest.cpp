/*
 * Tests the home screen's clock views in both skins: ClockHost stands in for the home screen and
 * places the clock made from the selected skin's class name. Each test stores a record with
 * hometest::storeRecord, and show() picks the skin, builds a fresh host in a new key window and
 * drains the main loop so the display pass runs. The checks cover the dot geometry, the phase of
 * each day in the labels, dots and arcs, the arrow's angle, records with no days, the logged-out
 * login button, the date's language, the legend's place and the offset of today's makeup arc.
 * Several checks read rendered pixels or save screenshots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/Utility.h"
#include "foundation/Error.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "framework/LegendView.h"
#include "framework/Skin.h"
#include "framework/ZolCircleView.h"
#include "framework/ZolViewController.h"
#include "home/BaseClockView.h"
#include "home/ClockView.h"
#include "home/CosmeticsClockView.h"
#include "support/HomeTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// The two skins, chosen in show() through Skin::useClassic and Skin::useMakeup.
enum class Look { Classic, Makeup };

// The home screen's share of the clock: the clock of the skin's class at the top of its view.
class ClockHost : public ZolViewController {
    UI_CLASS(ClockHost)

    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        // On a big screen the clock starts 20 points lower; the last case list of the date test
        // checks a top of 0 on the short screen and 20 on the tall one.
        const ui::Rect frame =
            Utility::bigScreen() ? ui::Rect(0, 20, 320, 305) : ui::Rect(0, 0, 320, 305);
        clock = BaseClockView::clockWithClassName(Skin::selected()->clockViewName(), frame);
        // Counts the login button's taps, so the logged-out test can see the block run.
        clock->setLoginButtonBlock([this] { ++loginTaps; });
        view()->addSubview(clock);
    }

    std::shared_ptr<BaseClockView> clock;
    int loginTaps = 0;
};

// Four segment lengths, as the phase test reads them: period 5 gives days 0-4, window 5 + 4 = 9,
// safe 9 + 10 = 19, and all four sum to the 28-day cycle.
const ns::Array kDefaultClock{5, 4, 10, 9};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from a reset toolkit with an account set up; tests that need none
        // change it themselves.
        hometest::resetToolkit();
        hometest::setRegistered(true);
    }
    void TearDown() override
    {
        if (window)
            window->setHidden(true);
    }

    // Shows the clock of the skin for the record stored now, and runs the display pass.
    std::shared_ptr<BaseClockView> show(Look look)
    {
        if (look == Look::Makeup)
            Skin::useMakeup();
        else
            Skin::useClassic();
        // The previous window is hidden before a new one is made, so the earlier clock is no
        // longer on screen for lookups and renders.
        if (window)
            window->setHidden(true);
        host = std::make_shared<ClockHost>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        // The display pass runs here; the classic arrow only takes its angle during it (see the
        // end of the arrow test).
        ns::testing::drainMainLoop();
        return host->clock;
    }

    // The centre of the day's dot in the window.
    static ui::Point dotCentre(const BaseClockView& clock, size_t day)
    {
        // circleArray holds each dot's top-left corner; adding clockRadius to both coordinates
        // gives the centre, e.g. classic day 0: (152.15 + 7.85, 17.15 + 7.85) = (160, 25).
        const ui::Point corner = clock.circleArray().at(day);
        const double r = clock.clockRadius();
        return clock.convertPoint(ui::Point{corner.x + r, corner.y + r}, nullptr);
    }

    static double arrowDegrees(const BaseClockView& clock)
    {
        const ui::AffineTransform turn = clock.arrowView()->transform();
        // A rotation's transform has a = cos θ and b = sin θ, so atan2(b, a) gives θ back; a
        // quarter turn to -90° has a = 0 and b = -1.
        return std::atan2(turn.b, turn.a) * 180 / std::numbers::pi;
    }

    static bool onScreen(const ui::ViewRef& view)
    {
        return view && view->superview() && automation::isShown(*view);
    }

    static std::vector<std::shared_ptr<ui::ImageView>> arcsOf(const BaseClockView& clock)
    {
        // Only the makeup clock has arcs; for the classic one the empty list keeps the size checks
        // usable for both.
        auto makeup = dynamic_cast<const CosmeticsClockView*>(&clock);
        return makeup ? makeup->arcViews() : std::vector<std::shared_ptr<ui::ImageView>>{};
    }

    // Time and the default zone are held fixed for every test.
    ns::testing::ManualClock time;
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ClockHost> host;
};

// Degrees, compared on the circle.
::testing::AssertionResult sameAngle(double actual, double expected)
{
    // std::remainder maps the difference into [-180, 180], so equal angles written differently
    // match: 180 against -180 gives remainder(360, 360) = 0.
    const double difference = std::remainder(actual - expected, 360.0);
    if (std::fabs(difference) < 1e-6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << "° is not " << expected << "°";
}

} // namespace

TEST_F(ClockTest, the_days_lie_on_a_circle_with_day_0_at_the_top)
{
    hometest::storeRecord(kDefaultClock, 3);
    auto classic = show(Look::Classic);
    EXPECT_EQ(classic->className(), "ClockView");
    EXPECT_EQ(classic->cycleLength(), 28);
    EXPECT_EQ(classic->radius(), 105);
    EXPECT_EQ(classic->centerX(), 160);
    EXPECT_EQ(classic->centerY(), 130);
    // 2 · 105 · 3.14 / 28 / 3 = 659.4 / 84 = 7.85, so day 0's corner is (160 - 7.85, 130 - 105 -
    // 7.85) = (152.15, 17.15).
    EXPECT_NEAR(classic->clockRadius(), 7.85, 1e-12) << "3.14, not π";
    const std::vector<ui::Point> corners = classic->circleArray();
    ASSERT_EQ(corners.size(), 28u);
    EXPECT_NEAR(corners[0].x, 152.15, 1e-9);
    EXPECT_NEAR(corners[0].y, 17.15, 1e-9);
    // Day 7 lies a quarter turn clockwise, on the right: (160 + 105 - 7.85, 130 - 7.85).
    EXPECT_NEAR(corners[7].x, 257.15, 1e-9);
    EXPECT_NEAR(corners[7].y, 122.15, 1e-9);
    EXPECT_NEAR(corners[14].x, 152.15, 1e-9) << "the bottom";
    EXPECT_NEAR(corners[14].y, 227.15, 1e-9);

    auto makeup = show(Look::Makeup);
    EXPECT_EQ(makeup->className(), "CosmeticsClockView");
    EXPECT_EQ(makeup->radius(), 110);
    // The same formula on radius 110: 690.8 / 84 ≈ 8.224.
    EXPECT_NEAR(makeup->clockRadius(), 2 * 110 * 3.14 / 28 / 3, 1e-12);
    EXPECT_NEAR(makeup->circleArray()[0].y, 130 - 110 - makeup->clockRadius(), 1e-9);
    EXPECT_EQ(arcsOf(*makeup).size(), 28u);

    // Clocks are made by class name; a name that is no clock makes none.
    EXPECT_FALSE(BaseClockView::clockWithClassName("NoSuchClock", ui::Rect(0, 0, 320, 305)));
    // A class that exists but is no clock gives none; the base class itself does make one.
    EXPECT_FALSE(BaseClockView::clockWithClassName("LegendView", ui::Rect(0, 0, 320, 305)));
    EXPECT_TRUE(BaseClockView::clockWithClassName("BaseClockView", ui::Rect(0, 0, 320, 305)));

    // The spare quarter turn of a picture: a new image, width and height exchanged.
    const ui::ImageRef hand = ui::Image::named("calendar_arrow");
    // Even with an argument of 0 the result is the picture turned a quarter, so width and height
    // are exchanged.
    const ui::ImageRef turned = BaseClockView::rotateImage(hand, 0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), (ui::Size{hand->size().height, hand->size().width}));
    EXPECT_FALSE(BaseClockView::rotateImage(nullptr, 0));
}

// Each case stores a record and checks every day's phase in both skins. The labels count days from
// 1, so index -1 still reads day 0. For the second record the window starts at 4 + 7 = 11 and the
// safe days end before 11 + 10 = 21, so day 20 is the last fertile one.
TEST_F(ClockTest, each_day_takes_its_phase_in_the_labels_dots_and_arcs)
{
    struct Case {
        ns::Array clock;
        int64_t index;
        const char* cycleDay;
        const char* phase;
    };
    // The default record, today in the period, the last and first days past the window.
    const Case cases[] = {
        {kDefaultClock, -1, "月经周期第0天", "月经期"},
        {kDefaultClock, 0, "月经周期第1天", "月经期"},
        {kDefaultClock, 8, "月经周期第9天", "普通期，不易受孕"},
        {kDefaultClock, 9, "月经周期第10天", "排卵期，易受孕"},
        {kDefaultClock, 18, "月经周期第19天", "排卵期，易受孕"},
        {kDefaultClock, 19, "月经周期第20天", "普通期，不易受孕"},
        {ns::Array{4, 7, 10, 9}, 20, "月经周期第21天", "排卵期，易受孕"},
        {ns::Array{4, 7, 10, 9}, 21, "月经周期第22天", "普通期，不易受孕"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        hometest::storeRecord(c.clock, c.index);
        const int64_t period = c.clock[0].integerValue();
        const int64_t window = period + c.clock[1].integerValue();
        const int64_t safe = window + c.clock[2].integerValue();
        // A phase word per day: below period it is red; from window up to safe it is yellow; every
        // other day, including those between period and window, is green.
        auto expectedWord = [&](int64_t day) {
            return day < period ? "red" : day >= window && day < safe ? "yellow" : "green";
        };

        for (Look look : {Look::Classic, Look::Makeup}) {
            auto clock = show(look);
            EXPECT_EQ(clock->upperLabel()->text(), c.cycleDay);
            EXPECT_EQ(clock->lowerLabel()->text(), c.phase);
            EXPECT_EQ(clock->dateLabel()->text(), "2015年06月01日");
            EXPECT_TRUE(automation::findByText(c.cycleDay));
            EXPECT_EQ(clock->upperLabel()->font(), ui::Font::boldSystemFont(17));
            EXPECT_EQ(clock->upperLabel()->textAlignment(), ui::TextAlignment::Center);
            EXPECT_EQ(clock->lowerLabel()->shadowColor(), ui::Color::whiteColor());
            EXPECT_EQ(clock->dateLabel()->frame(), ui::Rect(90, 95, 140, 20));
            EXPECT_EQ(clock->upperLabel()->frame(), ui::Rect(80, 120, 160, 20));
            EXPECT_EQ(clock->lowerLabel()->frame(), ui::Rect(90, 145, 140, 20));
        }

        // The makeup clock: one arc a day in the phase's colour, today's a big one.
        const auto arcs = arcsOf(*host->clock);
        // One arc per day of the whole cycle: 5 + 4 + 10 + 9 = 28 for the default record, 30 for
        // the other.
        ASSERT_EQ(static_cast<int64_t>(arcs.size()), safe + c.clock[3].integerValue());
        for (int64_t day = 0; day < static_cast<int64_t>(arcs.size()); ++day) {
            // With index 9 in the default record, day 9 gets "cos_yellow_big" and day 0
            // "cos_red_small"; with index -1 no arc is big.
            const std::string name =
                std::string("cos_") + expectedWord(day) + (day == c.index ? "_big" : "_small");
            EXPECT_EQ(arcs[day]->image(), ui::Image::named(name)) << "day " << day;
        }
    }

    // The classic clock draws the dots in the three phase colours, under nothing else.
    hometest::storeRecord(kDefaultClock, 12);
    auto clock = show(Look::Classic);
    const ui::ImageRef screen = automation::renderScreenImage();
    // The days at each phase's edges are sampled: days 0-4, 5-8 with 19-27, and 9-18 each have
    // their own colour, matched within a tolerance of 4.
    const std::pair<size_t, cg::Pixel> probes[] = {
        {0, uitest::rgb(243, 99, 0)},   {4, uitest::rgb(243, 99, 0)},
        {5, uitest::rgb(184, 208, 0)},  {8, uitest::rgb(184, 208, 0)},
        {9, uitest::rgb(247, 235, 0)},  {18, uitest::rgb(247, 235, 0)},
        {19, uitest::rgb(184, 208, 0)}, {27, uitest::rgb(184, 208, 0)},
    };
    for (const auto& [day, colour] : probes) {
        const ui::Point centre = dotCentre(*clock, day);
        EXPECT_TRUE(uitest::near(uitest::pixelAt(screen, centre.x, centre.y), colour, 4))
            << "day " << day;
    }
    // Saves a picture of the screen; a returned error fails the test.
    ASSERT_FALSE(automation::renderScreen(hometest::screenPath("clock-classic")));

    show(Look::Makeup);
    ASSERT_FALSE(automation::renderScreen(hometest::screenPath("clock-makeup")));
}

TEST_F(ClockTest, the_arrow_points_at_today_after_the_display_pass_without_a_render)
{
    struct Case {
        Look look;
        ns::Array clock;
        int64_t index;
        double degrees;
    };
    // Each day turns the arrow 360 / 28 ≈ 12.857°; the classic arrow starts at -180 and the makeup
    // one at 0. So classic index 7 gives 7 · 12.857 - 180 = -90, and the 30-day makeup record at
    // index 15 gives 15 · 12 = 180.
    const Case cases[] = {
        {Look::Classic, kDefaultClock, 0, -180},
        {Look::Makeup, kDefaultClock, 0, 0},
        {Look::Classic, kDefaultClock, -1, -1.0 * 360 / 28 - 180},
        {Look::Makeup, kDefaultClock, -1, -1.0 * 360 / 28},
        {Look::Classic, kDefaultClock, 7, -90},
        {Look::Makeup, ns::Array{5, 5, 10, 10}, 15, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        hometest::storeRecord(c.clock, c.index);
        auto clock = show(c.look);
        ASSERT_TRUE(clock->arrowView());
        EXPECT_TRUE(sameAngle(arrowDegrees(*clock), c.degrees));
        EXPECT_EQ(clock->arrowView()->center(), (ui::Point{160, 130})) << "turned about its middle";
        EXPECT_EQ(
            clock->arrowView()->image(),
            ui::Image::named(c.look == Look::Makeup ? "cos_calendar_arrow" : "calendar_arrow"));
    }
    // The classic arrow turns when the clock is drawn: a new clock waits for the window's pass.
    EXPECT_NEAR(-1.0 * 360 / 28 - 180, -192.857, 1e-3);
    hometest::storeRecord(kDefaultClock, 7);
    Skin::useClassic();
    // The fresh clock is added straight into the view, so its arrow keeps the identity transform
    // until the loop is drained.
    auto fresh = BaseClockView::clockWithClassName("ClockView", ui::Rect(0, 0, 320, 305));
    host->view()->addSubview(fresh);
    EXPECT_TRUE(fresh->arrowView()->transform().isIdentity());
    ns::testing::drainMainLoop();
    EXPECT_TRUE(sameAngle(arrowDegrees(*fresh), -90));
}

TEST_F(ClockTest, a_record_without_days_on_its_clock_leaves_only_the_face)
{
    struct Case {
        const char* what;
        std::optional<ns::Array> clock;
        bool stored = true;
    };
    // Each of these records leaves no days on the clock; the negative segment does so even though
    // its four values sum to 28.
    const Case cases[] = {
        {"segments of no day", ns::Array{0, 0, 0, 0}},
        {"no segments", ns::Array{}},
        {"no clock data", std::nullopt},
        {"a negative segment", ns::Array{5, -4, 10, 17}},
        {"no record", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each time so that the last case really runs with no stored record.
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey("system_men");
        if (c.stored)
            hometest::storeRecord(c.clock, 3);
        // Both with and without an account, the empty clock shows no button and no texts.
        for (bool registered : {true, false}) {
            hometest::setRegistered(registered);
            auto classic = show(Look::Classic);
            EXPECT_EQ(classic->cycleLength(), 0);
            EXPECT_TRUE(classic->circleArray().empty());
            EXPECT_EQ(classic->clockRadius(), 0);
            EXPECT_FALSE(classic->arrowView());
            EXPECT_FALSE(classic->upperLabel());
            EXPECT_FALSE(classic->loginButton());
            EXPECT_FALSE(automation::findByClass("LegendView"));
            // Only the grey ring round the middle and the line, drawn without a dot.
            ASSERT_EQ(classic->subviews().size(), 2u);
            auto ring = std::dynamic_pointer_cast<ZolCircleView>(classic->subviews()[0]);
            ASSERT_TRUE(ring);
            // A 176-point square centred on the clock's middle: 72 + 88 = 160 and 42 + 88 = 130.
            EXPECT_EQ(ring->frame(), ui::Rect(72, 42, 176, 176));
            EXPECT_EQ(classic->subviews()[1]->frame(), ui::Rect(40, 270, 240, 1));
            const ui::ImageRef screen = automation::renderScreenImage();
            ASSERT_TRUE(screen);
            // (160, 25) is where day 0's dot centre would be, so the period colour must be absent
            // there, even within a tolerance of 40.
            const ui::Point top = classic->convertPoint(ui::Point{160, 25}, nullptr);
            EXPECT_FALSE(
                uitest::near(uitest::pixelAt(screen, top.x, top.y), uitest::rgb(243, 99, 0), 40));

            auto makeup = show(Look::Makeup);
            EXPECT_TRUE(arcsOf(*makeup).empty());
            ASSERT_EQ(makeup->subviews().size(), 1u);
            auto face = std::dynamic_pointer_cast<ui::ImageView>(makeup->subviews()[0]);
            ASSERT_TRUE(face);
            EXPECT_EQ(face->image(), ui::Image::named("cos_base"));
            EXPECT_EQ(face->center(), (ui::Point{160, 130}));
        }
    }
}

TEST_F(ClockTest, without_an_account_a_login_button_stands_for_the_texts_and_the_arrow)
{
    hometest::storeRecord(kDefaultClock, -1);
    // None of these stored values (absent, 0 or 2) counts as having an account here.
    for (const ns::Value& registered : {ns::Value(), ns::Value(0), ns::Value(2)}) {
        Utility::setUD("register_ok", registered);
        for (Look look : {Look::Classic, Look::Makeup}) {
            auto clock = show(look);
            for (const ui::ViewRef& hidden :
                 {ui::ViewRef(clock->upperLabel()), ui::ViewRef(clock->lowerLabel()),
                  ui::ViewRef(clock->dateLabel()), ui::ViewRef(clock->arrowView())}) {
                EXPECT_TRUE(hidden->isHidden());
            }
            EXPECT_FALSE(automation::findByText("月经周期第0天"));
            // Centred, 20 points above the middle of the 305-point clock.
            auto button =
                std::dynamic_pointer_cast<ui::Button>(automation::findByText("未登录/未创建账号"));
            ASSERT_TRUE(button);
            EXPECT_EQ(button, clock->loginButton());
            // Half of 305 is 152.5; 20 above is 132.5 = 82.5 + 100 / 2, and 90 + 140 / 2 = 160
            // centres it across.
            EXPECT_EQ(button->frame(), ui::Rect(90, 82.5, 140, 100));
            EXPECT_EQ(button->titleColorForState(ui::kControlStateNormal), ui::Color::blackColor());
            EXPECT_EQ(button->titleLabel()->font(), ui::Font::boldSystemFont(17));
            // The days and the legend stay.
            EXPECT_TRUE(onScreen(automation::findByClass("LegendView")));
            if (look == Look::Makeup) {
                EXPECT_TRUE(onScreen(arcsOf(*clock).at(0)));
                ASSERT_FALSE(
                    automation::renderScreen(hometest::screenPath("clock-makeup-logged-out")));
            }

            // One tap must run the host's block once.
            const int before = host->loginTaps;
            ASSERT_TRUE(automation::tapText("未登录/未创建账号"));
            EXPECT_EQ(host->loginTaps, before + 1);
        }
    }
    // The classic dots are still drawn.
    auto clock = show(Look::Classic);
    const ui::Point first = dotCentre(*clock, 0);
    EXPECT_TRUE(uitest::near(uitest::pixelAt(automation::renderScreenImage(), first.x, first.y),
                             uitest::rgb(243, 99, 0), 4));
    ASSERT_FALSE(automation::renderScreen(hometest::screenPath("clock-logged-out")));

    // A clock without a block takes the tap and does nothing.
    clock->setLoginButtonBlock(nullptr);
    EXPECT_TRUE(automation::tapText("未登录/未创建账号"));

    // With an account the button is made but never shown.
    hometest::setRegistered(true);
    clock = show(Look::Classic);
    ASSERT_TRUE(clock->loginButton());
    // The button exists but is not in the view tree.
    EXPECT_FALSE(clock->loginButton()->superview());
    EXPECT_FALSE(clock->arrowView()->isHidden());
    EXPECT_TRUE(automation::findByText("月经周期第0天"));
}

TEST_F(ClockTest, the_date_follows_the_language_and_the_legend_the_screen_height)
{
    hometest::storeRecord(kDefaultClock, 2);
    {
        // Language and locale both change the texts; zh-Hans is set back before the locale scope
        // ends.
        hometest::setLanguage("en");
        ns::Locale::ScopedCurrent english(ns::Locale("en_US"));
        auto clock = show(Look::Classic);
        EXPECT_EQ(clock->dateLabel()->text(), "Jun 01 2015");
        EXPECT_EQ(clock->upperLabel()->text(), "Cycle day 3");
        hometest::setLanguage("zh-Hant");
        clock = show(Look::Classic);
        EXPECT_EQ(clock->dateLabel()->text(), "2015年06月01日");
        EXPECT_EQ(clock->upperLabel()->text(), "月經週期第3天");
        hometest::setLanguage("zh-Hans");
    }

    struct Case {
        ui::Size screen;
        double legendTop;
        double clockTop;
    };
    // The legend moves down by the same 20 points as the clock on the tall screen.
    const Case cases[] = {
        {ui::Screen::kShortScreenSize, 250, 0},
        {ui::Screen::kTallScreenSize, 270, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legendTop);
        ui::Screen::mainScreen()->setSize(c.screen);
        for (Look look : {Look::Classic, Look::Makeup}) {
            auto clock = show(look);
            EXPECT_EQ(clock->frame(), ui::Rect(0, c.clockTop, 320, 305));
            auto legend = automation::findByClass("LegendView");
            ASSERT_TRUE(legend);
            EXPECT_EQ(legend->frame(), ui::Rect(40, c.legendTop, 240, 40));
            // The line is found as the clock's only direct child one point high.
            auto line = automation::findView([&](const ui::View& view) {
                return view.superview() == clock && view.frame().size.height == 1;
            });
            if (look == Look::Classic) {
                ASSERT_TRUE(line);
                EXPECT_EQ(line->frame(), ui::Rect(40, c.legendTop, 240, 1));
                EXPECT_EQ(line->backgroundColor(), ClockView::ringColor());
            } else {
                EXPECT_FALSE(line) << "the makeup clock has no line";
            }
        }
    }
}

TEST_F(ClockTest, todays_makeup_arc_moves_five_points_away_from_the_middle)
{
    std::vector<std::string> slopes;
    // Collects the "slope k" log lines while the cases run; the previous sink is put back at the
    // end.
    const ns::LogSink previous = ns::setLogSink([&](std::string_view line) {
        if (line.starts_with("slope k : "))
            slopes.emplace_back(line);
    });
    struct Case {
        int64_t index;
        const char* slope;
    };
    const Case cases[] = {
        {0, "slope k : 0.000000"},
        {7, "slope k : 0.204545"},
        {10, nullptr},
        {14, "slope k : 0.000000"},
        {25, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        hometest::storeRecord(kDefaultClock, c.index);
        slopes.clear();
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        auto clock = show(Look::Makeup);
        // On the short screen the clock's frame is (0, 0, 320, 305), so its centre in the
        // superview is (160, 152.5), the middle the offsets below are measured from.
        ASSERT_EQ(clock->center(), (ui::Point{160, 152.5}));
        const auto arcs = arcsOf(*clock);
        const std::vector<ui::Point> corners = clock->circleArray();
        const double r = clock->clockRadius();
        for (size_t day = 0; day < arcs.size(); ++day) {
            const ui::Point dot{corners[day].x + r, corners[day].y + r};
            const ui::Point placed = arcs[day]->center();
            // Every day but today sits exactly on its dot.
            if (static_cast<int64_t>(day) != c.index) {
                EXPECT_NEAR(placed.x, dot.x, 1e-9) << "day " << day;
                EXPECT_NEAR(placed.y, dot.y, 1e-9) << "day " << day;
                continue;
            }
            // Along the line from the clock's middle (in its superview) through the dot.
            const double dx = placed.x - dot.x;
            const double dy = placed.y - dot.y;
            const double ox = dot.x - 160;
            const double oy = dot.y - 152.5;
            // The move is 5 points long, parallel to the line from the middle (zero cross product)
            // and outwards (positive dot product).
            EXPECT_NEAR(std::hypot(dx, dy), 5, 1e-9);
            EXPECT_NEAR(dx * oy - dy * ox, 0, 1e-9);
            EXPECT_GT(dx * ox + dy * oy, 0) << "outwards";
        }
        // Each show logs exactly one slope; cases with no expected text check only the count.
        ASSERT_EQ(slopes.size(), 1u);
        if (c.slope) {
            EXPECT_EQ(slopes[0], c.slope);
        }
    }
    // Day 0 sits straight above the middle: it moves straight up.
    hometest::storeRecord(kDefaultClock, 0);
    auto clock = show(Look::Makeup);
    const double r = clock->clockRadius();
    // Day 0's dot centre is at y = 130 - 110 = 20, so moving 5 straight up puts the arc at y = 15
    // while x stays exactly 160.
    EXPECT_EQ(arcsOf(*clock)[0]->center().x, 160);
    EXPECT_NEAR(arcsOf(*clock)[0]->center().y, 130 - 110 - 5, 1e-9);
    EXPECT_NEAR(clock->circleArray()[0].y + r, 20, 1e-9);
    ns::setLogSink(previous);
}
