// The keyword groups page inside the module's root, against the news stand-in: sections and rows
// of keyword buttons, folding, the failure with its retry button, and the tap on a keyword.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/StatusHUD.h"
#include "news/KeyWordsNewListViewController.h"
#include "news/NewsKeyWordCell.h"
#include "news/NewsKeyWordHeaderView.h"
#include "news/NewsListViewController.h"
#include "news/NewsSearchViewController.h"
#include "news/NewsViewController.h"
#include "support/NewsScreenTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/SegmentedControl.h"
#include "uikit/TableView.h"

using devserver::Reply;
using newstest::NewsScreenTest;

namespace automation = ui::testing;

namespace {

// Groups of 0, 1, 4 and 5 keywords.
const char* const kGroupsReply = R"({"status":0,"tag_list":[{"空组":[]},{"经期":["痛经"]},)"
                                 R"({"备孕":["排卵","叶酸","基础体温","LH试纸"]},)"
                                 R"({"健康":["饮食","运动","睡眠","情绪","体重"]}]})";

// Reaches the groups page through the module root; server, news, navigation, grid and the screen
// helpers come from NewsScreenTest.
class KeywordGroups : public NewsScreenTest {
protected:
    NewsSearchViewController& groups() { return *moduleRoot()->newsSearchViewController(); }
    ui::TableView& table() { return *groups().tableView(); }
    // The module opened and switched to the groups.
    void openGroups()
    {
        openModule();
        // The point falls in the segment that shows the groups, and waiting for idle lets the
        // switch finish before the test inspects the page.
        ASSERT_TRUE(automation::tapAt(moduleRoot()->segment(), ui::Point{40, 15}));
        automation::waitForIdle();
    }
    // Waits up to kNetworkWait for the page's model to hold count groups, then idles so the table
    // has caught up; it answers false on a timeout.
    bool waitForGroups(size_t count)
    {
        bool shown = ns::testing::runMainLoopUntil(
            [&] { return groups().keyWordsObj().size() == count; }, newstest::kNetworkWait);
        automation::waitForIdle();
        return shown;
    }
    // Answers nullptr when the table gives no NewsKeyWordCell at that index path.
    std::shared_ptr<NewsKeyWordCell> cellAt(int section, int row)
    {
        return std::dynamic_pointer_cast<NewsKeyWordCell>(
            table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }
    // The header shown for the section: its fold button carries the section.
    std::shared_ptr<NewsKeyWordHeaderView> headerOf(int section)
    {
        // Searches the shown views for a header whose fold button's tag equals the section, and
        // answers nullptr when none is shown.
        return std::dynamic_pointer_cast<NewsKeyWordHeaderView>(
            automation::findView([section](const ui::View& view) {
                auto header = dynamic_cast<const NewsKeyWordHeaderView*>(&view);
                return header && header->showDetailButton()->tag() == section;
            }));
    }
};

} // namespace

TEST_F(KeywordGroups, each_group_is_a_section_with_a_row_of_buttons_for_every_four_keywords)
{
    server.reply(news->path("tag_list"), Reply::json(kGroupsReply));
    openGroups();
    ASSERT_TRUE(waitForGroups(4));
    EXPECT_FALSE(StatusHUD::isVisible());
    EXPECT_EQ(table().numberOfSections(), 4);
    // Each row holds four keywords, so the rows are the count divided by four and rounded up: 0
    // gives 0, 1 and 4 give 1, and 5 gives 2.
    const int rows[] = {0, 1, 1, 2};
    for (int section = 0; section < 4; ++section) {
        EXPECT_EQ(table().numberOfRowsInSection(section), rows[section]) << section;
        EXPECT_EQ(table().rectForHeaderInSection(section).size.height, 40);
    }
    EXPECT_EQ(headerOf(3)->mainKeyWordButton()->currentTitle(), "健康");

    struct Row {
        int section;
        int row;
        std::vector<std::string> titles;
    };
    const Row shown[] = {
        {1, 0, {"痛经", "", "", ""}},
        {2, 0, {"排卵", "叶酸", "基础体温", "LH试纸"}},
        {3, 0, {"饮食", "运动", "睡眠", "情绪"}},
        {3, 1, {"体重", "", "", ""}},
    };
    for (const Row& row : shown) {
        auto cell = cellAt(row.section, row.row);
        ASSERT_TRUE(cell) << row.section << "/" << row.row;
        EXPECT_EQ(
            table().rectForRowAtIndexPath(ui::IndexPath::forRow(row.row, row.section)).size.height,
            55);
        for (int i = 0; i < NewsKeyWordCell::kButtonCount; ++i) {
            const auto& button = cell->keyWordsButtons()[size_t(i)];
            const bool blank = row.titles[size_t(i)].empty();
            // Buttons sit 73 points apart starting at x 20. For example, button 3 starts at 20 +
            // 73 * 3 = 239 and is 61 wide.
            EXPECT_EQ(button->frame(), ui::Rect(20 + 73 * i, 10, 61, 44));
            EXPECT_EQ(button->currentTitle().value_or(""), row.titles[size_t(i)]);
            // Slots past the last keyword are blank, disabled and have no background image.
            EXPECT_EQ(button->isEnabled(), !blank) << row.titles[0] << " " << i;
            EXPECT_EQ(button->currentBackgroundImage(),
                      blank ? nullptr : ui::Image::named("news_button_off"));
        }
    }
    writeScreen("news-keyword-groups.png");
    expectNoMisses();
}

TEST_F(KeywordGroups, only_the_fold_button_folds_and_unfolds_a_group)
{
    server.reply(news->path("tag_list"), Reply::json(kGroupsReply));
    openGroups();
    ASSERT_TRUE(waitForGroups(4));
    ASSERT_TRUE(automation::tap(headerOf(2)->mainKeyWordButton()));
    automation::waitForIdle();
    // Tapping the title leaves group 2 unfolded, with its single row.
    EXPECT_EQ(table().numberOfRowsInSection(2), 1) << "the title does nothing";

    struct Step {
        int rows;
        bool unfolded;
        const char* symbol;
    };
    // The first tap folds group 2 to no rows with the add symbol; the second unfolds it again with
    // the reduce symbol.
    const Step steps[] = {{0, false, "news_add"}, {1, true, "news_reduce"}};
    for (const Step& step : steps) {
        // The header is rebuilt after each tap, so it is looked up again each time rather than
        // kept.
        auto header = headerOf(2);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->showDetailButton()->tag(), 2);
        ASSERT_TRUE(automation::tap(header->showDetailButton()));
        automation::waitForIdle();
        EXPECT_EQ(table().numberOfRowsInSection(2), step.rows);
        EXPECT_EQ(groups().isUnfolds()[2], step.unfolded);
        EXPECT_EQ(table().numberOfRowsInSection(3), 2) << "the other groups stay";
        auto rebuilt = headerOf(2);
        ASSERT_TRUE(rebuilt);
        const auto symbol = rebuilt->showDetailButton()->currentImage();
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->size(), ui::Size(20, 20));
        EXPECT_EQ(rebuilt->showDetailButton()->imageView()->frame(), ui::Rect(20, 10, 20, 20))
            << step.symbol << ": in the middle of the button above its bottom 10 points";
        if (!step.unfolded)
            writeScreen("news-keyword-group-folded.png");
    }
}

TEST_F(KeywordGroups, a_failure_shows_the_error_and_a_retry_button_that_asks_again)
{
    // The failure comes after the list by date has shown: the two pages share the HUD.
    auto held = std::make_shared<newstest::Gate>();
    // The handler counts the request and holds its reply until the gate is released, then closes
    // without answering. This makes the failure arrive only after the list page has its 20
    // articles.
    server.handle(news->path("tag_list"), [held](const devserver::LoggedRequest&) {
        held->pass();
        return Reply::closeWithoutAnswer();
    });
    openGroups();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return moduleRoot()->newsListViewController()->newsArray().size() == 20; },
        newstest::kNetworkWait));
    held->release();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return groups().reLoadButton()->frame().size.height > 0; }, newstest::kNetworkWait));
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_EQ(StatusHUD::sharedView()->stringLabel()->text(), "网络异常.");
    const ui::Rect page = groups().view()->bounds();
    // The retry button spans the page's width, is 44 points tall, and its top sits at half the
    // page's height.
    EXPECT_EQ(groups().reLoadButton()->frame(),
              ui::Rect(0, page.size.height / 2, page.size.width, 44));
    EXPECT_TRUE(automation::findByText("点击这里,重新加载..."));
    writeScreen("news-keyword-groups-failed.png");

    auto gate = std::make_shared<newstest::Gate>();
    // The retry is held at a second gate, so the test can look at the page while the request is
    // still open.
    server.handle(news->path("tag_list"), [gate](const devserver::LoggedRequest&) {
        gate->pass();
        return Reply::json(kGroupsReply);
    });
    ASSERT_TRUE(automation::tapText("点击这里,重新加载..."));
    // Right after the tap, the retry button's frame is empty and the HUD shows a spinner with no
    // text.
    EXPECT_EQ(groups().reLoadButton()->frame(), ui::Rect()) << "the retry button goes";
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_TRUE(StatusHUD::sharedView()->stringLabel()->text().empty()) << "a spinner alone";
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return gate->waiting() == 1; },
                                              newstest::kNetworkWait));
    gate->release();
    ASSERT_TRUE(waitForGroups(4));
    // At least the failed first request and the retry reached the server.
    EXPECT_GE(newsRequests("tag_list").size(), 2u);

    // Nothing on the page loads again once the groups show: the retry button's action does.
    server.reply(news->path("tag_list"), Reply::closeWithoutAnswer());
    // Calling setUpData directly against a failing server brings back the retry button, but the
    // groups already shown stay.
    groups().setUpData();
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return groups().reLoadButton()->frame().size.height > 0; }, newstest::kNetworkWait));
    EXPECT_EQ(groups().keyWordsObj().size(), 4u) << "the groups stay";
    EXPECT_EQ(table().numberOfSections(), 4);
}

TEST_F(KeywordGroups, a_keyword_tap_pushes_the_keyword_list_with_the_back_button)
{
    openGroups();
    // Waits for the "叶酸" keyword button to be shown before tapping it.
    ASSERT_TRUE(automation::waitForText("叶酸"));
    ASSERT_TRUE(automation::tapText("叶酸"));
    automation::waitForIdle();
    auto list =
        std::dynamic_pointer_cast<KeyWordsNewListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->keyWords(), "叶酸");
    // The pushed list uses the grid's back button, takes the keyword as its title, and hides the
    // segmented control while it is on top.
    EXPECT_EQ(list->backBtn(), grid->backButton);
    EXPECT_EQ(list->navigationItem()->title(), "叶酸");
    EXPECT_TRUE(moduleRoot()->segment()->isHidden());

    // The same list comes back for the next keyword.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_FALSE(moduleRoot()->segment()->isHidden());
    ASSERT_TRUE(automation::tapText("睡眠"));
    automation::waitForIdle();
    // The same list controller is pushed again, now showing the new keyword.
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(list->keyWords(), "睡眠");
}
