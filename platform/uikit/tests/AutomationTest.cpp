/*
 * Drives a small fruit-shopping sample app end to end through the ui::testing automation helpers
 * and checks both their effects and their reports. Before each launch the sample registers its
 * controllers by name: the detail screen through the class registry and the list's view through a
 * nib builder. SetUp therefore runs reset, registration, delegate and launch in that order. Tests
 * find views by text, tag, accessibility label or class; they tap, type, pick, drag and go back,
 * read the text tree from describeScreen and render PNG shots. Failing helpers return a Result
 * whose message is checked. A last test checks that the per-test resets undo shared toolkit state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "coregraphics/Context.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/TestHooks.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "uikit/AlertView.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/PickerView.h"
#include "uikit/Screen.h"
#include "uikit/ScrollView.h"
#include "uikit/TableView.h"
#include "uikit/TextField.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace ui;
namespace automation = ui::testing;

namespace {

// Rows index this list directly, so row 1 is "Banana". The non-ASCII entry checks that
// describeScreen keeps such text intact.
const std::vector<std::string> kFruits = {"Apple", "Banana", "Cherry", "苹果"};

// The detail screen of the sample app: the fruit's name, a quantity field and a buy button
// that asks for confirmation in an alert. Made by name through the class registry.
class FruitDetailController : public ViewController, public AlertViewDelegate {
public:
    // The name label copies m_fruit only in viewDidLoad, so the fruit must be set before the view
    // loads; the title is updated at once.
    void setFruit(std::string fruit)
    {
        m_fruit = std::move(fruit);
        setTitle(m_fruit);
    }
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color::whiteColor());
        // Frames start below y=64, where the navigation bar (0 20; 320 44) ends.
        auto name = std::make_shared<Label>(Rect(20, 84, 280, 40));
        name->setFont(Font::boldSystemFont(28));
        name->setText(m_fruit);
        view()->addSubview(name);
        m_quantity = std::make_shared<TextField>(Rect(20, 140, 280, 36));
        m_quantity->setBorderStyle(TextBorderStyle::RoundedRect);
        m_quantity->setPlaceholder("Quantity");
        // The test finds the field by this label, not by its placeholder.
        m_quantity->setAccessibilityLabel("quantity");
        view()->addSubview(m_quantity);
        auto buy = std::make_shared<Button>(Rect(20, 190, 120, 44), ButtonType::RoundedRect);
        buy->setTitle("Buy", kControlStateNormal);
        // Tag 42 is how the test presses this button with tapTag(42), and describeScreen prints it
        // as tag=42.
        buy->setTag(42);
        // The target is this controller's own shared pointer, cast to the concrete type so that
        // the member function buy can be bound to it.
        buy->addTarget(std::static_pointer_cast<FruitDetailController>(sharedController()),
                       &FruitDetailController::buy, kControlEventTouchUpInside);
        view()->addSubview(buy);
        m_status = std::make_shared<Label>(Rect(20, 250, 280, 30));
        view()->addSubview(m_status);
    }
    void buy()
    {
        // Ends editing so the field is no longer first responder while the alert is up.
        m_quantity->resignFirstResponder();
        auto self = std::static_pointer_cast<FruitDetailController>(sharedController());
        // With quantity "3" and fruit "Banana" the message reads "Buy 3 Banana?". The cancel title
        // comes first, and the confirm title is the only other button.
        auto alert = std::make_shared<AlertView>(
            "Confirm", ns::format("Buy %s %s?", m_quantity->text().c_str(), m_fruit.c_str()),
            std::static_pointer_cast<AlertViewDelegate>(self), std::string("取消"),
            std::vector<std::string>{"确定"});
        alert->show();
    }
    void clickedButtonAtIndex(AlertView&, int index) override
    {
        // Index 1 is the confirm button, the one after cancel; cancelling leaves the status label
        // empty.
        if (index == 1)
            m_status->setText("Bought " + m_quantity->text() + " " + m_fruit);
    }
    // visibleViewController()->className() is compared against this string.
    std::string className() const override { return "FruitDetailController"; }

private:
    std::string m_fruit;
    std::shared_ptr<TextField> m_quantity;
    std::shared_ptr<Label> m_status;
};

// The list screen: a table of fruits from its interface file; a row tap pushes the detail.
class FruitListController : public ViewController,
                            public TableViewDataSource,
                            public TableViewDelegate {
public:
    // The name matches the key that registerSampleApp gives Nib::registerBuilder, and that builder
    // installs the table as this controller's view.
    FruitListController() : ViewController(std::string("FruitListController")) {}
    void viewDidLoad() override { setTitle("Fruits"); }
    int numberOfRowsInSection(TableView&, int) override { return int(kFruits.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& path) override
    {
        // A new cell is made only when no "fruit" cell is free for reuse.
        auto cell = table.dequeueReusableCellWithIdentifier("fruit");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "fruit");
        cell->textLabel()->setText(kFruits[size_t(path.row)]);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    // The detail is made through the class registry, so registerSampleApp must have run.
    // navigationController() is set because the delegate wraps this list in a
    // NavigationController.
    void didSelectRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        table.deselectRowAtIndexPath(path, true);
        auto detail = ClassRegistry::make<FruitDetailController>("FruitDetailController");
        detail->setFruit(kFruits[size_t(path.row)]);
        navigationController()->pushViewController(detail, true);
    }
    std::string className() const override { return "FruitListController"; }
    // Filled in by the nib builder, not by this class.
    std::shared_ptr<TableView> table;
};

// The sample app's delegate: the window with the list screen in a navigation stack.
class SampleAppDelegate : public ApplicationDelegate {
public:
    // Builds the window with the list as root of a navigation stack and makes it the key window.
    // Returning true lets ApplicationLifecycle::launch succeed, which SetUp asserts.
    bool didFinishLaunchingWithOptions(Application&, const ns::Dictionary&) override
    {
        window = std::make_shared<Window>();
        window->setRootViewController(
            std::make_shared<NavigationController>(std::make_shared<FruitListController>()));
        window->makeKeyAndVisible();
        return true;
    }
    // Kept here so SetUp can copy it into the fixture after launch.
    std::shared_ptr<Window> window;
};

// SetUp calls this after uitest::resetToolkit and before launch, so the names exist when the list
// loads and when a row is tapped.
void registerSampleApp()
{
    ClassRegistry::registerClass<FruitDetailController>("FruitDetailController");
    Nib::registerBuilder("FruitListController", [](const std::shared_ptr<ns::Object>& owner) {
        // The table fills the 320x568 screen. The 64-point top inset (20 for the status bar plus
        // 44 for the bar) keeps row 0 below the navigation bar, and the matching -64 offset starts
        // scrolling at the top of the content.
        auto table = std::make_shared<TableView>(Rect(0, 0, 320, 568));
        table->setContentInset(EdgeInsets{64, 0, 0, 0});
        table->setContentOffset(Point{0, -64});
        // If the owner is not a FruitListController, the table is returned unattached to any data
        // source.
        if (auto list = std::dynamic_pointer_cast<FruitListController>(owner)) {
            table->setDataSource(std::static_pointer_cast<TableViewDataSource>(list));
            table->setDelegate(std::static_pointer_cast<TableViewDelegate>(list));
            list->table = table;
            list->setView(table);
        }
        return Nib::Objects{table};
    });
}

// Uses <build dir>/test-screens/uikit when the environment variable is set and non-empty,
// otherwise a folder under the system temp directory. create_directories does nothing if the
// folder exists and throws if it cannot be made.
std::filesystem::path screensDirectory()
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "uikit"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return directory;
}

class AutomationTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs against an app that did
    // not launch.
    void SetUp() override
    {
        uitest::resetToolkit();
        registerSampleApp();
        Application::sharedApplication()->setDelegate(app);
        ASSERT_TRUE(ApplicationLifecycle::launch());
        window = app->window;
    }
    // Writes the screen as a PNG and answers its path, after checking it decodes.
    std::string shoot(const std::string& name)
    {
        // For example, "sample-list" becomes <screens dir>/sample-list.png.
        auto path = (screensDirectory() / (name + ".png")).string();
        auto error = automation::renderScreen(path);
        // renderScreen answers an error, empty on success. EXPECT rather than ASSERT keeps a bad
        // shot from stopping the rest of the test.
        EXPECT_FALSE(error) << (error ? error->localizedDescription() : "");
        EXPECT_TRUE(ui::Image::withContentsOfFile(path)) << path;
        return path;
    }
    // Fixture-owned manual clock that lives for the whole test; the long-press test compares
    // ns::Date::now readings against the hold length.
    ns::testing::ManualClock clock;
    // Created with the fixture, before SetUp hands it to the shared application.
    std::shared_ptr<SampleAppDelegate> app = std::make_shared<SampleAppDelegate>();
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(AutomationTest, the_sample_app_driven_end_to_end)
{
    ASSERT_EQ(automation::visibleViewController()->className(), "FruitListController");
    std::string list = automation::describeScreen();
    // describeScreen writes frames as "(x y; w h)".
    EXPECT_NE(list.find("UINavigationBar (0 20; 320 44)"), std::string::npos) << list;
    EXPECT_NE(list.find("UILabel"), std::string::npos) << list;
    EXPECT_NE(list.find("\"Fruits\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"苹果\""), std::string::npos) << list;
    EXPECT_NE(list.find("[FruitListController]"), std::string::npos) << list;
    // Printed so the tree can be read in the test log.
    std::cout << "list screen:\n" << list;
    shoot("sample-list");

    // A row tap pushes the detail screen.
    ASSERT_TRUE(automation::selectRow(0, 1));
    // Lets the animated push finish before the visible controller is read.
    ASSERT_TRUE(automation::waitForIdle());
    auto detail = automation::visibleViewController();
    ASSERT_EQ(detail->className(), "FruitDetailController");
    EXPECT_EQ(detail->title(), "Banana");
    EXPECT_TRUE(automation::findByText("Banana"));
    // findByText only matches views that are seen, and the list is now covered by the pushed
    // detail.
    EXPECT_FALSE(automation::findByText("Cherry")) << "the list is no longer seen";

    // Type a quantity, buy, and confirm in the alert.
    ASSERT_TRUE(automation::tap(automation::findByAccessibilityLabel("quantity")));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    ASSERT_TRUE(automation::typeText("3"));
    // Presses Buy, which shows the confirmation alert.
    ASSERT_TRUE(automation::tapTag(42));
    ASSERT_TRUE(automation::visibleAlert());
    // back() is the most recently shown alert.
    EXPECT_EQ(automation::shownAlerts().back().message, "Buy 3 Banana?");
    shoot("sample-detail-alert");
    // Picks the button by title; this is index 1, so the status label is set.
    ASSERT_TRUE(automation::chooseAlertButton("确定"));
    // Waits until the status label shows the bought text.
    ASSERT_TRUE(automation::waitForText("Bought 3 Banana"));
    std::string detailTree = automation::describeScreen();
    EXPECT_NE(detailTree.find("UITextField (20 140; 280 36) \"3\" placeholder=\"Quantity\""),
              std::string::npos)
        << detailTree;
    EXPECT_NE(detailTree.find("\"Buy\" tag=42"), std::string::npos) << detailTree;
    std::cout << "detail screen:\n" << detailTree;
    shoot("sample-detail");

    // Back, as a person would: the bar's back button.
    ASSERT_TRUE(automation::goBack());
    // Lets the animated pop finish before the visible controller is read.
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(automation::visibleViewController()->className(), "FruitListController");
    // The list is the root of the stack, so there is no back button to press.
    EXPECT_FALSE(automation::goBack()) << "nothing below the list";
    shoot("sample-list-again");
}

TEST_F(AutomationTest, failures_say_what_went_wrong)
{
    struct Case {
        automation::Result result;
        const char* expected;
    };
    // Each helper runs once, in this order, while the freshly launched list is shown and nothing
    // is first responder. Row 9 fails because the table has only four rows.
    const Case cases[] = {
        {automation::tapText("Durian"), "no view shows the text \"Durian\""},
        {automation::tapTag(99), "no view has the tag 99"},
        {automation::typeText("x"), "there is no first responder"},
        {automation::chooseAlertButton("OK"), "no alert or action sheet shows"},
        {automation::selectRow(0, 9), "the table has no row 9 in section 0"},
    };
    // Each result must be false, and its message must contain the expected phrase.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.expected;
        EXPECT_NE(c.result.message().find(c.expected), std::string::npos) << c.result.message();
    }
    // A view under a cover is not tapped: the cover takes the touch.
    auto cover = std::make_shared<View>(window->bounds());
    window->addSubview(cover);
    auto covered = automation::tapText("Apple");
    EXPECT_FALSE(covered);
    EXPECT_NE(covered.message().find("landed on <UIView"), std::string::npos) << covered.message();
}

TEST_F(AutomationTest, pickers_and_finds_by_class)
{
    // One component with 40 rows titled "20" to "59" (row + 20); picked holds the last row
    // reported, -1 before any.
    struct Wheel : PickerViewDataSource, PickerViewDelegate {
        int numberOfComponentsInPickerView(PickerView&) override { return 1; }
        int numberOfRowsInComponent(PickerView&, int) override { return 40; }
        std::optional<std::string> titleForRow(PickerView&, int row, int) override
        {
            return std::to_string(row + 20);
        }
        void didSelectRow(PickerView&, int row, int) override { picked = row; }
        int picked = -1;
    };
    auto wheel = std::make_shared<Wheel>();
    // The visible screen is the list, so the pickers are added to the list's view.
    auto screen = automation::visibleViewController();
    auto picker = std::make_shared<PickerView>(Rect(0, 300, 320, 216));
    picker->setDataSource(wheel);
    picker->setDelegate(wheel);
    screen->view()->addSubview(picker);
    auto date = std::make_shared<DatePicker>(Rect(0, 80, 320, 216));
    date->setDatePickerMode(DatePickerMode::Date);
    int changes = 0;
    // Counts value-changed events; the lambda captures changes by reference and outlives nothing
    // past this test.
    date->addAction([&](Control&) { ++changes; }, kControlEventValueChanged);
    screen->view()->addSubview(date);

    // findByClass matches the toolkit class name, and findFirst matches the C++ type.
    EXPECT_EQ(automation::findByClass("UIPickerView"), picker);
    EXPECT_EQ(automation::findFirst<DatePicker>(), date);
    ASSERT_TRUE(automation::pickRow(picker, 8));
    EXPECT_EQ(wheel->picked, 8);
    // Rows run 0 to 39, so row 40 is refused.
    EXPECT_FALSE(automation::pickRow(picker, 40));
    // A fixed instant plus 10 days of 86400 seconds. Setting it must send exactly one
    // value-changed event.
    auto day = ns::Date::fromTimeIntervalSince1970(1433116800.0 + 10 * 86400);
    ASSERT_TRUE(automation::pickDate(date, day));
    EXPECT_EQ(date->date(), day);
    EXPECT_EQ(changes, 1);
}

// Pad stamps ns::Date::now on touch down and touch up, so the gap between them must equal the
// 1.5-second hold within 1e-3.
TEST_F(AutomationTest, long_press_holds_for_clock_time_and_drag_moves_content)
{
    // Records when the finger went down and came up, on the clock.
    struct Pad : View {
        using View::View;
        void touchesBegan(const TouchSet&, const Event&) override { down = ns::Date::now(); }
        void touchesEnded(const TouchSet&, const Event&) override { up = ns::Date::now(); }
        ns::Date down, up;
    };
    auto screen = automation::visibleViewController();
    auto pad = std::make_shared<Pad>(Rect(0, 400, 320, 100));
    screen->view()->addSubview(pad);
    ASSERT_TRUE(automation::longPress(pad, 1.5));
    EXPECT_NEAR(pad->up.timeIntervalSince1970() - pad->down.timeIntervalSince1970(), 1.5, 1e-3);

    // 2000 points of content in a 400-point frame, so there is room to scroll. A -150 drag moves
    // the finger up and the offset down the content; the test asks only for more than 100 after
    // settling.
    auto scroller = std::make_shared<ScrollView>(Rect(0, 64, 320, 400));
    scroller->setContentSize(Size{320, 2000});
    screen->view()->addSubview(scroller);
    ASSERT_TRUE(automation::drag(scroller, Size{0, -150}));
    automation::waitForIdle();
    EXPECT_GT(scroller->contentOffset().y, 100) << "the content followed the finger up";
}

// A plain test, without the fixture, that changes by hand each kind of shared state the resets
// must undo: the key window, screen size, bar appearance, first responder with the keyboard, and a
// shown alert.
TEST(ToolkitReset, the_per_test_reset_puts_the_toolkit_back)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    Screen::mainScreen()->setSize(Screen::kShortScreenSize);
    // A 1x1 image context at scale 1, with opaque set to false, used only to get a non-empty
    // shadow image.
    auto pixel = cg::Context::imageContext(Size{1, 1}, false, 1);
    NavigationBar::appearance().shadowImage = cg::Image::withBitmap(pixel->makeBitmap());
    ASSERT_TRUE(NavigationBar::appearance().shadowImage);
    auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    window->addSubview(field);
    field->becomeFirstResponder();
    // An empty weak delegate: the alert has no delegate.
    auto alert = std::make_shared<AlertView>("t", "m", std::weak_ptr<AlertViewDelegate>(),
                                             std::string("OK"));
    alert->show();

    ns::testing::runPerTestResets();

    EXPECT_FALSE(Window::keyWindow());
    // The short size was set above, so the tall size here shows that the reset restored it.
    EXPECT_EQ(Screen::mainScreen()->bounds().size, Screen::kTallScreenSize);
    EXPECT_FALSE(NavigationBar::appearance().shadowImage);
    EXPECT_FALSE(Responder::firstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_TRUE(automation::shownAlerts().empty());
    EXPECT_FALSE(alert->isVisible());
}
