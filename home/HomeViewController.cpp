/*
 * Runs the cycle app's home screen: it draws the stored cycle record as a clock chosen by the
 * skin, shows one update button or a label according to the record's status, and lays guides,
 * prompts and covers over its view, the navigation view or the window. Its interface is built in
 * code and registered under kNibName, and the buttons are wired to the update actions.
 * Notifications observed in the constructor drive refreshes, the clock-check answers and the
 * pregnancy cover. The download service's answers refresh the clock and buttons and choose between
 * the too-late prompt and the unstable cover. Other screens are made by class name, and each step
 * that needs one is skipped when its class is not registered.
 */
#include "home/HomeViewController.h"

#include <string>
#include <utility>

#include "core/AppDelegateServices.h"
#include "core/CycleNotification.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ServerCheckTime.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Notification.h"
#include "foundation/Timer.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/AlertWithBlock.h"
#include "framework/CustomTabBar.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIColor+hex.h"
#include "framework/UIImage+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolPopUpSubViewController.h"
#include "home/BaseClockView.h"
#include "home/HistoryControllerInterface.h"
#include "home/HomeAnalytics.h"
#include "home/HomeHistoryCover.h"
#include "home/LeadUpdateView.h"
#include "home/LoginRegisterServiceInterface.h"
#include "home/LoginViewControllerInterface.h"
#include "home/PregnancyCoverInterface.h"
#include "home/ReminderRebuildQueue.h"
#include "home/TerminatePregnancyControllerInterface.h"
#include "home/TinyRegControllerInterface.h"
#include "home/TwoButtonAboveView.h"
#include "home/UpdateButtonLook.h"
#include "home/UserGuideService.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

// The forms and prompts of this folder that the screen makes by name: including their headers
// registers them (UI_CLASS) in every program that has the home screen.
#include "home/AdjustEndDateController.h"
#include "home/ToolateBeginController.h"
#include "home/ToolateHomeCoverController.h"
#include "home/UpdateEndDateFormController.h"
#include "home/UpdateStartDateFormController.h"
#include "home/UpdateTooLateFormController.h"

namespace {

// The classes the screen opens, made by name: they live in other areas or come later.
constexpr const char* kUpdateStartDateForm = "UpdateStartDateFormController";
constexpr const char* kUpdateEndDateForm = "UpdateEndDateFormController";
constexpr const char* kAdjustEndDateForm = "AdjustEndDateController";
constexpr const char* kTooLateBegin = "ToolateBeginController";
constexpr const char* kTooLateHomeCover = "ToolateHomeCoverController";
constexpr const char* kHistoryController = "HistoryController";
constexpr const char* kChartController = "MenstruationChartController";
constexpr const char* kLoginViewController = "LoginViewController";
constexpr const char* kUserRegisterViewController = "UserRegisterViewController";
constexpr const char* kCreateAccountController = "CreateAccoutController2";
constexpr const char* kTinyRegController = "TinyRegController";
constexpr const char* kLoginRegisterService = "LoginRegisterService";
constexpr const char* kPregnancyCover = "PregnancyCover";
constexpr const char* kTerminatePregnancyController = "TerminatePregnancyController";

// Cycle statuses.
constexpr int64_t kStatusOverdue = 21002;
// Values compared with the record's status. kStatusAskEnd and kStatusAskStart also set the
// lead-to-update flags in refreshClockView, and any status not listed here, including 0 for a
// missing record, offers the end-date button.
constexpr int64_t kStatusAskEnd = 21004;
constexpr int64_t kStatusAdjustEnd = 21005;
constexpr int64_t kStatusNothingToUpdate = 21006;
constexpr int64_t kStatusOfferStart = 21007;
constexpr int64_t kStatusAskStart = 21008;

// Layout, in the screen's 320-point width.
constexpr double kWidth = 320;
constexpr double kOfferLeft = 40;
constexpr double kOfferTop = 291;
constexpr double kBigOfferTop = 354;
// On big screens the clock uses kBigClockFrame, 20 points lower, and the update buttons move their
// top from 291 to 354.
const ui::Rect kClockFrame(0, 0, 320, 305);
const ui::Rect kBigClockFrame(0, 20, 320, 305);
// Overlays laid over the navigation controller's view start below the status bar.
constexpr double kStatusBarHeight = 20;
// Where buildCoverView puts the hint picture inside each history cover: its right edge and its
// top, in the cover's coordinates.
constexpr double kCoverHintRight = 302;
constexpr double kCoverHintTop = 47;
const ui::Rect kDialogFrame(10, 0, 300, 200);
// The unstable cover's top, 20 points above the screen view's origin.
constexpr double kTooLateCoverTop = -20;
// The classic skin's button, for a screen built before any skin is chosen.
constexpr double kClassicButtonWidth = 240;
constexpr double kClassicButtonHeight = 50;
constexpr double kButtonFontSize = 17;
constexpr double kLabelFontSize = 15;
// Where refreshBadgePos puts the badge for 3, 4 and 5 tabs.
constexpr double kBadgeLeftForThreeTabs = 271;
constexpr double kBadgeLeftForFourTabs = 291;
constexpr double kBadgeLeftForFiveTabs = 230;

constexpr int64_t kVeilColour = 0x747474;
constexpr double kVeilAlpha = 0.65;
// kFillInType is set on the small registration panel by showLoginViewPop; kLoginFromTabBar is
// handed to the login screen's setStatus.
constexpr int32_t kFillInType = 2;
constexpr int32_t kLoginFromTabBar = 2;
// Compared with UserGoal's value in onClickedLeadCoverCross to decide whether the contraception
// advice dialog comes first.
constexpr int64_t kContraception = 1;

// Thresholds of the overdue test by regularity level.
constexpr int kOverdueDaysRegular = 7;
// Levels 1 and 2 of MenstruationGuiLv get these thresholds; any other level uses the regular seven
// days.
constexpr int kOverdueDaysLevel1 = 18;
constexpr int kOverdueDaysLevel2 = 35;

// Messages and their seconds.
constexpr const char* kOfflineText = "网络出错、联网失败，无法修改数据";
constexpr double kOfflineSeconds = 2;
constexpr const char* kWrongDateText = "手机日期错误，无法提交数据。请前往设置，更改本地时间。";
constexpr double kWrongDateSeconds = 5;
constexpr const char* kDownloadFailedText = "网络无法访问，请检查网络环境。";
constexpr double kDownloadFailedSeconds = 3;
// Font size of the download-failure message, larger than the other messages use.
constexpr int32_t kDownloadFailedFontSize = 19;
constexpr const char* kDownloadingText = "正在下载，请稍候";
constexpr double kUpdateNoticeSeconds = 2;

// The body of the dialog that showPregnacyAlert shows; like every other text here, it goes through
// zol::localize before display.
constexpr const char* kContraceptionAdvice =
    "注意：根据美国机构Planned "
    "Parenthood报道，在17种常见节育方法中，避孕套的失败率低于20%。而长期、正确的使用避孕套（坚"
    "持使用，选择适合的避孕套，使用方法正确），则失败率为2%，堪比一些节育手术。\n\n“Pelloquin”"
    "采纳了欧美流行的日历法，并参考了学术论文，优化了算法。但根据该论文，即使完美执行该法（月经"
    "规律，并且每次准时更新月经开始日期、月经结束日期），仍会有5%的避孕失败率。如果有月经极不规律"
    "，或多次排卵等情况发生，避孕失败率会提高。\n\n因此，“Pelloquin”可以降低避孕风险，但你也要"
    "记得使用避孕套。千万不要认为，使用“Pelloquin”，可以节省避孕套！";
// The body of the dialog that showRegisterCover2 shows before the create-account form is
// presented.
constexpr const char* kAccountAdvice =
    "1. 月经数据与妇科疾病紧密相关，必须尽最大努力保证其准确、连续。\n\n2. "
    "有了连续的月经数据，经期和排卵期的预测才能越来越准，提升怀孕的成效、降低避孕的风险。\n\n3. "
    "您需要建立“Pelloquin”账号，来存储您自己的月经数据。这样才能保证服务的准确、安全。 "
    "\n\n4. 为了您的健康，请花1分钟建立“Pelloquin”账号。";

// Integer value of a stored user setting read through Utility::getUD; the flags below are compared
// with 1 or 0.
int64_t storedInteger(const char* key)
{
    return Utility::getUD(key).integerValue();
}

// The cycle record the menstruation service last stored; each caller checks it for null before
// use.
std::shared_ptr<MenstruationObject> storedRecord()
{
    return MenstruationService::sharedMenstruationService()->getSystemMenEx();
}

// The stored record's status; a missing record or status reads 0, as a nil number would.
int64_t storedStatus()
{
    auto record = storedRecord();
    return record ? record->status().value_or(0) : 0;
}

// Does nothing when the tab shell has no bar view yet.
void setTabbarHidden(bool hidden)
{
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->setHidden(hidden);
}

// Accepts null, so members that are not built yet can be passed freely.
void removeFromSuperview(const ui::ViewRef& view)
{
    if (view)
        view->removeFromSuperview();
}

// The window the login prompts go on, or null while the window shows something other than the
// tab shell (the welcome screen after a refused login, a questionnaire): a home screen rebuilt
// behind it must not cover that screen.
std::shared_ptr<ui::Window> promptWindow(const std::shared_ptr<AppDelegateServices>& services)
{
    // A missing services object and a missing window both give null, just as a root that is not
    // the tab shell does.
    auto window = services ? services->window() : nullptr;
    if (!window ||
        !std::dynamic_pointer_cast<TabbarNavigationController>(window->rootViewController()))
        return nullptr;
    return window;
}

// Checks isViewLoaded first, so a controller whose view was never asked for is not made to load it
// only to remove it.
void removeViewOf(const std::shared_ptr<ui::ViewController>& controller)
{
    if (controller && controller->isViewLoaded())
        controller->view()->removeFromSuperview();
}

// A hidden custom button at the classic offer position. refreshUpdateButtons moves, titles and
// shows the one the status calls for, and applyUpdateButtonLook then restyles all three.
std::shared_ptr<ui::Button> interfaceButton()
{
    auto button = std::make_shared<ui::Button>(
        ui::Rect(kOfferLeft, kOfferTop, kClassicButtonWidth, kClassicButtonHeight),
        ui::ButtonType::Custom);
    button->titleLabel()->setFont(ui::Font::boldSystemFont(kButtonFontSize));
    button->setHidden(true);
    return button;
}

// The interface file: the view with the three update buttons and the label for "nothing to
// update", the buttons wired to the screen's actions.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    // Full width and screen-view height, stretching both ways with the screen.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, Utility::viewHeight()));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    auto start = interfaceButton();
    auto end = interfaceButton();
    auto adjust = interfaceButton();
    auto label = std::make_shared<ui::Label>(
        ui::Rect(kOfferLeft, kOfferTop, kClassicButtonWidth, kClassicButtonHeight));
    label->setFont(ui::Font::systemFont(kLabelFontSize));
    label->setTextColor(ui::Color::white(0.35));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setHidden(true);
    // The subview order is start, end, adjust, label; the shade that viewDidLoad inserts at index
    // 1 therefore lands above the start button.
    for (const ui::ViewRef& part :
         {ui::ViewRef(start), ui::ViewRef(end), ui::ViewRef(adjust), ui::ViewRef(label)})
        view->addSubview(part);

    // Only a HomeViewController owner gets its parts set and its buttons wired; any other owner
    // still gets the bare view back.
    if (auto screen = std::dynamic_pointer_cast<HomeViewController>(owner)) {
        screen->setView(view);
        screen->setUpdateStartDateButton(start);
        screen->setUpdateEndDateButton(end);
        screen->setAdjustEndDateButton(adjust);
        screen->setNoButtonLabel(label);
        // Each button's target and action hold the screen weakly, so the buttons keep no screen
        // alive, and a tap after the screen has gone does nothing.
        std::weak_ptr<HomeViewController> weak = screen;
        auto wire = [&weak](ui::Button& button,
                            void (HomeViewController::*action)(ns::Object * sender)) {
            button.addTarget(
                std::weak_ptr<ns::Object>(weak),
                [weak, action](ui::Control& sender) {
                    if (auto locked = weak.lock())
                        ((*locked).*action)(&sender);
                },
                ui::kControlEventTouchUpInside);
        };
        wire(*start, &HomeViewController::updateStartDate);
        wire(*end, &HomeViewController::updateEndDate);
        wire(*adjust, &HomeViewController::adjustEndDate);
    }
    // The top view is the only object of the interface.
    return ui::Nib::Objects{view};
}

// Registered during static initialisation under kNibName, so the default constructor's nib name
// finds buildInterface when the view loads.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(HomeViewController::kNibName, buildInterface), true);

} // namespace

// Uses kNibName, the name buildInterface is registered under.
HomeViewController::HomeViewController() : HomeViewController(std::string(kNibName)) {}

HomeViewController::HomeViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    // Eight notifications, each routed through observe to a handler that takes no arguments; the
    // tokens collect in m_observers for the destructor.
    observe(kRefreshHomeScreenNotification,
            &HomeViewController::refreshHomeViewAndLocalNotification);
    observe(ServerCheckTime::kLocalTimeIsCorrectNotification,
            &HomeViewController::localTimeIsCorrect);
    observe(ServerCheckTime::kLocalTimeIsWrongNotification, &HomeViewController::localTimeIsWrong);
    observe(kPregnancyNotification, &HomeViewController::showPregrancyScreen);
    observe(kPregnancyIsOverNotification, &HomeViewController::closePregnancyAndRefresh);
    observe(kShowAddCoverNotification, &HomeViewController::showAddCover);
    observe(kShowModifyCoverNotification, &HomeViewController::showModifyCover);
    observe(kShowUnstableCoverNotification, &HomeViewController::showUnstableCover);
}

// Removes every observer token, so no handler can run on a destroyed screen through the captured
// address.
HomeViewController::~HomeViewController()
{
    for (const auto& token : m_observers)
        ns::NotificationCenter::defaultCenter().removeObserver(token);
}

void HomeViewController::observe(const char* name, void (HomeViewController::*handler)())
{
    // No shared pointer exists yet while the screen is being made, so the observers hold the
    // screen by address and go in the destructor; the notifications are posted on the main
    // thread, where the screen also ends.
    m_observers.push_back(ns::NotificationCenter::defaultCenter().addObserver(
        std::string(name), nullptr, [this, handler](const ns::Notification&) {
            ns::assertMainThread();
            // Keeps a shared reference for the whole handler, so a handler that leads to the
            // screen being replaced does not end it mid-call.
            auto keep = sharedController();
            (this->*handler)();
        }));
}

// The home screen the application delegate's services hold, or null when there are no services or
// it is not a HomeViewController.
std::shared_ptr<HomeViewController> HomeViewController::shared()
{
    auto services = AppDelegateServices::current();
    return services ? std::dynamic_pointer_cast<HomeViewController>(services->homeViewController())
                    : nullptr;
}

// A typed shared pointer to this screen, used for weak captures, button targets and delegates.
std::shared_ptr<HomeViewController> HomeViewController::self() const
{
    return std::static_pointer_cast<HomeViewController>(sharedController());
}

std::shared_ptr<ui::NavigationController> HomeViewController::navigation() const
{
    return navigationController();
}

// Where the guides and covers go; it is null outside a navigation controller, and each caller then
// skips its overlay.
ui::ViewRef HomeViewController::navigationHostView() const
{
    auto host = navigationController();
    return host ? host->view() : nullptr;
}

// Life cycle.

void HomeViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("月经周期"));
    // The right bar button opens the history screen on its calendar page; the left item is
    // cleared.
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithFrontImage("bar_button_calendar",
                              action<HomeViewController>(&HomeViewController::goToCalendarScreen)));
    navigationItem()->setLeftBarButtonItem(nullptr);

    // The account service is made by name; it gets this screen as delegate only when it implements
    // LoginRegisterServiceInterface.
    m_loginRegisterService = ui::ClassRegistry::make(kLoginRegisterService);
    if (auto service =
            std::dynamic_pointer_cast<LoginRegisterServiceInterface>(m_loginRegisterService))
        service->setDelegate(std::static_pointer_cast<LoginRegisterServiceDelegate>(self()));

    refreshPointBadge();

    // An earlier shade goes first, so a reloaded view never stacks two. The shade takes the skin's
    // shadow height, 0 without a skin, and is filled with a pattern of the image or left clear.
    removeFromSuperview(m_bgShade);
    m_bgShade = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kWidth, Utility::viewHeight()));
    const ui::ImageRef shade = zol::tAdaptiveImageNamed("bg_shade");
    m_bgShade->setBackgroundColor(shade ? ui::Color::pattern(shade) : ui::Color::clearColor());
    const auto skin = Skin::selected();
    rz::setHeight(*m_bgShade, skin ? skin->bgShadowHeight() : 0);
    view()->insertSubview(m_bgShade, 1);

    // Covers are built before refreshHomeView because its modify-cover check may lay
    // m_modifyCover. initLoginPop comes last and builds the veil, the panel and the two-button
    // view that viewWillAppear's login check shows.
    buildCoverView();
    refreshHomeView();
    if (auto cover = std::dynamic_pointer_cast<PregnancyCoverInterface>(m_pregnancyCover))
        cover->refreshText();
    if (m_thcc)
        m_thcc->viewDidLoad();
    initLoginPop();
}

void HomeViewController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    auto services = AppDelegateServices::current();
    // Before the app has become active (the first appearance at launch) nothing of this runs.
    if (!services || services->status() == 0)
        return;
    // Starts the server time check, whose answer comes back as the local-time notifications. Then
    // the login prompts are settled, and the pregnancy cover is shown whenever the state is
    // anything but not pregnant.
    ServerCheckTime::check();
    checkHomeLoginStatus();
    if (!UserPregnancy::getFromSystem().isNotPregnant())
        showPregrancyScreen();
    ns::log("screenshot -once HomeViewController.png");
}

// Drops the interface parts; buildInterface sets them again the next time the view loads.
void HomeViewController::viewDidUnload()
{
    m_updateStartDateButton.reset();
    m_updateEndDateButton.reset();
    m_adjustEndDateButton.reset();
    m_noButtonLabel.reset();
    ZolViewController::viewDidUnload();
}

unsigned long long HomeViewController::supportedInterfaceOrientations() const
{
    return ui::kInterfaceOrientationMaskPortrait | ui::kInterfaceOrientationMaskPortraitUpsideDown;
}

// Only portrait answers true to this older rotation query, while the mask above also allows upside
// down.
bool HomeViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait;
}

// Drawing the record.

void HomeViewController::refreshHomeView()
{
    // The clock is rebuilt first, so the unstable cover is brought back above the new clock before
    // the buttons and the modify-cover check run.
    refreshClockView();
    if (m_thcc && m_thcc->isViewLoaded())
        view()->bringSubviewToFront(m_thcc->view().get());
    refreshUpdateButtons();
    checkIfShowModifyCover();
}

void HomeViewController::refreshClockView()
{
    // Returns early and keeps whatever clock is already shown when there is no record, no current
    // index or no clock data, or while the user is pregnant.
    auto record = storedRecord();
    if (!record || !record->currentIndex() || !record->clockData() ||
        UserPregnancy::getFromSystem().isPregnant())
        return;

    // clockWithClassName gets the skin's clock class, or an empty name without a skin. If it makes
    // no clock, nothing is added, but the tab bar's unlogged handler is still set.
    removeFromSuperview(m_clockView);
    const auto skin = Skin::selected();
    m_clockView = BaseClockView::clockWithClassName(
        skin ? skin->clockViewName() : "", Utility::bigScreen() ? kBigClockFrame : kClockFrame);
    // The blocks reach the screen weakly: the clock and the tab shell outlive a screen that the
    // application delegate replaces.
    std::weak_ptr<HomeViewController> weak = self();
    auto loginAlert = [weak] {
        if (auto screen = weak.lock())
            screen->showLoginAlert();
    };
    if (m_clockView) {
        m_clockView->setLoginButtonBlock(loginAlert);
        view()->addSubview(m_clockView);
    }
    TabbarHandler::sharedTabbarHandler()->setUnLoginHandler(loginAlert);

    // leadToUpdate reads these flags and clears them once it has laid its overlay.
    const int64_t status = record->status().value_or(0);
    m_shouldLeadUpdateEndDate = status == kStatusAskEnd;
    m_shouldLeadUpdateStartDate = status == kStatusAskStart;
    // Keeps the pregnancy cover above the clock that was just added.
    if (m_pregnancyCover)
        view()->bringSubviewToFront(m_pregnancyCover.get());
}

void HomeViewController::showLoginAlert()
{
    std::weak_ptr<HomeViewController> weak = self();
    // Cancel does nothing; the other two buttons push the login or the register screen, animated.
    AlertWithBlock::alertWithTitle(
        "", zol::localize("创建月经周期需要您登录账号"), zol::localize("取消"),
        zol::localize("登录"), zol::localize("注册"), nullptr,
        [weak] {
            if (auto screen = weak.lock())
                screen->pushLoginScreen(true);
        },
        [weak] {
            if (auto screen = weak.lock())
                screen->pushRegisterScreen(true);
        });
}

void HomeViewController::pushLoginScreen(bool animated)
{
    auto host = navigation();
    // Without a navigation controller or a registered login class nothing happens, and the tab bar
    // is left as it is.
    auto login = ui::ClassRegistry::make<ZolViewController>(kLoginViewController);
    if (!host || !login)
        return;
    setTabbarHidden(true);
    login->setHidesBottomBarWhenPushed(true);
    // kLoginFromTabBar is handed over only when the login screen implements the interface.
    if (auto typed = std::dynamic_pointer_cast<LoginViewControllerInterface>(login))
        typed->setStatus(kLoginFromTabBar);
    login->setupBackBarButtonItem();
    host->pushViewController(login, animated);
}

void HomeViewController::pushRegisterScreen(bool animated)
{
    auto host = navigation();
    auto registration = ui::ClassRegistry::make<ui::ViewController>(kUserRegisterViewController);
    if (!host || !registration)
        return;
    setTabbarHidden(true);
    host->pushViewController(registration, animated);
}

void HomeViewController::refreshUpdateButtons()
{
    // All four parts are hidden first, so a refresh shows at most one of them.
    auto start = updateStartDateButton();
    auto end = updateEndDateButton();
    auto adjust = adjustEndDateButton();
    auto label = noButtonLabel();
    for (const ui::ViewRef& part :
         {ui::ViewRef(start), ui::ViewRef(end), ui::ViewRef(adjust), ui::ViewRef(label)}) {
        if (part)
            part->setHidden(true);
    }
    // Lets the end button's title wrap over several lines.
    if (end) {
        end->titleLabel()->setNumberOfLines(0);
        end->titleLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    }
    const ui::Point origin{kOfferLeft, Utility::bigScreen() ? kBigOfferTop : kOfferTop};

    // Users whose kRegisterOkKey is not 1 see no button or label at all.
    if (storedInteger(kRegisterOkKey) != 1)
        return;
    auto offer = [&origin](const std::shared_ptr<ui::Button>& button, const char* title) {
        if (!button)
            return;
        rz::setOrigin(*button, origin);
        button->setTitle(zol::localize(title), ui::kControlStateNormal);
        button->setHidden(false);
    };
    // Example: kStatusAdjustEnd shows the adjust button, kStatusOfferStart or kStatusAskStart the
    // start button, and kStatusAskEnd or kStatusOverdue fall to the end button.
    // kStatusNothingToUpdate shows the label and takes away the lead overlay.
    switch (storedStatus()) {
    case kStatusAdjustEnd: offer(adjust, "调整月经结束日期"); break;
    case kStatusNothingToUpdate:
        if (label) {
            rz::setOrigin(*label, origin);
            label->setHidden(false);
        }
        removeLeadUpdateView();
        break;
    case kStatusOfferStart:
    case kStatusAskStart: offer(start, "更新月经开始日期"); break;
    default: offer(end, "更新月经结束日期"); break;
    }

    // The skin places and colours every button, whichever is shown: its top and a centred left
    // replace the origin above.
    for (const auto& [button, kind] :
         {std::pair{start, UpdateButtonKind::Start}, std::pair{end, UpdateButtonKind::End},
          std::pair{adjust, UpdateButtonKind::End}}) {
        if (button)
            applyUpdateButtonLook(*button, kind);
    }
    // The label's text is set even while the label stays hidden.
    if (label)
        label->setText(zol::localize("下次月经开始前，会提醒你更新"));
}

void HomeViewController::refreshHomeViewAndLocalNotification()
{
    refreshHomeView();
    scheduleNotification();
    // Only an overdue status keeps the unstable flag; any other status resets it to 0, so the
    // cover's view is then taken away below.
    if (storedStatus() != kStatusOverdue)
        Utility::setUD(kUnstableCoverKey, 0);
    if (storedInteger(kUnstableCoverKey) == 1) {
        showUnstableCover();
        return;
    }
    removeViewOf(m_thcc);
}

void HomeViewController::leadToUpdate()
{
    // Runs only after refreshClockView has set a flag and once the modify cover has been marked as
    // shown. Clearing the flags afterwards means each status read lays the overlay once.
    if (!m_shouldLeadUpdateStartDate && !m_shouldLeadUpdateEndDate)
        return;
    if (Utility::getUD(UserGuideService::kModifyCoverShownKey).isNil())
        return;
    auto host = navigationHostView();
    auto overlay = rz::instanceFromNib<LeadUpdateView>();
    if (!host || !overlay)
        return;
    m_leadUpdateView = overlay;
    // Placed 20 points down on the navigation view, below the status bar.
    rz::setOrigin(*overlay, ui::Point{0, kStatusBarHeight});
    overlay->setDelegate(std::static_pointer_cast<LeadUpdateViewDelegate>(self()));
    if (m_shouldLeadUpdateStartDate)
        overlay->leadUpdateStartDate();
    else
        overlay->leadUpdateEndDate();
    host->addSubview(overlay);
    m_shouldLeadUpdateStartDate = false;
    m_shouldLeadUpdateEndDate = false;
}

void HomeViewController::removeLeadUpdateView()
{
    removeFromSuperview(m_leadUpdateView);
}

// Updates.

void HomeViewController::updateStartDate(ns::Object*)
{
    // Each update action reports its event first, even when the update is then refused.
    homeEvent(kUpdateStartDateEvent);
    if (updateAllowed())
        openUpdateForm(kUpdateStartDateForm, m_updateStartDateController, true);
}

void HomeViewController::updateEndDate(ns::Object*)
{
    homeEvent(kUpdateEndDateEvent);
    if (updateAllowed())
        openUpdateForm(kUpdateEndDateForm, m_updateEndDateController, true);
}

void HomeViewController::adjustEndDate(ns::Object*)
{
    homeEvent(kAdjustEndDateEvent);
    if (updateAllowed())
        openUpdateForm(kAdjustEndDateForm, m_adjustEndDateController, false);
}

bool HomeViewController::updateAllowed()
{
    // The network is checked before the clock; each refusal shows its own message for 2 or 5
    // seconds.
    if (!Utility::networkReachable()) {
        showLongMessage(zol::localize(kOfflineText), kOfflineSeconds);
        return false;
    }
    // kIsTimeCorrectKey is written by the clock-check answers localTimeIsCorrect and
    // localTimeIsWrong.
    if (storedInteger(kIsTimeCorrectKey) != 1) {
        showLongMessage(zol::localize(kWrongDateText), kWrongDateSeconds);
        return false;
    }
    return true;
}

// The slot keeps the form alive while its view lies on the screen. The start and end forms are
// brought to the front, the adjust form is not, and the tab bar is hidden in every case.
void HomeViewController::openUpdateForm(const char* className,
                                        std::shared_ptr<ui::ViewController>& slot,
                                        bool bringToFront)
{
    auto form = ui::ClassRegistry::make<ui::ViewController>(className);
    if (!form)
        return;
    slot = form;
    const ui::ViewRef formView = form->view();
    formView->setUserInteractionEnabled(true);
    view()->addSubview(formView);
    if (bringToFront)
        view()->bringSubviewToFront(formView.get());
    setTabbarHidden(true);
}

bool HomeViewController::shouldShowTooLateByExpectCycleEndDate(std::optional<ns::Date> date) const
{
    // Example: at level 2 the threshold is 35, so a date 36 days back counts as too late and 35
    // does not; at level 1 it is 18, otherwise 7.
    int threshold = kOverdueDaysRegular;
    switch (MenstruationGuiLv::getFromSystem().value()) {
    case 1: threshold = kOverdueDaysLevel1; break;
    case 2: threshold = kOverdueDaysLevel2; break;
    default: break;
    }
    // A missing date gives 0 days, which never counts as too late.
    const int days = date ? zol::daysBetweenDate_Zol(*date, ns::Date::now()) : 0;
    return days > threshold;
}

void HomeViewController::showTooLateUpdateScreen()
{
    // Any presented controller is dismissed without animation before the prompt is presented.
    dismissViewControllerAnimated(false);
    if (auto prompt = ui::ClassRegistry::make<ui::ViewController>(kTooLateBegin))
        presentViewController(prompt, false);
}

// Downloads.

void HomeViewController::getMenstruation()
{
    // Handles a successful download. While the user is pregnant, only the cover and the pregnancy
    // notifications follow. Otherwise the reminders are rebuilt and the pregnancy cover removed
    // before the status is read.
    dismissHud();
    if (auto services = AppDelegateServices::current())
        services->closeFakeSplashScreen();
    if (UserPregnancy::getFromSystem().isPregnant()) {
        showPregrancyScreen();
        CycleNotification::setupPregNotifications();
        return;
    }
    scheduleNotification();
    checkIfPregnancyClosed();
    // For any status but overdue, the unstable flag is cleared and the lead overlay is removed
    // before leadToUpdate, so at most one overlay is shown.
    if (storedStatus() != kStatusOverdue) {
        Utility::setUD(kUnstableCoverKey, 0);
        refreshClockView();
        refreshUpdateButtons();
        removeLeadUpdateView();
        leadToUpdate();
        return;
    }
    removeLeadUpdateView();
    refreshClockView();
    refreshUpdateButtons();
    // An overdue status shows the unstable cover when its flag is 1 and the too-late prompt
    // otherwise.
    if (storedInteger(kUnstableCoverKey) == 1)
        showUnstableCover();
    else
        showTooLateUpdateScreen();
}

void HomeViewController::DownloadMenstruationError(const ns::Error&)
{
    // The spinner of a download started without a stored record would otherwise stay up until
    // the next download succeeds.
    dismissHud();
    if (auto services = AppDelegateServices::current())
        services->closeFakeSplashScreen();
    // The buttons are drawn from whatever record is stored, and the notifications follow the
    // pregnancy state as on success.
    refreshUpdateButtons();
    if (UserPregnancy::getFromSystem().isNotPregnant())
        scheduleNotification();
    else
        CycleNotification::setupPregNotifications();
    auto record = storedRecord();
    // A record overdue past its threshold shows the too-late prompt in place of the failure
    // message.
    if (shouldShowTooLateByExpectCycleEndDate(record ? record->calculatedEndDate()
                                                     : std::nullopt)) {
        showTooLateUpdateScreen();
        return;
    }
    // Read above the history guide and the login prompt, which lie over the navigation view and
    // on the window: on the window itself while it shows the tab shell.
    auto window = promptWindow(AppDelegateServices::current());
    showMessage(zol::localize(kDownloadFailedText), kDownloadFailedSeconds,
                window ? static_cast<ui::View*>(window.get()) : view().get(),
                kDownloadFailedFontSize);
}

// Presents the terminate-pregnancy form with free limits, animated, in its own navigation
// controller.
void HomeViewController::noMenstruationData()
{
    auto form = ui::ClassRegistry::make<ui::ViewController>(kTerminatePregnancyController);
    if (!form)
        return;
    if (auto typed = std::dynamic_pointer_cast<TerminatePregnancyControllerInterface>(form))
        typed->setBFreeLimits(true);
    presentViewController(std::make_shared<ui::NavigationController>(form), true, [] {});
}

// The spinner appears only when no record is stored yet; the success and error handlers both
// dismiss it.
void HomeViewController::synchronzieWithServer()
{
    if (!storedRecord())
        showMessageWithSpinner(zol::localize(kDownloadingText));
    requestLatestMenstruation();
}

void HomeViewController::requestLatestMenstruation()
{
    if (auto services = AppDelegateServices::current())
        services->closeFakeSplashScreen();
    // The download service holds this screen only weakly as its delegate.
    auto service = std::make_shared<DownloadMenstruationService>(
        std::weak_ptr<DownloadMenstruationServiceDelegate>(self()));
    service->request();
}

void HomeViewController::scheduleNotification()
{
    // The timer holds nothing of the screen: a rebuild asked for is made even when a new home
    // screen has replaced this one meanwhile.
    ns::Timer::scheduledTimerWithTimeInterval(
        kReminderDelay, ns::Timer::Repeats::No,
        [](ns::Timer&) { ReminderRebuildQueue::requestRebuild(); });
}

void HomeViewController::refreshViewAndAddLeadRegisterCover()
{
    refreshHomeView();
    scheduleNotification();
    // The modify cover is taken away before the introduction cover is laid over the navigation
    // view.
    removeFromSuperview(m_modifyCover);
    layIntroductionCover();
}

// Clock check answers.

void HomeViewController::localTimeIsCorrect()
{
    // Read by updateAllowed before any update form opens.
    Utility::setUD(kIsTimeCorrectKey, 1);
}

void HomeViewController::localTimeIsWrong()
{
    // Dismisses any spinner, marks the clock wrong so updates are refused, and shows the
    // wrong-date message for 5 seconds.
    dismissHud();
    Utility::setUD(kIsTimeCorrectKey, 0);
    showLongMessage(zol::localize(kWrongDateText), kWrongDateSeconds);
}

// Navigation.

void HomeViewController::goToCalendarScreen()
{
    pushHistory(false);
}

void HomeViewController::goToCalendarScreenData()
{
    pushHistory(true);
}

void HomeViewController::pushHistory(bool onList)
{
    auto host = navigation();
    auto history = ui::ClassRegistry::make<ui::ViewController>(kHistoryController);
    if (!host || !history)
        return;
    // The data-segment choice is set before the push, since the interface needs it before the view
    // loads.
    if (onList) {
        if (auto typed = std::dynamic_pointer_cast<HistoryControllerInterface>(history))
            typed->setInitAsDataSegment(true);
    }
    // Kept for later use; the push inside the animation block is unanimated, so the 0.5-second
    // flip of the navigation view is the only transition.
    m_historyController = history;
    ui::View::beginAnimations();
    ui::View::setAnimationDuration(0.5);
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseInOut);
    ui::View::setAnimationTransition(ui::ViewAnimationTransition::FlipFromRight, host->view(),
                                     true);
    host->pushViewController(history, false);
    ui::View::commitAnimations();
    setTabbarHidden(true);
}

void HomeViewController::goToHistoryScreen()
{
    // Presents the chart controller with a cross-dissolve, inside a ZolNavigationController.
    auto charts = ui::ClassRegistry::make<ui::ViewController>(kChartController);
    if (!charts)
        return;
    charts->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentViewController(std::make_shared<ZolNavigationController>(charts), true);
}

// Badges.

void HomeViewController::refreshPointBadge()
{
    const auto handler = TabbarHandler::sharedTabbarHandler();
    // Tab 1's badge is shown unless kHideBadge1Key is 1.
    if (storedInteger(kHideBadge1Key) == 1)
        handler->removeBadgeIn(1);
    else
        handler->showBadgeIn(1);
}

void HomeViewController::refreshBadgePos()
{
    if (!m_badge)
        return;
    // Any tab count other than 3, 4 or 5 leaves the badge where it is.
    switch (TabbarHandler::sharedTabbarHandler()->navigationControllers().size()) {
    case 3: rz::setLeft(*m_badge, kBadgeLeftForThreeTabs); break;
    case 4: rz::setLeft(*m_badge, kBadgeLeftForFourTabs); break;
    case 5: rz::setLeft(*m_badge, kBadgeLeftForFiveTabs); break;
    default: break;
    }
}

// The account service's answers.

void HomeViewController::requestRegisterSucceed()
{
    dismissHud();
}

void HomeViewController::requestFailed()
{
    dismissHud();
    // The network alert follows the spinner's dismissal.
    alertWithMsg(zol::localize("网络联接失败，请检查网络错误"));
}

void HomeViewController::showUpdateIsNotFinish()
{
    showMessage(zol::localize("更新未完成"), kUpdateNoticeSeconds);
}

void HomeViewController::showUpdateIsFinish()
{
    showMessage(zol::localize("更新已完成"), kUpdateNoticeSeconds);
}

// Prompts and overlays.

void HomeViewController::initLoginPop()
{
    // Builds the veil, the small registration panel and the two-button view without showing any of
    // them; checkHomeLoginStatus decides what appears. An earlier veil is removed and dropped
    // first, so only one exists.
    auto services = AppDelegateServices::current();
    if (services) {
        removeFromSuperview(services->shadowBackground());
        services->setShadowBackground(nullptr);
    }
    const ui::Rect screen = ui::Screen::mainScreen()->bounds();
    auto veil = std::make_shared<ui::View>(screen);
    veil->setTag(kShadowBackgroundTag);
    // Covers the whole screen and carries kShadowBackgroundTag.
    veil->setBackgroundColor(hex::colorWithHex(kVeilColour, kVeilAlpha));
    if (services)
        services->setShadowBackground(veil);

    std::weak_ptr<HomeViewController> weak = self();
    m_trc = ui::ClassRegistry::make<ui::ViewController>(kTinyRegController);
    if (auto panel = std::dynamic_pointer_cast<TinyRegControllerInterface>(m_trc)) {
        // After the panel's submit succeeds, the veil and the login popup are taken off the
        // window.
        panel->setOnSubmitSucceed([weak] {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (auto services = AppDelegateServices::current())
                removeFromSuperview(services->shadowBackground());
            if (screen->m_loginPop)
                removeViewOf(screen->m_loginPop);
        });
    }

    // Any earlier two-button view is removed before a new one takes the veil's frame.
    removeFromSuperview(m_tbv);
    m_tbv = std::make_shared<TwoButtonAboveView>(veil->frame());
    m_tbv->setUserInteractionEnabled(true);
    // Both buttons take the prompt and the veil away before the account screen comes.
    auto leave = [weak](void (HomeViewController::*push)(bool)) {
        return [weak, push] {
            auto screen = weak.lock();
            if (!screen)
                return;
            removeFromSuperview(screen->m_tbv);
            if (auto services = AppDelegateServices::current())
                removeFromSuperview(services->shadowBackground());
            ((*screen).*push)(false);
        };
    };
    m_tbv->setLoginClicked(leave(&HomeViewController::pushLoginScreen));
    m_tbv->setRegClicked(leave(&HomeViewController::pushRegisterScreen));
}

void HomeViewController::checkHomeLoginStatus()
{
    // Unregistered users get the two-button view. Registered users with a stored, non-empty email
    // get every prompt removed, and those without one get the registration popup.
    if (storedInteger(kRegisterOkKey) != 1) {
        showTwoButtonAboveView();
        return;
    }
    auto services = AppDelegateServices::current();
    auto veil = services ? services->shadowBackground() : nullptr;
    removeFromSuperview(m_tbv);
    removeFromSuperview(veil);
    const ns::Value email = Utility::getUD(kNewEmailKey);
    if (!email.isNil() && email.stringValue() != "") {
        removeFromSuperview(veil);
        removeViewOf(m_loginPop);
        return;
    }
    showLoginViewPop();
}

// Removing both first means repeated calls never stack them. The view is laid only when
// initLoginPop has made the veil and the window shows the tab shell, with the two-button view
// inside the veil on the window.
void HomeViewController::showTwoButtonAboveView()
{
    auto services = AppDelegateServices::current();
    auto veil = services ? services->shadowBackground() : nullptr;
    removeFromSuperview(veil);
    removeFromSuperview(m_tbv);
    auto window = promptWindow(services);
    if (!veil || !window || !m_tbv)
        return;
    veil->addSubview(m_tbv);
    window->addSubview(veil);
}

void HomeViewController::showLoginViewPop()
{
    // The old popup is removed and dropped. The panel is switched to kFillInType before a new
    // popup wraps its view on the window above the veil.
    removeViewOf(m_loginPop);
    m_loginPop.reset();
    auto services = AppDelegateServices::current();
    auto veil = services ? services->shadowBackground() : nullptr;
    removeFromSuperview(veil);
    if (auto panel = std::dynamic_pointer_cast<TinyRegControllerInterface>(m_trc))
        panel->setCurrentType(kFillInType);
    auto window = promptWindow(services);
    if (!veil || !window || !m_trc)
        return;
    window->addSubview(veil);
    m_loginPop = std::make_shared<RZPopUpSubViewController>(m_trc->view());
    m_loginPop->view()->setUserInteractionEnabled(true);
    m_loginPop->setDelegate(std::static_pointer_cast<RZPopUpSubViewControllerDelegate>(self()));
    window->addSubview(m_loginPop->view());
}

// Lays the localized introduction picture 20 points down on the navigation view, with a cross
// button in the picture's top-right corner. Example: for a 320 by 460 picture and a 30 by 30
// cross, the cross starts at x 290; a missing picture gives a zero size.
void HomeViewController::layIntroductionCover()
{
    removeFromSuperview(m_modifyCover);
    removeFromSuperview(m_registerCover1);
    const ui::ImageRef picture = zol::zolImageNamed(zol::localize("introduction_screen"));
    const ui::Size size = picture ? picture->size() : ui::Size{};
    m_registerCover1 =
        std::make_shared<ui::View>(ui::Rect(0, kStatusBarHeight, size.width, size.height));
    auto pictureView = std::make_shared<ui::ImageView>(picture);
    pictureView->setFrame(ui::Rect(ui::Point{}, size));
    m_registerCover1->addSubview(pictureView);

    const ui::ImageRef crossImage = ui::Image::named("white_cross");
    const ui::Size crossSize = crossImage ? crossImage->size() : ui::Size{};
    auto cross = std::make_shared<ui::Button>(
        ui::Rect(size.width - crossSize.width, 0, crossSize.width, crossSize.height),
        ui::ButtonType::Custom);
    cross->setImage(crossImage, ui::kControlStateNormal);
    cross->addTarget(self(), &HomeViewController::onClickedLeadCoverCross,
                     ui::kControlEventTouchUpInside);
    m_registerCover1->addSubview(cross);
    if (auto host = navigationHostView())
        host->addSubview(m_registerCover1);
}

// With a contraception goal the advice dialog comes first, and its close runs the modify-cover
// check; any other goal runs the check at once.
void HomeViewController::onClickedLeadCoverCross()
{
    removeFromSuperview(m_registerCover1);
    m_registerCover1.reset();
    if (UserGoal::getFromSystem().value() == kContraception)
        showPregnacyAlert();
    else
        checkIfShowModifyCover();
}

void HomeViewController::showPregnacyAlert()
{
    // On small screens the tab bar is hidden while the dialog shows; closing shows it again on
    // every screen size.
    auto dialog = std::make_shared<AdaptiveShadowDialog>(kDialogFrame);
    dialog->confirmButton()->setTitle(zol::localize("知道了，我会用避孕套"),
                                      ui::kControlStateNormal);
    dialog->confirmButton()->addTarget(self(), &HomeViewController::onClosePregnacyAlert,
                                       ui::kControlEventTouchUpInside);
    dialog->cancelButton()->setHidden(true);
    dialog->setAlertContent(zol::localize(kContraceptionAdvice), std::nullopt);
    m_currentPopupController = std::make_shared<ZolPopUpSubViewController>(dialog);
    view()->addSubview(m_currentPopupController->view());
    if (!Utility::bigScreen())
        setTabbarHidden(true);
}

void HomeViewController::onClosePregnacyAlert()
{
    checkIfShowModifyCover();
    removeViewOf(m_currentPopupController);
    setTabbarHidden(false);
}

// Both covers lie below the status bar and share one close action; only the modify cover's button
// carries tag 1. The hint pictures are localized.
void HomeViewController::buildCoverView()
{
    removeFromSuperview(m_modifyCover);
    removeFromSuperview(m_addHistCover);
    const ui::Rect frame(0, kStatusBarHeight, kWidth, Utility::viewHeight() - kStatusBarHeight);
    auto cover = [&](const char* hint) {
        auto made = std::make_shared<HomeHistoryCover>(frame);
        auto hintView = std::make_shared<ui::ImageView>(ui::Image::named(zol::localize(hint)));
        rz::setRight(*hintView, kCoverHintRight);
        rz::setTop(*hintView, kCoverHintTop);
        made->setHintsImage(hintView);
        made->addSubview(hintView);
        made->closeButton()->addTarget(self(), &HomeViewController::onCloseCoverButtonClicked,
                                       ui::kControlEventTouchUpInside);
        return made;
    };
    m_modifyCover = cover("cover_M02");
    m_modifyCover->closeButton()->setTag(1);
    m_addHistCover = cover("cover_M01");
}

void HomeViewController::checkIfShowModifyCover()
{
    // Shows the modify cover once: only while kModifyCoverShownKey is unset, the state is not
    // pregnant, the unstable flag is 0 and the user is registered.
    if (!Utility::getUD(UserGuideService::kModifyCoverShownKey).isNil() ||
        !UserPregnancy::getFromSystem().isNotPregnant())
        return;
    if (storedInteger(kUnstableCoverKey) == 0 && storedInteger(kRegisterOkKey) == 1)
        showModifyCover();
}

void HomeViewController::showModifyCover()
{
    // Removing it first keeps a repeated call from stacking it twice on the host.
    removeFromSuperview(m_modifyCover);
    auto host = navigationHostView();
    if (host && m_modifyCover)
        host->addSubview(m_modifyCover);
}

void HomeViewController::showAddCover()
{
    auto host = navigationHostView();
    if (host && m_addHistCover)
        host->addSubview(m_addHistCover);
}

void HomeViewController::onCloseCoverButtonClicked()
{
    // Closing either cover removes both and opens history, on its list when kHistoryCoverKey is 1.
    // Marking the modify cover as shown stops it returning and lets leadToUpdate lay its overlay.
    removeFromSuperview(m_modifyCover);
    removeFromSuperview(m_addHistCover);
    UserGuideService::resetHistoryLogCovers();
    if (storedInteger(kHistoryCoverKey) == 1)
        goToCalendarScreenData();
    else
        goToCalendarScreen();
    Utility::setUD(UserGuideService::kModifyCoverShownKey, 1);
}

void HomeViewController::showPregrancyScreen()
{
    // Any earlier cover is replaced. Its end button is wired when the cover implements the
    // interface, and all local notifications are cancelled even when no cover is made.
    removeFromSuperview(m_pregnancyCover);
    m_pregnancyCover = ui::ClassRegistry::make<ui::View>(kPregnancyCover);
    if (m_pregnancyCover) {
        view()->addSubview(m_pregnancyCover);
        if (auto cover = std::dynamic_pointer_cast<PregnancyCoverInterface>(m_pregnancyCover)) {
            if (auto button = cover->pregnancyIsOverButton())
                button->addTarget(self(), &HomeViewController::prenancyIsOver,
                                  ui::kControlEventTouchUpInside);
        }
    }
    CycleNotification::cancelAllLocalNotifications();
}

void HomeViewController::prenancyIsOver()
{
    // Dismisses any presented controller without animation, then presents the terminate form in a
    // navigation controller kept in m_updateNavigationController.
    dismissViewControllerAnimated(false, [] {});
    auto form = ui::ClassRegistry::make<ui::ViewController>(kTerminatePregnancyController);
    if (!form)
        return;
    m_updateNavigationController = std::make_shared<ui::NavigationController>(form);
    presentViewController(m_updateNavigationController, true);
}

void HomeViewController::checkIfPregnancyClosed()
{
    // Drops the cover unconditionally; getMenstruation reaches this only after its pregnant path
    // has returned.
    removeFromSuperview(m_pregnancyCover);
    m_pregnancyCover.reset();
}

void HomeViewController::closePregnancyAndRefresh()
{
    removeFromSuperview(m_pregnancyCover);
    m_pregnancyCover.reset();
    // Starts a fresh download, and meanwhile redraws from the stored record and reschedules the
    // reminders.
    synchronzieWithServer();
    refreshHomeViewAndLocalNotification();
}

void HomeViewController::showUnstableCover()
{
    // Replaces any earlier cover; the new cover's view sits 20 points up on the screen view.
    removeViewOf(m_thcc);
    m_thcc = ui::ClassRegistry::make<ui::ViewController>(kTooLateHomeCover);
    if (!m_thcc)
        return;
    const ui::ViewRef coverView = m_thcc->view();
    rz::setTop(*coverView, kTooLateCoverTop);
    view()->addSubview(coverView);
    // The tab bar stays above the cover.
    auto host = navigationHostView();
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView(); host && bar)
        host->addSubview(bar);
}

void HomeViewController::showRegisterCover2()
{
    // Dismisses any spinner, then shows the account advice; its confirm button leads to
    // showRegister.
    dismissHud();
    auto dialog = std::make_shared<AdaptiveShadowDialog>(kDialogFrame);
    dialog->confirmButton()->setTitle(zol::localize("好的"), ui::kControlStateNormal);
    dialog->confirmButton()->addTarget(self(), &HomeViewController::showRegister,
                                       ui::kControlEventTouchUpInside);
    dialog->cancelButton()->setHidden(true);
    dialog->setAlertContent(zol::localize(kAccountAdvice), std::nullopt);
    m_currentPopupController = std::make_shared<ZolPopUpSubViewController>(dialog);
    view()->addSubview(m_currentPopupController->view());
}

void HomeViewController::showRegister()
{
    // Dismisses any presented controller, then presents the create-account form, animated, in a
    // ZolNavigationController.
    dismissViewControllerAnimated(false);
    auto form = ui::ClassRegistry::make<ui::ViewController>(kCreateAccountController);
    if (form)
        presentViewController(std::make_shared<ZolNavigationController>(form), true);
}
