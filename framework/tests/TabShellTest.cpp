/*
 * Tests the tab shell. A shared tab handler owns a list of navigation controllers and one custom
 * tab bar, which it moves onto whichever tab's view appears. Each test selects a skin and builds a
 * shell through showShell, which also makes the window root follow the handler's switch
 * notification. The tests then check bar layout, switching on touch-down, the login gate on tab 1,
 * badges, inserting and removing tabs, hiding the bar, tab pictures, and the glow and arrow. The
 * handler is process-wide, so each test rebuilds its controllers, and TearDown removes the switch
 * observer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarHomeScreen.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolViewController.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/NotificationSpy.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Window.h"

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;
namespace automation = ui::testing;

namespace {

// A tab's root screen: the skin's paper and its name.
class TabScreen : public ZolViewController {
    UI_CLASS(TabScreen)
    TabScreen() = default;
    explicit TabScreen(std::string name) : m_name(std::move(name)) {}

    // Each tab root shows its name in a label on white, so screenshots tell the tabs apart.
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::whiteColor());
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText(m_name);
        view()->addSubview(label);
    }

private:
    std::string m_name;
};

// The home screen as the launch registers it: it puts the dot badge of tab 1 back.
class BadgeRestorer : public TabbarHomeScreen {
public:
    // Counts how often the handler asks for the badge to be restored, and each time shows the dot
    // badge on tab 1 again.
    void refreshPointBadge() override
    {
        ++calls;
        TabbarHandler::sharedTabbarHandler()->showBadgeIn(1);
    }
    int calls = 0;
};

// Which skin a case selects; the ternaries turn it into a call to useClassic or useMakeup.
enum class Look { Classic, Makeup };

class TabShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::resetToolkitWithBundleImages();
        automation::setInstantAnimations(true);
        // Marking the user as registered lets tab 1 switch like any other; the login-gate test
        // clears this key.
        Utility::setUD(CustomTabBar::kRegisterOkKey, 1);
    }

    void TearDown() override
    {
        // The observer's lambda refers to this fixture, so it is removed before the fixture goes;
        // the call is made even when no shell was shown.
        ns::NotificationCenter::defaultCenter().removeObserver(switchObserver);
    }

    // A shell of `count` tabs shown in a window whose root follows the switches, as the
    // application delegate makes it.
    void showShell(size_t count)
    {
        // A second shell in one test hides the earlier window before a new one is made.
        if (window)
            window->setHidden(true);
        tabs.clear();
        // count must not exceed 3, the number of names given here.
        static const char* const kNames[] = {"首页", "应用", "社区"};
        for (size_t i = 0; i < count; ++i)
            tabs.push_back(std::make_shared<TabbarNavigationController>(
                std::make_shared<TabScreen>(kNames[i])));
        // setupControllers builds the bar for these tabs with tab 0 current, and the window root
        // is then taken from the handler.
        handler->setupControllers(tabs, 0);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(handler->currentController());
        window->makeKeyAndVisible();
        // The observer is added once per test. On every switch it makes the handler's current
        // controller the window root, since otherwise the window would keep showing the old tab.
        if (!switchObserver) {
            switchObserver = ns::NotificationCenter::defaultCenter().addObserver(
                TabbarHandler::kTabbarSwitchNotification, nullptr, [this](const ns::Notification&) {
                    window->setRootViewController(handler->currentController());
                });
        }
        automation::waitForIdle();
    }

    std::shared_ptr<ui::Button> button(size_t index) const
    {
        // at() throws for an index past the bar's buttons, which fails the test instead of reading
        // out of range.
        return handler->tabbarView()->buttons().at(index);
    }

    // The views of the tag anywhere in the bar.
    size_t countTagged(int tag) const
    {
        size_t count = 0;
        // Walks the bar and every descendant depth-first. Badges and glows sit inside buttons, so
        // counting only direct subviews would miss them.
        std::vector<ui::ViewRef> pending{handler->tabbarView()};
        while (!pending.empty()) {
            ui::ViewRef view = pending.back();
            pending.pop_back();
            count += view->tag() == tag;
            for (const auto& subview : view->subviews())
                pending.push_back(subview);
        }
        return count;
    }

    std::shared_ptr<TabbarHandler> handler = TabbarHandler::sharedTabbarHandler();
    std::vector<std::shared_ptr<TabbarNavigationController>> tabs;
    std::shared_ptr<ui::Window> window;
    ns::NotificationCenter::ObserverToken switchObserver;
};

// A point of the tab picture where it is fully drawn and one where it is empty.
struct Probe {
    ui::Point ink;
    ui::Point empty;
};

Probe probeOf(const ui::ImageRef& picture)
{
    // Scans the top band, y 1 to 18.5 in half-point steps, skipping a one-point border, and keeps
    // the first fully opaque and the first fully transparent point. A coordinate of -1 means no
    // such point was found.
    Probe probe{{-1, -1}, {-1, -1}};
    const ui::Size size = picture->size();
    for (double y = 1; y < 19; y += 0.5) {
        for (double x = 1; x < size.width - 1; x += 0.5) {
            const cg::Pixel pixel = pixelAt(picture, x, y);
            if (pixel.alpha == 255 && probe.ink.x < 0)
                probe.ink = {x, y};
            if (pixel.alpha == 0 && probe.empty.x < 0)
                probe.empty = {x, y};
        }
    }
    return probe;
}

} // namespace

TEST_F(TabShellTest, bars_are_laid_out_by_tab_count_and_skin)
{
    struct Case {
        Look look;
        size_t tabs;
        double itemWidth;
        double barX;
        double barHeight;
        const char* png;
    };
    // The bar is count × item width wide and centred on the 320-point width: (320 − 322)/2 = -1
    // for two tabs and (320 − 321)/2 = -0.5 for three. Its height is the skin's tab bar height.
    const Case cases[] = {
        {Look::Classic, 2, 161, -1, 49, "tabbar-classic-2.png"},
        {Look::Classic, 3, 107, -0.5, 49, "tabbar-classic-3.png"},
        {Look::Makeup, 2, 161, -1, 53, "tabbar-makeup-2.png"},
        {Look::Makeup, 3, 107, -0.5, 53, "tabbar-makeup-3.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        // The ternary is evaluated only for the side effect of selecting the skin.
        c.look == Look::Classic ? Skin::useClassic() : Skin::useMakeup();
        showShell(c.tabs);
        const auto& bar = handler->tabbarView();
        const double barWidth = static_cast<double>(c.tabs) * c.itemWidth;
        EXPECT_EQ(bar->superview(), tabs[0]->view());
        // The bar's bottom meets the 568-point screen; the autoresizing mask is checked as the
        // value 47.
        EXPECT_EQ(bar->frame(), ui::Rect(c.barX, 568 - c.barHeight, barWidth, c.barHeight));
        EXPECT_EQ(bar->autoresizingMask(), 47u);
        // The first subview is the background image view, stretched over the whole bar.
        auto background = std::dynamic_pointer_cast<ui::ImageView>(bar->subviews().front());
        ASSERT_TRUE(background);
        EXPECT_EQ(background->frame(), ui::Rect(0, 0, barWidth, c.barHeight));

        const ui::ImageRef divider = zol::tImageNamed("tabbar_devide");
        ASSERT_TRUE(divider);
        ASSERT_EQ(bar->buttons().size(), c.tabs);
        for (size_t i = 0; i < c.tabs; ++i) {
            const ui::Rect frame = button(i)->frame();
            // Buttons sit side by side 4 points below the bar's top, each 49 tall whatever the
            // skin's bar height.
            EXPECT_EQ(frame, ui::Rect(static_cast<double>(i) * c.itemWidth, 4, c.itemWidth, 49));
            bool dividerFound = false;
            for (const auto& view : bar->subviews()) {
                auto image = std::dynamic_pointer_cast<ui::ImageView>(view);
                // A divider counts only if it is the named picture at its natural size, one point
                // before the button's right edge and 10 points down.
                dividerFound |=
                    image && image->image() == divider &&
                    image->frame() == ui::Rect(ui::Point{frame.origin.x + frame.size.width - 1, 10},
                                               divider->size());
            }
            EXPECT_TRUE(dividerFound) << "divider after button " << i;
        }
        // The current button is marked both by the selected tag and by the selected state.
        EXPECT_EQ(button(0)->tag(), CustomTabBar::kSelectedTag);
        EXPECT_TRUE(button(0)->isSelected());

        handler->showBadgeIn(1);
        ui::ViewRef badge = button(1)->viewWithTag(CustomTabBar::kBadgeTag);
        ASSERT_TRUE(badge);
        // The 10×10 dot badge sits 20 points right of the button's middle, at its top: x 100.5 for
        // a 161-wide button.
        EXPECT_EQ(badge->frame(), ui::Rect(c.itemWidth / 2 + 20, 0, 10, 10));
        ASSERT_FALSE(automation::renderScreen(fwtest::screenPath(c.png)));
    }
    EXPECT_TRUE(ui::Image::missedNames().empty());

    // The shade over the bar's pattern, or a plain dark bar in a skin without a shade.
    EXPECT_EQ(handler->backgroundImage()->size(), (ui::Size{320, 53}));
    // A skin whose prefix has no shade gets a plain dark bar picture of 300×44 in grey 55.
    auto plain = std::make_shared<Skin>();
    plain->setResourcePrefix("plain_");
    Skin::setSelected(plain);
    const ui::ImageRef dark = handler->backgroundImage();
    EXPECT_EQ(dark->size(), (ui::Size{300, 44}));
    EXPECT_TRUE(near(pixelAt(dark, 150, 22), rgb(55, 55, 55)));
}

TEST_F(TabShellTest, a_finger_going_down_switches_and_posts_even_on_the_current_tab)
{
    Skin::useClassic();
    showShell(2);
    // The spy starts after the shell is built, so only switches made by the touches below are
    // counted.
    ns::testing::NotificationSpy switches(TabbarHandler::kTabbarSwitchNotification);

    // The finger lands on tab 1 and is lifted far outside it: the switch came with the touch.
    ASSERT_TRUE(automation::dragFrom(button(1), ui::Point{80, 20}, ui::Size{0, -300}));
    automation::waitForIdle();
    ASSERT_EQ(switches.count(), 1u);
    EXPECT_EQ(switches.last()->object(), handler);
    // The switch notification's object is the handler, and it carries no user info.
    EXPECT_FALSE(switches.last()->userInfo());
    EXPECT_EQ(handler->currentIndex(), 1u);
    EXPECT_EQ(window->rootViewController(), tabs[1]);
    EXPECT_TRUE(button(1)->isSelected());
    EXPECT_EQ(button(1)->tag(), CustomTabBar::kSelectedTag);
    EXPECT_FALSE(button(0)->isSelected());
    EXPECT_EQ(button(0)->tag(), 0);

    // The one bar went with the tab that appeared.
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[1]->view());
    // No bar is left anywhere in tab 0's view tree.
    EXPECT_FALSE(rz::descendantOrSelfWithClass<CustomTabBar>(*tabs[0]->view()));

    // Tapping the current tab switches to it again and posts again, and the index stays the same.
    ASSERT_TRUE(automation::tap(button(1)));
    EXPECT_EQ(switches.count(), 2u) << "the current tab posts again";
    EXPECT_EQ(handler->currentIndex(), 1u);

    ASSERT_TRUE(automation::tap(button(0)));
    automation::waitForIdle();
    EXPECT_EQ(switches.count(), 3u);
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[0]->view());
}

TEST_F(TabShellTest, without_a_login_tab_1_asks_for_one_and_the_others_switch_and_show_selected)
{
    Skin::useMakeup();
    // Clearing the registered key makes tab 1 call for a login.
    Utility::setUD(CustomTabBar::kRegisterOkKey, ns::Value());
    showShell(3);
    ns::testing::NotificationSpy switches(TabbarHandler::kTabbarSwitchNotification);

    ASSERT_TRUE(automation::tap(button(1))) << "no handler set yet: nothing happens";
    int asked = 0;
    // Once a handler is set, a tap on tab 1 calls it instead of switching: nothing is posted, and
    // the index and selection stay unchanged.
    handler->setUnLoginHandler([&asked] { ++asked; });
    ASSERT_TRUE(automation::tap(button(1)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(switches.count(), 0u);
    EXPECT_EQ(handler->currentIndex(), 0u);
    EXPECT_TRUE(button(0)->isSelected());
    EXPECT_FALSE(button(1)->isSelected());

    // The other tabs switch normally without a login, and the handler is not called again.
    ASSERT_TRUE(automation::tap(button(2)));
    automation::waitForIdle();
    EXPECT_EQ(switches.count(), 1u);
    EXPECT_EQ(window->rootViewController(), tabs[2]);
    EXPECT_TRUE(button(2)->isSelected()) << "the tab switched to shows as selected";
    EXPECT_EQ(button(2)->tag(), CustomTabBar::kSelectedTag);
    EXPECT_FALSE(button(0)->isSelected());

    ASSERT_TRUE(automation::tap(button(0)));
    automation::waitForIdle();
    EXPECT_EQ(switches.count(), 2u);
    EXPECT_EQ(window->rootViewController(), tabs[0]);
    EXPECT_TRUE(button(0)->isSelected());
    EXPECT_EQ(asked, 1);
}

TEST_F(TabShellTest, badges_ignore_indexes_outside_the_tabs_and_rebuilds_drop_them)
{
    Skin::useClassic();
    showShell(2);
    // -1 and 2 lie outside the two tabs, so no badge is added for them, and removing at 2 below
    // removes nothing.
    for (int32_t index : {-1, 2})
        handler->showBadgeIn(index);
    EXPECT_EQ(countTagged(CustomTabBar::kBadgeTag), 0u);
    handler->showBadgeIn(1);
    EXPECT_EQ(countTagged(CustomTabBar::kBadgeTag), 1u);
    handler->removeBadgeIn(2);
    EXPECT_EQ(countTagged(CustomTabBar::kBadgeTag), 1u);
    handler->removeBadgeIn(1);
    EXPECT_EQ(countTagged(CustomTabBar::kBadgeTag), 0u);

    handler->showBadgeIn(1);
    // addBadge puts a separate badge on the bar itself, at (285, 2) and at the picture's own size.
    handler->addBadge();
    const auto globalBadge = handler->badgeImageView();
    ASSERT_TRUE(globalBadge);
    EXPECT_EQ(globalBadge->superview(), handler->tabbarView());
    EXPECT_EQ(globalBadge->frame(),
              ui::Rect(ui::Point{285, 2}, zol::tImageNamed("badge_1")->size()));

    const auto oldBar = handler->tabbarView();
    // reloadTabbar makes a new bar on the current tab, and the old bar leaves its superview.
    // Per-button badges are not carried over unless a home screen restores them.
    handler->reloadTabbar();
    EXPECT_NE(handler->tabbarView(), oldBar);
    EXPECT_FALSE(oldBar->superview());
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[0]->view());
    EXPECT_EQ(countTagged(CustomTabBar::kBadgeTag), 0u) << "no home screen to put it back";
    EXPECT_EQ(handler->badgeImageView(), globalBadge) << "kept until removeBadge";
    EXPECT_NE(globalBadge->superview(), handler->tabbarView());
    // removeBadge both forgets the bar-wide badge and detaches it from its superview.
    handler->removeBadge();
    EXPECT_FALSE(handler->badgeImageView());
    EXPECT_FALSE(globalBadge->superview());

    // With a home screen registered, a rebuild asks it to put the dot badge back.
    auto home = std::make_shared<BadgeRestorer>();
    // With this provider set, each rebuild calls the restorer, which puts the dot badge back on
    // tab 1.
    TabbarHomeScreen::setProvider([home] { return home; });
    handler->reloadTabbar();
    EXPECT_EQ(home->calls, 1);
    EXPECT_TRUE(button(1)->viewWithTag(CustomTabBar::kBadgeTag));
}

TEST_F(TabShellTest, tabs_are_inserted_appended_and_removed_around_the_current_one)
{
    Skin::useClassic();
    showShell(2);
    auto portal = std::make_shared<TabbarNavigationController>(std::make_shared<TabScreen>("社区"));
    // Tab 1 is made current first, so the insert can be checked to keep the current tab selected.
    handler->selectIndex(1);
    // An insertion index past the count (7 for two tabs) appends the tab.
    handler->appendController(portal, 7);
    ASSERT_EQ(handler->navigationControllers().size(), 3u);
    EXPECT_EQ(handler->navigationControllers().back(), portal) << "past the count: appended";
    EXPECT_EQ(handler->tabbarView()->buttons().size(), 3u);
    EXPECT_TRUE(button(1)->isSelected()) << "the current tab stays selected";
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[1]->view());

    auto first = std::make_shared<TabbarNavigationController>(std::make_shared<TabScreen>("新"));
    // Index 0 inserts at the front, and the current index is left as it was.
    handler->appendController(first, 0);
    EXPECT_EQ(handler->navigationControllers().front(), first);
    EXPECT_EQ(handler->navigationControllers().size(), 4u);

    const auto bar = handler->tabbarView();
    // Index 4 is past the four tabs, so nothing is removed and the bar stays the same object.
    handler->removeControllerAtIndex(4);
    EXPECT_EQ(handler->tabbarView(), bar) << "no such tab: nothing changes";
    // Removing the front tab rebuilds the bar, which lands on tab 0's view although currentIndex
    // still says 1.
    handler->removeControllerAtIndex(0);
    ASSERT_EQ(handler->navigationControllers().size(), 3u);
    EXPECT_EQ(handler->navigationControllers().front(), tabs[0]);
    EXPECT_FALSE(bar->superview());
    EXPECT_TRUE(button(0)->isSelected()) << "rebuilt on tab 0";
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[0]->view());
    EXPECT_EQ(handler->currentIndex(), 1u) << "the index is the caller's to mend";

    // The current index past the tabs gives no controller, and a rebuild then has no view.
    handler->removeLastController();
    handler->removeLastController();
    handler->setCurrentIndex(2);
    EXPECT_FALSE(handler->currentController());
    handler->reloadTabbar();
    EXPECT_FALSE(handler->tabbarView()->superview());

    // Every tab goes back to its root screen.
    tabs[0]->pushViewController(std::make_shared<TabScreen>("详情"), false);
    handler->popAllControllers();
    EXPECT_EQ(tabs[0]->viewControllers().size(), 1u);
}

TEST_F(TabShellTest, each_tab_takes_the_one_bar_to_its_bottom_and_any_tab_hides_it)
{
    Skin::useMakeup();
    showShell(2);
    const auto staleBar = handler->tabbarView();
    // A new bar is made; the old one stays on tab 0 until a tab appears.
    handler->setupControllers(tabs, 1);
    handler->selectIndex(1);
    // The bar moves only when a tab's view appears. Making tabs[1] the root puts the new bar on
    // it, and making tabs[0] the root again takes the stale bar out.
    window->setRootViewController(tabs[1]);
    automation::waitForIdle();
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[1]->view());
    window->setRootViewController(tabs[0]);
    automation::waitForIdle();
    EXPECT_FALSE(staleBar->superview()) << "the bar left behind is taken out";
    EXPECT_EQ(handler->tabbarView()->superview(), tabs[0]->view());
    // The bar's bottom edge matches the bottom of the tab's view.
    EXPECT_EQ(rz::bottom(*handler->tabbarView()), tabs[0]->view()->bounds().size.height);

    // Hiding through tabs[1] hides the one shared bar even while tabs[0] is shown, and automation
    // no longer finds it.
    tabs[1]->hideTabbar();
    EXPECT_TRUE(handler->tabbarView()->isHidden());
    EXPECT_FALSE(automation::findByClass("CustomTabBar"));
    tabs[1]->showTabbar();
    EXPECT_FALSE(handler->tabbarView()->isHidden());
    EXPECT_TRUE(automation::findByClass("CustomTabBar"));
}

TEST_F(TabShellTest, tab_pictures_are_grey_shapes_or_themselves_and_white_over_the_selection)
{
    for (Look look : {Look::Classic, Look::Makeup}) {
        SCOPED_TRACE(look == Look::Classic ? "classic" : "makeup");
        look == Look::Classic ? Skin::useClassic() : Skin::useMakeup();
        showShell(2);
        const ui::ImageRef picture = zol::tImageNamed(zol::localize("tab_apps"));
        ASSERT_TRUE(picture);
        // The probe gives one opaque and one transparent point of the raw picture; these are then
        // shifted by the offset that centres the picture in the button.
        const Probe probe = probeOf(picture);
        ASSERT_GE(probe.ink.x, 0);
        ASSERT_GE(probe.empty.x, 0);
        // The picture sits in the middle of the 161 × 49 button.
        const double dx = 161.0 / 2 - picture->size().width / 2;
        const double dy = 49.0 / 2 - picture->size().height / 2;

        const ui::ImageRef normal = button(1)->imageForState(ui::kControlStateNormal);
        // Classic draws the unselected picture as its shape in grey 150 and keeps its
        // transparency; makeup uses the picture unchanged.
        if (look == Look::Classic) {
            EXPECT_TRUE(
                near(pixelAt(normal, probe.ink.x + dx, probe.ink.y + dy), rgb(150, 150, 150)));
            EXPECT_EQ(pixelAt(normal, probe.empty.x + dx, probe.empty.y + dy).alpha, 0);
        } else {
            EXPECT_EQ(normal, picture) << "the picture itself";
        }

        // The selected picture is the shape in white, still transparent where the picture is
        // empty.
        const ui::ImageRef selected = button(1)->imageForState(ui::kControlStateSelected);
        EXPECT_TRUE(
            near(pixelAt(selected, probe.ink.x + dx, probe.ink.y + dy), rgb(255, 255, 255)));
        EXPECT_EQ(pixelAt(selected, probe.empty.x + dx, probe.empty.y + dy).alpha, 0);
        const ui::ImageRef selection =
            button(1)->backgroundImageForState(ui::kControlStateSelected);
        ASSERT_TRUE(selection);
        // The selection background stretches with cap insets of top 0, left 30, bottom 49 and
        // right 60.
        EXPECT_EQ(selection->capInsets(), (ui::EdgeInsets{0, 30, 49, 60}));

        // On screen the selected tab is the white shape over the stretched selection picture.
        handler->selectIndex(1);
        const ui::ImageRef screen = automation::renderScreenImage();
        const ui::Point origin = button(1)->convertPoint(ui::Point{}, window.get());
        // The selection picture is drawn alone into a 161×49 image at scale 2, so the screen pixel
        // where the tab picture is empty must match the bare selection at that point.
        auto context = cg::Context::imageContext(ui::Size{161, 49}, false, 2);
        selection->drawInRect(*context, ui::Rect(0, 0, 161, 49));
        const ui::ImageRef alone = cg::Image::withBitmap(context->makeBitmap(), 2);
        EXPECT_TRUE(near(pixelAt(screen, origin.x + probe.ink.x + dx, origin.y + probe.ink.y + dy),
                         rgb(255, 255, 255)));
        EXPECT_TRUE(
            near(pixelAt(screen, origin.x + probe.empty.x + dx, origin.y + probe.empty.y + dy),
                 pixelAt(alone, probe.empty.x + dx, probe.empty.y + dy)));
    }

    // Each language's table names its own pictures.
    auto previous = zol::setCurrentLanguageProvider([] { return std::string("en"); });
    EXPECT_EQ(handler->imageFor(*handler->tabbarView(), 0), zol::tImageNamed("tab_home_en"));
    EXPECT_FALSE(handler->imageFor(*handler->tabbarView(), 3));
    zol::setCurrentLanguageProvider(previous);
}

TEST_F(TabShellTest, the_glow_and_arrow_follow_the_selection_and_a_turn_spreads_the_buttons)
{
    Skin::useClassic();
    showShell(3);
    const auto& bar = handler->tabbarView();
    // Counts the glow views directly inside one button.
    auto glowsIn = [this](size_t index) {
        size_t count = 0;
        for (const auto& view : button(index)->subviews())
            count += view->tag() == CustomTabBar::kGlowTag;
        return count;
    };

    // Tapping tab 2 adds one glow, on that button only.
    ASSERT_TRUE(automation::tap(button(2)));
    automation::waitForIdle();
    EXPECT_EQ(countTagged(CustomTabBar::kGlowTag), 1u);
    EXPECT_EQ(glowsIn(2), 1u);
    // The handler gives no arrow picture: an empty arrow centred over the selected tab.
    ui::ViewRef arrow = bar->viewWithTag(CustomTabBar::kArrowTag);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->superview(), bar);
    // x is the middle of the third 107-wide button, 2 × 107 + 53.5 = 267.5, at y 2 with zero size.
    EXPECT_EQ(arrow->frame(), ui::Rect(2 * 107 + 107 / 2.0, 2, 0, 0));

    // Firing the glow timer for tab 0 moves the one glow there without changing the selection.
    handler->addGlowTimerFireMethod(0);
    EXPECT_EQ(countTagged(CustomTabBar::kGlowTag), 1u);
    EXPECT_EQ(glowsIn(0), 1u);
    EXPECT_TRUE(button(2)->isSelected()) << "a glow selects nothing";

    // Turned sideways the buttons spread over the window's long side, at the bar's top.
    struct Turn {
        ui::InterfaceOrientation orientation;
        double across;
    };
    // Sideways, the buttons are spaced by a third of 568 (0, 189.33 and 378.67) yet keep their
    // 107×49 size; back in portrait the spacing is a third of 320.
    for (const Turn turn : {Turn{ui::InterfaceOrientation::LandscapeLeft, 568},
                            Turn{ui::InterfaceOrientation::LandscapeRight, 568},
                            Turn{ui::InterfaceOrientation::Portrait, 320}}) {
        bar->willRotateToInterfaceOrientation(turn.orientation, 0.3);
        automation::waitForIdle();
        for (size_t i = 0; i < 3; ++i) {
            const ui::Rect frame = button(i)->frame();
            EXPECT_NEAR(frame.origin.x, static_cast<double>(i) * turn.across / 3, 1e-9);
            EXPECT_EQ(frame.origin.y, 0);
            EXPECT_EQ(frame.size, (ui::Size{107, 49}));
        }
        EXPECT_TRUE(button(2)->isSelected());
        EXPECT_EQ(button(2)->tag(), CustomTabBar::kSelectedTag);
        // At every turn the arrow stays over the middle of the selected button.
        EXPECT_NEAR(rz::left(*arrow), rz::left(*button(2)) + 107 / 2.0, 1e-9);
    }
}
