#pragma once

// The app's tab shell, without a platform tab controller: the one handler keeps a navigation
// controller per tab and one tab bar, knows the current tab and answers the bar's questions
// (pictures, touches). A finger going down on a tab stores the new index and posts
// "TabbarSwitchNotification"; the application delegate then makes currentController() the
// window's root. Each tab's controller takes the one bar to its own bottom as it comes on
// screen. Tab 1 (the plug-ins) needs a login: without one a touch on it runs unLoginHandler
// instead. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Object.h"
#include "framework/CustomTabBarDelegate.h"

namespace ui {
class ImageView;
} // namespace ui

class TabbarNavigationController;

class TabbarHandler : public ns::Object,
                      public CustomTabBarDelegate,
                      public std::enable_shared_from_this<TabbarHandler> {
public:
    using Controllers = std::vector<std::shared_ptr<TabbarNavigationController>>;

    /// Posted, with the handler as object, when a tab is switched to.
    static constexpr const char* kTabbarSwitchNotification = "TabbarSwitchNotification";
    /// The whole width the tabs share out.
    static constexpr int kTabsWidth = 322;

    /// The one handler, made on first use and kept for the run.
    static std::shared_ptr<TabbarHandler> sharedTabbarHandler();

    /// Keeps the tabs, builds a new bar for them and selects and glows the index on it. The
    /// current index stays, and the bar goes into no view until a tab appears.
    void setupControllers(Controllers controllers, size_t andSelectIndex);
    /// Rebuilds the bar with the current tab selected, puts it at the bottom of the current
    /// tab's view, and asks the home screen to put the dot badges back.
    void reloadTabbar();
    /// Selects and glows the index and makes it current, without a notification.
    void selectIndex(size_t index);
    /// The current tab's navigation controller; null when the current index is past the tabs.
    std::shared_ptr<TabbarNavigationController> currentController() const;

    /// Shows or removes the dot badge of the tab; an index (read as unsigned) past the tabs is
    /// ignored.
    void showBadgeIn(int32_t index);
    void removeBadgeIn(int32_t index);
    /// Puts the global badge "badge_1" on the bar at (285, 2), or takes it off.
    void addBadge();
    void removeBadge();

    /// Inserts the tab at the index (appends from the tab count on), then reloadTabbar.
    void appendController(std::shared_ptr<TabbarNavigationController> controller, size_t atIndex);
    /// Appends the tab and rebuilds the bar with tab 0 selected, on tab 0's view.
    void appendController(std::shared_ptr<TabbarNavigationController> controller);
    /// Removes the tab (an index past the tabs is ignored) and rebuilds the bar with tab 0
    /// selected, on tab 0's view.
    void removeControllerAtIndex(size_t index);
    void removeLastController();
    /// Pops every tab to its root screen, without animation.
    void popAllControllers();
    /// Clears every tab's glow and glows the tab of the index (a glow timer's user info).
    void addGlowTimerFireMethod(size_t index);

    bool shouldAutorotateToInterfaceOrientation() const { return true; }
    /// The width of the plain bar background used when the skin has no bar shade.
    int theWidth() const { return 300; }

    const std::shared_ptr<CustomTabBar>& tabbarView() const { return m_tabbarView; }
    const Controllers& navigationControllers() const { return m_navigationControllers; }
    /// The current tab's index; unset reads as 0.
    size_t currentIndex() const { return m_currentIndex.value_or(0); }
    void setCurrentIndex(std::optional<size_t> index) { m_currentIndex = index; }
    /// The global badge on the bar, or null.
    const std::shared_ptr<ui::ImageView>& badgeImageView() const { return m_badgeImageView; }
    /// Runs instead of a switch when tab 1 is touched without a login.
    const std::function<void()>& unLoginHandler() const { return m_unLoginHandler; }
    void setUnLoginHandler(std::function<void()> handler) { m_unLoginHandler = std::move(handler); }

    // The bar's delegate.
    /// The skin image named by localize of the tab's key ("tab_home", "tab_apps",
    /// "tab_cloud"); null past index 2.
    ui::ImageRef imageFor(CustomTabBar& bar, size_t atIndex) override;
    /// The skin's "tab_bar_shade" over its "tab_bar" in 320 × 53; a plain dark 300 × 44 when the
    /// skin has no shade.
    ui::ImageRef backgroundImage() override;
    /// Plain white, 46 × 30.
    ui::ImageRef selectedItemBackgroundImage() override;
    ui::ImageRef glowImage() override { return nullptr; }
    /// The skin's "tab_select".
    ui::ImageRef selectedItemImage() override;
    ui::ImageRef tabBarArrowImage() override { return nullptr; }
    bool implements(Optional method) const override;
    /// Tab 1 without a login runs unLoginHandler; every other touch switches.
    void touchDownFromUserActionAtItemAtIndex(size_t index) override;
    /// Makes the tab current and selected, posts kTabbarSwitchNotification and moves the glow
    /// to it. The application delegate calls it to switch tabs too.
    void touchDownAtItemAtIndex(size_t index) override;

    std::string className() const override { return "TabbarHandler"; }

private:
    /// A new bar for the tabs, with the index selected and glowing.
    void buildBar(size_t selected);
    /// Takes the bar out of its view and forgets it.
    void dropBar();
    /// Rebuilds the bar with tab 0 selected and puts it on tab 0's view.
    void rebuildOnFirstTab();

    std::shared_ptr<CustomTabBar> m_tabbarView;
    Controllers m_navigationControllers;
    std::optional<size_t> m_currentIndex;
    std::shared_ptr<ui::ImageView> m_badgeImageView;
    std::function<void()> m_unLoginHandler;
};
