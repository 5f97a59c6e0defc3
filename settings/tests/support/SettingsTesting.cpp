#include "support/SettingsTesting.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "Libs/NetKit/NKURLConnectionOperation.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/URLRequest.h"
#include "foundation/UserDefaults.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolViewController.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "settings/AppsController.h"
#include "settings/SudokuIconView.h"
#include "support/UIKitTestSupport.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ColorObject.h"
#include "uikit/FontObject.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Window.h"

namespace settingstest {

namespace {

// The home tab's root: a plain screen with its name.
class HomeStandIn : public ZolViewController {
public:
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText("首页");
        view()->addSubview(label);
    }
};

[[maybe_unused]] const bool g_chatDescribed = rt::describe<DialogBoxViewController>(
    "DialogBoxViewController", [](rt::ClassBuilder<DialogBoxViewController>& chat) {
        chat.method("set_delegate:", [](DialogBoxViewController& self, rt::Id delegate) {
            self.delegate = delegate;
        });
        chat.method("setFeedbackUserToken:",
                    [](DialogBoxViewController& self, ns::Value token) { self.token = token; });
        chat.method("setBackItem:",
                    [](DialogBoxViewController& self, std::shared_ptr<ui::BarButtonItem> item) {
                        self.backItem = item;
                    });
        chat.method("setFeedbackHostUrl:",
                    [](DialogBoxViewController& self, std::string url) { self.hostUrl = url; });
        chat.method("setTitle:andFont:andTitleColor:",
                    [](DialogBoxViewController& self, std::string title,
                       std::shared_ptr<ui::FontObject> font,
                       std::shared_ptr<ui::ColorObject> color) {
                        self.title = title;
                        // A null font or color leaves the earlier value or nullopt in place.
                        if (font)
                            self.titleFont = font->font();
                        if (color)
                            self.titleColor = color->color();
                    });
        chat.method("setIsCommingSetView:",
                    [](DialogBoxViewController& self, bool coming) { self.comingSet = coming; });
        chat.method("backItemFunction:", [](DialogBoxViewController& self, rt::Id sender) {
            // The delegate is held weakly; once it is gone, or if it has no
            // "dialogBoxBackToSomeView:", nothing is sent.
            rt::sendIfResponds(self.delegate.lock(), rt::Selector("dialogBoxBackToSomeView:"),
                               sender);
        });
    });

} // namespace

void DialogBoxViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
    label->setText(className());
    view()->addSubview(label);
    // Puts whatever item setBackItem: stored, possibly null, on the left of the bar.
    navigationItem()->setLeftBarButtonItem(backItem);
}

std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    // A non-empty QUORVANE_BUILD_DIR gives <dir>/test-screens/settings/portal.png for "portal";
    // when it is unset or empty, the file goes in the system temp directory.
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "settings"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    // Runs on every call, so the first screenshot of a run creates the directory.
    std::filesystem::create_directories(directory);
    return (directory / (name + ".png")).string();
}

void setLanguage(const std::string& language)
{
    // Stores a one-element array, so the given language is the only preferred one.
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{language}, "AppleLanguages");
}

void HomeServicesStandIn::scheduleNotification()
{
    // Counts the call even when there is no rebuilder to pass it to.
    ++rebuildRequests;
    if (rebuilder)
        rebuilder->scheduleNotification();
}

void AppDelegate::setCurrentLanguage(const std::string& language)
{
    languages.push_back(language);
}

void AppDelegate::reloadApps()
{
    ++reloads;
    auto handler = TabbarHandler::sharedTabbarHandler();
    // The tab bar is rebuilt and then hidden, and every non-empty tab's root gets viewDidLoad and
    // viewWillAppear called directly, which reloads it in place without a new controller.
    handler->reloadTabbar();
    if (const auto& bar = handler->tabbarView())
        bar->setHidden(true);
    for (const auto& tab : handler->navigationControllers()) {
        const auto& stack = tab->viewControllers();
        if (stack.empty())
            continue;
        stack.front()->viewDidLoad();
        stack.front()->viewWillAppear(false);
    }
}

struct RequestTracker::State {
    std::string path;
    // Notifications arrive on the operations' own threads while tests read on the main thread, so
    // access to operations is guarded by this mutex.
    mutable std::mutex mutex;
    // Held weakly: an entry expires once its operation is released, which the header ties to the
    // end of its callbacks.
    std::vector<std::weak_ptr<NKURLConnectionOperation>> operations;
    ns::NotificationCenter::ObserverToken token;
};

// State lives behind a shared pointer so the observer can hold it weakly; a notification that
// comes after the tracker is gone finds no state and returns.
RequestTracker::RequestTracker(std::string path) : m_state(std::make_shared<State>())
{
    // As a URL gives its path: without the trailing "/".
    if (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    m_state->path = std::move(path);
    // Operations post their start on the thread they run on.
    std::weak_ptr<State> weak = m_state;
    m_state->token = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(NKOperationStartNotification), nullptr, [weak](const ns::Notification& note) {
            auto state = weak.lock();
            auto operation = std::dynamic_pointer_cast<NKURLConnectionOperation>(note.object());
            if (!state || !operation)
                return;
            const std::optional<ns::URL> url = operation->request().URL();
            // Only operations whose URL path equals the tracked path exactly are recorded;
            // requests without a URL are ignored.
            if (!url || url->path() != state->path)
                return;
            std::lock_guard lock(state->mutex);
            state->operations.push_back(operation);
        });
}

RequestTracker::~RequestTracker()
{
    ns::NotificationCenter::defaultCenter().removeObserver(m_state->token);
}

size_t RequestTracker::started() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->operations.size();
}

bool RequestTracker::waitUntilHandled(size_t count)
{
    return ns::testing::pumpMainLoopUntil([&] {
        std::lock_guard lock(m_state->mutex);
        // Both checks must hold: count stops an early all-expired list, even an empty one, from
        // ending the wait, and all_of makes it wait for late answers. With count 0 and nothing
        // started, it returns true at once.
        return m_state->operations.size() >= count &&
               std::all_of(m_state->operations.begin(), m_state->operations.end(),
                           [](const auto& operation) { return operation.expired(); });
    });
}

ScreenTest::ScreenTest()
{
    // The toolkit is reset first, and the steps after it set up this test's state.
    uitest::resetToolkit();
    setLanguage("zh-Hans");
    Skin::useClassic();
    ui::testing::setInstantAnimations(true);
    ui::Application::sharedApplication()->setDelegate(appDelegate);
    // Sets the AppsController time-correct key to 1 for every test.
    Utility::setUD(AppsController::kTimeCorrectKey, 1);
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
}

ScreenTest::~ScreenTest()
{
    // Undoes the network flags forced in the constructor.
    sc::NetworkConditions::reset();
    if (window)
        window->setHidden(true);
}

void ScreenTest::openGrid()
{
    grid = std::dynamic_pointer_cast<AppsController>(
        ZolViewController::controllerInstance("AppsController"));
    ASSERT_TRUE(grid);
    openTab(grid);
}

void ScreenTest::openTab(const std::shared_ptr<ui::ViewController>& root)
{
    openTabs({root}, 1);
}

void ScreenTest::openTabs(const std::vector<std::shared_ptr<ui::ViewController>>& roots,
                          size_t selected)
{
    tabs = {std::make_shared<TabbarNavigationController>(std::make_shared<HomeStandIn>())};
    for (const auto& root : roots)
        tabs.push_back(std::make_shared<TabbarNavigationController>(root));
    auto handler = TabbarHandler::sharedTabbarHandler();
    handler->setupControllers(tabs, selected);
    // The selected index counts tab 0 too, so selected 1 shows the first entry of roots.
    handler->selectIndex(selected);
    window = std::make_shared<ui::Window>();
    window->setRootViewController(handler->currentController());
    window->makeKeyAndVisible();
    ASSERT_TRUE(ui::testing::waitForIdle());
}

std::shared_ptr<ui::ViewController> ScreenTest::tapGridIcon(std::string_view iconTitle)
{
    auto title = ui::testing::findByText(iconTitle);
    // The icon is taken to be the parent view of the label that carries the title; any other
    // parent fails the expectation.
    auto icon = title ? std::dynamic_pointer_cast<SudokuIconView>(title->superview()) : nullptr;
    EXPECT_TRUE(icon) << iconTitle;
    if (!icon)
        return nullptr;
    EXPECT_TRUE(ui::testing::tap(icon->button()));
    // The clock is moved on by kTapActionDelay, so the icon's delayed action runs before topScreen
    // is read.
    advance(AppsController::kTapActionDelay);
    EXPECT_TRUE(ui::testing::waitForIdle());
    return topScreen();
}

std::shared_ptr<ui::ViewController> ScreenTest::openFromGrid(std::string_view iconTitle)
{
    openGrid();
    return tapGridIcon(iconTitle);
}

std::vector<devserver::LoggedRequest> ScreenTest::preferenceUploads()
{
    return pointed.server().requests(devserver::kUploadPreferencePath);
}

void ScreenTest::expectPregnancyUpload(std::optional<int64_t> pregnancy)
{
    if (!pregnancy) {
        // With none expected, the queued work is run first, so an upload already queued is logged
        // before the check.
        ns::testing::drainMainLoop();
        EXPECT_TRUE(preferenceUploads().empty());
        return;
    }
    // Waits for exactly one upload; the value is compared as a decimal string.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return preferenceUploads().size() == 1; }));
    EXPECT_EQ(preferenceUploads().back().formField("pregnancy"),
              std::to_string(static_cast<long long>(*pregnancy)));
}

void ScreenTest::answerAlert(const char* message, const std::vector<std::string>& buttons,
                             int button)
{
    if (!message) {
        EXPECT_FALSE(ui::testing::visibleAlert());
        return;
    }
    ASSERT_TRUE(ui::testing::visibleAlert());
    // Checks the most recently shown alert.
    const auto& alert = ui::testing::shownAlerts().back();
    EXPECT_EQ(alert.title, "");
    EXPECT_EQ(alert.message, message);
    EXPECT_EQ(alert.buttonTitles, buttons);
    ASSERT_TRUE(ui::testing::chooseAlertButton(button));
    ui::testing::waitForIdle();
}

std::string ScreenTest::navigationTitle(ui::ViewController& screen)
{
    auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigationItem()->titleView());
    return label ? label->text() : std::string();
}

std::shared_ptr<ui::ViewController> ScreenTest::topScreen() const
{
    // Null while only the home tab exists.
    return tabs.size() > 1 ? tabs[1]->topViewController() : nullptr;
}

bool ScreenTest::tabbarShown() const
{
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    return bar && bar->window() && !bar->isHidden();
}

bool ScreenTest::tabHasDot(size_t index) const
{
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    if (!bar || index >= bar->buttons().size())
        return false;
    // A tab has its dot when its button has a subview tagged kBadgeTag; an index outside the
    // buttons gives false.
    return bar->buttons()[index]->viewWithTag(CustomTabBar::kBadgeTag) != nullptr;
}

void ScreenTest::advance(double seconds)
{
    clock.advance(seconds);
    // The main loop is drained after the clock moves, so timers that have come due have run before
    // the call returns.
    ns::testing::drainMainLoop();
}

void ScreenTest::writeScreen(const std::string& name)
{
    ui::testing::waitForIdle();
    // A true result from renderScreen fails the test, with the name in the message.
    EXPECT_FALSE(ui::testing::renderScreen(screenPath(name))) << name;
}

void ScreenTest::expectNoMisses()
{
    EXPECT_EQ(ui::Image::missedNames(), std::vector<std::string>());
    EXPECT_EQ(zol::testing::localizeMisses(), std::vector<std::string>());
}

} // namespace settingstest
