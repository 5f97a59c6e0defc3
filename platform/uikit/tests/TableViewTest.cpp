/*
 * Tests a table view's row supply, selection, section geometry, swipe-to-delete, batch updates,
 * scroll callbacks and subtitle-cell layout against a small fake list. Rows is both data source
 * and delegate: it hands out reusable cells under the identifier "Row", counts how many it had to
 * build, and logs every requested index path, committed deletion and selection callback so the
 * tests can compare them. SetUp resets the toolkit and opens a fresh key window, and each test
 * then builds its table with makeTable, which lays it out once so the first screen of rows has
 * already been requested.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Exception.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/TableView.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

// A list of numbered rows that records what the table asks of it.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // One count means a single section; the vector form gives one entry per section.
    explicit Rows(int count) : m_counts{count} {}
    Rows(std::vector<int> counts) : m_counts(std::move(counts)) {}

    int numberOfSectionsInTableView(TableView&) override { return int(m_counts.size()); }
    int numberOfRowsInSection(TableView&, int section) override
    {
        // Row counts come straight from m_counts, so a test changes the data by editing that
        // vector before it reloads or sends an insert or delete.
        return m_counts[size_t(section)];
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& path) override
    {
        // Every request is logged before dequeuing, so asked holds both fresh and reused rows;
        // tests clear it between steps to see only the rows newly requested.
        asked.push_back(path);
        // A null result means the reuse pool had no free cell; only then is a new one built and
        // counted, so made tracks how many cells the table needed at once rather than how many
        // rows it showed.
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
            ++made;
        }
        // Text is set on every call because a reused cell still carries the label of the row it
        // showed before.
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int section) override
    {
        // Titles are offered only when a test turns titles on; section 1, for example, gets
        // "Section 1".
        return titles ? std::optional<std::string>("Section " + std::to_string(section))
                      : std::nullopt;
    }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                            const IndexPath& path) override
    {
        EXPECT_EQ(style, TableViewCellEditingStyle::Delete);
        committed.push_back(path);
        // The count drops before deleteRowsAtIndexPaths, because the table checks the data
        // source's new count against the old count less the deleted rows and throws on a mismatch.
        m_counts[size_t(path.section)] -= 1;
        table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Automatic);
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        // The attempt is logged before the check, so a refused tap still leaves "willSelect 3" in
        // calls.
        calls.push_back("willSelect " + std::to_string(path.row));
        if (path.row == 3)
            return std::nullopt; // row 3 cannot be chosen
        return path;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        calls.push_back("didSelect " + std::to_string(path.row));
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        calls.push_back("didDeselect " + std::to_string(path.row));
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        // When tallFirstRow is set, row 0 of every section is 100 points tall; returning nullopt
        // keeps the table's default of 44 points that the tests below rely on.
        if (tallFirstRow && path.row == 0)
            return 100.0;
        return std::nullopt;
    }

    std::vector<int> m_counts;
    std::vector<IndexPath> asked;
    std::vector<IndexPath> committed;
    // Selection callbacks in the order they arrived, each written as the callback name followed by
    // the row number.
    std::vector<std::string> calls;
    // Number of cells created because the reuse pool was empty.
    int made = 0;
    bool titles = false;
    bool tallFirstRow = false;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before each test so that no state from an earlier test carries over.
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }

    // The default height of 568 matches the window, so the tests can work out the visible rows as
    // multiples of 44.
    std::shared_ptr<TableView> makeTable(const std::shared_ptr<Rows>& rows, double height = 568)
    {
        auto table = std::make_shared<TableView>(Rect(0, 0, 320, height));
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        // Laying out here makes the table request its first screen of cells, so rows->asked is
        // already filled when makeTable returns.
        table->layoutIfNeeded();
        return table;
    }

    std::shared_ptr<Window> window;
    // Time moves only when a test advances it, which lets a test decide when a deceleration or
    // animation ends.
    ns::testing::ManualClock clock;
};

// Keeps only the row numbers; section, order and duplicates are dropped.
std::set<int> rowsOf(const std::vector<IndexPath>& paths)
{
    std::set<int> rows;
    for (const IndexPath& path : paths)
        rows.insert(path.row);
    return rows;
}

// Both ends are included, so range(0, 12) holds 13 rows.
std::set<int> range(int first, int last)
{
    std::set<int> rows;
    for (int row = first; row <= last; ++row)
        rows.insert(row);
    return rows;
}

} // namespace

TEST_F(TableViewTest, asks_only_for_the_visible_rows_and_reuses_their_cells_while_scrolling)
{
    auto rows = std::make_shared<Rows>(100);
    auto table = makeTable(rows);
    // 568 points show rows 0 to 12 (the thirteenth row, from 528 to 572, only in part).
    EXPECT_EQ(rowsOf(rows->asked), range(0, 12));
    EXPECT_EQ(rows->made, 13);
    // 100 rows of 44 points make 4400 points of content.
    EXPECT_EQ(table->contentSize(), (Size{320, 4400}));
    EXPECT_EQ(table->visibleCells().size(), 13u);
    // The subviews match the visible cells, so no cell outside the visible ones stays in the view
    // tree.
    EXPECT_EQ(table->subviews().size(), 13u);

    rows->asked.clear();
    table->setContentOffset(Point{0, 440}); // rows 10 to 22
    // 440 is 10 × 44, and the bottom edge at 440 + 568 = 1008 cuts row 22 (968 to 1012), so only
    // rows 13 to 22 are new.
    EXPECT_EQ(rowsOf(rows->asked), range(13, 22));
    EXPECT_EQ(rows->made, 13) << "rows 13 to 22 reuse the cells of rows 0 to 9";
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(10, 22));
    auto cell = table->cellForRowAtIndexPath(IndexPath{0, 22});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "Row 22");
    // Row 22 starts at 22 × 44 = 968 in content coordinates.
    EXPECT_EQ(cell->frame(), Rect(0, 968, 320, 44));
    // Row 5 is above the visible range and has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 5}), nullptr);

    // A drag scrolls too, and the data source is asked only for the new rows.
    rows->asked.clear();
    TouchDriver driver(window);
    driver.drag(Point{160, 500}, Point{160, 60}, 11);
    // The finger moves 440 points up, which adds 440 to the earlier 440. The visible rows become
    // 880 / 44 = 20 through 1448 / 44 ≈ 32.9, that is, row 32.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 880);
    EXPECT_EQ(rowsOf(rows->asked), range(23, 32));
    EXPECT_EQ(rows->made, 14) << "one more cell for the moments two part rows show";

    // Scrolling to the end asks for the last rows and never past them.
    rows->asked.clear();
    table->scrollToRowAtIndexPath(IndexPath{0, 99}, TableViewScrollPosition::Bottom, false);
    // The bottom position is the largest offset, 4400 − 568 = 3832.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 4400 - 568);
    EXPECT_EQ(*rowsOf(rows->asked).rbegin(), 99);
    EXPECT_EQ(rows->made, 14);
}

TEST_F(TableViewTest, a_tap_selects_a_row_through_the_delegate)
{
    auto rows = std::make_shared<Rows>(10);
    auto table = makeTable(rows);
    TouchDriver driver(window);

    // y = 108 falls inside row 2, which spans 88 to 132.
    driver.tap(Point{100, 44 * 2 + 20});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{0, 2})->isSelected());

    driver.tap(Point{100, 44 * 5 + 20});
    // The new row is asked first; the old row is deselected only after the new choice is accepted
    // and before didSelect.
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"willSelect 2", "didSelect 2", "willSelect 5",
                                                     "didDeselect 2", "didSelect 5"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 2})->isSelected());

    rows->calls.clear();
    driver.tap(Point{100, 44 * 3 + 20});
    // The refusal stops the tap after willSelect: row 5 stays selected and nothing is deselected.
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"willSelect 3"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));

    // A drag over the rows scrolls and selects nothing.
    rows->calls.clear();
    driver.drag(Point{100, 200}, Point{100, 100});
    // No willSelect call appears, so a drag never starts a selection.
    EXPECT_TRUE(rows->calls.empty());

    table->deselectRowAtIndexPath(IndexPath{0, 5}, false);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    table->reloadData();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "a reload clears the selection";
}

TEST_F(TableViewTest, sections_headers_and_row_heights_set_the_geometry)
{
    auto rows = std::make_shared<Rows>(std::vector<int>{2, 3});
    rows->titles = true;
    rows->tallFirstRow = true;
    auto table = makeTable(rows);
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    // Layout: header 0 0–22, row 0 22–122, row 1 122–166; section 1 starts at 166 with its header
    // at 166–188, and its 100-point first row plus two rows of 44 follow.
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 22));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{0, 0}), Rect(0, 22, 320, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{0, 1}), Rect(0, 122, 320, 44));
    EXPECT_EQ(table->rectForSection(1), Rect(0, 166, 320, 22 + 100 + 88));
    // y = 200 lies in section 1's row 0 (188 to 288); y = 170 lies in its header, which is not a
    // row.
    EXPECT_EQ(table->indexPathForRowAtPoint(Point{10, 200}), (IndexPath{1, 0}));
    EXPECT_EQ(table->indexPathForRowAtPoint(Point{10, 170}), std::nullopt) << "a header";

    // The header views are in the tree with their titles, which start where the rows' text
    // does, away from both edges.
    int titles = 0;
    for (const auto& view : table->subviews()) {
        // Header titles are found as the Label tagged 1 inside each subview, so the loop skips
        // cells whose view has no such tag.
        if (auto label = std::dynamic_pointer_cast<Label>(view->viewWithTag(1))) {
            // rfind at position 0 is a starts-with test, and the bool adds 0 or 1.
            titles += label->text().rfind("Section", 0) == 0;
            EXPECT_EQ(label->convertRect(label->bounds(), table.get()).origin.x, 15);
            // 15 points in from each side leaves 320 − 30 = 290.
            EXPECT_EQ(label->frame().size.width, 320 - 2 * 15);
        }
    }
    EXPECT_EQ(titles, 2);

    auto header = std::make_shared<View>(Rect(0, 0, 320, 60));
    // A table header view moves every section down by its height, so section 0's header now starts
    // at 60.
    table->setTableHeaderView(header);
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 60, 320, 22));
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 60));
}

TEST_F(TableViewTest, a_left_swipe_shows_the_delete_button_and_its_tap_commits_the_deletion)
{
    auto rows = std::make_shared<Rows>(5);
    auto table = makeTable(rows);
    TouchDriver driver(window);

    // A drag of 100 points to the left, in 5 steps, along row 1 (44 to 88).
    driver.drag(Point{250, 44 + 20}, Point{150, 44 + 22}, 5);
    auto cell = table->cellForRowAtIndexPath(IndexPath{0, 1});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    // The button's title is checked only after a layout pass.
    window->layoutIfNeeded();
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "Delete");
    EXPECT_DOUBLE_EQ(table->contentOffset().x, 0) << "the swipe does not scroll";

    // The button's bounds are converted to window coordinates so that the driver can tap its
    // centre.
    Rect button = cell->deleteConfirmationButton()->convertRect(
        cell->deleteConfirmationButton()->bounds(), window.get());
    driver.tap(Point{button.midX(), button.midY()});
    EXPECT_EQ(rows->committed, (std::vector<IndexPath>{{0, 1}}));
    // The deletion went through commitEditingStyle, which lowered the count from 5 to 4.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->visibleCells().size(), 4u);
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 1})->showingDeleteConfirmation());

    // While editing, the round control at the left shows the confirmation instead.
    table->setEditing(true, false);
    cell = table->cellForRowAtIndexPath(IndexPath{0, 0});
    ASSERT_TRUE(cell->editingControl());
    driver.tapView(*cell->editingControl());
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    // With four rows of 44 the content ends at 176, so y = 300 touches no row.
    driver.tap(Point{100, 300}); // a touch elsewhere puts it away
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    // Dismissing the confirmation commits nothing, so only the earlier swipe deletion is recorded.
    EXPECT_EQ(rows->committed.size(), 1u);
}

TEST_F(TableViewTest, row_updates_must_match_the_data_sources_new_counts)
{
    auto rows = std::make_shared<Rows>(5);
    auto table = makeTable(rows);
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);

    rows->m_counts[0] = 6;
    // Inserting at the top pushes every row down by one, and the selection moves with it.
    table->insertRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4})) << "the selection moved down";

    rows->m_counts[0] = 6; // claims one deletion without removing the row
    try {
        // The table expects 6 − 1 = 5 rows, but the data source still reports 6, so the check
        // fails.
        table->deleteRowsAtIndexPaths({IndexPath{0, 2}}, TableViewRowAnimation::Fade);
        FAIL() << "an update that does not add up raises";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInternalInconsistencyException");
        EXPECT_NE(exception.reason().find("invalid number of rows in section 0"),
                  std::string::npos);
    }

    // Inside beginUpdates/endUpdates the changes are checked together.
    rows->m_counts[0] = 6;
    table->beginUpdates();
    table->insertRowsAtIndexPaths({IndexPath{0, 6}}, TableViewRowAnimation::Fade);
    table->deleteRowsAtIndexPaths({IndexPath{0, 4}}, TableViewRowAnimation::Fade);
    // One insert and one delete cancel out, and the unchanged count of 6 passes the combined
    // check.
    table->endUpdates();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "its row was deleted";
}

TEST_F(TableViewTest, a_pull_past_the_top_springs_back_with_the_deceleration_callbacks)
{
    // Adds the scroll-view callbacks to Rows and writes each one as a string, including the offset
    // at the moment it fires.
    struct Scrolls : Rows {
        using Rows::Rows;
        void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("willBegin"); }
        void scrollViewDidEndDragging(ScrollView& view, bool decelerate) override
        {
            log.push_back(std::string("didEnd ") + (decelerate ? "decelerating" : "at rest") +
                          " at " + std::to_string(int(view.contentOffset().y)));
            // Setting the inset inside didEndDragging lets the resting position that follows the
            // drag account for it.
            if (openInset)
                view.setContentInset(EdgeInsets{60, 0, 0, 0});
        }
        void scrollViewWillBeginDecelerating(ScrollView&) override { log.push_back("willDecel"); }
        void scrollViewDidEndDecelerating(ScrollView& view) override
        {
            log.push_back("didDecel at " + std::to_string(int(view.contentOffset().y)));
        }
        std::vector<std::string> log;
        bool openInset = false;
    };
    auto rows = std::make_shared<Scrolls>(3); // content shorter than the table
    auto table = makeTable(rows);
    TouchDriver driver(window);

    // Three rows (132 points) are shorter than the 568-point table, so the only resting offset is
    // 0. Released at −70, the view is out of range and has to spring back.
    driver.drag(Point{160, 100}, Point{160, 170}, 7); // 70 points down
    EXPECT_EQ(rows->log,
              (std::vector<std::string>{"willBegin", "didEnd decelerating at -70", "willDecel"}));
    // The offset already reads 0, but didEndDecelerating waits until the clock passes the
    // deceleration duration and the main loop runs.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    clock.advance(ScrollView::kDecelerationDuration);
    ns::testing::drainMainLoop();
    EXPECT_EQ(rows->log.back(), "didDecel at 0");

    // A delegate that opens an inset while the finger lifts keeps the content there.
    rows->log.clear();
    rows->openInset = true;
    driver.drag(Point{160, 100}, Point{160, 170}, 7);
    // A top inset of 60 makes −60 a valid resting offset, so the spring-back stops there.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, -60);

    rows->log.clear();
    rows->openInset = false;
    table->setContentInset(EdgeInsets{});
    table->setContentOffset(Point{0, 0});
    // Dragging up by 50 on short content leaves the view out of range at 50, so it decelerates
    // back.
    driver.drag(Point{160, 300}, Point{160, 250}, 5);
    ASSERT_GE(rows->log.size(), 2u);
    EXPECT_EQ(rows->log[1], "didEnd decelerating at 50")
        << "short content rests at 0, so 50 is out of range";

    // 30 rows are 1320 points, so an offset of 50 is within range and no deceleration follows.
    rows->m_counts[0] = 30; // long content: a drag within range ends at rest
    table->reloadData();
    table->setContentOffset(Point{0, 0});
    rows->log.clear();
    driver.drag(Point{160, 300}, Point{160, 250}, 5);
    EXPECT_EQ(rows->log, (std::vector<std::string>{"willBegin", "didEnd at rest at 50"}));
}

TEST_F(TableViewTest, a_subtitle_cell_wraps_a_label_of_several_lines_at_its_width)
{
    // With a 10-point detail font each character is 5 points wide, so "word " is 25 points.
    cg::testing::FixedTextMetrics fixed; // half the point size a character, 20-point lines
    TableViewCell cell(TableViewCellStyle::Subtitle, "Note");
    cell.setFrame(Rect(0, 0, 320, 200));
    cell.textLabel()->setText("Title");
    cell.detailTextLabel()->setFont(Font::systemFont(10));
    // A line count of 0 lets the detail label take as many lines as its text needs.
    cell.detailTextLabel()->setNumberOfLines(0);
    std::string words;
    for (int count = 0; count < 30; ++count)
        words += "word ";
    cell.detailTextLabel()->setText(words);
    cell.layoutIfNeeded();

    // 30 words of 25 points in 290 points: three lines under the one-line title.
    const Rect title = cell.textLabel()->frame();
    const Rect detail = cell.detailTextLabel()->frame();
    EXPECT_EQ(title.size.height, 20);
    // 290 points hold 11 words (275 points), so 30 words wrap as 11 + 11 + 8, three lines of 20 =
    // 60.
    EXPECT_EQ(detail.size, (Size{290, 60}));
    EXPECT_EQ(detail.origin.y, title.origin.y + title.size.height);
    // Title plus detail is 20 + 60 = 80 points, centred in 200, so the title starts at 60.
    EXPECT_EQ(title.origin.y, (200 - 80) / 2);
}
