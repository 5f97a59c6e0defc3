/*
 * Builds the bench the record-screen tests stand on: a reset toolkit for a simplified-Chinese
 * user, a loopback server with the demo token installed, and a two-tab shell whose second tab's
 * navigation stack receives the hub. RecordScreenTest::SetUp resets the toolkit and time zone
 * first, then builds PluginsTab and pushes the hub. The helpers find and tap views by tag, bar
 * position or text. They then spin the main loop until a request count, a view or a HUD state
 * shows that the action has completed. Brand lists and reminder keys go through Utility's
 * user-defaults accessors.
 */
#include "support/OvulationTesting.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/BrimolaToken.h"
#include "core/Utility.h"
#include "foundation/Error.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/OvulationSuperClassViewController.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Window.h"

namespace ovutest {

namespace {

// The plug-ins tab's own screen.
class PluginsRoot : public ZolViewController {
public:
    // A single label is this root's only content.
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText("插件");
        view()->addSubview(label);
    }
};

// A pointer template argument needs an object with linkage, hence the namespace-scope arrays
// below; each name yields a distinct, default-constructible class that passes its name to
// StandInScreen.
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
    // The language preference is an array in user defaults; a single entry makes simplified
    // Chinese the only candidate.
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{std::string("zh-Hans")},
                                                        "AppleLanguages");
    Skin::useClassic();
    // Animations finish at once, so waitForIdle returns right after a transition instead of
    // waiting it out.
    ui::testing::setInstantAnimations(true);
}

std::string screenPath(const std::string& name)
{
    // A non-empty build-directory variable puts PNGs under its test-screens/ovulation folder; when
    // it is unset or empty, they go to a folder in the system temp directory.
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "ovulation"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    // Created on every call; std::filesystem throws if this fails.
    std::filesystem::create_directories(directory);
    return (directory / (name + ".png")).string();
}

void render(const std::string& name)
{
    auto error = ui::testing::renderScreen(screenPath(name));
    EXPECT_FALSE(error) << name << ": " << (error ? error->localizedDescription() : "");
}

void storeBrands(const std::vector<std::string>& brands)
{
    ns::Array list;
    for (const std::string& brand : brands)
        list.push_back(brand);
    // Replaces any earlier list; an empty vector stores an empty array.
    Utility::setUD("ovulation_brandname", list);
}

ReminderKeys reminderKeys()
{
    ReminderKeys keys;
    // The order matches ReminderKeys (temperature, cervix, progesterone, spit), with four names
    // for the array's four slots.
    const char* names[] = {
        OvulateGuessViewController::kTemperatureTimeKey, OvulateGuessViewController::kCervixTimeKey,
        OvulateGuessViewController::kProgesteroneTimeKey, OvulateGuessViewController::kSpitTimeKey};
    for (size_t i = 0; i < keys.size(); ++i) {
        const ns::Value value = Utility::getUD(names[i]);
        // A missing or non-string value leaves its slot empty.
        if (value.isString())
            keys[i] = value.asString();
    }
    return keys;
}

void StandInScreen::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // Shows the class name it stands for.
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
    // Overwrites the system token with the demo token, so records land under kDemoToken, where the
    // tests read them.
    auto token = BrimolaToken::getFromSystem();
    token.setValue(std::string(devserver::kDemoToken));
    token.saveToSystem();
}

PluginsTab::PluginsTab()
    : m_delegate(std::make_shared<Delegate>()),
      m_navigation(std::make_shared<TabbarNavigationController>(std::make_shared<PluginsRoot>())),
      m_window(std::make_shared<ui::Window>())
{
    // Installed first, so the home recorder sees rebuild requests from anything the tab shows.
    ui::Application::sharedApplication()->setDelegate(m_delegate);
    auto handler = TabbarHandler::sharedTabbarHandler();
    // The second tab is m_navigation; selectIndex(1) then makes it current.
    handler->setupControllers(
        {std::make_shared<TabbarNavigationController>(std::make_shared<PluginsRoot>()),
         m_navigation},
        1);
    handler->selectIndex(1);
    // The window's root is m_navigation itself, while the handler keeps the tab bar that push
    // hides.
    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    ui::testing::waitForIdle();
}

PluginsTab::~PluginsTab()
{
    // Hides the window so it stops showing once the next fixture builds its own.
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
    // Returns nullptr on an empty stack instead of calling back().
    return screens.empty() ? nullptr : screens.back();
}

std::vector<std::shared_ptr<ui::ViewController>> PluginsTab::stack() const
{
    return m_navigation->viewControllers();
}

bool PluginsTab::tabBarShown() const
{
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    // Shown means present, not hidden and still in a view hierarchy.
    return bar && !bar->isHidden() && bar->superview();
}

std::shared_ptr<OvulationSuperClassViewController> openRecordScreen(PluginsTab& tab, int method)
{
    // Method m has button tag 2m + 1, so method 2, the strips, is tag 5.
    const int tag = 2 * method + 1;
    // A tag alone may match other views, so the button must also sit in a 300 × 100 panel.
    auto button = ui::testing::findView([tag](const ui::View& view) {
        const auto panel = view.superview();
        return view.tag() == tag && dynamic_cast<const ui::Button*>(&view) && panel &&
               panel->frame().size == ui::Size{300, 100};
    });
    EXPECT_TRUE(button) << "the hub's record button " << tag;
    EXPECT_TRUE(ui::testing::tap(button));
    EXPECT_TRUE(ui::testing::waitForIdle());
    // The pushed screen is read from the stack top; a different type gives null and a failed
    // expectation.
    auto screen = std::dynamic_pointer_cast<OvulationSuperClassViewController>(tab.top());
    EXPECT_TRUE(screen) << "a record screen on top";
    // The date label appears once the screen has built its views after its fetch; with no screen,
    // nothing is waited for.
    if (screen)
        ns::testing::runMainLoopUntil([&] { return screen->dateLb() != nullptr; });
    ui::testing::waitForIdle();
    return screen;
}

void tapSave(OvulationSuperClassViewController& screen, RecordServer& server)
{
    // Counts saves before the tap, so the wait below sees this tap's request and not an earlier
    // one.
    const size_t before = server.server().requests(devserver::kOvulationSavePath).size();
    const auto& items = screen.navigationItem()->rightBarButtonItems();
    ASSERT_FALSE(items.empty());
    // The save is the last right bar item.
    ASSERT_TRUE(ui::testing::tap(items.back()->customView()));
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [&] { return server.server().requests(devserver::kOvulationSavePath).size() > before; }));
    // Then waits for the HUD to exist and fade to alpha 0.
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([&] { return screen.hud() && screen.hud()->alpha() == 0; }));
    ui::testing::waitForIdle();
}

void tapCancel(OvulationSuperClassViewController& screen)
{
    const auto& items = screen.navigationItem()->leftBarButtonItems();
    ASSERT_FALSE(items.empty());
    // The last left bar item.
    ASSERT_TRUE(ui::testing::tap(items.back()->customView()));
    ASSERT_TRUE(ui::testing::waitForIdle());
}

void closeSheet(OvulationSuperClassViewController& screen, bool ok)
{
    auto sheet = screen.currentPickerController();
    ASSERT_TRUE(sheet && sheet->toolbar());
    // Either the OK or the cancel item of the sheet's toolbar.
    const auto& item = ok ? sheet->toolbar()->okItem() : sheet->toolbar()->cancelItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(ui::testing::tap(item->button()));
    ASSERT_TRUE(ui::testing::waitForIdle());
    // Closed means the sheet's view was removed from its superview.
    EXPECT_FALSE(sheet->view()->superview());
}

devserver::LoggedRequest lastSave(RecordServer& server)
{
    return core_testing::lastRequest(server.server(), devserver::kOvulationSavePath);
}

void RecordScreenTest::SetUp()
{
    resetToolkit();
    // A fixed zone keeps record dates the same wherever the tests run.
    ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
    // Built after the reset and replaced for each test; the clock and servers members already
    // exist by now.
    tab = std::make_unique<PluginsTab>();
    // The hub is pushed over the tab root, as the grid pushes it.
    tab->push(OvulateGuessViewController::make());
}

void RecordScreenTest::storeToday(const std::string& type, const std::string& value,
                                  const std::string& brands)
{
    // The date is formatted as the save request formats it, so a stored row matches today's
    // record.
    servers.records.store(
        devserver::kDemoToken,
        {type, OvulationRecordRequest::recordDate(ns::Date::now()), value, brands});
}

void RecordScreenTest::expectSaveRefused(OvulationSuperClassViewController& screen)
{
    const size_t saves = servers.server().requests(devserver::kOvulationSavePath).size();
    const auto& items = screen.navigationItem()->rightBarButtonItems();
    ASSERT_FALSE(items.empty());
    ASSERT_TRUE(ui::testing::tap(items.back()->customView()));
    // Drains instead of waiting for a request, since a refused save sends none.
    ns::testing::drainMainLoop();
    EXPECT_TRUE(ui::testing::findByText("请填写完所有信息"));
    EXPECT_EQ(servers.server().requests(devserver::kOvulationSavePath).size(), saves);
    // 2.5 s on the manual clock passes the hint's two seconds; waitForIdle lets its removal run.
    clock.advance(2.5);
    ui::testing::waitForIdle();
    EXPECT_FALSE(ui::testing::findByText("请填写完所有信息")) << "gone after two seconds";
}

} // namespace ovutest
