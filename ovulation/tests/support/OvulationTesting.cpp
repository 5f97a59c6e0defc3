#include "support/OvulationTesting.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/BrimolaToken.h"
#include "core/Utility.h"
#include "foundation/Error.h"
#include "foundation/UserDefaults.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "ovulation/OvulateGuessViewController.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/Window.h"

namespace ovutest {

namespace {

// The plug-ins tab's own screen.
class PluginsRoot : public ZolViewController {
public:
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText("插件");
        view()->addSubview(label);
    }
};

template <const char* Name> class NamedStandIn : public StandInScreen {
public:
    NamedStandIn() : StandInScreen(Name) {}
};

constexpr char kTemperature[] = "BaseTemperatureViewController";
constexpr char kCervix[] = "CervixViewController";
constexpr char kStrip[] = "ProgesteroneViewController";
constexpr char kSpit[] = "SpitViewController";
constexpr char kChart[] = "OvulationGraphViewController";

} // namespace

void resetToolkit()
{
    uitest::resetToolkit();
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{std::string("zh-Hans")},
                                                        "AppleLanguages");
    Skin::useClassic();
    ui::testing::setInstantAnimations(true);
}

std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "ovulation"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / (name + ".png")).string();
}

void render(const std::string& name)
{
    auto error = ui::testing::renderScreen(screenPath(name));
    EXPECT_FALSE(error) << name << ": " << (error ? error->localizedDescription() : "");
}

ReminderKeys reminderKeys()
{
    ReminderKeys keys;
    const char* names[] = {
        OvulateGuessViewController::kTemperatureTimeKey, OvulateGuessViewController::kCervixTimeKey,
        OvulateGuessViewController::kProgesteroneTimeKey, OvulateGuessViewController::kSpitTimeKey};
    for (size_t i = 0; i < keys.size(); ++i) {
        const ns::Value value = Utility::getUD(names[i]);
        if (value.isString())
            keys[i] = value.asString();
    }
    return keys;
}

void StandInScreen::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
    label->setText(m_name);
    view()->addSubview(label);
}

void registerStandIns()
{
    ui::ClassRegistry::registerClass<NamedStandIn<kTemperature>>(kTemperature);
    ui::ClassRegistry::registerClass<NamedStandIn<kCervix>>(kCervix);
    ui::ClassRegistry::registerClass<NamedStandIn<kStrip>>(kStrip);
    ui::ClassRegistry::registerClass<NamedStandIn<kSpit>>(kSpit);
    ui::ClassRegistry::registerClass<NamedStandIn<kChart>>(kChart);
}

RecordServer::RecordServer()
{
    auto token = BrimolaToken::getFromSystem();
    token.setValue(std::string(devserver::kDemoToken));
    token.saveToSystem();
}

PluginsTab::PluginsTab()
    : m_delegate(std::make_shared<Delegate>()),
      m_navigation(std::make_shared<TabbarNavigationController>(std::make_shared<PluginsRoot>())),
      m_window(std::make_shared<ui::Window>())
{
    ui::Application::sharedApplication()->setDelegate(m_delegate);
    auto handler = TabbarHandler::sharedTabbarHandler();
    handler->setupControllers(
        {std::make_shared<TabbarNavigationController>(std::make_shared<PluginsRoot>()),
         m_navigation},
        1);
    handler->selectIndex(1);
    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    ui::testing::waitForIdle();
}

PluginsTab::~PluginsTab()
{
    m_window->setHidden(true);
}

void PluginsTab::push(const std::shared_ptr<ui::ViewController>& screen)
{
    m_navigation->hideTabbar();
    m_navigation->pushViewController(screen, true);
    EXPECT_TRUE(ui::testing::waitForIdle());
}

std::shared_ptr<ui::ViewController> PluginsTab::top() const
{
    const auto& screens = m_navigation->viewControllers();
    return screens.empty() ? nullptr : screens.back();
}

std::vector<std::shared_ptr<ui::ViewController>> PluginsTab::stack() const
{
    return m_navigation->viewControllers();
}

bool PluginsTab::tabBarShown() const
{
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    return bar && !bar->isHidden() && bar->superview();
}

} // namespace ovutest
