/*
 * Tests the help page and the app recommendation page, each pushed over a fresh tab root with the
 * tab bar hidden. A subclass of the help controller keeps a per-row tally of how often the table
 * asks it for a cell. This lets the first test tell exactly which rows each tap rebuilds. A topic
 * counts as open when its row's detail label has text. The help page is also made by class name
 * and opened already on a topic, and the recommendation page is checked for its eight sample rows
 * and for ignoring taps.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Format.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "settings/HelpController.h"
#include "settings/RecommendController.h"
#include "support/SettingsTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/SegmentedControl.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;

namespace {

// The help page counting the cells it makes, by row: a reloaded row is made again.
class CountingHelp : public HelpController {
public:
    using HelpController::HelpController;
    // Each call adds one to the row's tally before handing off to the real page. After a tap, the
    // map's keys are exactly the rows rebuilt, and rows never asked for are absent rather than
    // zero.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& path) override
    {
        ++made[path.row];
        return HelpController::cellForRowAtIndexPath(tableView, path);
    }
    std::map<int, int> made;
};

class HelpPagesTest : public settingstest::ScreenTest {
protected:
    // The page pushed over a plain tab root with the tab bar hidden, as its openers do.
    template <class Page> void push(const std::shared_ptr<Page>& page)
    {
        openTab(std::make_shared<ZolViewController>());
        tabs[1]->hideTabbar();
        tabs[1]->pushViewController(page, true);
        // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
        // after a failure here.
        ASSERT_TRUE(automation::waitForIdle());
    }

    std::shared_ptr<ui::TableViewCell> cell(ui::TableView& table, int row)
    {
        return table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    // The rows whose topic shows its text.
    std::vector<int> openRows(ui::TableView& table)
    {
        std::vector<int> rows;
        // Scans rows 0 to 4, the five topics the first test checks the table for.
        for (int row = 0; row < 5; ++row) {
            if (!cell(table, row)->detailTextLabel()->text().empty())
                rows.push_back(row);
        }
        return rows;
    }
};

} // namespace

TEST_F(HelpPagesTest, help_topics_open_one_at_a_time)
{
    // The counting subclass is built with the help page's own interface file name, so it loads the
    // same table as the real page.
    auto help = std::make_shared<CountingHelp>(std::string(HelpController::kNibName));
    push(help);
    // The cast yields null unless the interface file's table is the themed table type, and the
    // next assertion reports that case.
    auto table = std::dynamic_pointer_cast<UITableViewEx>(help->tv());
    ASSERT_TRUE(table) << "the interface file's themed table";
    EXPECT_TRUE(help->navigationItem()->hidesBackButton());
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    // On a fresh page nothing is open: the open index holds the no-topic value and no row shows
    // detail text.
    EXPECT_EQ(help->detailContentIndex(), HelpController::kNoTopic);
    EXPECT_TRUE(openRows(*table).empty());

    auto closed = cell(*table, 1);
    EXPECT_EQ(closed->textLabel()->text(), "二、怎么测基础体温？");
    EXPECT_EQ(closed->textLabel()->font(), ui::Font::boldSystemFont(16));
    EXPECT_EQ(closed->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    // A closed row has the standard 44-point height; the open height is checked after the taps.
    EXPECT_EQ(help->heightForRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0)), 44);

    // The first tap opens the topic, reloading only its row; a second closes it; another row
    // switches the open topic.
    struct Tap {
        int row;
        std::vector<int> open;
        std::vector<int> reloaded;
    };
    // Each entry gives the row tapped, the rows open afterwards and the rows rebuilt. In the last
    // entry topic 3 is open and row 1 is tapped. Row 1 is rebuilt to open and row 3 to close, so
    // the tally holds keys 1 and 3, and only row 1 shows text.
    const Tap taps[] = {{0, {0}, {0}}, {0, {}, {0}}, {3, {3}, {3}}, {1, {1}, {1, 3}}};
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.row);
        // Waiting first lets pending layout finish, so cells made for the previous step are not
        // counted against this tap once the tally is cleared.
        automation::waitForIdle();
        help->made.clear();
        ASSERT_TRUE(automation::selectRow(table, ui::IndexPath::forRow(tap.row, 0)));
        automation::waitForIdle();
        std::vector<int> reloaded;
        for (const auto& [row, count] : help->made)
            reloaded.push_back(row);
        for (int row : tap.reloaded)
            EXPECT_TRUE(help->made.contains(row)) << "row " << row << " reloaded";
        // Checking the size as well as each expected key makes any extra rebuilt row fail the
        // step, such as a reload of all five.
        EXPECT_EQ(help->made.size(), tap.reloaded.size()) << "no other row";
        EXPECT_EQ(openRows(*table), tap.open);
    }

    // The open row shows its text in black under a 14-point title, and is as tall as the text.
    auto open = cell(*table, 1);
    EXPECT_EQ(open->detailTextLabel()->text(), help->contents()[1]);
    EXPECT_EQ(open->detailTextLabel()->textColor(), ui::Color::blackColor());
    EXPECT_EQ(open->textLabel()->font(), ui::Font::systemFont(14));
    EXPECT_EQ(open->accessoryType(), ui::TableViewCellAccessoryType::None);
    // The expected height is measured the way the page must measure it: 14-point system font,
    // wrapped in a box 300 wide with room for 3000 points of text. The page's row is that height
    // plus 50.
    const double textHeight = cg::sizeWithFont(help->contents()[1], ui::Font::systemFont(14),
                                               ui::Size{300, 3000}, ui::LineBreakMode::WordWrap)
                                  .height;
    EXPECT_EQ(help->heightForRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0)), textHeight + 50);
    writeScreen("help");

    // Topics 4 and 5 share their text.
    EXPECT_EQ(help->contents()[3], help->contents()[4]);

    // Close: the tab bar back, the page gone.
    auto close = help->navigationItem()->rightBarButtonItems().back();
    // The close item is the last right bar item, and its custom view is what receives the tap.
    ASSERT_TRUE(automation::tap(close->customView()));
    automation::waitForIdle();
    // Closing pops back to the plain root that push placed at the bottom of the tab's stack.
    EXPECT_EQ(topScreen(), tabs[1]->viewControllers().front());
    EXPECT_TRUE(tabbarShown());
    expectNoMisses();
}

TEST_F(HelpPagesTest, a_help_page_opened_on_a_topic_shows_it_at_once)
{
    // Made by class name, as a screen that offers the page would make it.
    auto help = std::dynamic_pointer_cast<HelpController>(
        ZolViewController::controllerInstance("HelpController"));
    ASSERT_TRUE(help);
    // The topic index is set before the push, so the page must open topic 2 while loading, without
    // any tap.
    help->setDetailContentIndex(2);
    push(help);
    auto table = help->tv();
    ASSERT_TRUE(table);
    EXPECT_EQ(openRows(*table), std::vector<int>{2});
    EXPECT_EQ(cell(*table, 2)->textLabel()->text(), "三、怎么测宫颈黏液？");
    // The body text must be found among the views on screen, not only set on the cell.
    EXPECT_TRUE(automation::findByTextContaining("应用宫颈粘液观察法测定排卵期"));
}

TEST_F(HelpPagesTest, the_recommendation_page_lists_eight_sample_entries)
{
    // The typed form of controllerInstance returns the page as its own type, so no cast is needed
    // here.
    auto page = ZolViewController::controllerInstance<RecommendController>();
    push(page);
    auto table = page->tv();
    ASSERT_TRUE(table);
    ASSERT_TRUE(page->freePaidSegment());
    EXPECT_TRUE(automation::findByText("应用推荐"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 8);
    for (int row = 0; row < 8; ++row) {
        auto entry = cell(*table, row);
        EXPECT_EQ(entry->textLabel()->text(), ns::format("app %d", row));
        EXPECT_EQ(entry->detailTextLabel()->text(), ns::format("detail for app %d", row));
        // Every sample row carries the same icon.
        EXPECT_EQ(entry->imageView()->image(), ui::Image::named("close_green.png"));
    }
    EXPECT_EQ(page->view()->backgroundColor(), ui::Color::pattern(ui::Image::named("stripe_bg")));

    ASSERT_TRUE(automation::selectRow(table, ui::IndexPath::forRow(3, 0)));
    automation::waitForIdle();
    // Selecting a row pushes nothing, so the page stays on top.
    EXPECT_EQ(topScreen(), page) << "a tap does nothing";
    writeScreen("recommend");

    // Going back pops the page to the tab root, and the tab bar shows again.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_NE(topScreen(), page);
    EXPECT_TRUE(tabbarShown());
    expectNoMisses();
}
