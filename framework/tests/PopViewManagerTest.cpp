/*
 * Tests the pop-up manager and its base pop-up view against a small tab shell whose first tab
 * holds a home screen. The fixture builds the app window, tab controller and shared tab handler,
 * and a test calls showShell before showing anything. The shared manager then adds a dimming view
 * and a panel controller's view to that window. Tests check the base view's layout on a
 * 375-point-wide screen, how button and background taps reach a block or delegate, how the login
 * prompt pushes account screens, and how a new request replaces the current pop-up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "foundation/Error.h"
#include "framework/CustomTabBar.h"
#include "framework/KXPopAccountScreens.h"
#include "framework/KXPopBaseView.h"
#include "framework/KXPopViewMgr.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolViewController.h"
#include "support/FrameworkTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// The home tab's screen, over which the prompt opens.
class HomeScreen : public ZolViewController {
    // Gives the prompt something to cover, so the screenshot test shows it over real content.
    UI_CLASS(HomeScreen)
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        setNavigationTitle("首页");
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 20, 280, 30));
        label->setText("距离下次月经还有12天");
        view()->addSubview(label);
    }
};

// The accounts' screens as their start-up registers them.
class LoginScreen : public ZolViewController {
    // status holds the value the prompt passes to loginViewController, so the login case can check
    // it.
    UI_CLASS(LoginScreen)
    int32_t status = 0;
};
class RegisterScreen : public ZolViewController {
    UI_CLASS(RegisterScreen)
};
// Registered with KXPopAccountScreens::setShared, it supplies the screens that the prompt's first
// two buttons push.
class AccountScreens : public KXPopAccountScreens {
public:
    // A fresh LoginScreen on each call, so every pass of the login test gets a new top controller.
    std::shared_ptr<ZolViewController> loginViewController(int32_t status) override
    {
        auto login = std::make_shared<LoginScreen>();
        login->status = status;
        return login;
    }
    std::shared_ptr<ui::ViewController> userRegisterViewController() override
    {
        return std::make_shared<RegisterScreen>();
    }
};

// A pop-up view with buttons of its own, for callers of another type.
class ChoiceView : public KXPopBaseView {
    // Ignores the title and buttons it is given and always lays out its own title and three
    // choices; the choices test taps these.
    UI_CLASS(ChoiceView)
    void addAllSubviewsWithTitle(std::string_view, const std::vector<std::string>&) override
    {
        KXPopBaseView::addAllSubviewsWithTitle("选择记录方式", {"体温", "宫颈粘液", "亲密"});
    }
};

// Hears the pop-up view's close requests.
class CloseListener : public ContainerDelegate {
public:
    // Counts only close requests; button taps go to the block and must leave this at zero.
    void onCloseClicked() override { ++closes; }
    int closes = 0;
};

class PopViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from a fresh toolkit with instant animations and the classic skin, so
        // frames and colours are final as soon as a call returns.
        fwtest::resetToolkitWithBundleImages();
        automation::setInstantAnimations(true);
        Skin::useClassic();
        // The previous provider is kept so TearDown can restore it and later tests are unaffected
        // by the Chinese language set here.
        previousLanguage = zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); });
        Utility::setUD(CustomTabBar::kRegisterOkKey, 1);
    }
    void TearDown() override
    {
        // Hidden only if showShell built a window; tests that never call it leave window null.
        if (window)
            window->setHidden(true);
        zol::setCurrentLanguageProvider(previousLanguage);
    }

    // The app's window with the tab shell, the home screen in the first tab.
    void showShell()
    {
        // The tab is built around home and registered with the handler before the window exists,
        // so the tab bar is ready when the window shows it.
        tab = std::make_shared<TabbarNavigationController>(home);
        TabbarHandler::sharedTabbarHandler()->setupControllers({tab}, 0);
        window = std::make_shared<ui::Window>();
        // The delegate gets the window before it becomes the application's delegate, and the root
        // is set before makeKeyAndVisible, so the manager can find the window through the
        // delegate.
        appDelegate->setWindow(window);
        ui::Application::sharedApplication()->setDelegate(appDelegate);
        window->setRootViewController(tab);
        window->makeKeyAndVisible();
        // Lets layout and appearance callbacks run, so tests start with a settled screen.
        automation::waitForIdle();
    }

    std::shared_ptr<KXPopViewMgr> manager() const { return KXPopViewMgr::sharedInstance(); }

    // The pop-up's views in the window: the dimming view and the panel's view.
    size_t popUpViewsShown() const
    {
        size_t count = 0;
        // Each match adds the bool as 0 or 1, so the result is 2 while a pop-up is open and 0
        // after it closes; popVC is checked first because it is null before any pop-up has been
        // shown.
        for (const auto& view : window->subviews())
            count += view == manager()->shadowBgView() ||
                     (manager()->popVC() && view == manager()->popVC()->view());
        return count;
    }

    zol::LanguageProvider previousLanguage;
    std::shared_ptr<ZolAppDelegate> appDelegate = std::make_shared<ZolAppDelegate>();
    std::shared_ptr<HomeScreen> home = std::make_shared<HomeScreen>();
    std::shared_ptr<TabbarNavigationController> tab;
    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(PopViewManagerTest, the_pop_up_view_scales_with_a_wide_screen)
{
    // The screen is set before the shell is built, so both the shell and the pop-up use the
    // 375-point width.
    ui::Screen::mainScreen()->setSize(ui::Size{375, 667});
    showShell();
    auto popView = KXPopBaseView::initWithTitle("创建月经周期需要您登录账号",
                                                {"登录", "没有账号？立即注册", "以后再说"});
    // Sizes are designed for a 320-point width and multiplied by s, here 375 / 320 = 1.171875.
    const double s = 375.0 / 320;
    EXPECT_EQ(popView->frame(), ui::Rect(0, 0, 375, 667));
    const auto title =
        std::dynamic_pointer_cast<ui::Label>(rz::descendantOrSelfWithClass<ui::Label>(*popView));
    ASSERT_TRUE(title);
    const ui::ViewRef panel = title->superview();
    // 281.25 is 240 × s; the panel is centred at 375 / 2 = 187.5.
    EXPECT_EQ(rz::width(*panel), 281.25);
    EXPECT_EQ(rz::centerX(*panel), 187.5);
    // A quarter of the screen height less 64: 166.75 − 64 = 102.75.
    EXPECT_EQ(rz::top(*panel), 667 * 0.25 - 64);
    EXPECT_EQ(panel->backgroundColor(), ui::Color::rgb(1, 1, 1));
    EXPECT_EQ(panel->layer()->cornerRadius(), 5 * s);
    EXPECT_TRUE(panel->clipsToBounds());
    EXPECT_EQ(rz::top(*title), 20 * s);
    EXPECT_EQ(rz::centerX(*title), rz::width(*panel) / 2);

    std::vector<std::shared_ptr<ui::Button>> buttons;
    for (const auto& view : panel->subviews()) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view))
            buttons.push_back(button);
    }
    ASSERT_EQ(buttons.size(), 3u);
    // A gap of 16 × s = 18.75 between the title and the first button.
    EXPECT_EQ(rz::top(*buttons[0]) - rz::bottom(*title), 18.75);
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        // Tags start at 1 while the reported click index starts at 0 (see the next test).
        EXPECT_EQ(buttons[i]->tag(), static_cast<int>(i) + 1);
        // 281.25 − 60 × s = 210.9375 wide, 36 × s = 42.1875 tall, and each button 52 × s = 60.9375
        // below the previous one.
        EXPECT_DOUBLE_EQ(rz::width(*buttons[i]), 281.25 - 60 * s);
        EXPECT_DOUBLE_EQ(rz::height(*buttons[i]), 36 * s);
        EXPECT_DOUBLE_EQ(rz::top(*buttons[i]), rz::top(*buttons[0]) + i * 52 * s);
        const bool first = i == 0;
        const ui::ImageRef background = buttons[i]->currentBackgroundImage();
        ASSERT_TRUE(background);
        // The background image is sampled at its centre: green for the first button, light grey
        // for the rest.
        EXPECT_TRUE(uitest::near(uitest::pixelAt(background, 0.5, 0.5),
                                 first ? uitest::rgb(20, 180, 20) : uitest::rgb(221, 221, 221)));
        EXPECT_EQ(buttons[i]->currentTitleColor(),
                  first ? ui::Color::rgb(1, 1, 1) : ui::Color::rgb(0.2, 0.2, 0.2));
    }
    // The panel height goes through float, so the expected value is rounded the same way to
    // compare exactly.
    EXPECT_EQ(rz::height(*panel),
              static_cast<double>(static_cast<float>(rz::bottom(*buttons[2]) + 20 * s)));

    // The close button sits above the panel's right corner.
    auto close = std::dynamic_pointer_cast<ui::Button>(popView->subviews().back());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->currentImage(), ui::Image::named("icon_delete"));
    EXPECT_EQ(rz::size(*close), close->currentImage()->size());
    EXPECT_EQ(rz::right(*close), rz::right(*panel));
    // The close button's bottom is 8 × s = 9.375 above the panel, at 93.375.
    EXPECT_DOUBLE_EQ(rz::bottom(*close), rz::top(*panel) - 8 * s);

    // Without titles the panel has no height.
    auto bare = KXPopBaseView::initWithTitle("", {});
    EXPECT_EQ(rz::height(*rz::descendantOrSelfWithClass<ui::Label>(*bare)->superview()), 0);
    // Fails if any image name used during the test was not found in the bundle.
    EXPECT_TRUE(ui::Image::missedNames().empty());
}

TEST_F(PopViewManagerTest, buttons_report_their_index_and_the_background_only_asks_to_close)
{
    showShell();
    auto popView = KXPopBaseView::initWithTitle("标题", {"第一", "第二", "第三"});
    auto listener = std::make_shared<CloseListener>();
    std::vector<int64_t> indices;
    // Added by hand so the view is on screen and can be tapped without going through the manager.
    home->view()->addSubview(popView);

    // Without block or delegate, taps do nothing.
    ASSERT_TRUE(automation::tapText("第一"));
    // The last subview is the close button, as the layout test shows.
    ASSERT_TRUE(automation::tap(popView->subviews().back()));

    popView->setDelegate(listener);
    popView->setAllBlock([&indices](const ns::Dictionary& info) {
        EXPECT_EQ(info.size(), 1u);
        // The info dictionary carries only the click index, zero-based: the first and third
        // buttons give 0 and 2.
        indices.push_back(info.get(KXPopBaseView::kClickIndexKey).integerValue());
    });
    ASSERT_TRUE(automation::tapText("第一"));
    ASSERT_TRUE(automation::tapText("第三"));
    EXPECT_EQ(indices, (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(listener->closes, 0) << "a button tap is no background tap";

    // A point on the background outside the panel; together with the close button below it makes
    // two close requests.
    ASSERT_TRUE(automation::tapAt(popView, ui::Point{160, 380}));
    ASSERT_TRUE(automation::tap(popView->subviews().back()));
    EXPECT_EQ(listener->closes, 2);
    EXPECT_EQ(indices.size(), 2u);
    EXPECT_EQ(popView->superview(), home->view()) << "the view never removes itself";
}

TEST_F(PopViewManagerTest, the_log_in_prompt_opens_the_login_or_the_registration_screen)
{
    // Without these screens the prompt's buttons only close it, as the next test shows.
    KXPopAccountScreens::setShared(std::make_shared<AccountScreens>());
    showShell();
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    ASSERT_TRUE(bar);

    struct Case {
        const char* button;
        bool login;
    };
    for (const Case c : {Case{"登录", true}, Case{"没有账号？立即注册", false}}) {
        SCOPED_TRACE(c.button);
        // The bar is shown again on each pass because the previous pass's push hid it.
        bar->setHidden(false);
        manager()->showPopViewWithType(KXPopViewMgr::kLoginPromptType, home);
        automation::waitForIdle();
        EXPECT_EQ(popUpViewsShown(), 2u);
        EXPECT_EQ(manager()->shadowBgView()->frame(), window->bounds());
        // The dimming view covers the whole window at 0.7 opacity, and the panel controller uses
        // the same offset of 64 seen in the layout test.
        EXPECT_EQ(manager()->shadowBgView()->alpha(), 0.7);
        EXPECT_EQ(manager()->shadowBgView()->backgroundColor(), ui::Color::rgb(0.2, 0.2, 0.2));
        EXPECT_EQ(manager()->popVC()->offset(), 64);
        EXPECT_TRUE(automation::findByText("创建月经周期需要您登录账号"));

        ASSERT_TRUE(automation::tapText(c.button));
        // Checked before waitForIdle: the pop-up is gone before the new screen is pushed.
        EXPECT_EQ(popUpViewsShown(), 0u) << "the prompt closes first";
        automation::waitForIdle();
        EXPECT_TRUE(bar->isHidden());
        const auto top = tab->topViewController();
        ASSERT_EQ(tab->viewControllers().size(), 2u);
        if (c.login) {
            auto login = std::dynamic_pointer_cast<LoginScreen>(top);
            ASSERT_TRUE(login);
            // The prompt asks for the login screen with status 2.
            EXPECT_EQ(login->status, 2);
            EXPECT_TRUE(login->hidesBottomBarWhenPushed());
            EXPECT_TRUE(login->navigationItem()->leftBarButtonItem()) << "the back button";
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<RegisterScreen>(top));
        }
        // Pops without animation so the next pass starts from the home screen alone.
        tab->popViewControllerAnimated(false);
        automation::waitForIdle();
    }
}

TEST_F(PopViewManagerTest, a_tap_outside_closes_without_running_anything)
{
    showShell();
    int calls = 0;
    // Without the accounts' screens the prompt's buttons only close it.
    manager()->showPopViewWithType(KXPopViewMgr::kLoginPromptType, home);
    automation::waitForIdle();
    ASSERT_TRUE(automation::tapText("登录"));
    EXPECT_EQ(popUpViewsShown(), 0u);
    EXPECT_EQ(tab->viewControllers().size(), 1u);
    EXPECT_FALSE(TabbarHandler::sharedTabbarHandler()->tabbarView()->isHidden());

    // Type 1 with a callback, so a button tap would increase calls.
    manager()->showPopViewWithType(1, home, [&calls](const ns::Dictionary&) { ++calls; });
    automation::waitForIdle();
    EXPECT_EQ(popUpViewsShown(), 2u);
    // A point on the panel controller's view that the test treats as outside the panel; it must
    // close the pop-up without calling the callback.
    ASSERT_TRUE(automation::tapAt(manager()->popVC()->view(), ui::Point{160, 60}));
    EXPECT_EQ(popUpViewsShown(), 0u);
    EXPECT_EQ(calls, 0);

    // A new request replaces the pop-up on screen; the dimming view is made once.
    const auto shadow = manager()->shadowBgView();
    // Two requests in a row without closing: the second takes the screen, and the first
    // controller's view leaves the window.
    manager()->showPopViewWithType(1, home, [&calls](const ns::Dictionary&) { ++calls; });
    const auto first = manager()->popVC();
    manager()->showPopViewWithType(1, home);
    EXPECT_NE(manager()->popVC(), first);
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(manager()->shadowBgView(), shadow);
    EXPECT_EQ(popUpViewsShown(), 2u);
    EXPECT_EQ(manager()->popType(), 1u);
    // The manager keeps only the last request's callback, and that request passed none.
    EXPECT_FALSE(manager()->allBlock()) << "the last request had no callback";
}

TEST_F(PopViewManagerTest, other_types_hand_the_button_index_to_the_callback)
{
    ui::Screen::mainScreen()->setSize(ui::Size{375, 667});
    showShell();
    // Every type other than the login prompt builds its view through this factory, here a
    // ChoiceView.
    manager()->setClazz([](std::string_view title, const std::vector<std::string>& buttons) {
        return KXPopBaseView::initWithTitle<ChoiceView>(title, buttons);
    });
    for (const int64_t index : {0, 2}) {
        SCOPED_TRACE(index);
        std::vector<ns::Dictionary> received;
        manager()->showPopViewWithType(7, home, [this, &received](const ns::Dictionary& info) {
            // Runs inside the callback, proving the pop-up has closed before the callback is
            // called.
            EXPECT_EQ(popUpViewsShown(), 0u) << "closed before the callback";
            received.push_back(info);
        });
        automation::waitForIdle();
        if (index == 0) {
            // renderScreen returns an error, so false means the screenshot was written; it is
            // taken only on the first pass.
            ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("pop-view-choices.png")));
        }
        // The first and third choices of ChoiceView, giving index 0 and 2.
        ASSERT_TRUE(automation::tapText(index == 0 ? "体温" : "亲密"));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].get(KXPopBaseView::kClickIndexKey), ns::Value(index));
    }
}

TEST_F(PopViewManagerTest, the_log_in_prompt_over_the_home_screen)
{
    showShell();
    manager()->showPopViewWithType(KXPopViewMgr::kLoginPromptType, home);
    automation::waitForIdle();
    // Writes a screenshot of the prompt over the home screen; false means no error.
    ASSERT_FALSE(automation::renderScreen(fwtest::screenPath("pop-view-login.png")));
}
