/*
 * Shows one pop-up at a time from a lazily made shared manager. showPopViewWithType first removes
 * what is on screen, records the type, screen and callback, builds the view through clazz, wraps
 * it in a panel delegated to this manager, and adds the dimming view and panel to the window. A
 * button tap returns through the view's block to popViewClicked, which closes the pop-up and then
 * opens an account screen or runs the callback. Closing only removes views; the last panel and
 * recorded state stay.
 */
#include "framework/KXPopViewMgr.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"
#include "framework/KXPopAccountScreens.h"
#include "framework/KXPopBaseView.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIColor+hex.h"
#include "framework/ZolViewController.h"
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/Window.h"

namespace {

// The prompt's buttons, by index.
constexpr int64_t kLoginButtonIndex = 0;
constexpr int64_t kRegisterButtonIndex = 1;

std::shared_ptr<KXPopViewMgr>& sharedSlot()
{
    static std::shared_ptr<KXPopViewMgr> instance;
    return instance;
}

// Each test starts with a manager of its own, as the app starts with none.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { sharedSlot().reset(); }), true);

// Null when the app delegate is not a ZolAppDelegate; the window it returns can also be null,
// which callers check.
std::shared_ptr<ui::Window> delegateWindow()
{
    auto delegate = std::dynamic_pointer_cast<ZolAppDelegate>(Utility::appDelegate());
    return delegate ? delegate->window() : nullptr;
}

} // namespace

std::shared_ptr<KXPopViewMgr> KXPopViewMgr::sharedInstance()
{
    ns::assertMainThread();
    auto& instance = sharedSlot();
    if (!instance)
        instance = std::make_shared<KXPopViewMgr>();
    return instance;
}

void KXPopViewMgr::showPopViewWithType(uint64_t type, std::shared_ptr<ui::ViewController> VC)
{
    showPopViewWithType(type, std::move(VC), nullptr);
}

void KXPopViewMgr::showPopViewWithType(uint64_t type, std::shared_ptr<ui::ViewController> VC,
                                       Callback Callback)
{
    // Closing first keeps a single pop-up on screen; the state below is replaced even if no window
    // is found further down.
    onCloseButtonClicked();
    m_allBlock = std::move(Callback);
    m_popType = type;
    m_superVC = std::move(VC);

    std::string title;
    std::vector<std::string> buttons;
    if (type == kLoginPromptType) {
        title = zol::localize(kLoginPromptTitle);
        buttons = {zol::localize(kLoginButtonTitle), zol::localize(kRegisterButtonTitle)};
    }
    std::shared_ptr<KXPopBaseView> popView = clazz()(title, buttons);
    // The block holds the manager only weakly, so the view does not keep it alive; once the
    // manager is gone, button taps do nothing.
    std::weak_ptr<KXPopViewMgr> weak = weak_from_this();
    popView->setAllBlock([weak](const ns::Dictionary& info) {
        if (auto manager = weak.lock())
            manager->popViewClicked(info);
    });

    auto panel = std::make_shared<RZPopUpSubViewController>(popView);
    panel->setDelegate(weak_from_this());
    popView->setDelegate(panel);
    m_popVC = panel;

    const std::shared_ptr<ui::Window> window = delegateWindow();
    if (!window) {
        ns::log("KXPopViewMgr: no application window to show the pop-up in");
        return;
    }
    // The dimming view is added first so the panel's view lies above it, and the same dimming view
    // is reused on every show.
    window->addSubview(shadowBgView());
    window->addSubview(panel->view());
}

void KXPopViewMgr::onCloseButtonClicked()
{
    if (m_shadowBgView)
        m_shadowBgView->removeFromSuperview();
    // Skips a panel whose view was never loaded, so closing does not create one.
    if (m_popVC && m_popVC->isViewLoaded())
        m_popVC->view()->removeFromSuperview();
}

void KXPopViewMgr::handleSingleTap(ui::GestureRecognizer&)
{
    onCloseButtonClicked();
}

const std::shared_ptr<ui::View>& KXPopViewMgr::shadowBgView()
{
    if (!m_shadowBgView) {
        const std::shared_ptr<ui::Window> window = delegateWindow();
        // Sized only once: to the window's bounds at first use, or to the screen's when there is
        // no window.
        m_shadowBgView = std::make_shared<ui::View>(window ? window->bounds()
                                                           : ui::Screen::mainScreen()->bounds());
        m_shadowBgView->setBackgroundColor(hex::colorWithHex(kShadowColor));
        m_shadowBgView->setAlpha(kShadowAlpha);
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget(shared_from_this(), &KXPopViewMgr::handleSingleTap);
        m_shadowBgView->addGestureRecognizer(tap);
    }
    return m_shadowBgView;
}

const KXPopViewMgr::PopViewClass& KXPopViewMgr::clazz()
{
    if (!m_clazz) {
        m_clazz = [](std::string_view title, const std::vector<std::string>& buttons) {
            return KXPopBaseView::initWithTitle<KXPopBaseView>(title, buttons);
        };
    }
    return m_clazz;
}

void KXPopViewMgr::popViewClicked(const ns::Dictionary& info)
{
    // Closes first, so the pushed screen or the callback runs with the pop-up already gone.
    onCloseButtonClicked();
    if (m_popType != kLoginPromptType) {
        if (m_allBlock)
            m_allBlock(info);
        return;
    }
    const std::shared_ptr<KXPopAccountScreens> screens = KXPopAccountScreens::shared();
    // Without registered account screens, a prompt button only closes the pop-up.
    if (!screens)
        return;
    const int64_t index = info.get(KXPopBaseView::kClickIndexKey).integerValue();
    // Index 0 opens the login screen and index 1 the registration screen; any other index does
    // nothing more.
    if (index == kLoginButtonIndex) {
        std::shared_ptr<ZolViewController> login =
            screens->loginViewController(kLoginStatusOverTabBar);
        if (!login)
            return;
        login->setHidesBottomBarWhenPushed(true);
        login->setupBackBarButtonItem();
        pushOverTabBar(login);
    } else if (index == kRegisterButtonIndex) {
        pushOverTabBar(screens->userRegisterViewController());
    }
}

void KXPopViewMgr::pushOverTabBar(const std::shared_ptr<ui::ViewController>& screen)
{
    // Pushes only when there is a screen and a recorded superVC that has a navigation controller.
    if (!screen || !m_superVC)
        return;
    const std::shared_ptr<ui::NavigationController> navigation = m_superVC->navigationController();
    if (!navigation)
        return;
    // The tab bar is hidden only when that navigation controller is a TabbarNavigationController.
    if (auto tabs = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tabs->hideTabbar();
    navigation->pushViewController(screen, true);
}
