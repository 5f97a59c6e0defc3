#include "support/HomeScreenTesting.h"

#include <atomic>

#include <httplib.h>

#include "core/BrimolaToken.h"
#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "foundation/Date.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarHomeScreen.h"
#include "framework/TabbarNavigationController.h"
#include "home/HomeAnalytics.h"
#include "home/HomeViewController.h"
#include "home/ReminderRebuildQueue.h"
#include "home/UserGuideService.h"
#include "support/HomeTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/Window.h"

namespace hometest {

namespace {

// SetUp stores this under HomeViewController::kNewEmailKey.
constexpr const char* kEmail = "user@example.com";

// The plug-ins tab beside the home tab.
class OtherTab : public ZolViewController {
public:
    // Gives the second tab a view of its own, so the shell holds two working controllers.
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        auto label = std::make_shared<ui::Label>(ui::Rect(20, 100, 280, 30));
        label->setText("应用");
        view()->addSubview(label);
    }
};

// Registers T under `name`, so a registry lookup by that name makes a T.
template <class T> void standIn(const char* name)
{
    ui::ClassRegistry::registerClass<T>(name);
}

// The name is a non-type template argument, so each name becomes a distinct class. That is why the
// names below are constexpr char arrays with static storage: a string literal cannot serve as such
// an argument.
template <const char* Name> class NamedScreen : public StandInScreen {
public:
    NamedScreen() : StandInScreen(Name) {}
};

constexpr char kStartForm[] = "UpdateStartDateFormController";
constexpr char kEndForm[] = "UpdateEndDateFormController";
constexpr char kAdjustForm[] = "AdjustEndDateController";
constexpr char kTooLateBegin[] = "ToolateBeginController";
constexpr char kTooLateCover[] = "ToolateHomeCoverController";
constexpr char kCharts[] = "MenstruationChartController";
constexpr char kRegister[] = "UserRegisterViewController";
constexpr char kCreateAccount[] = "CreateAccoutController2";

// Today's local midnight moved by `offset` days, as yyyy-MM-dd. For example, day(-3) is three days
// before today and day(0) is today.
std::string day(int offset)
{
    return zol::formatTo(zol::dateByAddingDay(zol::todayMidnight(), offset), "yyyy-MM-dd");
}

} // namespace

std::shared_ptr<HomeScreenServices> HomeDelegate::homeViewController() const
{
    return home;
}

// loads counts every call, so tests can see reloads; only the first call sets the background and
// adds the label.
void StandInScreen::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    ++loads;
    if (loads > 1)
        return;
    view()->setBackgroundColor(ui::Color::whiteColor());
    auto label = std::make_shared<ui::Label>(ui::Rect(20, 120, 280, 30));
    label->setText(m_name);
    view()->addSubview(label);
}

void StandInTinyReg::loadView()
{
    auto card = std::make_shared<ui::View>(ui::Rect(20, 0, 280, 160));
    card->setBackgroundColor(ui::Color::whiteColor());
    auto title = std::make_shared<ui::Label>(ui::Rect(20, 20, 240, 30));
    title->setText("补填信息");
    card->addSubview(title);
    auto submit = std::make_shared<ui::Button>(ui::Rect(40, 100, 200, 40));
    submit->setTitle("提交", ui::kControlStateNormal);
    submit->setBackgroundColor(ui::Color::rgb(0.34, 0.68, 0.09));
    // The button's target is this controller, held weakly. The handler runs onSubmit only when a
    // block has been set and does nothing otherwise.
    std::weak_ptr<ns::Object> weak = sharedController();
    submit->addTarget(
        weak,
        [this](ui::Control&) {
            if (onSubmit)
                onSubmit();
        },
        ui::kControlEventTouchUpInside);
    card->addSubview(submit);
    setView(card);
}

// The height is read from the main screen at construction, so it follows whatever screen size is
// in force at that moment.
StandInPregnancyCover::StandInPregnancyCover()
    : ui::View(ui::Rect(0, 0, 320, ui::Screen::mainScreen()->bounds().size.height))
{
    setBackgroundColor(ui::Color::whiteColor());
    m_button = std::make_shared<ui::Button>(ui::Rect(60, 200, 200, 60));
    m_button->setTitle("怀孕结束了\n月经开始", ui::kControlStateNormal);
    m_button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    addSubview(m_button);
}

std::string shownOffer(const HomeViewController& home)
{
    std::string shown;
    // A null or hidden view is skipped, and names are joined in a fixed order with "+" only after
    // the first. For example, visible start and label controls give "start+label"; nothing visible
    // gives "".
    auto note = [&shown](const ui::ViewRef& view, const char* name) {
        if (view && !view->isHidden())
            shown += shown.empty() ? name : std::string("+") + name;
    };
    note(home.updateStartDateButton(), "start");
    note(home.updateEndDateButton(), "end");
    note(home.adjustEndDateButton(), "adjust");
    note(home.noButtonLabel(), "label");
    return shown;
}

// Any name other than "start" or "adjust", including a misspelling, returns the end button.
std::shared_ptr<ui::Button> offeredButton(const HomeViewController& home, std::string_view name)
{
    if (name == "start")
        return home.updateStartDateButton();
    if (name == "adjust")
        return home.adjustEndDateButton();
    return home.updateEndDateButton();
}

// Eight names share NamedScreen. The other six use classes that also implement the home area's
// interfaces, so tests can read back what the home screen set on them.
void registerStandIns()
{
    standIn<NamedScreen<kStartForm>>(kStartForm);
    standIn<NamedScreen<kEndForm>>(kEndForm);
    standIn<NamedScreen<kAdjustForm>>(kAdjustForm);
    standIn<NamedScreen<kTooLateBegin>>(kTooLateBegin);
    standIn<NamedScreen<kTooLateCover>>(kTooLateCover);
    standIn<NamedScreen<kCharts>>(kCharts);
    standIn<NamedScreen<kRegister>>(kRegister);
    standIn<NamedScreen<kCreateAccount>>(kCreateAccount);
    standIn<StandInHistory>("HistoryController");
    standIn<StandInLogin>("LoginViewController");
    standIn<StandInTerminatePregnancy>("TerminatePregnancyController");
    standIn<StandInTinyReg>("TinyRegController");
    standIn<StandInLoginRegisterService>("LoginRegisterService");
    standIn<StandInPregnancyCover>("PregnancyCover");
}

void HomeScreenFixture::SetUp()
{
    // The toolkit is reset before anything is registered, hooked or stored below.
    resetToolkit();
    ui::testing::setInstantAnimations(true);
    registerStandIns();
    // Each event id is appended to `events`. The rebuild hook only increments the counter; it
    // copies the shared_ptr, so the counter outlives the fixture if the queue keeps the hook.
    home::testing::setEventListener([this](std::string_view id) { events.emplace_back(id); });
    ReminderRebuildQueue::setWorkForTesting([count = rebuilds] { ++*count; });
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    ui::Application::sharedApplication()->setDelegate(delegate);
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    auto pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setNotPregnant();
    pregnancy.saveToSystem();
    setRegistered(true);
    Utility::setUD(HomeViewController::kNewEmailKey, kEmail);
    // The history guide has been seen; the guide's tests take the key away.
    Utility::setUD(UserGuideService::kModifyCoverShownKey, 1);
    handler = TabbarHandler::sharedTabbarHandler();
}

void HomeScreenFixture::TearDown()
{
    if (window)
        window->setHidden(true);
}

// Can be called more than once in a test. The earlier window is hidden, and a new home controller,
// new tabs and a new window replace the old ones in the delegate and the fixture.
void HomeScreenFixture::show(Look look, ui::Size screen)
{
    if (window)
        window->setHidden(true);
    ui::Screen::mainScreen()->setSize(screen);
    look == Look::Makeup ? Skin::useMakeup() : Skin::useClassic();
    // Clearing the key means the wait below passes only once the integer value read back under it
    // is 1 again.
    Utility::setUD(HomeViewController::kIsTimeCorrectKey, ns::Value());
    home = std::make_shared<HomeViewController>();
    delegate->home = home;
    tabs = {std::make_shared<TabbarNavigationController>(home),
            std::make_shared<TabbarNavigationController>(std::make_shared<OtherTab>())};
    handler->setupControllers(tabs, 0);
    handler->selectIndex(0);
    std::weak_ptr<HomeViewController> weak = home;
    // The provider holds the home controller weakly, so it returns null once that controller has
    // been freed.
    TabbarHomeScreen::setProvider([weak] { return weak.lock(); });
    window = std::make_shared<ui::Window>();
    delegate->shownWindow = window;
    window->setRootViewController(tabs[0]);
    window->makeKeyAndVisible();
    // ASSERT_* in a void helper ends only this helper; the calling test goes on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(ui::testing::waitForIdle());
    // When activeStatus is 0, the clock-check wait is skipped.
    if (delegate->activeStatus != 0) {
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([] {
            return Utility::getUD(HomeViewController::kIsTimeCorrectKey).integerValue() == 1;
        })) << "the clock check came back";
    }
}

void HomeScreenFixture::storeStatus(int64_t status)
{
    auto record = std::make_shared<MenstruationObject>();
    record->setStartDate(zol::todayMidnight());
    record->setBloodDuration(5);
    record->setCycle(28);
    record->setStatus(status);
    record->setClockData(ns::Array{5, 4, 10, 9});
    record->setCurrentIndex(0);
    record->persistence();
}

// All dates are relative to today. With daysAgo 3, periodDays 5 and cycleDays 28, the start is
// today−3, the period end today+2 and the cycle end today+25. The state field is "20" only when
// endGiven is true.
void HomeScreenFixture::uploadPeriod(int daysAgo, int periodDays, int cycleDays, bool endGiven)
{
    httplib::Client client(pointed.server().baseURL());
    const httplib::Params fields{
        {"token", std::string(devserver::kDemoToken)},
        {"start_date", day(-daysAgo)},
        {"period_end_date", day(periodDays - daysAgo)},
        {"expect_period_end_date", day(periodDays - daysAgo)},
        {"cycle_end_date", day(cycleDays - daysAgo)},
        {"expect_cycle_end_date", day(cycleDays - daysAgo)},
        {"state", endGiven ? "20" : "0"},
        {"test_date", day(0)},
    };
    auto result = client.Post(std::string(devserver::kUploadNewCyclePath), fields);
    ASSERT_TRUE(result && result->status == 200) << "the period reached the cycle server";
}

void HomeScreenFixture::download()
{
    // Splash closes are counted from their value before the sync, so closes that happened during
    // show() cannot satisfy the wait.
    const int closes = delegate->splashCloses;
    home->synchronzieWithServer();
    // The start closes the splash once, a reply or failure once more; "no data" presents.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
        return delegate->splashCloses >= closes + 2 || home->presentedViewController();
    })) << "the download's outcome arrived";
    ui::testing::waitForIdle();
}

std::shared_ptr<TabbarNavigationController> HomeScreenFixture::homeTab() const
{
    // Null until show() has filled the tabs.
    return tabs.empty() ? nullptr : tabs[0];
}

bool HomeScreenFixture::tabbarShown() const
{
    const auto& bar = handler->tabbarView();
    // A bar detached from any superview counts as not shown, even if it is not hidden.
    return bar && bar->superview() && ui::testing::isShown(*bar);
}

std::string HomeScreenFixture::hudText() const
{
    // homeTab() is dereferenced, so show() must have run first. The label and details texts are
    // joined without a separator: "A" and "B" give "AB".
    auto hud = ProgressHUD::HUDForView(*homeTab()->view());
    return hud ? hud->labelText() + hud->detailsLabelText() : std::string();
}

} // namespace hometest
