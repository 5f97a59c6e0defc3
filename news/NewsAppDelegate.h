#pragma once

// An application delegate that runs the news module as an app of its own: at launch a
// full-screen window with the module's root screen (from its interface file) in a navigation
// controller, and the app registered with Chatnest; every URL opened into the app goes to the
// Chatnest SDK with the shared article page as receiver. The app itself never makes one.

#include <memory>
#include <string>

#include "chatnest/CXApiDelegate.h"
#include "uikit/ApplicationDelegate.h"

namespace ui {
class NavigationController;
class Window;
} // namespace ui

class NewsViewController;

class NewsAppDelegate : public ui::ApplicationDelegate, public CXApiDelegate {
public:
    bool didFinishLaunchingWithOptions(ui::Application& application,
                                       const ns::Dictionary& launchOptions) override;
    /// Answers what the Chatnest SDK answers.
    bool handleOpenURL(ui::Application& application, const std::string& url) override;

    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<ui::Window> window) { m_window = std::move(window); }
    const std::shared_ptr<NewsViewController>& viewController() const { return m_viewController; }
    void setViewController(std::shared_ptr<NewsViewController> controller)
    {
        m_viewController = std::move(controller);
    }
    const std::shared_ptr<ui::NavigationController>& navController() const
    {
        return m_navController;
    }
    void setNavController(std::shared_ptr<ui::NavigationController> controller)
    {
        m_navController = std::move(controller);
    }

private:
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<NewsViewController> m_viewController;
    std::shared_ptr<ui::NavigationController> m_navController;
};
