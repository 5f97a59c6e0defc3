/*
 * Tests the themed table controller, the themed table, the question-mark footer and the input cell
 * by building screens in a window and checking frames, colours and rendered pixels. A small table
 * screen subclass takes its section and row counts from a vector the test fills before showing it,
 * and adds a custom button that the themed table places under its last section. The fixture resets
 * the toolkit, fixes the screen size and turns animations instant before each test. Most tests
 * choose a skin first, because a table reads the skin's colours only when it is made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Error.h"
#include "framework/InfoInputCell.h"
#include "framework/Skin.h"
#include "framework/TableViewFooter.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolTableViewController.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// Takes 0–255 channels and divides by 255.0 so they land in the 0–1 range the colour type takes;
// for example 111 becomes about 0.435. Dividing by an integer would truncate every channel below
// 255 to zero.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

// A table screen as the account screens are: rows per section, a big button under the last
// section, and section titles in the table's header colour.
class SectionsScreen : public ZolTableViewController {
    UI_CLASS(SectionsScreen)
    using ZolTableViewController::ZolTableViewController;

    // Runs the base setup first so tv() already exists before it is cast and given the button. The
    // button is added to the table itself and registered as its bottom button, so reloads move it.
    void viewDidLoad() override
    {
        ZolTableViewController::viewDidLoad();
        view()->setBackgroundColor(UITableViewEx::skinBackgroundColor());
        auto table = std::dynamic_pointer_cast<UITableViewEx>(tv());
        button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame(ui::Rect(20, 0, 280, 44));
        button->setTitle("提交", ui::kControlStateNormal);
        button->setBackgroundColor(rgb255(111, 24, 20));
        table->addSubview(button);
        table->setBottomButtonPointer(button);
    }
    int numberOfSectionsInTableView(ui::TableView&) override { return int(rows.size()); }
    // Only sections below the count returned just above are asked for, so rows[section] stays in
    // range.
    int numberOfRowsInSection(ui::TableView&, int section) override
    {
        return rows[size_t(section)];
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) override
    {
        // Text cycles through the four titles by section*3+row modulo 4; section 1, row 2 gives 5
        // % 4 = 1, the second title.
        auto cell = ZolTableViewController::cellForRowAtIndexPath(table, path);
        cell->textLabel()->setText(texts[size_t(path.section * 3 + path.row) % texts.size()]);
        return cell;
    }
    ui::ViewRef viewForHeaderInSection(ui::TableView& table, int section) override
    {
        auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 30));
        auto title = std::make_shared<ui::Label>(ui::Rect(20, 8, 280, 20));
        title->setText(section == 0 ? "基本信息" : "账号");
        // The colour comes from the table's own headerColor, which holds the skin that was current
        // when the table was made.
        title->setTextColor(static_cast<UITableViewEx&>(table).headerColor());
        title->setBackgroundColor(ui::Color::clearColor());
        header->addSubview(title);
        return header;
    }
    std::optional<double> heightForHeaderInSection(ui::TableView&, int) override { return 30; }

    std::vector<int> rows{1};
    std::vector<std::string> texts{"昵称", "生日", "邮箱", "手机号"};
    std::shared_ptr<ui::Button> button;
};

class ThemedTableTest : public ::testing::Test {
protected:
    // Instant animations let a reload or layout finish within the call, so frames can be checked
    // right after it.
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        automation::setInstantAnimations(true);
    }

    // Rows are set before the window shows the screen, so the first load already sees them;
    // waitForIdle lets loading and layout finish before the test checks anything. The window stays
    // in the fixture, keeping the screen on screen until the next call replaces it.
    std::shared_ptr<SectionsScreen> show(std::vector<int> rows)
    {
        auto screen = ZolTableViewController::controllerInstance<SectionsScreen>();
        screen->rows = std::move(rows);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        automation::waitForIdle();
        return screen;
    }

    static std::shared_ptr<UITableViewEx> themed(const SectionsScreen& screen)
    {
        return std::dynamic_pointer_cast<UITableViewEx>(screen.tv());
    }

    // Keeps the current window alive; each show() call replaces it.
    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(ThemedTableTest, the_interface_file_gives_a_themed_table_with_the_screen_behind_it)
{
    // Classic is chosen first, so the colours checked below are those of the classic skin.
    Skin::useClassic();
    auto plain = ZolTableViewController::controllerInstance<ZolTableViewController>();
    EXPECT_EQ(plain->nibName(), "ZolTableViewController");
    plain->loadViewIfNeeded();
    auto table = std::dynamic_pointer_cast<UITableViewEx>(plain->tv());
    ASSERT_TRUE(table) << "tv is a themed table";
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    EXPECT_TRUE(table->isDescendantOfView(plain->view().get()));
    EXPECT_EQ(table->dataSource(), std::static_pointer_cast<ui::TableViewDataSource>(plain));
    EXPECT_EQ(table->numberOfSections(), 1) << "one empty section";
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);

    // The look, as made in code and from the file.
    EXPECT_EQ(table->backgroundColor(), rgb255(249, 247, 247)) << "the classic skin's background";
    EXPECT_FALSE(table->isScrollEnabled());
    EXPECT_EQ(table->separatorColor(), rgb255(204, 202, 202));
    EXPECT_EQ(table->cellBackgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(table->selectedCellBackgroundColor(), rgb255(246, 241, 240));
    EXPECT_EQ(table->headerColor(), rgb255(154, 154, 154));
    EXPECT_EQ(table->footerColor(), rgb255(154, 154, 154));

    // The skin is read when a table is made; a later switch leaves it alone.
    Skin::useMakeup();
    EXPECT_EQ(table->backgroundColor(), rgb255(249, 247, 247));
    EXPECT_EQ(UITableViewEx(ui::Rect(0, 0, 320, 200)).backgroundColor(),
              UITableViewEx::skinBackgroundColor());

    // Unloading the view drops the controller's table reference.
    plain->viewDidUnload();
    EXPECT_FALSE(plain->tv());
}

TEST_F(ThemedTableTest, the_bottom_button_follows_the_last_section_after_each_reload)
{
    struct Case {
        const char* systemVersion;
        int margin;
    };
    // Each case pairs a system version with the gap the table keeps between the last section and
    // the button: 15 points for 8.0 and 23 for 6.1.
    for (const Case& c : {Case{"8.0", 15}, Case{"6.1", 23}}) {
        SCOPED_TRACE(c.systemVersion);
        ui::Device::currentDevice()->setSystemVersion(c.systemVersion);
        Skin::useClassic();
        auto screen = show({2});
        auto table = themed(*screen);
        ASSERT_EQ(table->bottomButtonMargin(), c.margin);

        // Screens reload through the table as a plain table.
        ui::TableView* plainTable = table.get();
        // Reloading through a base-class pointer checks that the button still moves when the
        // caller holds only a plain table.
        plainTable->reloadData();
        ui::Rect first = table->rectForSection(0);
        // With one section of two rows, the button top is that section's maxY plus the margin; x,
        // width and height stay 20, 280 and 44 from viewDidLoad.
        EXPECT_EQ(screen->button->frame(), ui::Rect(20, first.maxY() + c.margin, 280, 44));

        screen->rows = {2, 3};
        plainTable->reloadData();
        ui::Rect last = table->rectForSection(1);
        EXPECT_GT(last.maxY(), first.maxY());
        EXPECT_EQ(screen->button->frame(), ui::Rect(20, last.maxY() + c.margin, 280, 44))
            << "left, width and height kept";

        // Setting the pointer moves nothing until the next reload; a table without sections
        // leaves the button where it is.
        screen->rows = {};
        // With no sections there is no last section to follow, so the top stays at the previous
        // section 1 maxY plus the margin.
        plainTable->reloadData();
        EXPECT_EQ(rz::top(*screen->button), last.maxY() + c.margin);
    }
}

TEST_F(ThemedTableTest, preferences_applied_again_forget_the_button_and_restore_the_colours)
{
    Skin::useClassic();
    auto screen = show({1});
    auto table = themed(*screen);
    table->setCellBackgroundColor(ui::Color::redColor());
    table->setHeaderColor(ui::Color::blueColor());
    table->setBottomButtonMargin(40);
    table->setScrollEnabled(true);

    // Reapplying preferences undoes every change made just above: white cells, grey header, margin
    // 15, scrolling off, and no bottom button.
    table->initWithPreference();
    EXPECT_FALSE(table->bottomButtonPointer());
    EXPECT_EQ(table->cellBackgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(table->headerColor(), rgb255(154, 154, 154));
    EXPECT_EQ(table->bottomButtonMargin(), 15);
    EXPECT_FALSE(table->isScrollEnabled());

    // Moving the button by hand, then reloading with more sections, shows the table no longer
    // repositions it.
    rz::setTop(*screen->button, 300);
    screen->rows = {1, 1};
    table->reloadData();
    EXPECT_EQ(rz::top(*screen->button), 300) << "a table without a bottom button moves nothing";

    // A button that went away is forgotten too.
    auto gone = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    // The table holds the view without keeping it alive: once the last shared owner resets it, the
    // pointer reads empty, and the reload after it has no button to move.
    table->setBottomButtonPointer(gone);
    gone.reset();
    EXPECT_FALSE(table->bottomButtonPointer());
    table->reloadData();
}

TEST_F(ThemedTableTest, cells_are_dressed_with_rounded_ends_and_square_inner_corners)
{
    Skin::useClassic();
    auto screen = show({3, 1});
    auto table = themed(*screen);
    struct Row {
        ui::IndexPath path;
        std::optional<ui::Rect> patch;
    };
    // Sections of 3 and 1 rows. The first row's selected background has radius 10 and a 35-point
    // patch from y 10 that squares its bottom corners; the last row's patch from y 0 squares its
    // top corners. A middle row has neither radius nor patch. A section's only row gets the same
    // patch as a first row.
    for (const Row& row :
         {Row{{0, 0}, ui::Rect(0, 10, 302, 35)}, Row{{0, 1}, std::nullopt},
          Row{{0, 2}, ui::Rect(0, 0, 302, 35)}, Row{{1, 0}, ui::Rect(0, 10, 302, 35)}}) {
        SCOPED_TRACE(testing::Message() << row.path.section << "/" << row.path.row);
        auto cell = table->cellForRowAtIndexPath(row.path);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->backgroundColor(), ui::Color::whiteColor());
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        EXPECT_EQ(cell->textLabel()->highlightedTextColor(), cell->textLabel()->textColor());
        const ui::ViewRef& selected = cell->selectedBackgroundView();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->backgroundColor(), rgb255(246, 241, 240));
        const auto& layers = selected->layer()->sublayers();
        if (row.patch) {
            // The patch shares the selected colour, so it blends into the rounded view and hides
            // the corner it covers.
            EXPECT_EQ(selected->layer()->cornerRadius(), 10);
            ASSERT_EQ(layers.size(), 1u);
            EXPECT_EQ(layers[0]->frame(), *row.patch);
            EXPECT_EQ(layers[0]->backgroundColor(), rgb255(246, 241, 240));
        } else {
            EXPECT_EQ(selected->layer()->cornerRadius(), 0);
            EXPECT_TRUE(layers.empty());
        }
    }
}

TEST_F(ThemedTableTest, themed_tables_look_like_each_skin)
{
    for (bool makeup : {false, true}) {
        makeup ? Skin::useMakeup() : Skin::useClassic();
        auto screen = show({2, 3});
        auto table = themed(*screen);
        // A second reload and idle wait make sure the button sits below the second section before
        // the screen is rendered.
        table->reloadData();
        automation::waitForIdle();
        EXPECT_TRUE(automation::findByText("基本信息"));
        EXPECT_TRUE(automation::findByText("提交"));
        EXPECT_GT(rz::top(*screen->button), table->rectForSection(1).maxY());
        ui::ImageRef image = automation::renderScreenImage();
        ASSERT_TRUE(image);
        // Cells are white over the skin's background.
        ui::Rect cell = table->rectForRowAtIndexPath(ui::IndexPath{0, 0});
        // x 310 lies inside the first cell's right edge; converting to nullptr gives window
        // coordinates, which are the image's pixel positions.
        ui::Point inCell = table->convertPoint(ui::Point{310, cell.midY()}, nullptr);
        EXPECT_TRUE(near(pixelAt(image, inCell.x, inCell.y), rgb(255, 255, 255)));
        // Each skin is compared with its own reference image; a false result from renderScreen
        // counts as a pass.
        EXPECT_FALSE(automation::renderScreen(
            fwtest::screenPath(makeup ? "themed_table_makeup.png" : "themed_table_classic.png")));
        // An empty missed-name list means every image the screen asked for by name was found.
        EXPECT_TRUE(ui::Image::missedNames().empty());
    }
}

TEST_F(ThemedTableTest, the_footer_puts_its_question_mark_right_behind_the_text)
{
    // With 7 points per character, the seven-character title below measures 7 × 7 = 49 points
    // wide.
    cg::testing::FixedTextMetrics metrics; // 7 points a character in the bold 14-point font
    TableViewFooter footer;
    EXPECT_EQ(footer.frame(), ui::Rect(0, 0, 320, 36));
    EXPECT_EQ(footer.label()->frame(), ui::Rect(20, 0, 280, 36));
    EXPECT_EQ(footer.button()->frame(), ui::Rect(0, 8, 20, 20)) << "the 20-point image, centred";
    EXPECT_EQ(footer.button()->backgroundImageForState(ui::kControlStateNormal),
              ui::Image::named("question_mark"));

    // Empty text gives a zero-width label at x 20, and the button follows 10 points later at x 30.
    footer.setText("");
    EXPECT_EQ(footer.label()->frame().origin.x, 20);
    EXPECT_EQ(footer.label()->frame().size.width, 0);
    EXPECT_EQ(footer.button()->frame().origin.x, 30);

    footer.setText("什么是基础体温");
    EXPECT_EQ(footer.label()->font(), ui::Font::boldSystemFont(14));
    // After text is set, the label shrinks to its text at 20 + 49 = 69 and drops to y 8; the
    // button starts 10 points on at 79.
    EXPECT_EQ(footer.label()->frame(), ui::Rect(20, 8, 49, 20));
    EXPECT_EQ(footer.button()->frame(), ui::Rect(79, 8, 20, 20)) << "its top stays";
}

TEST_F(ThemedTableTest, an_input_cell_wraps_a_long_title_and_puts_the_field_after_it)
{
    cg::testing::FixedTextMetrics metrics; // 7 points a character at 14 points, lines of 20
    auto made = std::make_shared<InfoInputCell>();
    InfoInputCell& cell = *made;
    cell.setFrame(ui::Rect(0, 0, 320, 60));
    EXPECT_EQ(cell.reuseIdentifier(), "InfoInputCell");
    EXPECT_EQ(cell.title()->superview(), made) << "on the cell, not its content view";
    EXPECT_EQ(cell.contentField()->superview(), made);

    // The two-character title measures 14 points and is centred on the 60-point cell at y (60 −
    // 20) / 2 = 20. The field starts at 10 + 14 + 10 = 34 and runs to 10 points from the right
    // edge: 320 − 24 − 10 = 286.
    cell.setLayoutWith("邮箱", "请输入邮箱", false);
    EXPECT_EQ(cell.title()->frame(), ui::Rect(10, 20, 14, 20));
    EXPECT_EQ(rz::left(*cell.contentField()), 34);
    EXPECT_EQ(rz::width(*cell.contentField()), 320 - 24 - 10);
    EXPECT_EQ(cell.contentField()->placeholder(), "请输入邮箱");
    EXPECT_EQ(cell.contentField()->keyboardType(), ui::KeyboardType::EmailAddress);

    // 40 characters in words: 280 points on one line, so two lines within 200.
    cell.setLayoutWith("aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd", "", true);
    ui::Rect title = cell.title()->frame();
    EXPECT_LE(title.size.width, 200);
    // The long title wraps to two 20-point lines, so its height is 40 and its top is (60 − 40) / 2
    // = 10.
    EXPECT_EQ(title.size.height, 40);
    EXPECT_EQ(title.origin, (ui::Point{10, 10})) << "centred on the 60-point cell";
    EXPECT_EQ(rz::left(*cell.contentField()), title.maxX() + 10);
    // The field is centred on the cell's midline, y 30, whatever its own height.
    EXPECT_EQ(rz::top(*cell.contentField()), 30 - rz::height(*cell.contentField()) / 2);
    EXPECT_TRUE(cell.contentField()->isSecureTextEntry());
    EXPECT_EQ(cell.contentField()->keyboardType(), ui::KeyboardType::EmailAddress)
        << "password rows take the e-mail keyboard too";
}
