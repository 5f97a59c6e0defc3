/*
 * Runs the personal settings screen: a grouped table built in viewDidLoad lists the titles in
 * m_cellTitles, with the stored values as subtitles. Selecting a row clears all pickers, checks
 * the network and then opens one preference sheet. The sheet's OK notification reaches
 * confirmPicker, which saves from whichever picker is still set, reloads and uploads through a
 * lazily made UploadSettingService. Pregnancy changes instead go through a confirm alert or the
 * end-of-pregnancy form. self() casts sharedController() to this class and is used from
 * viewDidLoad on.
 */
#include "settings/SettingController.h"

#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarPickerController.h"
#include "runtime/Messaging.h"
#include "settings/SettingsCells.h"
#include "settings/SettingsNavigation.h"
// Included for their registration by class name, by which the show methods open them.
#include "settings/HelpController.h"
#include "settings/RecommendController.h"
#include "settings/SwitchTowelNotificationController.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace {

using settings::Preference;

constexpr double kTableWidth = 320;
// The row titles, before localize.
constexpr const char* kPregnancyRow = "怀孕模式";
constexpr const char* kGoalRow = "目标";
constexpr const char* kRegularityRow = "月经规律与否";
// The alert's buttons are the cancel button and then one confirm button, so confirm is index 1.
constexpr int kAlertConfirmButton = 1;

} // namespace

SettingController::SettingController() : SettingController(std::nullopt) {}

SettingController::SettingController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    resetCellTitles();
    // Observed from the screen's creation, before it is shared: the tokens go with the screen, so
    // the closures never outlive it.
    auto& center = ns::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(std::string(ui::kApplicationDidEnterBackgroundNotification), nullptr,
                           [this](const ns::Notification&) { didEnterBackgroundNotification(); }));
    m_observers.push_back(center.addObserver(std::string(kPregnancyIsOverNotification), nullptr,
                                             [this](const ns::Notification&) { reloadTable(); }));
}

SettingController::~SettingController()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    // Removes the constructor's tokens, then every registration made with this screen as observer,
    // such as the sheets' OK observers from showSheet.
    for (const auto& token : m_observers)
        center.removeObserver(token);
    center.removeObserver(this);
}

std::shared_ptr<SettingController> SettingController::self() const
{
    return std::static_pointer_cast<SettingController>(sharedController());
}

void SettingController::didEnterBackgroundNotification()
{
    // Popping may release this screen: it stays until the call returns.
    auto keep = sharedController();
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The root is the plug-ins grid, which needs the tab bar to lead anywhere else.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    navigation->popToRootViewControllerAnimated(false);
}

void SettingController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("个人"));
    resetCellTitles();
    if (const auto background = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*background);
    // A reloaded view gets a fresh table; any old one is detached first.
    if (m_tv)
        m_tv->removeFromSuperview();
    setupBackBarButtonItem();
    // Made once and kept across view reloads.
    if (!m_uploadSettingService)
        m_uploadSettingService = std::make_shared<UploadSettingService>(self());
    m_tv = std::make_shared<UITableViewEx>(ui::Rect(0, 0, kTableWidth, Utility::viewHeight()),
                                           ui::TableViewStyle::Grouped);
    m_tv->setDelegate(self());
    m_tv->setDataSource(self());
    view()->addSubview(m_tv);
    reloadTable();
}

void SettingController::reloadTable()
{
    if (m_tv)
        m_tv->reloadData();
}

void SettingController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // Reloading on each appearance makes the subtitles show the stored values as they are now.
    reloadTable();
    ns::log("screenshot -once SettingController.png");
}

void SettingController::backToPreScreen()
{
    // This screen pops all the way to the root, not just to the previous screen.
    settings::showTabbarAndPop(*this, settings::PopTo::Root);
}

void SettingController::resetCellTitles()
{
    m_cellTitles = {
        {zol::localize(kPregnancyRow), zol::localize(kGoalRow), zol::localize(kRegularityRow)}};
}

// The table.

int SettingController::numberOfSectionsInTableView(ui::TableView&)
{
    return static_cast<int>(m_cellTitles.size());
}

int SettingController::numberOfRowsInSection(ui::TableView&, int section)
{
    // Sections outside m_cellTitles get no rows instead of failing.
    if (section < 0 || static_cast<size_t>(section) >= m_cellTitles.size())
        return 0;
    return static_cast<int>(m_cellTitles[static_cast<size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell>
SettingController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell = settings::subtitleCell(tableView);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // .at() throws for an index path outside m_cellTitles.
    const std::string& title = m_cellTitles.at(static_cast<size_t>(indexPath.section))
                                   .at(static_cast<size_t>(indexPath.row));
    cell->textLabel()->setText(title);
    // The subtitle is picked by comparing the title with the localized row names, so it does not
    // depend on row order; a title that matches none gets no subtitle.
    if (title == zol::localize(kPregnancyRow))
        cell->detailTextLabel()->setText(settings::subtitleOf(Preference::Pregnancy));
    else if (title == zol::localize(kGoalRow))
        cell->detailTextLabel()->setText(settings::subtitleOf(Preference::Goal));
    else if (title == zol::localize(kRegularityRow))
        cell->detailTextLabel()->setText(settings::subtitleOf(Preference::Regularity));
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void SettingController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                const ui::IndexPath& indexPath)
{
    // Clears every picker first, so only the sheet opened next leaves a picker set, which
    // confirmPicker relies on.
    resetPickers();
    const std::string& title = m_cellTitles.at(static_cast<size_t>(indexPath.section))
                                   .at(static_cast<size_t>(indexPath.row));
    void (SettingController::*show)() = nullptr;
    if (title == zol::localize(kGoalRow))
        show = &SettingController::showGoalPicker;
    else if (title == zol::localize(kPregnancyRow))
        show = &SettingController::showPregnancyPicker;
    else if (title == zol::localize(kRegularityRow))
        show = &SettingController::showGuiLvPicker;
    if (show) {
        // The weak pointer lets a screen released before the network check answers skip the sheet.
        std::weak_ptr<SettingController> weak = self();
        networkReachable(
            [weak, show] {
                if (auto screen = weak.lock())
                    ((*screen).*show)();
            },
            zol::localize(kNoNetworkMessage));
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// Screens no row leads to.

void SettingController::pushByName(const char* className)
{
    settings::hideTabbarAndPush(*this, ZolViewController::controllerInstance(className));
}

void SettingController::showHelp()
{
    pushByName(kHelpClass);
}

void SettingController::switchTowel()
{
    pushByName(kTowelReminderClass);
}

void SettingController::showAccountScreen()
{
    auto account = ZolViewController::controllerInstance(kAccountClass);
    // The account screen lives in another library: it is told where it came from by message.
    if (account)
        rt::sendIfResponds(account, rt::Selector("setFrom:"), int32_t{0});
    settings::hideTabbarAndPush(*this, account);
}

void SettingController::showRecomandScreen()
{
    pushByName(kRecommendClass);
}

// The sheets.

std::shared_ptr<ZolToolbarPickerController>
SettingController::showSheet(Preference preference, std::shared_ptr<ui::PickerView>& picker)
{
    auto sheet = settings::showPreferenceSheet(preference, *view(), picker, self(), self());
    // Each sheet's OK is heard for as long as the screen lives; only that sheet posts it.
    ns::NotificationCenter::defaultCenter().addObserver(
        self(), &SettingController::confirmPicker,
        std::string(ZolToolbarPickerController::kFormNotification), sheet);
    return sheet;
}

void SettingController::showGoalPicker()
{
    m_goalController = showSheet(Preference::Goal, m_goalPicker);
}

void SettingController::showGuiLvPicker()
{
    m_guilvController = showSheet(Preference::Regularity, m_guilvPicker);
}

void SettingController::showPregnancyPicker()
{
    m_pregController = showSheet(Preference::Pregnancy, m_pregancyPicker);
}

void SettingController::resetPickers()
{
    m_goalPicker.reset();
    m_guilvPicker.reset();
    m_pregancyPicker.reset();
}

std::optional<Preference> SettingController::preferenceOf(const ui::PickerView& picker) const
{
    if (&picker == m_goalPicker.get())
        return Preference::Goal;
    if (&picker == m_guilvPicker.get())
        return Preference::Regularity;
    if (&picker == m_pregancyPicker.get())
        return Preference::Pregnancy;
    return std::nullopt;
}

void SettingController::confirmPicker(const ns::Notification&)
{
    // The picker that is set decides the case. After resetPickers only the last sheet's picker is
    // set, and the checks run in the order goal, regularity, pregnancy.
    if (m_goalPicker) {
        // The row index is stored as the value: row 1 on the goal sheet stores 1, contraception.
        settings::storeValue(Preference::Goal, m_goalPicker->selectedRowInComponent(0));
        resetCellTitles();
        refreshAndUploadSetting();
        showMessage(zol::localize("目标，修改成功"), kMessageSeconds, view().get());
    } else if (m_guilvPicker) {
        settings::storeValue(Preference::Regularity, m_guilvPicker->selectedRowInComponent(0));
        refreshAndUploadSetting();
        showMessage(zol::localize("月经是否规律，修改成功"), kMessageSeconds, view().get());
    } else if (m_pregancyPicker) {
        pregnancyConfirm();
    }
}

void SettingController::refreshAndUploadSetting()
{
    reloadTable();
    // Created here too, so a save made before viewDidLoad still has a service to upload with.
    if (!m_uploadSettingService)
        m_uploadSettingService = std::make_shared<UploadSettingService>(self());
    m_uploadSettingService->upload();
}

void SettingController::pregnancyConfirm()
{
    // This uses storedValue's mapping, so a stored -1 behaves like not pregnant (1).
    const int64_t stored = settings::storedValue(Preference::Pregnancy);
    const int row = m_pregancyPicker->selectedRowInComponent(0);
    // Switching from not pregnant (1) to row 0 needs the alert; saving waits for
    // clickedButtonAtIndex.
    if (stored == 1 && row == 0) {
        auto alert = std::make_shared<ui::AlertView>(
            "", zol::localize(kConfirmPregnancyMessage), self(), zol::localize("取消"),
            std::vector<std::string>{zol::localize("是的，确认")});
        alert->show();
        return;
    }
    // Switching from pregnant (0) to row 1 opens the form instead of saving.
    if (stored == 0 && row == 1) {
        // The mode stays on until the form has closed the pregnancy on the server.
        auto form = ZolViewController::controllerInstance(kTerminatePregnancyClass);
        if (!form) {
            ns::log("settings: no end-of-pregnancy form to open");
            return;
        }
        // The form is shown in its own navigation controller, kept in a member.
        m_updateNavigationController = std::make_shared<ui::NavigationController>(form);
        presentViewController(m_updateNavigationController, true);
        return;
    }
    // Any other pair, such as stored 1 and row 1, saves the row unchanged and still uploads.
    settings::storeValue(Preference::Pregnancy, row);
    refreshAndUploadSetting();
}

void SettingController::clickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    // Cancel (0) leaves the mode as it was.
    if (buttonIndex != kAlertConfirmButton)
        return;
    UserPregnancy pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setPregnant();
    pregnancy.saveToSystem();
    resetCellTitles();
    refreshAndUploadSetting();
    // Posted after saving, so observers read the new mode.
    ns::NotificationCenter::defaultCenter().post(kPregnancyNotification);
    showMessage(zol::localize("是否怀孕，修改成功"), kMessageSeconds, view().get());
}

void SettingController::viewDidUnload()
{
    // The table is dropped along with the view; viewDidLoad makes a new one.
    m_tv.reset();
    ZolViewController::viewDidUnload();
}

void SettingController::uploadService(UploadSettingService*, const ns::Error&)
{
    // Every upload failure shows the same network alert, whatever the error.
    alertWithMsg(zol::localize("联网失败，请检查网络设置"));
}
