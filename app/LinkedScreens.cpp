#include "app/LinkedScreens.h"

#include <algorithm>
#include <array>
#include <functional>

#include "app/AppDelegate.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/WapAuthHandler.h"
#include "core/ChatnestAppId.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "foundation/Timer.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/ZolViewController.h"
#include "messageui/Outbox.h"
#include "runtime/Class.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

// Each header below registers its class by name in this file (ui::ClassRegistry), which keeps
// the class and its interface file in the program.

// Home screen: the update forms, the late-period prompts, the interview and its review, the
// clocks of the two skins, the skin chooser.
#include "home/AdjustEndDateController.h"
#include "home/ClockView.h"
#include "home/CosmeticsClockView.h"
#include "home/HomeViewController.h"
#include "home/SkinSwitchController.h"
#include "home/ToolateBeginController.h"
#include "home/ToolateHomeCoverController.h"
#include "home/UpdateEndDateFormController.h"
#include "home/UpdateStartDateFormController.h"
#include "home/UpdateTooLateFormController.h"
#include "home/UpdateTooLateMonthController.h"
#include "home/UpdateTooLateMonthDetailController.h"
#include "home/UpdateTooLateStartScreen.h"

// Settings and plug-ins: the grid, the portal, help and recommendation pages, reminders, the
// settings screens, the about screen and the feedback topics.
#include "settings/AboutViewController.h"
#include "settings/AppsController.h"
#include "settings/CesuanNotificationController.h"
#include "settings/FeedbackController.h"
#include "settings/GeneralSettingController.h"
#include "settings/HelpController.h"
#include "settings/NotificationController.h"
#include "settings/RecommendController.h"
#include "settings/SettingController.h"
#include "settings/SwitchTowelNotificationController.h"
#include "settings/TerminatePregnancyController.h"
#include "settings/WebViewController.h"

// Accounts: the welcome and login screens and the registration service.
#include "account/Account.h"
#include "account/LoginRegSelectionController.h"
#include "account/LoginViewController.h"

// News module.
#include "news/DetailNewsViewController.h"
#include "news/KeyWordsNewListViewController.h"
#include "news/NewsListViewController.h"
#include "news/NewsSearchViewController.h"
#include "news/NewsViewController.h"

// History, day records and charts.
#include "history/HistoryClasses.h"
#include "history/LandscapeChartController.h"
#include "history/RecordController.h"
#include "history/charts/TemperatureChartView.h"

// Ovulation tools: the hub the grid opens by name, its record screens and chart.
#include "ovulation/AddBrandViewController.h"
#include "ovulation/BaseTemperatureViewController.h"
#include "ovulation/CervixViewController.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationGraphViewController.h"
#include "ovulation/ProgesteroneViewController.h"
#include "ovulation/RemindViewController.h"
#include "ovulation/SpitViewController.h"

// Feedback chat, and the request library's login dialog it may bring up.
#include "Libs/WRHTTPRequest/WRAuthenticationDialog.h"
#include "chat/DialogBoxViewController.h"
#include "chat/UIImageDetailViewController.h"

// The Chatnest SDK's web authorisation.
#include "chatnest/CXUIWebViewControll.h"

namespace {

// A set-up a screen opened by name takes: the class, the option's name, what it does, and
// whether it is done on a tab's own screen as it is shown (the grid's functions).
struct ScreenOption {
    std::string_view className;
    std::string_view option;
    void (*apply)(ui::ViewController& screen, int64_t value);
    bool onTabScreen = false;
};

constexpr const char* kBackImage = "home_screen_back";
constexpr int64_t kReviewPeriodDays = 5;
constexpr int64_t kReviewCycleDays = 28;
// What the tour's web authorisation asks the Chatnest service for.
constexpr const char* kAuthScope = "snsapi_userinfo";
constexpr const char* kAuthState = "quorvane";

template <class T> T& as(ui::ViewController& screen)
{
    return dynamic_cast<T&>(screen);
}

// Runs `action` on the screen once it is the one seen (right after it is pushed), for set-ups
// that need it on the navigation stack. The screen is known here only by reference, so it is
// recognised among the screens seen, never reached through the reference later.
template <class T> void whenShown(const ui::ViewController& screen, std::function<void(T&)> action)
{
    ns::Timer::scheduledTimerWithTimeInterval(
        0, ns::Timer::Repeats::No, [opened = &screen, action = std::move(action)](ns::Timer&) {
            auto shown = ui::testing::visibleViewController();
            if (shown.get() == opened)
                action(static_cast<T&>(*shown));
        });
}

// Runs `action` on the screen seen next, once it is of class T (a screen another one opened).
template <class T> void onNextShown(std::function<void(T&)> action)
{
    ns::Timer::scheduledTimerWithTimeInterval(
        0, ns::Timer::Repeats::No, [action = std::move(action)](ns::Timer&) {
            if (auto shown = std::dynamic_pointer_cast<T>(ui::testing::visibleViewController()))
                action(*shown);
        });
}

// Runs `action` on the chat seen once its type chooser has a type, looking again every tenth
// of a second while the chat lives.
void whenChooserAnswered(std::function<void(DialogBoxViewController&)> action)
{
    constexpr double kLookAgainSeconds = 0.1;
    std::weak_ptr<DialogBoxViewController> chat =
        std::dynamic_pointer_cast<DialogBoxViewController>(ui::testing::visibleViewController());
    ns::Timer::scheduledTimerWithTimeInterval(kLookAgainSeconds, ns::Timer::Repeats::Yes,
                                              [chat, action = std::move(action)](ns::Timer& timer) {
                                                  auto alive = chat.lock();
                                                  if (!alive) {
                                                      timer.invalidate();
                                                  } else if (alive->feedbackType()) {
                                                      timer.invalidate();
                                                      action(*alive);
                                                  }
                                              });
}

// The root the first start after an upgrade from an old version sets, as the application
// delegate sets it (the basic-information form with a login token, the short registration
// without). The launch replaces it with the tab shell at once; here it stays.
void showUpgradeRoot(ui::ViewController&, int64_t)
{
    ns::Timer::scheduledTimerWithTimeInterval(0, ns::Timer::Repeats::No, [](ns::Timer&) {
        if (auto app = std::dynamic_pointer_cast<AppDelegate>(
                ui::Application::sharedApplication()->delegate()))
            app->showSimpleRegister();
    });
}

constexpr const char* kViewControllerClass = "UIViewController";

// View-controller classes that are no screen of their own: the navigation containers that
// hold the screens, the platform's document preview that nothing in the app opens, and the
// bases that other screens derive from and that are never shown alone.
constexpr std::array<std::string_view, 14> kNotScreens{
    "UINavigationController",     "ZolNavigationController",
    "TabbarNavigationController", "QLPreviewController",
    "ZolViewController",          "ZolTableViewController",
    "ZolScreenShotController",    "RZScreenShotController",
    "MenstruationFormController", "OvulationSuperClassViewController",
    "BasicInfoController",        "RegisterStepController",
    "SecRegisterViewController",  "CreateAccoutController",
};

// Screens whose own left bar item is no way back: the record screen's bell (the screen was
// made to be a tab's root). Opened by name, the back button stands before that item.
constexpr std::array<std::string_view, 1> kLeftItemsNoWayBack{"RecordController"};

const ScreenOption kScreenOptions[] = {
    // The help page open at one topic, as the grid's tips open it.
    {"HelpController", "topic",
     [](ui::ViewController& screen, int64_t value) {
         as<HelpController>(screen).setDetailContentIndex(value);
     }},
    // The overdue-period interview answered (a 5-day period that started that many days ago,
    // in a 28-day cycle) and confirmed against the stored record: once pushed, the review asks
    // about its first month.
    {"UpdateTooLateFormController", "review",
     [](ui::ViewController& screen, int64_t value) {
         auto& form = as<UpdateTooLateFormController>(screen);
         form.setRecentStartDate(
             zol::dateByAddingDay(zol::startOfDay(ns::Date::now()), -static_cast<int>(value)));
         form.setRecentPeriod(kReviewPeriodDays);
         form.setRecentCycle(kReviewCycleDays);
         form.setInMenstruation(0);
         form.setLastMen(MenstruationService::sharedMenstruationService()->getSystemMenEx());
         whenShown<UpdateTooLateFormController>(
             screen, [](UpdateTooLateFormController& shown) { shown.showFirstMonth(); });
     }},
    // The about screen on a device with a mail account (1) or without (0): sharing by mail
    // opens the composer only with one.
    {"AboutViewController", "mail",
     [](ui::ViewController&, int64_t value) { mf::Outbox::setCanSendMail(value != 0); }},
    // The about screen on a device that can send texts (1) or not (0): sharing offers the text
    // composer first when it can.
    {"AboutViewController", "text",
     [](ui::ViewController&, int64_t value) { mf::Outbox::setCanSendText(value != 0); }},
    // The plug-ins grid as after a tap on the icon of that tag, also for the functions whose
    // icons the grid does not show (4 the rating pop-up, 5 the pregnancy sheet).
    {"AppsController", "touch",
     [](ui::ViewController& screen, int64_t value) {
         whenShown<AppsController>(screen,
                                   [value](AppsController& shown) { shown.touchUpDelay(value); });
     },
     true},
    // The feedback chat opened from the grid, with the share sheet nothing else opens, once
    // the chat's type chooser is answered (a sheet cannot come up over the open chooser).
    {"AppsController", "share",
     [](ui::ViewController& screen, int64_t) {
         whenShown<AppsController>(screen, [](AppsController& shown) {
             shown.touchUpDelay(AppsController::kFeedback);
             onNextShown<DialogBoxViewController>([](DialogBoxViewController&) {
                 whenChooserAnswered(
                     [](DialogBoxViewController& chat) { chat.clearUserDefault(); });
             });
         });
     },
     true},
    // A web authorisation with the Chatnest service started over the grid, as an app without
    // the Chatnest app installed asks for one.
    {"AppsController", "authorise",
     [](ui::ViewController& screen, int64_t) {
         whenShown<AppsController>(screen, [](AppsController&) {
             auto request = std::make_shared<SendAuthReq>();
             request->setScope(kAuthScope);
             request->setState(kAuthState);
             WapAuthHandler::shareWapAuthHandlerInstance()->beginWapAuth(
                 request, ui::testing::visibleViewController(), kChatnestAppId);
         });
     },
     true},
    // The overdue-period interview with its introduction panel laid over it before the first
    // question (nothing in the app asks for the panel).
    {"UpdateTooLateFormController", "start",
     [](ui::ViewController& screen, int64_t) {
         as<UpdateTooLateFormController>(screen).setupStartScreen();
     }},
    // The end-date form's confirmation screen, pushed by the form's next step (no control of
    // the form sends it).
    {"UpdateEndDateFormController", "confirm",
     [](ui::ViewController& screen, int64_t) {
         whenShown<UpdateEndDateFormController>(screen, [](UpdateEndDateFormController& shown) {
             shown.nextStep();
             if (auto confirmation = ui::testing::visibleViewController())
                 finishPushedScreen(*confirmation);
         });
     }},
    // The record screen's basal-temperature chart seen in landscape: the holder, pushed over
    // the record screen, shows the month that screen draws.
    {"LandscapeChartController", "record",
     [](ui::ViewController& screen, int64_t) {
         std::weak_ptr<RecordController> records =
             std::dynamic_pointer_cast<RecordController>(ui::testing::visibleViewController());
         whenShown<LandscapeChartController>(screen, [records](LandscapeChartController& holder) {
             auto source = records.lock();
             const auto& from = source ? source->temperatureChartView() : nullptr;
             const auto& to = holder.chartView();
             if (!from || !to)
                 return;
             to->setPoints(from->points());
             to->setMinValue(from->minValue());
             to->setMaxValue(from->maxValue());
             to->setDayNum(from->dayNum());
             to->setMenstruationDict(from->menstruationDict());
             to->setNeedsDisplay();
         });
     }},
    {"LoginBasicInfoViewController", "root", showUpgradeRoot},
    {"SimpleCreateAccountController", "root", showUpgradeRoot},
};

const ScreenOption* findOption(std::string_view className, std::string_view option)
{
    for (const ScreenOption& entry : kScreenOptions) {
        if (entry.className == className && entry.option == option)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool setsUpTabScreen(std::string_view className, std::string_view option)
{
    const ScreenOption* entry = findOption(className, option);
    return entry && entry->onTabScreen;
}

std::optional<std::string> setUpScreen(ui::ViewController& screen, std::string_view option,
                                       int64_t value)
{
    const std::string className = screen.className();
    const ScreenOption* entry = findOption(className, option);
    if (!entry)
        return "the screen " + className + " takes no option \"" + std::string(option) + "\"";
    entry->apply(screen, value);
    return std::nullopt;
}

void finishPushedScreen(ui::ViewController& screen)
{
    auto navigation = screen.navigationController();
    if (!navigation)
        return;
    // Every screen the app pushes inside a tab covers the tab bar, whatever bar items it brings.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->hideTabbar();
    auto* pushed = dynamic_cast<ZolViewController*>(&screen);
    if (!pushed)
        return;
    // Its own bar items come with its view.
    screen.view();
    const auto& item = screen.navigationItem();
    if (item->hidesBackButton())
        return;
    std::vector<std::shared_ptr<ui::BarButtonItem>> own = item->leftBarButtonItems();
    const bool ownWayBack = std::find(kLeftItemsNoWayBack.begin(), kLeftItemsNoWayBack.end(),
                                      screen.className()) == kLeftItemsNoWayBack.end();
    if (!own.empty() && ownWayBack)
        return;
    additions::addLeftBarButtonItem(
        *item, pushed->barItemWithFrontImage(kBackImage, [](ZolViewController& shown) {
            auto stack = shown.navigationController();
            if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(stack))
                tab->showTabbar();
            if (stack)
                stack->popViewControllerAnimated(true);
        }));
    // The screen's own items stay, after the way back (less the spacer they came with).
    std::erase_if(own, [](const auto& each) { return each->isSpace(); });
    if (!own.empty()) {
        auto items = item->leftBarButtonItems();
        items.insert(items.end(), own.begin(), own.end());
        item->setLeftBarButtonItems(std::move(items));
    }
}

void linkScreens()
{
    account::registerClassesByName();
    registerHistoryClasses();
}

std::vector<std::string> screenClassNames()
{
    linkScreens();
    const rt::Class* viewController = rt::getClass(kViewControllerClass);
    std::vector<std::string> screens;
    for (const std::string& name : rt::classNames()) {
        const rt::Class* described = rt::getClass(name);
        if (!described || described == viewController || !described->isSubclassOf(viewController))
            continue;
        if (std::find(kNotScreens.begin(), kNotScreens.end(), name) == kNotScreens.end())
            screens.push_back(name);
    }
    return screens;
}
