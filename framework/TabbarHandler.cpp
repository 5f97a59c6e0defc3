/*
 * Runs the app's tab shell through one shared handler, which holds a navigation controller per
 * tab, a custom bar that is rebuilt whenever the tab list changes, the current index, an optional
 * global badge and a login callback. Each rebuild is dropBar then buildBar, after which the new
 * bar is put on a tab's view: the current tab after an insertion at an index, tab 0 after an
 * append or a removal. As the bar's delegate it supplies the pictures and handles touches. A
 * switch stores the index, selects it, posts the switch notification and then moves the glow.
 */
#include "framework/TabbarHandler.h"

#include <array>
#include <string>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TestHooks.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHomeScreen.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIImage+Zol.h"
#include "framework/UIImageView+Zol.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"

namespace {

// The keys whose translations name the tabs' pictures, by tab index.
constexpr std::array<const char*, 3> kTabImageKeys{"tab_home", "tab_apps", "tab_cloud"};
// The plug-ins tab, which needs a login.
constexpr size_t kLoginTab = 1;
constexpr ui::Point kGlobalBadgeOrigin{285, 2};
// The 4-high shade goes over the 49-high bar pattern, which gives the 320 × 53 background
// described for backgroundImage.
constexpr ui::Size kShadeSize{320, 4};
constexpr ui::Size kBarPatternSize{320, 49};
constexpr double kPlainBackgroundHeight = 44;
constexpr ui::Size kSelectedFillSize{46, 30};

// A function-local static, so the per-test reset can clear it and the next sharedTabbarHandler
// call makes a fresh handler.
std::shared_ptr<TabbarHandler>& sharedHandler()
{
    static std::shared_ptr<TabbarHandler> handler;
    return handler;
}

// Each test starts with a new handler, as each run of the app does.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { sharedHandler().reset(); }), true);

// Scales 0–255 components to 0–1; for example 55 becomes 55 / 255, about 0.216.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

} // namespace

std::shared_ptr<TabbarHandler> TabbarHandler::sharedTabbarHandler()
{
    ns::assertMainThread();
    if (!sharedHandler())
        sharedHandler() = std::make_shared<TabbarHandler>();
    return sharedHandler();
}

void TabbarHandler::buildBar(size_t selected)
{
    const size_t count = m_navigationControllers.size();
    // The division is done in integers before the conversion, so with 3 tabs each item is 322 / 3
    // = 107 wide and 1 point is left over. With no tabs the width is 0, which also avoids a
    // division by zero.
    const double itemWidth = count ? static_cast<double>(kTabsWidth / static_cast<int>(count)) : 0;
    auto skin = Skin::selected();
    // With no skin selected, the items get height 0.
    const double itemHeight = skin ? skin->tabbarHeight() : 0;
    // The handler passes itself as the bar's delegate through shared_from_this, so it must already
    // be owned by a shared_ptr, as sharedTabbarHandler ensures.
    m_tabbarView = CustomTabBar::initWithItemCount(count, ui::Size{itemWidth, itemHeight}, 0,
                                                   shared_from_this());
    // Only the bar's selection changes here; m_currentIndex is left as it was.
    m_tabbarView->selectItemAtIndex(selected);
    m_tabbarView->glowItemAtIndex(selected);
}

void TabbarHandler::dropBar()
{
    if (m_tabbarView)
        m_tabbarView->removeFromSuperview();
    m_tabbarView.reset();
}

void TabbarHandler::setupControllers(Controllers controllers, size_t andSelectIndex)
{
    m_navigationControllers = std::move(controllers);
    buildBar(andSelectIndex);
}

void TabbarHandler::reloadTabbar()
{
    dropBar();
    // The stored index carries across the rebuild, so the same tab number stays selected.
    buildBar(currentIndex());
    // With the current index past the tabs (a caller removed the current tab) there is no view
    // to put the bar on.
    if (auto current = currentController())
        current->attachTabbar(m_tabbarView);
    if (auto home = TabbarHomeScreen::current())
        home->refreshPointBadge();
}

void TabbarHandler::rebuildOnFirstTab()
{
    dropBar();
    buildBar(0);
    if (!m_navigationControllers.empty())
        m_navigationControllers.front()->attachTabbar(m_tabbarView);
}

void TabbarHandler::selectIndex(size_t index)
{
    if (m_tabbarView) {
        m_tabbarView->selectItemAtIndex(index);
        m_tabbarView->glowItemAtIndex(index);
    }
    // The index is stored even when no bar exists yet, so the next reloadTabbar selects it.
    m_currentIndex = index;
}

std::shared_ptr<TabbarNavigationController> TabbarHandler::currentController() const
{
    const size_t index = currentIndex();
    return index < m_navigationControllers.size() ? m_navigationControllers[index] : nullptr;
}

void TabbarHandler::showBadgeIn(int32_t index)
{
    // A negative index turns into a huge unsigned value, for example -1 becomes 4294967295, so the
    // same bounds check also ignores negative indices.
    const auto tab = static_cast<uint32_t>(index);
    if (tab < m_navigationControllers.size() && m_tabbarView)
        m_tabbarView->showBadgeAtIndex(tab);
}

void TabbarHandler::removeBadgeIn(int32_t index)
{
    const auto tab = static_cast<uint32_t>(index);
    if (tab < m_navigationControllers.size() && m_tabbarView)
        m_tabbarView->removeBadgeAtIndex(tab);
}

void TabbarHandler::addBadge()
{
    // A badge added before is taken off first, so that removeBadge always clears the bar.
    if (m_badgeImageView)
        m_badgeImageView->removeFromSuperview();
    // Each call makes a new image view. If no bar exists yet, the badge is kept but placed
    // nowhere.
    m_badgeImageView = zol::imageNamed("badge_1", kGlobalBadgeOrigin);
    if (m_tabbarView)
        m_tabbarView->addSubview(m_badgeImageView);
}

void TabbarHandler::removeBadge()
{
    if (m_badgeImageView)
        m_badgeImageView->removeFromSuperview();
    m_badgeImageView.reset();
}

void TabbarHandler::appendController(std::shared_ptr<TabbarNavigationController> controller,
                                     size_t atIndex)
{
    // An index at or past the count appends; with 3 tabs, atIndex 5 adds the controller as tab 3.
    // The current index is kept as a number, not as a controller.
    if (atIndex >= m_navigationControllers.size())
        m_navigationControllers.push_back(std::move(controller));
    else
        m_navigationControllers.insert(m_navigationControllers.begin() +
                                           static_cast<std::ptrdiff_t>(atIndex),
                                       std::move(controller));
    reloadTabbar();
}

void TabbarHandler::appendController(std::shared_ptr<TabbarNavigationController> controller)
{
    m_navigationControllers.push_back(std::move(controller));
    // Unlike the insertion overload, this one puts the bar on tab 0 and selects 0, while
    // m_currentIndex stays unchanged.
    rebuildOnFirstTab();
}

void TabbarHandler::removeControllerAtIndex(size_t index)
{
    if (index >= m_navigationControllers.size())
        return;
    m_navigationControllers.erase(m_navigationControllers.begin() +
                                  static_cast<std::ptrdiff_t>(index));
    rebuildOnFirstTab();
}

void TabbarHandler::removeLastController()
{
    if (!m_navigationControllers.empty())
        removeControllerAtIndex(m_navigationControllers.size() - 1);
}

void TabbarHandler::popAllControllers()
{
    // Loops over a copy, so a pop that changes the tab list cannot invalidate the loop.
    for (const auto& controller : Controllers(m_navigationControllers))
        controller->popToRootViewControllerAnimated(false);
}

void TabbarHandler::addGlowTimerFireMethod(size_t index)
{
    if (!m_tabbarView)
        return;
    // Clears the glow on every tab first, so only the given index glows afterwards.
    for (size_t tab = 0; tab < m_navigationControllers.size(); ++tab)
        m_tabbarView->removeGlowAtIndex(tab);
    m_tabbarView->glowItemAtIndex(index);
}

// The bar's delegate.

ui::ImageRef TabbarHandler::imageFor(CustomTabBar&, size_t atIndex)
{
    if (atIndex >= kTabImageKeys.size())
        return nullptr;
    return zol::tImageNamed(zol::localize(kTabImageKeys[atIndex]));
}

ui::ImageRef TabbarHandler::backgroundImage()
{
    const std::string prefix = Skin::selectedResourcePrefix();
    const ui::ImageRef shade =
        ui::Image::named(prefix + "tab_bar_shade", ui::Image::Lookup::Optional);
    // The optional lookup yields null when the skin has no shade; the fallback is then a dark grey
    // fill, theWidth() (300) wide and 44 high.
    if (!shade)
        return zol::imageWithColor(
            rgb255(55, 55, 55), ui::Size{static_cast<double>(theWidth()), kPlainBackgroundHeight});
    const ui::ImageRef bar = zol::tImageNamed("tab_bar");
    return Utility::addTwoImageToOne(
        zol::imageWithColor(ui::Color::pattern(shade), kShadeSize),
        zol::imageWithColor(bar ? ui::Color::pattern(bar) : ui::Color::clearColor(),
                            kBarPatternSize));
}

ui::ImageRef TabbarHandler::selectedItemBackgroundImage()
{
    return zol::imageWithColor(ui::Color::whiteColor(), kSelectedFillSize);
}

ui::ImageRef TabbarHandler::selectedItemImage()
{
    return zol::tImageNamed("tab_select");
}

bool TabbarHandler::implements(Optional method) const
{
    // These two touch-down callbacks are the only optional methods reported as implemented.
    return method == Optional::TouchDownFromUserActionAtItem || method == Optional::TouchDownAtItem;
}

void TabbarHandler::touchDownFromUserActionAtItemAtIndex(size_t index)
{
    // Only a stored login value of exactly 1 lets tab 1 switch; any other value goes to the
    // handler.
    if (index == kLoginTab && Utility::getUD(CustomTabBar::kRegisterOkKey).integerValue() != 1) {
        // Without a login the plug-ins tab asks the user to log in (when the home screen has
        // said how) and stays unswitched.
        if (m_unLoginHandler)
            m_unLoginHandler();
        return;
    }
    touchDownAtItemAtIndex(index);
}

void TabbarHandler::touchDownAtItemAtIndex(size_t index)
{
    m_currentIndex = index;
    // Every tab switched to shows as selected, whoever switched and whether or not the bar
    // selected it itself.
    if (m_tabbarView)
        m_tabbarView->selectItemAtIndex(index);
    // The notification is posted before the glow moves, and even when there is no bar, so
    // observers see the new index right away.
    ns::NotificationCenter::defaultCenter().post(kTabbarSwitchNotification, shared_from_this());
    if (!m_tabbarView)
        return;
    for (size_t tab = 0; tab < m_navigationControllers.size(); ++tab)
        m_tabbarView->removeGlowAtIndex(tab);
    m_tabbarView->glowItemAtIndex(index);
}
