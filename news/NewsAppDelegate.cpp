/*
 * At launch, makes the window with a navigation controller rooted at the news list screen and
 * registers the app with CXApi. Incoming URL text that parses is handed to CXApi, with the shared
 * article page as the handler.
 */
#include "news/NewsAppDelegate.h"

#include "chatnest/CXApi.h"
#include "core/ChatnestAppId.h"
#include "foundation/URL.h"
#include "news/DetailNewsViewController.h"
#include "news/NewsViewController.h"
#include "uikit/NavigationController.h"
#include "uikit/Window.h"

bool NewsAppDelegate::didFinishLaunchingWithOptions(ui::Application&, const ns::Dictionary&)
{
    m_window = std::make_shared<ui::Window>();
    m_viewController = std::make_shared<NewsViewController>(NewsViewController::kNibName);
    m_navController = std::make_shared<ui::NavigationController>(m_viewController);
    m_window->setRootViewController(m_navController);
    m_window->makeKeyAndVisible();
    CXApi::registerApp(kChatnestAppId);
    return true;
}

bool NewsAppDelegate::handleOpenURL(ui::Application&, const std::string& text)
{
    auto url = ns::URL::URLWithString(text);
    // Text that does not parse as a URL returns false without reaching CXApi.
    return url && CXApi::handleOpenURL(*url, DetailNewsViewController::shareInstance());
}
