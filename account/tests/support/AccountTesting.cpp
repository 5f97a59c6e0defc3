/*
 * Implements the account test bench declared in the header. Each test gets a reset toolkit with
 * instant animations and the classic skin, a reachable network, the recording delegate as the app
 * delegate, and a language provider that reads from that delegate. show replaces the window on
 * each call and present builds on it. TearDown hides the window and closes the country database
 * that openCountryList opened. The HUD helpers read the progress HUD attached to a view, and
 * uploadDemoPeriod posts a cycle straight to the loopback server over plain HTTP.
 */
#include "support/AccountTesting.h"

#include <cstdlib>
#include <filesystem>

#include <httplib.h>

#include "core/DBService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/Date.h"
#include "framework/ProgressHUD.h"
#include "framework/Skin.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolViewController.h"
#include "home/HomeAnalytics.h"
#include "support/HomeTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace accounttest {

void AccountDelegate::setCurrentLanguage(const std::string& code)
{
    calls.push_back("language:" + code);
    language = code;
}

std::string screenPath(const std::string& name)
{
    // Screens go under the build directory when QUORVANE_BUILD_DIR is set and not empty, otherwise
    // into a folder in the system temp directory; the folder is created if missing.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "account"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / (name + ".png")).string();
}

void AccountFixture::SetUp()
{
    hometest::resetToolkit();
    ui::testing::setInstantAnimations(true);
    Skin::useClassic();
    // Usage events are appended to the fixture's events list in the order they are reported.
    home::testing::setEventListener([this](std::string_view id) { events.emplace_back(id); });
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    ui::Application::sharedApplication()->setDelegate(delegate);
    // The provider holds only a weak reference, so it does not keep the delegate alive; once the
    // delegate is gone it answers zh-Hans.
    std::weak_ptr<AccountDelegate> weak = delegate;
    zol::setCurrentLanguageProvider([weak] {
        auto shared = weak.lock();
        return shared ? shared->language : std::string("zh-Hans");
    });
}

void AccountFixture::TearDown()
{
    if (window)
        window->setHidden(true);
    DBService().closeDB2();
}

void AccountFixture::openCountryList()
{
    DBService store;
    store.initializeDB2();
    ASSERT_TRUE(store.openDB2()) << "the bundle's country list opens";
}

std::string AccountFixture::hudTextOf(ui::ViewController& screen)
{
    // The navigation controller's view is checked first, then the screen's own view; the first HUD
    // found gives the text, labels joined with no separator.
    for (const auto& host :
         {screen.navigationController() ? screen.navigationController()->view() : nullptr,
          screen.view()}) {
        if (!host)
            continue;
        if (auto hud = ProgressHUD::HUDForView(*host))
            return hud->labelText() + hud->detailsLabelText();
    }
    return "";
}

std::shared_ptr<ZolNavigationController>
AccountFixture::present(std::shared_ptr<ui::ViewController> screen)
{
    auto root = show(std::make_shared<ZolViewController>());
    auto presented = std::make_shared<ZolNavigationController>(std::move(screen));
    root->presentViewController(presented, false);
    ui::testing::waitForIdle();
    return presented;
}

std::shared_ptr<ZolNavigationController>
AccountFixture::show(std::shared_ptr<ui::ViewController> root, ui::Size screen)
{
    // The previous window is hidden before the new one becomes key, so only the newest shows.
    if (window)
        window->setHidden(true);
    ui::Screen::mainScreen()->setSize(screen);
    auto navigation = std::make_shared<ZolNavigationController>(std::move(root));
    window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    ui::testing::waitForIdle();
    return navigation;
}

void AccountFixture::uploadDemoPeriod()
{
    // Dates are day offsets from now: the period started three days ago, ends in two days, and the
    // cycle ends in 25.
    auto day = [](int offset) {
        return zol::formatTo(zol::dateByAddingDay(ns::Date::now(), offset), "yyyy-MM-dd");
    };
    httplib::Client client(pointed.server().baseURL());
    const httplib::Params fields{
        {"token", std::string(devserver::kDemoToken)},
        {"start_date", day(-3)},
        {"period_end_date", day(2)},
        {"expect_period_end_date", day(2)},
        {"cycle_end_date", day(25)},
        {"expect_cycle_end_date", day(25)},
        {"state", "0"},
        {"test_date", day(0)},
    };
    auto result = client.Post(std::string(devserver::kUploadNewCyclePath), fields);
    // Fails the test unless the post got an HTTP 200 reply.
    ASSERT_TRUE(result && result->status == 200) << "the period reached the cycle server";
}

std::string AccountFixture::hudText() const
{
    if (!window || !window->rootViewController())
        return "";
    auto hud = ProgressHUD::HUDForView(*window->rootViewController()->view());
    return hud ? hud->labelText() + hud->detailsLabelText() : std::string();
}

} // namespace accounttest
