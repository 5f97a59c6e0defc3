/*
 * Tests the pull-to-refresh table by showing a ListScreen in a window and driving simulated finger
 * drags across it. ListScreen is the table's data source, delegate and pull delegate, and it
 * records every row, scroll and pull callback it receives. Each test pulls the list down or up, or
 * turns refreshing or loading-more on and off from code. It then checks the header or footer
 * view's state, texts and arrow turn, the table's content inset and offset, and how many refresh
 * and load-more calls arrived. Animations are made instant and the fixture waits for idle after
 * each release, so every check sees settled values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/Testing.h"
#include "framework/LoadMoreTableFooterView.h"
#include "framework/MessageInterceptor.h"
#include "framework/PullRefreshTableView.h"
#include "framework/UIView+RZ.h"
#include "framework/VaultRefreshTableHeaderView.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Automation.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/Screen.h"
#include "uikit/TouchDriver.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// The header sits wholly above the content with this height, at y -400. For a short list the
// footer starts at this y.
constexpr double kTableHeight = 400;

// A news list as the news screens are: the table's data source, delegate and pull delegate,
// keeping what it hears.
class ListScreen : public ui::ViewController,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate,
                   public PullRefreshTableViewDelegate {
public:
    // The base loadView must run first so that view() exists for the table to be added to. The
    // table is 320 wide and kTableHeight tall.
    void loadView() override
    {
        ui::ViewController::loadView();
        table = std::make_shared<PullRefreshTableView>(ui::Rect(0, 0, 320, kTableHeight));
        view()->addSubview(table);
        // The screen is handed over as all three interfaces, so it needs a shared pointer to
        // itself of its own type.
        auto self = std::dynamic_pointer_cast<ListScreen>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        // Screens hand the table their delegate as to any table.
        ui::TableView* plain = table.get();
        plain->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        // The pull delegate gets only the refresh and load-more triggers counted below.
        table->setPullDelegate(std::static_pointer_cast<PullRefreshTableViewDelegate>(self));
    }

    // The row count is read again on each reload, so a test can change rows and call reloadData to
    // grow the list.
    int numberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& path) override
    {
        // Cells are reused under one identifier and made only when none is free to reuse.
        auto cell = tableView.dequeueReusableCellWithIdentifier("Article");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Article");
        // Rows are numbered from 1 in their text, so row 0 reads 1.
        cell->textLabel()->setText(ns::format("经期护理小知识 %d", path.row + 1));
        return cell;
    }
    // Each row is 50 points tall, so 20 rows make 1000 points of content and 2 rows make 100.
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override
    {
        // Counted so a test can prove row-height questions still reach the screen behind the
        // table's interceptor.
        ++heightQuestions;
        return 50;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override
    {
        selected.push_back(path.row);
    }
    // Both vectors grow together, one entry per scroll. Entry i holds the offset and the header's
    // state at the moment the screen heard that scroll.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override
    {
        // While pulling down the offset is negative; a 66-point pull records -66.
        scrolls.push_back(scrollView.contentOffset().y);
        headerStates.push_back(header()->state());
    }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { ++dragsBegun; }
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override { ++dragsEnded; }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { ++decelerationsEnded; }

    void pullRefreshTableViewDidTriggerRefresh(PullRefreshTableView&) override { ++refreshes; }
    void pullRefreshTableViewDidTriggerLoadMore(PullRefreshTableView&) override { ++loadMores; }

    std::shared_ptr<VaultRefreshTableHeaderView> header() const
    {
        // Finds the header by its class among the table's views; the tests assert that it is
        // found.
        return rz::descendantOrSelfWithClass<VaultRefreshTableHeaderView>(*table);
    }
    std::shared_ptr<LoadMoreTableFooterView> footer() const
    {
        return rz::descendantOrSelfWithClass<LoadMoreTableFooterView>(*table);
    }

    std::shared_ptr<PullRefreshTableView> table;
    int rows = 20;
    int refreshes = 0;
    int loadMores = 0;
    int heightQuestions = 0;
    int dragsBegun = 0;
    int dragsEnded = 0;
    int decelerationsEnded = 0;
    std::vector<int> selected;
    std::vector<double> scrolls;
    std::vector<PullState> headerStates;
};

// A half turn leaves -1 on both diagonal entries of the transform. The small tolerance absorbs the
// rounding of a rotation by pi.
bool halfTurned(const ui::Layer& arrow)
{
    ui::AffineTransform turn = arrow.affineTransform();
    return std::abs(turn.a + 1) < 1e-9 && std::abs(turn.d + 1) < 1e-9;
}

// The arrow is upright when both diagonal entries are 1, as in the identity transform.
bool upright(const ui::Layer& arrow)
{
    ui::AffineTransform turn = arrow.affineTransform();
    return std::abs(turn.a - 1) < 1e-9 && std::abs(turn.d - 1) < 1e-9;
}

// The shown text of a pull text, in the test bundle's language.
std::string shown(const char* text)
{
    return pullrefresh::pullText(text);
}

class PullRefreshTableViewTest : public ::testing::Test {
protected:
    // Instant animations let waitForIdle return with every spring-back and inset change already
    // applied.
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        automation::setInstantAnimations(true);
    }

    // Each call builds a new screen and window, so every loop case starts from an untouched list.
    // rows is set before the window shows, so the first load already sees it.
    void show(int rows)
    {
        screen = std::make_shared<ListScreen>();
        screen->rows = rows;
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        automation::waitForIdle();
    }

    // A finger put down on the list and moved by `dy` points (down is positive), held there.
    void pullAndHold(ui::TouchDriver& finger, double dy)
    {
        // Pulls down start at y 100 and pulls up at y 300, so a 90-point pull down ends at 190 and
        // a 70-point pull up ends at 230.
        ui::Point start{160, dy > 0 ? 100.0 : 300.0};
        finger.touchDown(start);
        // The finger moves in ten equal moves, so a 65-point pull moves 6.5 points each time. The
        // tests expect the offset to match the finger's full distance exactly.
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            finger.touchMove(ui::Point{start.x, start.y + dy * i / steps});
    }

    void pull(double dy)
    {
        // The finger is lifted and the loop waits for idle, so the release and any refresh it
        // starts have settled on return.
        ui::TouchDriver finger(window);
        pullAndHold(finger, dy);
        finger.touchUp();
        automation::waitForIdle();
    }

    std::shared_ptr<ListScreen> screen;
    std::shared_ptr<ui::Window> window;
};

} // namespace

// The header arms only past 65 points, yet a release at exactly 65 still fires. At 64 nothing
// happens, at 65 it fires without showing the armed text, and at 66 it both arms and fires.
TEST_F(PullRefreshTableViewTest, a_pull_down_arms_beyond_65_and_fires_from_65)
{
    struct Case {
        double distance;
        bool armed;
        bool fires;
    };
    for (const Case& c : {Case{64, false, false}, Case{65, false, true}, Case{66, true, true}}) {
        SCOPED_TRACE(c.distance);
        show(20);
        auto header = screen->header();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->frame(), ui::Rect(0, -kTableHeight, 320, kTableHeight));

        ui::TouchDriver finger(window);
        pullAndHold(finger, c.distance);
        EXPECT_EQ(screen->table->contentOffset().y, -c.distance);
        EXPECT_EQ(header->state(), c.armed ? PullState::Pulling : PullState::Normal);
        EXPECT_EQ(header->statusLabel()->text(),
                  shown(c.armed ? "释放立即刷新..." : "下拉刷新..."));
        EXPECT_TRUE(c.armed ? halfTurned(*header->arrowLayer()) : upright(*header->arrowLayer()));
        finger.touchUp();
        automation::waitForIdle();

        EXPECT_EQ(screen->refreshes, c.fires ? 1 : 0);
        EXPECT_EQ(screen->table->pullRefreshTableIsRefreshing(), c.fires);
        if (c.fires) {
            EXPECT_EQ(header->state(), PullState::Loading);
            EXPECT_EQ(header->statusLabel()->text(), shown("正在加载..."));
            EXPECT_TRUE(header->arrowLayer()->isHidden());
            EXPECT_TRUE(header->activityView()->isAnimating());
            // While loading, a top inset of 60 keeps the header's lower 60 points in view.
            EXPECT_EQ(screen->table->contentInset().top, 60);
            EXPECT_EQ(screen->table->contentOffset().y, -60) << "held open while loading";

            // A pull while loading fires nothing again.
            pull(80);
            EXPECT_EQ(screen->refreshes, 1);

            // The request ends: the list springs back to its idle look.
            screen->table->setPullRefreshTableIsRefreshing(false);
            automation::waitForIdle();
            EXPECT_EQ(header->state(), PullState::Normal);
            EXPECT_EQ(screen->table->contentInset().top, 0);
            EXPECT_EQ(screen->table->contentOffset().y, 0);
            EXPECT_FALSE(header->activityView()->isAnimating());
            EXPECT_FALSE(header->arrowLayer()->isHidden());
            EXPECT_TRUE(upright(*header->arrowLayer()));
        } else {
            EXPECT_EQ(header->state(), PullState::Normal);
            EXPECT_EQ(screen->table->contentInset().top, 0);
            EXPECT_EQ(screen->table->contentOffset().y, 0) << "springs back";
        }
    }
}

// A 90-point pull arms the header. Moving the finger back to y 140 leaves the list 40 points down,
// under the threshold, so the header disarms and the release fires nothing.
TEST_F(PullRefreshTableViewTest, a_pull_that_falls_back_below_the_threshold_disarms)
{
    show(20);
    auto header = screen->header();
    ui::TouchDriver finger(window);
    pullAndHold(finger, 90);
    EXPECT_EQ(header->state(), PullState::Pulling);
    finger.touchMove(ui::Point{160, 140});
    EXPECT_EQ(screen->table->contentOffset().y, -40);
    EXPECT_EQ(header->state(), PullState::Normal);
    EXPECT_TRUE(upright(*header->arrowLayer()));
    finger.touchUp();
    automation::waitForIdle();
    EXPECT_EQ(screen->refreshes, 0);
}

// Starting from code scrolls to -65, five points past the 60-point inset. The pull delegate gets
// no call.
TEST_F(PullRefreshTableViewTest, a_refresh_started_from_code_shows_the_header_and_tells_no_one)
{
    show(20);
    auto header = screen->header();
    screen->table->setPullRefreshTableIsRefreshing(true);
    automation::waitForIdle();
    EXPECT_EQ(screen->table->contentOffset().y, -65) << "scrolled to show the header";
    EXPECT_EQ(screen->table->contentInset().top, 60);
    EXPECT_EQ(header->state(), PullState::Loading);
    EXPECT_TRUE(header->activityView()->isAnimating());
    EXPECT_EQ(screen->refreshes, 0);

    // Turned on again it does not start again: a list back at its top stays there.
    screen->table->setContentOffset(ui::Point{0, 0});
    screen->table->setPullRefreshTableIsRefreshing(true);
    EXPECT_EQ(screen->table->contentOffset().y, 0);

    // Turning it off twice is harmless and still leaves the header in its idle state.
    screen->table->setPullRefreshTableIsRefreshing(false);
    screen->table->setPullRefreshTableIsRefreshing(false);
    automation::waitForIdle();
    EXPECT_EQ(header->state(), PullState::Normal);
    EXPECT_EQ(screen->refreshes, 0);
}

// With no date the update label is empty and the status label sits 10 points lower than with one.
// Ages count in whole units: 59 seconds shows 0 minutes, 3599 seconds shows 59 minutes, 3600 shows
// 1 hour, 86399 shows 23 hours and two days shows 2 days.
TEST_F(PullRefreshTableViewTest, the_header_says_how_long_ago_the_list_was_updated)
{
    // Dates are measured against this manual clock, so each age is exact.
    ns::testing::ManualClock clock;
    show(20);
    auto header = screen->header();
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "");
    EXPECT_EQ(header->statusLabel()->frame(), ui::Rect(0, kTableHeight - 38, 320, 20))
        << "lower without a date";

    struct Case {
        double secondsAgo;
        const char* format;
        long count;
    };
    for (const Case& c :
         {Case{59, "上次更新时间: %ld 分钟前", 0}, Case{3599, "上次更新时间: %ld 分钟前", 59},
          Case{3600, "上次更新时间: %ld 小时前", 1}, Case{86399, "上次更新时间: %ld 小时前", 23},
          Case{2 * 86400, "上次更新时间: %ld 天前", 2}}) {
        SCOPED_TRACE(c.secondsAgo);
        screen->table->setPullLastRefreshDate(clock.now().addingTimeInterval(-c.secondsAgo));
        EXPECT_EQ(header->lastUpdatedLabel()->text(), ns::format(shown(c.format), c.count));
        EXPECT_EQ(header->statusLabel()->frame(), ui::Rect(0, kTableHeight - 48, 320, 20));
    }

    // The text is rebuilt when a drag begins.
    screen->table->setPullLastRefreshDate(clock.now());
    // Two hours pass with no call to the table. The 20-point pull only begins a drag, well short
    // of the threshold, and that drag alone rebuilds the text.
    clock.advance(2 * 3600);
    pull(20);
    EXPECT_EQ(header->lastUpdatedLabel()->text(),
              ns::format(shown("上次更新时间: %ld 小时前"), 2L));
    screen->table->setPullLastRefreshDate(std::nullopt);
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "");
}

// Two rows make 100 points of content, so the footer sits at the table's bottom edge rather than
// at the content's end. A 70-point pull up arms it, and releasing loads more.
TEST_F(PullRefreshTableViewTest, a_short_list_keeps_its_footer_at_the_bottom_edge_and_loads_more)
{
    show(2); // 100 points of content in a 400-point table
    auto footer = screen->footer();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame(), ui::Rect(0, kTableHeight, 320, kTableHeight)) << "the bottom edge";
    EXPECT_EQ(footer->statusLabel()->text(), shown("上拉加载更多..."));
    // At rest the footer's arrow is half turned, pointing the other way from the header's. Arming
    // turns it upright.
    EXPECT_TRUE(halfTurned(*footer->arrowLayer()));

    ui::TouchDriver finger(window);
    pullAndHold(finger, -70);
    EXPECT_EQ(footer->state(), PullState::Pulling);
    EXPECT_EQ(footer->statusLabel()->text(), shown("释放加载更多..."));
    EXPECT_TRUE(upright(*footer->arrowLayer()));
    finger.touchUp();
    automation::waitForIdle();
    EXPECT_EQ(screen->loadMores, 1);
    EXPECT_EQ(screen->refreshes, 0);
    EXPECT_TRUE(screen->table->pullRefreshTableIsLoadingMore());
    EXPECT_EQ(footer->state(), PullState::Loading);
    // The bottom inset is 60 plus the 300 empty points under the content, 360 in all, so an offset
    // of 60 keeps the footer in view.
    EXPECT_EQ(screen->table->contentInset().bottom, 60 + (kTableHeight - 100))
        << "60 and the empty band";
    EXPECT_EQ(screen->table->contentOffset().y, 60) << "the footer stays in view";

    screen->table->setPullRefreshTableIsLoadingMore(false);
    automation::waitForIdle();
    EXPECT_EQ(screen->table->contentInset().bottom, 0);
    EXPECT_EQ(screen->table->contentOffset().y, 0);
    EXPECT_EQ(footer->state(), PullState::Normal);

    // More rows: the footer follows the end of the content.
    screen->rows = 20;
    screen->table->reloadData();
    automation::waitForIdle();
    // With 20 rows at 50 points each, the footer moves to 1000.
    EXPECT_EQ(rz::top(*footer), 20 * 50);
}

// The table puts an interceptor between itself and the screen's delegate. The pull views see each
// scroll first, and every scroll, drag, deceleration, row-height and selection call must still
// reach the screen.
TEST_F(PullRefreshTableViewTest,
       the_screen_still_gets_every_scroll_and_row_call_after_the_pull_views)
{
    show(20);
    EXPECT_NE(screen->table->delegate(), std::static_pointer_cast<ui::TableViewDelegate>(screen))
        << "the interceptor stands between";
    EXPECT_GT(screen->heightQuestions, 0);
    EXPECT_EQ(screen->table->rectForRowAtIndexPath(ui::IndexPath{0, 3}).size.height, 50);

    pull(80);
    EXPECT_EQ(screen->dragsBegun, 1);
    EXPECT_EQ(screen->dragsEnded, 1);
    ASSERT_FALSE(screen->scrolls.empty());
    // Each scroll reached the screen after the header had seen it.
    for (size_t i = 0; i < screen->scrolls.size(); ++i) {
        // Any scroll recorded past -65, other than one seen after loading began, must already show
        // the armed state. This proves the header handled that scroll before the screen did.
        if (screen->scrolls[i] < -65 && screen->headerStates[i] != PullState::Loading) {
            EXPECT_EQ(screen->headerStates[i], PullState::Pulling) << i;
        }
    }
    // The last scroll rests at -60, the held-open position while refreshing.
    EXPECT_EQ(screen->scrolls.back(), -60);
    screen->table->setPullRefreshTableIsRefreshing(false);

    ASSERT_TRUE(automation::selectRow(screen->table, ui::IndexPath{0, 2}));
    EXPECT_EQ(screen->selected, (std::vector<int>{2}));

    // A drag that ends out of range decelerates back; the screen hears the end of it too.
    pull(30);
    EXPECT_GE(screen->decelerationsEnded, 1);
}

// The header is shown idle at 50 points, armed after the finger moves to y 190 (90 points down),
// and loading after release. Each state is checked by its text and rendered against a stored
// screenshot.
TEST_F(PullRefreshTableViewTest, the_pull_header_shows_its_three_states)
{
    ns::testing::ManualClock clock;
    show(20);
    // A date 25 minutes old fills the update label in all three pictures.
    screen->table->setPullLastRefreshDate(clock.now().addingTimeInterval(-25 * 60));
    ui::TouchDriver finger(window);
    pullAndHold(finger, 50);
    EXPECT_TRUE(automation::findByText(shown("下拉刷新...")));
    EXPECT_FALSE(automation::renderScreen(fwtest::screenPath("pull_header_normal.png")));
    finger.touchMove(ui::Point{160, 190});
    EXPECT_TRUE(automation::findByText(shown("释放立即刷新...")));
    EXPECT_FALSE(automation::renderScreen(fwtest::screenPath("pull_header_pulling.png")));
    finger.touchUp();
    automation::waitForIdle();
    EXPECT_TRUE(automation::findByText(shown("正在加载...")));
    EXPECT_FALSE(automation::renderScreen(fwtest::screenPath("pull_header_loading.png")));
    // No image the pull views asked for by name went unfound.
    EXPECT_TRUE(ui::Image::missedNames().empty());
}

TEST_F(PullRefreshTableViewTest, the_pull_look_applies_to_both_views_and_falls_back_to_its_default)
{
    show(20);
    auto header = screen->header();
    auto footer = screen->footer();
    // The default background and text colors are shared by the header and footer.
    const ui::Color defaultBackground = ui::Color::rgb(226 / 255.0, 231 / 255.0, 237 / 255.0);
    const ui::Color defaultText = ui::Color::rgb(87 / 255.0, 108 / 255.0, 137 / 255.0);
    EXPECT_EQ(header->backgroundColor(), defaultBackground);
    EXPECT_EQ(footer->statusLabel()->textColor(), defaultText);
    // Label shadows use the text color at 0.1 alpha.
    EXPECT_EQ(header->lastUpdatedLabel()->shadowColor(), defaultText.withAlpha(0.1));
    EXPECT_EQ(footer->arrowLayer()->contents(), ui::Image::named("blueArrow.png"));

    ui::ImageRef arrow =
        fwtest::halves(ui::Size{30, 55}, ui::Color::redColor(), ui::Color::blueColor());
    // Each setter on the table reaches both the header and the footer.
    screen->table->setPullBackgroundColor(ui::Color::blackColor());
    screen->table->setPullTextColor(ui::Color::whiteColor());
    screen->table->setPullArrowImage(arrow);
    for (const ui::View* view :
         {static_cast<ui::View*>(header.get()), static_cast<ui::View*>(footer.get())})
        EXPECT_EQ(view->backgroundColor(), ui::Color::blackColor());
    EXPECT_EQ(header->statusLabel()->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(footer->statusLabel()->shadowColor(), ui::Color::whiteColor().withAlpha(0.1));
    EXPECT_EQ(header->arrowLayer()->contents(), arrow);
    EXPECT_EQ(footer->arrowLayer()->contents(), arrow);

    // Clearing the background and the arrow brings back their defaults. The text color was not
    // cleared, so it stays white.
    screen->table->setPullBackgroundColor(std::nullopt);
    screen->table->setPullArrowImage(nullptr);
    EXPECT_EQ(footer->backgroundColor(), defaultBackground);
    EXPECT_EQ(header->arrowLayer()->contents(), ui::Image::named("blueArrow.png"));
    EXPECT_EQ(header->statusLabel()->textColor(), ui::Color::whiteColor()) << "still set";
}
