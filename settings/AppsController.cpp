/*
 * Runs the plug-ins grid. viewDidLoad makes one icon object per kIconTitles entry and reorders and
 * drops them until eight remain. It marks every tag as seen and syncs the badges. A tap marks its
 * icon seen at once. After a short delay, and through a weak pointer, touchUpDelay dispatches on
 * the tag to a screen pushed by class name, a picker sheet, the news module, the feedback chat or
 * the rating pop-up, and then calls refreshBadge again. Both picker sheets share one toolbar
 * controller and one set of data-source methods, which tell the two pickers apart by pointer
 * identity. Preference changes go out through the upload service, whose failure raises an alert.
 */
#include "settings/AppsController.h"

#include <array>

#include "core/AppDelegateServices.h"
#include "core/BrimolaSetting.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Perform.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeAnalytics.h"
#include "news/NewsLocalServices.h"
#include "news/NewsViewController.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "settings/AppStorePage.h"
#include "settings/FeedbackChat.h"
#include "settings/PreferenceChoices.h"
#include "settings/SettingsNavigation.h"
#include "settings/SudokuIconObj.h"
#include "settings/SudokuScrollView.h"
// Included for their registration by class name, by which the grid, the home screen and the
// tour open them: a program that links the grid links these screens with it.
#include "settings/AboutViewController.h"
#include "settings/FeedbackController.h"
#include "settings/GeneralSettingController.h"
#include "settings/PregnancyCover.h"
#include "settings/SettingController.h"
#include "settings/SwitchTowelNotificationController.h"
#include "settings/TerminatePregnancyController.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"

namespace {

constexpr double kGridWidth = 320;
constexpr double kPickerComponentWidth = 190;
// Row counts returned by numberOfRowsInComponent; any picker that is not the pregnancy one gets
// the language count.
constexpr int kPregnancyRows = 2;
constexpr int kLanguageRows = 3;
constexpr double kClockMessageSeconds = 2;
constexpr double kNetworkMessageSeconds = 10;
constexpr double kDoneMessageSeconds = 2;
// The rating pop-up's dialog.
const ui::Rect kRatingDialogFrame(10, 0, 300, 200);
// The alerts of the pregnancy sheet, told apart by their tags.
constexpr int kStartPregnancyAlert = 0;
constexpr int kEndPregnancyAlert = 1;
// The alerts pass their cancel title before the single other title, so the confirm button is index
// 1 and index 0 does nothing.
constexpr int kAlertConfirmButton = 1;

// The icon titles, by tag.
constexpr std::array<const char*, AppsController::kFunctionCount> kIconTitles = {
    "记录", "提醒", "新闻", "留言", "好评", "怀孕了",
    "主题", "排卵", "语言", "账号", "个人", "关于"};
// The languages of the language sheet, by row, and the rows' titles (not translated).
constexpr std::array<const char*, kLanguageRows> kLanguages = {"en", "zh-Hans", "zh-Hant"};
constexpr std::array<const char*, kLanguageRows> kLanguageTitles = {"English", "简体中文",
                                                                    "繁體中文"};

constexpr const char* kBackImage = "home_screen_back";

// The chat is told whether to skip its topic chooser.
const rt::Selector kSetIsCommingSetView("setIsCommingSetView:");

// The grid answers the feedback chat through the class runtime.
[[maybe_unused]] const bool g_described =
    rt::describe<AppsController>("AppsController", [](rt::ClassBuilder<AppsController>& grid) {
        // Forwards the runtime message from the feedback chat to the member function of the same
        // name.
        grid.method("dialogBoxBackToSomeView:", [](AppsController& screen, rt::Id sender) {
            screen.dialogBoxBackToSomeView(sender);
        });
    });

std::string appsSeenKey(int64_t tag)
{
    // Tag 3 gives "apps_3".
    return ns::format(AppsController::kAppsSeenKeyFormat, static_cast<int>(tag));
}

void markFunctionOpened(int function)
{
    // For example, markFunctionOpened(1) stores 1 under "function_1".
    Utility::setUD(ns::format(AppsController::kFunctionOpenedKeyFormat, function), 1);
}

bool isOne(const ns::Value& value)
{
    // A missing value, or any number other than 1, counts as not set.
    return !value.isAbsent() && value.integerValue() == 1;
}

bool appIsLatest()
{
    auto services = AppDelegateServices::current();
    // With no app-delegate services available, the app is treated as the latest version, so that
    // condition never holds back the about badge.
    return !services || services->isLatest();
}

std::string serverUrl()
{
    // An unset server URL becomes an empty string.
    return BrimolaSetting::sharedSetting()->serverUrl().value_or(std::string());
}

} // namespace

AppsController::AppsController() : AppsController(std::nullopt) {}

AppsController::AppsController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    // Observed from the screen's creation, before it is shared: the token is removed when the
    // screen goes (or a picker sheet takes over), so the closure never outlives it.
    m_unreadBadgeObserver = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(kUnreadBadgeNotification), nullptr,
        [this](const ns::Notification& notification) { showUnreadBadge(notification); });
}

AppsController::~AppsController()
{
    // Removes the unread-badge token and the other observations, so no notification reaches a
    // destroyed screen.
    stopObserving();
}

std::shared_ptr<AppsController> AppsController::self() const
{
    // The screen's own shared pointer, handed out as the delegate, the notification target and the
    // weak capture for delayed taps.
    return std::static_pointer_cast<AppsController>(sharedController());
}

void AppsController::stopObserving()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    // The token is emptied after removal, so a second call (a sheet, then the destructor) removes
    // nothing twice.
    if (m_unreadBadgeObserver) {
        center.removeObserver(m_unreadBadgeObserver);
        m_unreadBadgeObserver = {};
    }
    center.removeObserver(this);
}

// Loading.

void AppsController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    const std::optional<ui::Color> background = UITableViewEx::skinBackgroundColor();
    if (background)
        view()->setBackgroundColor(*background);
    m_uploadSettingService = std::make_shared<UploadSettingService>(self());

    // A repeated load replaces the grid instead of stacking a second one on the view.
    if (m_sudokuView)
        m_sudokuView->removeFromSuperview();
    m_sudokuView = std::make_shared<SudokuScrollView>(
        ui::Rect(0, 0, kGridWidth, static_cast<double>(Utility::viewHeight())));
    m_sudokuView->set_delegate(self());
    view()->addSubview(m_sudokuView);
    if (background)
        m_sudokuView->setBackgroundColor(*background);
    setNavigationTitle(zol::localize("插件"));

    m_titles.clear();
    m_titles.reserve(kIconTitles.size());
    for (const char* title : kIconTitles)
        m_titles.push_back(zol::localize(title));

    for (int64_t tag = 0; tag < kFunctionCount; ++tag) {
        auto icon = std::make_shared<SudokuIconObj>();
        // Image names are numbered from 1: tag 0 uses "more_1_off" and "more_1_on".
        icon->setIconImgOff(ns::format("more_%d_off", static_cast<int>(tag + 1)));
        icon->setIconImgOn(ns::format("more_%d_on", static_cast<int>(tag + 1)));
        icon->setIconTitle(m_titles[static_cast<size_t>(tag)]);
        icon->setIconTag(tag);
        // Provisional: the refreshBadge below recomputes these marks after every tag has been
        // marked seen.
        icon->setShowNewImg(!isOne(Utility::getUD(appsSeenKey(tag))));
        // The feedback badge shows only if the unread notification arrived before the view loaded.
        if (tag == kFeedback && m_isShowUnreadBadge)
            icon->setShowBadge(true);
        if (tag == kPregnancy)
            icon->setShowNewImg(false);
        m_sudokuView->addIconWithObj(std::move(icon));
    }

    // From the tag order this leaves 9, 0, 1, 10, 6, 7, 8, 11: the account first, the personal
    // settings before the theme, and news, feedback, rating and pregnancy out of the grid.
    m_sudokuView->moveIconFromIndex(m_sudokuView->iconCount() - 3, 0);
    // Indices refer to the list as it stands after each step. After the two moves, index 6 holds
    // rating (4), and removing it slides pregnancy (5) into 6. Index 3 then holds news (2), and
    // after that removal, index 4 holds feedback (3). The counts assume exactly twelve icons were
    // added.
    m_sudokuView->moveIconFromIndex(m_sudokuView->iconCount() - 2, 4);
    m_sudokuView->removeIconAtIndex(6);
    m_sudokuView->removeIconAtIndex(6);
    m_sudokuView->removeIconAtIndex(3);
    m_sudokuView->removeIconAtIndex(4);

    // Every tag is marked seen before the refresh, so the refresh clears every new mark set in the
    // loop above.
    for (int64_t tag = 0; tag < kFunctionCount; ++tag)
        Utility::setUD(appsSeenKey(tag), 1);
    refreshBadge();

    // For a feedback push, the chat opens right after the grid is built. showFeedbackWithComingSet
    // clears the flag once the chat is pushed.
    if (m_isDirectFeedback)
        showFeedbackWithComingSet(true);
    m_sudokuView->setUserInteractionEnabled(true);
}

void AppsController::viewWillAppear(bool)
{
    refreshBadge();
}

// Badges.

void AppsController::showUnreadBadge(const ns::Notification&)
{
    m_isShowUnreadBadge = true;
}

// Tags run over all twelve titles. Icons dropped from the grid are skipped when the lookup yields
// null, so only shown icons decide.
bool AppsController::checkIfAllBadgeDisappear() const
{
    if (!m_sudokuView)
        return true;
    for (size_t tag = 0; tag < m_titles.size(); ++tag) {
        auto icon = m_sudokuView->getIconObjByIconTag(static_cast<int64_t>(tag));
        if (icon && (icon->showNewImg() || icon->showBadge()))
            return false;
    }
    return true;
}

void AppsController::refreshBadge()
{
    if (!m_sudokuView)
        return;
    if (auto about = m_sudokuView->getIconObjByIconTag(kAbout)) {
        // Any stored value counts for the rated and shared keys, while the account badge below
        // needs register_ok to equal exactly 1. The about badge hides only when all three
        // conditions hold.
        const bool recommended = !Utility::getUD(kRatedAppKey).isAbsent() && appIsLatest() &&
                                 !Utility::getUD(kSharedAppKey).isAbsent();
        about->setShowBadge(!recommended);
    }
    if (auto account = m_sudokuView->getIconObjByIconTag(kAccount))
        account->setShowBadge(!isOne(Utility::getUD(kRegisterOkKey)));
    for (size_t tag = 0; tag < m_titles.size(); ++tag) {
        if (auto icon = m_sudokuView->getIconObjByIconTag(static_cast<int64_t>(tag)))
            icon->setShowNewImg(!isOne(Utility::getUD(appsSeenKey(static_cast<int64_t>(tag)))));
    }
    // The grid is redrawn before the tab dot is decided, and that decision reads the flags just
    // set.
    m_sudokuView->refreashSudokuScrollView();

    auto tabs = TabbarHandler::sharedTabbarHandler();
    if (checkIfAllBadgeDisappear()) {
        tabs->removeBadgeIn(kPluginsTab);
        // The stored key follows the tab dot: 1 when it is removed, an empty value when it is
        // shown.
        Utility::setUD(kHideBadgeKey, 1);
    } else {
        tabs->showBadgeIn(kPluginsTab);
        Utility::setUD(kHideBadgeKey, ns::Value());
    }
}

// Taps.

void AppsController::sudokuIconTouchEventWithTag(int64_t tag, SudokuIconView&)
{
    // The seen mark is written before the delayed action, so the refreshBadge at the end of
    // touchUpDelay already sees it.
    Utility::setUD(appsSeenKey(tag), 1);
    std::weak_ptr<AppsController> weak = self();
    // If the screen is gone before the delay ends, the weak pointer fails to lock and the action
    // is dropped.
    ns::performAfterDelay(kTapActionDelay, [weak, tag] {
        if (auto screen = weak.lock())
            screen->touchUpDelay(tag);
    });
}

void AppsController::touchUpDelay(int64_t tag)
{
    switch (tag) {
    case kRecords:
        settings::hideTabbarAndPush(*this, ZolViewController::controllerInstance(kRecordListClass));
        break;
    case kTowelReminder:
        settings::hideTabbarAndPush(
            *this, ui::ClassRegistry::make<ui::ViewController>(kTowelReminderClass));
        break;
    case kNews: showNews(); break;
    case kFeedback:
        showFeedbackWithComingSet(false);
        // The feedback badge and the unread flag are both cleared, so a later load of the grid
        // does not show the badge again.
        if (auto icon = m_sudokuView ? m_sudokuView->getIconObjByIconTag(kFeedback) : nullptr)
            icon->setShowBadge(false);
        m_isShowUnreadBadge = false;
        break;
    case kRating:
        homeEvent("GSRate");
        showRatingAlert();
        break;
    case kPregnancy:
        // Both pregnancy checks return before refreshBadge. The clock check comes first, so a
        // wrong clock is reported even when the network is down.
        if (!isOne(Utility::getUD(kTimeCorrectKey))) {
            showLongMessage(zol::localize("手机日期错误，无法提交数据。请前往设置，更改本地时间。"),
                            kClockMessageSeconds);
            return;
        }
        if (!Utility::networkReachable()) {
            showLongMessage(zol::localize("网络出错、联网失败，无法修改数据"),
                            kNetworkMessageSeconds);
            return;
        }
        showPregnancyPicker();
        break;
    case kTheme:
        homeEvent("GSTheme");
        // The skin chooser counts as opened only when the push actually happened.
        if (settings::hideTabbarAndPush(
                *this, ui::ClassRegistry::make<ui::ViewController>(kSkinSwitchClass)))
            markFunctionOpened(1);
        break;
    case kOvulation:
        ns::log("排卵测算");
        settings::hideTabbarAndPush(*this,
                                    ui::ClassRegistry::make<ui::ViewController>(kOvulationClass));
        break;
    case kLanguage:
        ns::log("语言");
        showLanguagePicker();
        break;
    case kAccount:
        settings::hideTabbarAndPush(*this, ZolViewController::controllerInstance(kAccountClass));
        break;
    case kPersonal:
        settings::hideTabbarAndPush(*this, ZolViewController::controllerInstance(kSettingClass));
        break;
    case kAbout:
        settings::hideTabbarAndPush(*this, ZolViewController::controllerInstance(kAboutClass));
        break;
    default: break;
    }
    refreshBadge();
}

void AppsController::showTabbar()
{
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigationController()))
        tab->showTabbar();
}

void AppsController::hideTabbar()
{
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigationController()))
        tab->hideTabbar();
}

// The picker sheets.

std::shared_ptr<ui::PickerView> AppsController::showPickerSheet(std::string_view title)
{
    auto picker = std::make_shared<ui::PickerView>();
    picker->setShowsSelectionIndicator(true);
    picker->setDelegate(self());
    picker->setDataSource(self());
    // Each sheet replaces the previous toolbar controller, so pregController is always the sheet
    // shown last.
    m_pregController = ZolToolbarPickerController::initIconToolBarWithContentView(picker);
    view()->addSubview(m_pregController->view());
    m_pregController->setToolbarTitle(title);
    // The sheet takes over: the screen hears only its sheet from now on.
    stopObserving();
    return picker;
}

void AppsController::showPregnancyPicker()
{
    m_pregancyPicker = showPickerSheet(zol::localize("是否怀孕"));
    ns::NotificationCenter::defaultCenter().addObserver(
        self(), &AppsController::confirmPicker,
        std::string(ZolToolbarPickerController::kFormNotification), m_pregController);
    // The stored preference is the selected row: stored 0 selects row 0.
    m_pregancyPicker->selectRow(
        static_cast<int>(settings::storedValue(settings::Preference::Pregnancy)), 0, true);
}

void AppsController::showLanguagePicker()
{
    hideTabbar();
    m_languagePicker = showPickerSheet(zol::localize("语言设置"));
    auto& center = ns::NotificationCenter::defaultCenter();
    center.addObserver(self(), &AppsController::confirmLanguageNotification,
                       std::string(ZolToolbarPickerController::kFormNotification),
                       m_pregController);
    center.addObserver(self(), &AppsController::onToolbarPickerCancelled,
                       std::string(ZolToolbarPickerController::kCancelledNotification),
                       m_pregController);
    const std::string language = zol::currentLanguage();
    // Selects the row whose code equals the current language, for example "zh-Hant" selects row 2.
    // If nothing matches, the picker keeps its default row.
    for (size_t row = 0; row < kLanguages.size(); ++row) {
        if (language == kLanguages[row])
            m_languagePicker->selectRow(static_cast<int>(row), 0, true);
    }
}

int AppsController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int AppsController::numberOfRowsInComponent(ui::PickerView& picker, int)
{
    return &picker == m_pregancyPicker.get() ? kPregnancyRows : kLanguageRows;
}

std::optional<double> AppsController::widthForComponent(ui::PickerView&, int)
{
    return kPickerComponentWidth;
}

std::optional<std::string> AppsController::titleForRow(ui::PickerView& picker, int row, int)
{
    if (&picker == m_pregancyPicker.get()) {
        // The zero value of the stored pregnancy object picks which pair of row titles is shown.
        // Rows beyond 1 get no title.
        const bool pregnant = UserPregnancy::getFromSystem().value() == 0;
        if (row == 0)
            return zol::localize(pregnant ? "在孕期" : "已经怀孕");
        if (row == 1)
            return zol::localize(pregnant ? "怀孕结束" : "未怀孕");
        return std::nullopt;
    }
    if (&picker == m_languagePicker.get() && row >= 0 && row < kLanguageRows)
        return std::string(kLanguageTitles[static_cast<size_t>(row)]);
    return std::nullopt;
}

void AppsController::confirmPicker(const ns::Notification&)
{
    const int64_t stored = settings::storedValue(settings::Preference::Pregnancy);
    const int row = m_pregancyPicker->selectedRowInComponent(0);
    // Only a change of mode asks first: stored 1 with row 0 asks to start, and stored 0 with row 1
    // asks to end. A row equal to the stored value is saved and uploaded directly.
    if (stored == 1 && row == 0) {
        auto alert = std::make_shared<ui::AlertView>(
            "",
            zol::localize(
                "确定怀孕了吗？,确认怀孕后，将切换到怀孕模式。5天内无法切换回非怀孕模式。"),
            self(), zol::localize("没有"), std::vector<std::string>{zol::localize("确定")});
        alert->setTag(kStartPregnancyAlert);
        alert->show();
        return;
    }
    if (stored == 0 && row == 1) {
        auto alert = std::make_shared<ui::AlertView>(
            "", zol::localize("怀孕结束了吗"), self(), zol::localize("没有"),
            std::vector<std::string>{zol::localize("确定")});
        alert->setTag(kEndPregnancyAlert);
        alert->show();
        return;
    }
    settings::storeValue(settings::Preference::Pregnancy, row);
    refreshAndUploadSetting();
}

void AppsController::clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex != kAlertConfirmButton)
        return;
    if (alertView.tag() == kEndPregnancyAlert) {
        // Ending goes through a form presented modally inside its own navigation controller. If
        // the class is not registered, a log line is written and nothing opens.
        auto form = ZolViewController::controllerInstance(kTerminatePregnancyClass);
        if (!form) {
            ns::log("plug-ins: no screen to open");
            return;
        }
        presentViewController(std::make_shared<ui::NavigationController>(form), true);
    } else if (alertView.tag() == kStartPregnancyAlert) {
        // Starting is saved on the device before the upload. The notification and the message
        // follow only after both.
        UserPregnancy pregnancy = UserPregnancy::getFromSystem();
        pregnancy.setPregnant();
        pregnancy.saveToSystem();
        refreshAndUploadSetting();
        ns::NotificationCenter::defaultCenter().post(kPregnancyNotification);
        showMessage(zol::localize("是否怀孕，修改成功"), kDoneMessageSeconds, view().get());
    }
}

void AppsController::onToolbarPickerCancelled(const ns::Notification&)
{
    showTabbar();
}

void AppsController::confirmLanguageNotification(const ns::Notification&)
{
    const int row = m_languagePicker->selectedRowInComponent(0);
    // A selection outside the three language rows changes nothing, and the tab bar stays hidden.
    if (row < 0 || row >= kLanguageRows)
        return;
    const std::string language = kLanguages[static_cast<size_t>(row)];
    auto services = AppDelegateServices::current();
    if (services)
        services->setCurrentLanguage(language);
    // The language list holds only the chosen code, for example {"zh-Hans"}. reloadApps runs after
    // both the services and the stored key carry the new language.
    Utility::setUD(kPreferredLanguagesKey, ns::Array{language});
    if (services)
        services->reloadApps();
    NewsLocalServices::deleteNewsData();
    showTabbar();
    showMessage(zol::localize("已切换到中文（简体）"), kDoneMessageSeconds, view().get());
}

// The preference upload.

void AppsController::refreshAndUploadSetting()
{
    // On failure, the service reports back through uploadService. The saved value is not rolled
    // back.
    m_uploadSettingService->upload();
}

void AppsController::uploadService(UploadSettingService*, const ns::Error&)
{
    alertWithMsg(zol::localize("联网失败，请检查网络设置"));
}

// Rating.

void AppsController::showRatingAlert()
{
    auto dialog = std::make_shared<AdaptiveShadowDialog>(kRatingDialogFrame);
    dialog->confirmButton()->setTitle(zol::localize("去苹果商店打分"), ui::kControlStateNormal);
    dialog->confirmButton()->addTarget(self(), &AppsController::rateApp,
                                       ui::kControlEventTouchUpInside);
    // With cancel hidden, the confirm button is the pop-up's only way out. Its action closes the
    // pop-up and opens the store.
    dialog->cancelButton()->setHidden(true);
    dialog->setAlertContent(
        zol::localize("如果你喜欢Pelloquin，请给5星好评。告诉她，你有多喜欢她。\n "), std::nullopt);
    // The member keeps the pop-up controller alive while its view is shown. rateApp removes that
    // view.
    m_currentPopupController = std::make_shared<ZolPopUpSubViewController>(dialog);
    view()->addSubview(m_currentPopupController->view());
}

void AppsController::rateApp()
{
    if (m_currentPopupController)
        m_currentPopupController->view()->removeFromSuperview();
    settings::openStorePage();
}

// The feedback chat and the news module.

void AppsController::showFeedbackWithComingSet(bool comingSet)
{
    homeEvent("GSFeedback");
    // No chat is made without a navigation controller. The early return then leaves
    // m_isDirectFeedback set, so a later load tries again.
    auto chat = navigationController() ? settings::makeFeedbackChat(self()) : nullptr;
    if (!chat) {
        ns::log("plug-ins: no feedback chat to open");
        return;
    }
    hideTabbar();
    // The topic-chooser flag is sent through the runtime before the push, so the chat has it
    // before it appears.
    rt::sendIfResponds(chat, kSetIsCommingSetView, comingSet);
    navigationController()->pushViewController(chat, true);
    markFunctionOpened(0);
    // A feedback push opens the chat once: a later loading of the grid must not open it again.
    m_isDirectFeedback = false;
}

void AppsController::dialogBoxBackToSomeView(const rt::Id&)
{
    // The chat's answer and the news module's back button end the same way: the tab bar comes back
    // and the stack pops to its root.
    settings::showTabbarAndPop(*this, settings::PopTo::Root);
}

void AppsController::backButtonClick(ui::Button&)
{
    settings::showTabbarAndPop(*this, settings::PopTo::Root);
}

void AppsController::showNews()
{
    openNews(std::nullopt);
}

void AppsController::showSpecificNews(int32_t newsId)
{
    openNews(newsId);
}

void AppsController::openNews(std::optional<int32_t> newsId)
{
    // Only a plain news open is logged for analytics and marked opened (function_2). Opening an
    // article by id does neither.
    if (!newsId)
        homeEvent("GSNews");
    auto navigation = navigationController();
    if (!navigation)
        return;
    hideTabbar();
    auto news = std::make_shared<NewsViewController>();
    news->setBackButton(ZolViewController::frontImageButton(kBackImage));
    // The URL and the token go in before the push: the module's pages copy them when its view
    // loads.
    news->setWebServiceURL(ns::URL::URLWithString(serverUrl()));
    news->setToken(BrimolaToken::getFromSystem().value());
    news->setDelegate(std::static_pointer_cast<NewsViewControllerDelegate>(self()));
    navigation->pushViewController(news, true);
    // The article opens after the push, on top of the module's root page.
    if (newsId)
        news->openDetailNewsViewWithNewsID(*newsId);
    else
        markFunctionOpened(2);
}
