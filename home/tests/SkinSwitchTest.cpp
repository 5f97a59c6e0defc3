/*
 * Drives the skin chooser through the real tab shell and checks what it shows and does. Each test
 * calls openChooser, which builds two tabs, selects the second, creates the chooser from its
 * registered class name and pushes it with the tab bar hidden. The tests then act only through
 * automation taps and row selections, and read back the chooser's table, its preview pop-up and
 * its success panel. The listener installed in SetUp collects reported event ids into events, and
 * the shared SkinDelegate records the requests it receives. Together these show which taps were
 * reported and which skin or tab changes were asked for. Screenshots are rendered at chosen
 * points, and renderScreen is asserted false.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Utility.h"
#include "foundation/Error.h"
#include "foundation/Testing.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "framework/ZolViewController.h"
#include "home/AdaptiveShadowPreview.h"
#include "home/HomeAnalytics.h"
#include "home/SkinSwitchController.h"
#include "home/UpdateSucceedView.h"
#include "runtime/Class.h"
#include "support/HomeTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TableViewCell.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// A tab's root screen, named by its text.
class TabRoot : public ZolViewController {
    UI_CLASS(TabRoot)
    TabRoot() = default;
    // The default constructor leaves the label empty; the fixture uses this one to give each tab
    // its own text, which the tests find by text rather than by position.
    explicit TabRoot(std::string text) : m_text(std::move(text)) {}

    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        // The frame is fixed and does not depend on the screen size that openChooser sets.
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText(m_text);
        view()->addSubview(label);
    }

private:
    std::string m_text;
};

// The skin put in force before the shell and the chooser are built, so both are created in that
// look.
enum class Look { Classic, Makeup };

class SkinSwitchTest : public ::testing::Test {
protected:
    // Every test starts from a reset toolkit, a registered state and instant animations, so
    // waitForIdle settles pushes and pop-ups without waiting for animations to finish.
    void SetUp() override
    {
        hometest::resetToolkit();
        hometest::setRegistered(true);
        automation::setInstantAnimations(true);
        home::testing::setEventListener([this](std::string_view id) { events.emplace_back(id); });
        ui::Application::sharedApplication()->setDelegate(delegate);
    }
    // window stays null when a test never reached openChooser, hence the check.
    void TearDown() override
    {
        if (window)
            window->setHidden(true);
    }

    // The tab shell on the plug-ins tab, with the chooser pushed over it and the bar hidden, as
    // the plug-ins grid does.
    void openChooser(Look look, ui::Size screen = ui::Screen::kTallScreenSize)
    {
        // The screen size and the skin are set before any view is built, so the shell and the
        // chooser lay out for them; the screen-height test depends on this.
        ui::Screen::mainScreen()->setSize(screen);
        look == Look::Makeup ? Skin::useMakeup() : Skin::useClassic();
        tabs = {std::make_shared<TabbarNavigationController>(std::make_shared<TabRoot>("首页")),
                std::make_shared<TabbarNavigationController>(std::make_shared<TabRoot>("应用"))};
        // Index 1 puts tabs[1] forward, so currentController is tabs[1] and becomes the window's
        // root; tabs[0] becomes root only after the panel's home button is tapped.
        handler->setupControllers(tabs, 1);
        handler->selectIndex(1);
        window = std::make_shared<ui::Window>();
        delegate->window = window;
        window->setRootViewController(handler->currentController());
        window->makeKeyAndVisible();
        automation::waitForIdle();
        // Made by class name, as the plug-ins grid makes it.
        rt::Class* cls = rt::getClass("SkinSwitchController");
        ASSERT_TRUE(cls);
        chooser = std::dynamic_pointer_cast<SkinSwitchController>(cls->createInstance());
        ASSERT_TRUE(chooser);
        // Hiding the bar before the push is what the later checks undo: leaving the chooser by
        // either route must show the bar again.
        tabs[1]->hideTabbar();
        tabs[1]->pushViewController(chooser, true);
        ASSERT_TRUE(automation::waitForIdle());
    }

    // Returns null when the chooser has no pop-up, or when the pop-up's content is not an
    // AdaptiveShadowPreview.
    std::shared_ptr<AdaptiveShadowPreview> preview() const
    {
        const auto& popUp = chooser->currentAlertController();
        return popUp ? std::dynamic_pointer_cast<AdaptiveShadowPreview>(popUp->contentView())
                     : nullptr;
    }

    // The views of the class directly in the chooser's view.
    template <class T> size_t countInView() const
    {
        // Only direct subviews are counted, and each successful cast adds 1 through the
        // bool-to-size_t conversion. After a rebuild, a count of 1 shows that the old view was
        // removed rather than left beside the new one.
        size_t count = 0;
        for (const auto& view : chooser->view()->subviews())
            count += dynamic_cast<const T*>(view.get()) != nullptr;
        return count;
    }

    // A fresh delegate per test, made the application delegate in SetUp; its requests list holds
    // the skin and tab-switch requests.
    std::shared_ptr<hometest::SkinDelegate> delegate = std::make_shared<hometest::SkinDelegate>();
    // The shared handler, reused by every test and by repeated openChooser calls within one test.
    std::shared_ptr<TabbarHandler> handler = TabbarHandler::sharedTabbarHandler();
    std::vector<std::shared_ptr<TabbarNavigationController>> tabs;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<SkinSwitchController> chooser;
    // Event ids in arrival order; tests clear it before each tap so that only that tap's events
    // remain.
    std::vector<std::string> events;
};

} // namespace

TEST_F(SkinSwitchTest, the_list_shows_both_skins_and_a_tap_previews_the_row)
{
    openChooser(Look::Classic);
    EXPECT_TRUE(automation::findByText("皮肤")) << "the title";
    EXPECT_EQ(chooser->view()->backgroundColor(), UITableViewEx::skinBackgroundColor());
    const auto& table = chooser->tv();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->frame(), ui::Rect(0, 0, 320, 548));
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    EXPECT_FALSE(chooser->updateSucceedView()->superview()) << "the panel waits for a switch";

    struct Row {
        const char* text;
        const char* icon;
    };
    // The leading spaces belong to the expected text and leave room for the icon placed at x 13.
    const Row rows[] = {{"        默认 彩妆", "makeup_icon"}, {"        经典皮肤", "yuan"}};
    for (int row = 0; row < 2; ++row) {
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "MyCell");
        EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Value1);
        EXPECT_EQ(cell->textLabel()->text(), rows[row].text);
        std::vector<std::shared_ptr<ui::ImageView>> icons;
        for (const auto& view : cell->subviews()) {
            if (auto icon = std::dynamic_pointer_cast<ui::ImageView>(view))
                icons.push_back(icon);
        }
        ASSERT_EQ(icons.size(), 1u) << "the old icon goes before the new one comes";
        const ui::ImageRef image = ui::Image::named(rows[row].icon);
        EXPECT_EQ(icons[0]->image(), image);
        EXPECT_LE(image->size().height, 44);
        // The y value centres the icon in a 44-point row: a 30-point-high image gives 22 − 15 = 7.
        // The check above keeps y from going negative.
        EXPECT_EQ(icons[0]->frame(),
                  ui::Rect(ui::Point{13, 22 - image->size().height / 2}, image->size()));
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    }
    ASSERT_FALSE(automation::renderScreen(hometest::screenPath("skins")));

    // Each tap is reported and previews its skin; cancelling returns to the list.
    struct Tap {
        int row;
        const char* event;
        const char* picture;
    };
    const Tap taps[] = {{0, "GSTMMakeup", "makeup_preview"},
                        {1, "GSTMClassical", "original_preview"}};
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.event);
        events.clear();
        ASSERT_TRUE(automation::selectRow(0, tap.row));
        ASSERT_TRUE(automation::waitForIdle());
        EXPECT_EQ(events, std::vector<std::string>{tap.event});
        EXPECT_EQ(chooser->selectedIndex(), tap.row);
        EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath::forRow(tap.row, 0))
            << "the row stays selected";
        auto card = preview();
        ASSERT_TRUE(card);
        EXPECT_TRUE(automation::isShown(*card));
        EXPECT_EQ(chooser->currentAlertController()->view()->superview(), chooser->view());
        EXPECT_EQ(card->contentView()->image(), ui::Image::named(tap.picture));
        // Card frames are fixed, whichever row was tapped.
        EXPECT_EQ(card->contentView()->frame(), ui::Rect(10, 36, 260, 376));
        EXPECT_EQ(card->cancelButton()->frame(), ui::Rect(0, 0, 48, 44));
        EXPECT_EQ(card->confirmButton()->frame(), ui::Rect(232, 0, 48, 44));
        EXPECT_EQ(card->cancelButton()->currentBackgroundImage(),
                  ui::Image::named("cos_edit_cancel"));
        EXPECT_EQ(card->confirmButton()->currentBackgroundImage(),
                  ui::Image::named("cos_edit_save"));
        EXPECT_EQ(card->backgroundColor(), ui::Color::blackColor());
        if (tap.row == 0) {
            ASSERT_FALSE(automation::renderScreen(hometest::screenPath("skins-preview")));
        }
        // Cancelling detaches the pop-up's view, but the chooser still holds the pop-up, so the
        // next line can still read its view.
        ASSERT_TRUE(automation::tap(card->cancelButton()));
        EXPECT_FALSE(chooser->currentAlertController()->view()->superview());
        EXPECT_TRUE(delegate->requests.empty()) << "cancelling changes no skin";
    }
}

TEST_F(SkinSwitchTest, confirming_puts_the_skin_in_force_and_rebuilds_the_chooser_in_it)
{
    struct Case {
        Look before;
        int row;
        const char* request;
        int theme;
        const char* prefix;
    };
    // A makeup confirmation expects theme 1 and the "cos_" prefix; a classic one expects theme 0
    // and an empty prefix. The third and fourth cases confirm the skin already in force, which
    // must still send a request and rebuild the chooser.
    const Case cases[] = {
        {Look::Classic, 0, "makeup", 1, "cos_"},
        {Look::Makeup, 1, "classic", 0, ""},
        {Look::Classic, 1, "classic", 0, ""},
        {Look::Makeup, 0, "makeup", 1, "cos_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        delegate->requests.clear();
        openChooser(c.before);
        // The old table and panel are kept to prove that confirming replaces them instead of
        // reusing them.
        const auto oldTable = chooser->tv();
        const auto oldPanel = chooser->updateSucceedView();
        ASSERT_TRUE(automation::selectRow(0, c.row));
        ASSERT_TRUE(automation::waitForIdle());
        ASSERT_TRUE(automation::tap(preview()->confirmButton()));
        ASSERT_TRUE(automation::waitForIdle());

        EXPECT_EQ(delegate->requests, std::vector<std::string>{c.request});
        EXPECT_EQ(Utility::getUD(Skin::kCurrentThemeKey), ns::Value(c.theme));
        EXPECT_EQ(Skin::selectedResourcePrefix(), c.prefix);
        EXPECT_FALSE(chooser->currentAlertController()->view()->superview()) << "preview gone";
        // Built again: one new table and one new panel, the panel shown.
        EXPECT_NE(chooser->tv(), oldTable);
        EXPECT_NE(chooser->updateSucceedView(), oldPanel);
        EXPECT_EQ(countInView<UITableViewEx>(), 1u);
        EXPECT_EQ(countInView<UpdateSucceedView>(), 1u);
        EXPECT_EQ(chooser->updateSucceedView()->superview(), chooser->view());
        EXPECT_TRUE(automation::findByText("更新成功"));
        EXPECT_EQ(chooser->view()->bounds().origin.y, -64) << "the list stays below the bar";
        // The rebuilt view takes its colours from the newly selected skin, not from the one in
        // force at openChooser.
        EXPECT_EQ(chooser->view()->backgroundColor(), Skin::selected()->backgroundColor());
        auto title = std::dynamic_pointer_cast<ui::Label>(automation::findByText("皮肤"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->textColor(), *Skin::selected()->naviTextColor());
        // Only the first case, classic to makeup, is rendered.
        if (c.row == 0 && c.before == Look::Classic) {
            ASSERT_FALSE(automation::renderScreen(hometest::screenPath("skins-done")));
        }
    }
}

TEST_F(SkinSwitchTest, the_panel_leads_home_or_back_to_the_list)
{
    openChooser(Look::Classic);
    auto confirm = [&](int row) {
        ASSERT_TRUE(automation::selectRow(0, row));
        ASSERT_TRUE(automation::waitForIdle());

        ASSERT_TRUE(automation::tap(preview()->confirmButton()));
        ASSERT_TRUE(automation::waitForIdle());
    };

    // Row 0 switches the classic shell to makeup; the continue button must hide only the panel.
    confirm(0);
    ASSERT_TRUE(automation::tapText("继续选择"));
    EXPECT_FALSE(chooser->updateSucceedView()->superview());
    EXPECT_EQ(automation::visibleViewController(), chooser) << "the chooser stays";

    // A second confirmation in the same chooser must still leave a single panel.
    confirm(1);
    EXPECT_EQ(countInView<UpdateSucceedView>(), 1u);
    EXPECT_TRUE(handler->tabbarView()->isHidden());
    // The home button must pop the chooser, show the bar, select tab 0, send "switchTab" last and
    // make tabs[0] the window's root.
    ASSERT_TRUE(automation::tapText("去主页看看"));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_FALSE(handler->tabbarView()->isHidden()) << "the tab bar is back";
    EXPECT_EQ(tabs[1]->viewControllers().size(), 1u) << "the chooser is popped";
    EXPECT_EQ(handler->currentIndex(), 0u);
    EXPECT_EQ(delegate->requests.back(), "switchTab");
    EXPECT_EQ(window->rootViewController(), tabs[0]);
    EXPECT_TRUE(automation::waitForText("首页"));

    // The back button leaves too, with the bar shown again.
    openChooser(Look::Classic);
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tabs[1]->viewControllers().size(), 1u);
    EXPECT_FALSE(handler->tabbarView()->isHidden());
    EXPECT_EQ(automation::visibleViewController(), tabs[1]->viewControllers()[0]);
}

TEST_F(SkinSwitchTest, the_preview_and_the_panel_sit_by_the_screen_height)
{
    struct Case {
        ui::Size screen;
        double height;
    };
    // Worked numbers for the tall height 548: the standalone card's y is 274 − 211 = 63, on screen
    // it is (548 − 422) / 2 − 44 = 19, and the panel's y is 274 − 145 = 129. For the short height
    // 460 they are 19, −25 and 85, and the −25 is what puts the card's top under the navigation
    // bar.
    const Case cases[] = {{ui::Screen::kShortScreenSize, 460}, {ui::Screen::kTallScreenSize, 548}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Made outside a window, the pop-up does not place the card: it keeps the chooser's
        // frame for it.
        ui::Screen::mainScreen()->setSize(c.screen);
        Skin::useClassic();
        // Built without a window or tab shell, and loaded explicitly so that showPreviewAlert has
        // a view to work in.
        auto alone = std::make_shared<SkinSwitchController>();
        alone->loadViewIfNeeded();
        alone->showPreviewAlert(0);
        auto card = std::dynamic_pointer_cast<AdaptiveShadowPreview>(
            alone->currentAlertController()->contentView());
        ASSERT_TRUE(card);
        EXPECT_EQ(card->frame(), ui::Rect(20, c.height / 2 - 211, 280, 422));

        // On screen, the pop-up holds it 44 points above the middle of its full-height view: on
        // the short screen the top of the card lies under the navigation bar, and only the
        // lower part of its buttons takes a finger.
        openChooser(Look::Classic, c.screen);
        ASSERT_TRUE(automation::selectRow(0, 0));
        ASSERT_TRUE(automation::waitForIdle());
        EXPECT_EQ(preview()->frame(), ui::Rect(20, (c.height - 422) / 2 - 44, 280, 422));
        if (c.height == 460) {
            ASSERT_FALSE(automation::renderScreen(hometest::screenPath("skins-preview-short")));
        }
        // The point 24,38 lies in the lower part of the 48 × 44 button, the part still reachable
        // on the short screen.
        ASSERT_TRUE(automation::tapAt(preview()->confirmButton(), ui::Point{24, 38}));
        ASSERT_TRUE(automation::waitForIdle());
        EXPECT_EQ(chooser->updateSucceedView()->frame(),
                  ui::Rect(80, c.height / 2 - 145, 160, 203));
    }
}

TEST_F(SkinSwitchTest, the_success_panel_carries_its_prompt_and_two_buttons)
{
    struct Case {
        const char* prompt;
        const char* first;
        const char* second;
    };
    // The chooser's panel and the history list's.
    const Case cases[] = {{"更新成功", "去主页看看", "继续选择"},
                          {"修改成功", "去主页看看", "继续编辑"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        auto panel = std::make_shared<UpdateSucceedView>(c.prompt, c.first, c.second);
        // The panel is built on its own here, and 129 is the same y the tall-screen case above
        // expects for the chooser's panel.
        EXPECT_EQ(panel->frame(), ui::Rect(80, 274 - 145, 160, 203));
        EXPECT_EQ(panel->backgroundColor(), ui::Color::blackColor());
        EXPECT_DOUBLE_EQ(panel->alpha(), 0.9);
        EXPECT_DOUBLE_EQ(panel->layer()->cornerRadius(), 8);
        ASSERT_EQ(panel->subviews().size(), 4u);
        // Subview order is fixed: the tick first and the prompt second; the two buttons are
        // reached through their accessors.
        auto tick = std::dynamic_pointer_cast<ui::ImageView>(panel->subviews()[0]);
        ASSERT_TRUE(tick);
        EXPECT_EQ(tick->image(), ui::Image::named("record_succeed"));
        EXPECT_EQ(tick->frame(), ui::Rect(44, 12, 72, 60));
        auto prompt = std::dynamic_pointer_cast<ui::Label>(panel->subviews()[1]);
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->text(), c.prompt);
        EXPECT_EQ(prompt->textColor(), ui::Color::whiteColor());
        // 80 is half of the panel's 160-point width.
        EXPECT_DOUBLE_EQ(prompt->center().x, 80) << "centred";
        EXPECT_DOUBLE_EQ(prompt->frame().origin.y, 76);
        const auto& first = panel->recordOther();
        const auto& second = panel->viewCharButton();
        EXPECT_EQ(first->frame(), ui::Rect(10, 105, 140, 39));
        EXPECT_EQ(second->frame(), ui::Rect(10, 154, 140, 39));
        EXPECT_EQ(first->currentTitle(), c.first);
        EXPECT_EQ(second->currentTitle(), c.second);
        EXPECT_EQ(second->currentTitleColor(), ui::Color::blackColor());
        EXPECT_TRUE(first->clipsToBounds());
        EXPECT_DOUBLE_EQ(first->layer()->cornerRadius(), 5);
        // Only the centre pixel of each button's background is sampled, with a tolerance of 1 per
        // channel.
        EXPECT_TRUE(uitest::near(uitest::pixelAt(first->currentBackgroundImage(), 0.5, 0.5),
                                 uitest::rgb(177, 216, 63), 1));
        EXPECT_TRUE(uitest::near(uitest::pixelAt(second->currentBackgroundImage(), 0.5, 0.5),
                                 uitest::rgb(255, 255, 255), 1));
    }
}
