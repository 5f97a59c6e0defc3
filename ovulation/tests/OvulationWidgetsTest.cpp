/*
 * Checks four ovulation widgets on their own: the rounded row backgrounds by rendering them and
 * sampling pixels, the mucus cell's tick image, the icon row's layout and the tags it reports
 * through a recording delegate, and the reminder scheduler's fire dates under a manual clock. Each
 * test starts with ovutest::resetToolkit so state from an earlier test does not carry over.
 * Showcase puts a view alone on screen and waits for idle before any render or tap, and Taps
 * collects whatever the icon row reports.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "ovulation/CervixStatusCell.h"
#include "ovulation/CustomCellBackgroundView.h"
#include "ovulation/MoreFunctionsIconObj.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/MoreFuntionsIconCell.h"
#include "ovulation/MoreNotification.h"
#include "support/OvulationTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/LocalNotification.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

namespace {

// Shows the view alone on a white screen.
class Showcase {
public:
    // Members are initialized in declaration order before this body runs, so controller and window
    // already exist here; waiting for idle lets layout and drawing finish before the caller
    // renders or taps.
    explicit Showcase(const ui::ViewRef& content)
    {
        controller->view()->setBackgroundColor(ui::Color::whiteColor());
        controller->view()->addSubview(content);
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        automation::waitForIdle();
    }
    // Hides the window when the showcase leaves scope, so it does not stay on screen after the
    // test.
    ~Showcase() { window->setHidden(true); }

    std::shared_ptr<ui::ViewController> controller = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
};

// Records every tag the icon row passes to comeToDetailView, in call order.
class Taps : public MoreFuntionsIconCellDelegate {
public:
    void comeToDetailView(int tag) override { tags.push_back(tag); }
    std::vector<int> tags;
};

} // namespace

TEST(OvulationWidgets, cell_backgrounds_round_the_ends_of_a_section_by_the_row_place)
{
    ovutest::resetToolkit();
    // A section of three rows, then a single row, in the mucus screen's grey.
    auto table = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 568));
    // Fill and border come from the widget's own colour helper, so the probes compare against the
    // same 224 grey the rows paint.
    const ui::Color grey = MoreFunctionsTool::getColorFromRed(224, 224, 224, 1);
    const ui::Color border = MoreFunctionsTool::getColorFromRed(150, 150, 150, 1);
    // The fourth row gets position 7, which is none of the three named places; the probes below
    // expect it to round its top and bottom corners like a lone row.
    const int positions[] = {CustomCellBackgroundView::kTop, CustomCellBackgroundView::kMiddle,
                             CustomCellBackgroundView::kBottom, 7};
    // Rows 0 to 2 meet at y 80 and 120 to form one section; the last row starts at 200, leaving a
    // gap so it stands apart.
    const double tops[] = {40, 80, 120, 200};
    for (int i = 0; i < 4; ++i) {
        auto row = std::make_shared<CustomCellBackgroundView>(ui::Rect(10, tops[i], 300, 40));
        row->setFillColor(grey);
        row->setBorderColor(border);
        row->setPosition(positions[i]);
        // The row must not report itself opaque, otherwise the white behind could not show through
        // its cut corners.
        EXPECT_FALSE(row->isOpaque());
        table->addSubview(row);
    }
    Showcase shown(table);
    ui::ImageRef image = automation::renderScreenImage();
    ASSERT_TRUE(image);
    ovutest::render("ovulation-cell-backgrounds");

    const cg::Pixel white = rgb(255, 255, 255);
    const cg::Pixel fill = rgb(224, 224, 224);
    struct Probe {
        const char* what;
        double x;
        double y;
        cg::Pixel expected;
    };
    // Corner probes sit about one point inside the row's edge: a rounded corner leaves the white
    // screen there, while a square one shows the fill.
    const Probe probes[] = {
        {"top row: rounded top-left corner", 11, 41, white},
        {"top row: square bottom-left corner", 11.5, 78.5, fill},
        {"top row: middle", 160, 60, fill},
        {"middle row: square corners", 11.5, 81.5, fill},
        {"bottom row: square top corner", 11.5, 121.5, fill},
        {"bottom row: rounded bottom-right corner", 309, 159, white},
        {"single row: rounded top-left corner", 11, 201, white},
        {"single row: rounded bottom-left corner", 11, 239, white},
        {"single row: middle", 160, 220, fill},
    };
    // Each probe must come within 12 of its expected colour; the streamed label names the probe
    // that failed.
    for (const Probe& probe : probes)
        EXPECT_TRUE(near(pixelAt(image, probe.x, probe.y), probe.expected, 12)) << probe.what;
    // No line between the top row and the middle one beyond the top row's own bottom line: the
    // middle row draws no top line.
    EXPECT_TRUE(near(pixelAt(image, 160, 80.5), fill, 12)) << "the middle row has no top line";
}

TEST(OvulationWidgets, the_mucus_row_carries_its_tick_on_the_right)
{
    ovutest::resetToolkit();
    // The tick view must sit at x 254 inside the content view, 39 points square, and hold an
    // image; "more_right" only labels a failure.
    CervixStatusCell cell(ui::TableViewCellStyle::Default, "cell");
    ASSERT_TRUE(cell.statusImgView());
    EXPECT_EQ(cell.statusImgView()->frame(), ui::Rect(254, 0, 39, 39));
    EXPECT_EQ(cell.statusImgView()->superview(), cell.contentView());
    EXPECT_TRUE(cell.statusImgView()->image()) << "more_right";
}

TEST(OvulationWidgets, an_icon_row_tags_its_icons_by_row_and_place_and_reports_taps)
{
    ovutest::resetToolkit();
    auto cell = std::make_shared<MoreFuntionsIconCell>("icons");
    cell->setFrame(ui::Rect(0, 0, 320, 100));
    const std::vector<std::shared_ptr<MoreFunctionsIconObj>> icons{
        std::make_shared<MoreFunctionsIconObj>("more_1_off", "more_1_on", "记录"),
        std::make_shared<MoreFunctionsIconObj>("more_2_off", "more_2_on", "提醒时间"),
        std::make_shared<MoreFunctionsIconObj>("more_8_off", "more_8_on", "排卵")};
    // Filling the same cell twice, first as row 5 and then as row 1, checks that reuse replaces
    // the earlier views: three icons give one button and one label each, so 6 views rather than
    // 12.
    cell->reuseTableViewCellWithModel(icons, 5);
    cell->reuseTableViewCellWithModel(icons, 1);
    ASSERT_EQ(cell->iconViews().size(), 6u) << "a reused row keeps only its new icons";

    auto taps = std::make_shared<Taps>();
    cell->setDelegate(taps);
    Showcase shown(cell);
    for (int i = 0; i < 3; ++i) {
        // Views alternate button then label, so icon i has its button at 2i and its title at 2i+1.
        auto button = std::dynamic_pointer_cast<ui::Button>(cell->iconViews()[2 * i]);
        auto title = std::dynamic_pointer_cast<ui::Label>(cell->iconViews()[2 * i + 1]);
        ASSERT_TRUE(button && title);
        // Buttons are 60 wide with 16 before each, so i = 0, 1, 2 gives x 16, 92 and 168; titles
        // sit at y 82, two below the button's bottom at 80.
        EXPECT_EQ(button->frame(), ui::Rect(16 * (i + 1) + 60 * i, 20, 60, 60));
        EXPECT_EQ(title->frame(), ui::Rect(16 * (i + 1) + 60 * i, 82, 60, 11));
        ASSERT_TRUE(automation::tap(button));
    }
    // Row 1 with places 0 to 2 must report tags 10, 11 and 12, in tap order.
    EXPECT_EQ(taps->tags, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(cell->iconViews()[3])->text(), "提醒时间");

    // Dropping the test's only shared_ptr to the delegate checks that a tap still goes through
    // when nothing is left to report to.
    taps.reset();
    EXPECT_TRUE(automation::tap(cell->iconViews()[0])) << "a row whose delegate is gone";
}

TEST(OvulationWidgets, a_single_reminder_fires_today_while_its_time_is_ahead_else_tomorrow)
{
    ovutest::resetToolkit();
    // The Shanghai zone makes localDate and the scheduled fire dates use the same wall clock.
    ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
    ns::testing::ManualClock clock(ns::testing::localDate(2015, 3, 7, 8, 0));
    auto application = ui::Application::sharedApplication();
    // Starting with no scheduled notifications means the count below sees only this test's.
    application->cancelAllLocalNotifications();

    // At 8:00, 8:54 is still ahead, so it must fire today; passing true makes it repeat daily.
    ASSERT_TRUE(MoreNotification::NotificationThisTime("8:54", true));
    clock.set(ns::testing::localDate(2015, 3, 7, 21, 0));
    // At 21:00, 20:24 has already passed, so it must fire on March 8 instead, and with false it
    // does not repeat.
    ASSERT_TRUE(MoreNotification::NotificationThisTime("20:24", false));
    // A text that is not a time must fail and schedule nothing, which keeps the count at 2.
    EXPECT_FALSE(MoreNotification::NotificationThisTime("soon", true));

    auto scheduled = application->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].fireDate(), ns::testing::localDate(2015, 3, 7, 8, 54));
    EXPECT_EQ(scheduled[0].repeatInterval(), ui::LocalNotification::RepeatInterval::Day);
    EXPECT_EQ(scheduled[1].fireDate(), ns::testing::localDate(2015, 3, 8, 20, 24));
    EXPECT_EQ(scheduled[1].repeatInterval(), ui::LocalNotification::RepeatInterval::None);
    EXPECT_EQ(scheduled[1].alertAction(), "Pelloquin基础体温提醒");
    EXPECT_EQ(scheduled[1].soundName(), ui::LocalNotification::kDefaultSoundName);
    // The body is checked only by its prefix: rfind from position 0 returns 0 only when the text
    // starts with it.
    EXPECT_EQ(scheduled[1].alertBody().rfind("基础体温 ", 0), 0u);
}
