/*
 * Runs the pad-change reminder settings table: it reads the stored TowelNotificationSetting when
 * the view loads, shows the switch and the three values, and opens a toolbar picker sheet for a
 * value row. Only one of the three row-picker fields is set at a time. That field tells the picker
 * data source which option list to serve, and tells confirmPicker, run from the sheet's OK
 * notification, which value to check and store. Each accepted change goes through saveToSystem,
 * then resetNotification, then a short on-screen message, and the table reloads after every OK.
 */
#include "settings/SwitchTowelNotificationController.h"

#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/RoundSwitch.h"
#include "framework/ZolToolbarPickerController.h"
#include "settings/SectionHeaderView.h"
#include "settings/SettingsNavigation.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "MyCell";
const ui::Rect kSwitchFrame(220, 7, 80, 30);
constexpr double kHeaderLabelTop = 16;

constexpr const char* kTitle = "更换卫生巾提醒";
constexpr const char* kStartTitle = "提醒开始时间";
constexpr const char* kEndTitle = "提醒结束时间";
constexpr const char* kIntervalTitle = "时间间隔";
constexpr const char* kHoursUnit = "小时";
constexpr const char* kAdvice = "月经前3天，血量较多，建议每隔2小时更换一次卫生巾，以免细菌滋生\n";

ui::Color switchTint()
{
    return ui::Color::rgb(139 / 255.0, 200 / 255.0, 0);
}

// Whole hours only, e.g. 7 gives "7:00"; the same text serves the table rows and the picker
// options.
std::string hourText(int64_t hour)
{
    return ns::format("%d:00", static_cast<int>(hour));
}

// Fifteen entries from 7:00 to 21:00, where entry r is hour r + 7; didSelectRowAtIndexPath and
// confirmPicker use the same mapping to convert between rows and hours.
std::vector<std::string> hourOptions()
{
    std::vector<std::string> options;
    for (int64_t hour = SwitchTowelNotificationController::kFirstOfferedHour;
         hour <= SwitchTowelNotificationController::kLastOfferedHour; ++hour)
        options.push_back(hourText(hour));
    return options;
}

// The interface file: the table screens' one, the screen the table's data source and delegate
// and its tv.
ui::Nib::Objects buildScreen(const std::shared_ptr<ns::Object>& owner)
{
    return ui::Nib::loadNibNamed(ZolTableViewController::kNibName, owner);
}

// The registration runs during static initialisation, so loading this screen by its own interface
// name builds the shared table screen with this controller as owner. The comma expression only
// gives the registration a variable to run from.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(SwitchTowelNotificationController::kNibName, buildScreen), true);

} // namespace

SwitchTowelNotificationController::SwitchTowelNotificationController()
    : SwitchTowelNotificationController(std::string(kNibName))
{}

// The observer is added with no object filter, so a form notification posted by any sheet reaches
// confirmPicker, which then acts on whichever row picker is set.
SwitchTowelNotificationController::SwitchTowelNotificationController(
    std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{
    // Observed from the screen's creation, before it is shared: the token goes with the screen,
    // so the closure never outlives it.
    m_confirmObserver = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(ZolToolbarPickerController::kFormNotification), nullptr,
        [this](const ns::Notification& notification) { confirmPicker(notification); });
}

SwitchTowelNotificationController::~SwitchTowelNotificationController()
{
    ns::NotificationCenter::defaultCenter().removeObserver(m_confirmObserver);
}

std::shared_ptr<SwitchTowelNotificationController> SwitchTowelNotificationController::self() const
{
    return std::static_pointer_cast<SwitchTowelNotificationController>(sharedController());
}

void SwitchTowelNotificationController::viewDidLoad()
{
    ZolTableViewController::viewDidLoad();
    setNavigationTitle(zol::localize(kTitle));
    setupBackBarButtonItem();
    // Read once per load; later edits change this copy and store it back without reading again.
    m_setting = TowelNotificationSetting::getFromSystem();

    m_onoffswitch = RoundSwitch::initWithFrame(kSwitchFrame);
    m_onoffswitch->setOffText(zol::localize("否"));
    m_onoffswitch->setOnText(zol::localize("是"));
    m_onoffswitch->setOnTintColor(switchTint());
    // The target is this screen's shared pointer, so the screen must already be held shared when
    // its view loads.
    m_onoffswitch->addTarget(self(), &SwitchTowelNotificationController::switchChanged,
                             ui::kControlEventValueChanged);
    // Showing the stored state is no change of it.
    m_onoffswitch->setOn(m_setting.enable(), true, true);
    ns::log("screenshot -once SwitchTowelNotificationController.png");
}

void SwitchTowelNotificationController::backToPreScreen()
{
    settings::showTabbarAndPop(*this, settings::PopTo::Previous);
}

void SwitchTowelNotificationController::resetPickers()
{
    // Only one role field may be set at a time, because confirmPicker tests start, end and
    // interval in that order and acts on the first one set.
    m_startTimePicker.reset();
    m_endTimePicker.reset();
    m_intervalPicker.reset();
}

// The table.

int SwitchTowelNotificationController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int SwitchTowelNotificationController::numberOfRowsInSection(ui::TableView&, int)
{
    return kRowCount;
}

std::shared_ptr<ui::TableViewCell>
SwitchTowelNotificationController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    // Cells are reused between rows: each row sets every part it shows.
    std::string title;
    std::string value;
    switch (indexPath.row) {
    case kSwitchRow:
        title = "是否开启";
        // The switch is made when the view loads; a row asked for earlier shows none.
        if (m_onoffswitch) {
            // The single switch moves to whichever cell now shows row 0, leaving any cell it sat
            // in before.
            m_onoffswitch->removeFromSuperview();
            cell->contentView()->addSubview(m_onoffswitch);
            m_onoffswitch->setOn(m_setting.enable());
        }
        break;
    case kStartRow:
        title = kStartTitle;
        value = hourText(m_setting.startTimeInHour());
        break;
    case kEndRow:
        title = kEndTitle;
        value = hourText(m_setting.endTimeInHour());
        break;
    case kIntervalRow:
        title = kIntervalTitle;
        value = ns::format("%d %s", static_cast<int>(m_setting.intervalInHour()),
                           zol::localize(kHoursUnit).c_str());
        break;
    default: break;
    }
    // A reused cell that held the switch for row 0 but now shows a value row gives the switch up
    // here.
    if (indexPath.row != kSwitchRow && m_onoffswitch &&
        m_onoffswitch->superview() == cell->contentView())
        m_onoffswitch->removeFromSuperview();
    // Every title, the switch row's included, is localised here, and the switch row keeps an empty
    // value.
    cell->textLabel()->setText(zol::localize(title));
    cell->detailTextLabel()->setText(value);
    cell->setAccessoryType(indexPath.row == kSwitchRow
                               ? ui::TableViewCellAccessoryType::None
                               : ui::TableViewCellAccessoryType::DisclosureIndicator);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

ui::ViewRef SwitchTowelNotificationController::makeHeader(ui::TableView& tableView) const
{
    return settings::sectionHeaderView(tableView, zol::localize(kAdvice), kHeaderLabelTop);
}

std::optional<double>
SwitchTowelNotificationController::heightForHeaderInSection(ui::TableView& tableView, int)
{
    // A throwaway header is built just to measure it, so the height and the shown view come from
    // the same text and top inset.
    return makeHeader(tableView)->frame().size.height;
}

ui::ViewRef SwitchTowelNotificationController::viewForHeaderInSection(ui::TableView& tableView, int)
{
    return makeHeader(tableView);
}

void SwitchTowelNotificationController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath)
{
    if (indexPath.row < kStartRow || indexPath.row > kIntervalRow)
        return;
    // Earlier pickers are forgotten so that the new one alone has a role.
    resetPickers();
    m_currentPicker = std::make_shared<ui::PickerView>();
    // The picker's role first: its rows are counted by the list of its role.
    int64_t selected = 0;
    const char* title = nullptr;
    if (indexPath.row == kStartRow) {
        m_startTimePicker = m_currentPicker;
        title = kStartTitle;
        // Row from hour: a stored start of 9 selects row 2.
        selected = m_setting.startTimeInHour() - kFirstOfferedHour;
    } else if (indexPath.row == kEndRow) {
        m_endTimePicker = m_currentPicker;
        title = kEndTitle;
        selected = m_setting.endTimeInHour() - kFirstOfferedHour;
    } else {
        m_intervalPicker = m_currentPicker;
        title = kIntervalTitle;
        // The interval has its own base, so a stored 2 hours selects row 0 and 8 hours selects row
        // 6.
        selected = m_setting.intervalInHour() - kShortestInterval;
    }
    m_currentPicker->setDelegate(self());
    m_currentPicker->setDataSource(self());
    m_currentPicker->setShowsSelectionIndicator(true);
    m_currentController =
        ZolToolbarPickerController::initIconToolBarWithContentView(m_currentPicker);
    ns::log("sertting inteval %d", static_cast<int>(m_setting.intervalInHour()));

    // The sheet is laid over this screen's own view rather than presented.
    view()->addSubview(m_currentController->view());
    m_currentController->setToolbarTitle(zol::localize(title));
    // The row is selected only after the delegate and data source are set, so the picker already
    // knows its row count.
    m_currentPicker->selectRow(static_cast<int>(selected), 0, false);
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// Changes.

void SwitchTowelNotificationController::switchChanged()
{
    // The value is stored even when it is unchanged; only a real change reschedules and shows the
    // message.
    const bool wasEnabled = m_setting.enable();
    m_setting.setEnable(m_onoffswitch->isOn());
    m_setting.saveToSystem();
    if (m_setting.enable() == wasEnabled)
        return;
    resetNotification();
    showActionButtonMsg();
}

void SwitchTowelNotificationController::confirmPicker(const ns::Notification&)
{
    // Only the role set by the last row tap is acted on. A rejected hour is neither stored nor
    // rescheduled.
    if (m_startTimePicker) {
        // Row 14 of this sheet is hour 21.
        const int64_t hour = m_startTimePicker->selectedRowInComponent(0) + kFirstOfferedHour;
        if (m_setting.validStartTime(hour)) {
            m_setting.setStartTimeInHour(hour);
            saveAndUpdate();
        } else {
            alertWrongStartTime(hour);
        }
    } else if (m_endTimePicker) {
        const int64_t hour = m_endTimePicker->selectedRowInComponent(0) + kFirstOfferedHour;
        if (m_setting.validEndTime(hour)) {
            m_setting.setEndTimeInHour(hour);
            saveAndUpdate();
        } else {
            alertWrongEndTime(hour);
        }
    } else if (m_intervalPicker) {
        // No check is made here, unlike the hour rows: row r is stored as r + 2 hours.
        m_setting.setIntervalInHour(m_intervalPicker->selectedRowInComponent(0) +
                                    kShortestInterval);
        saveAndUpdate();
    }
    // The table reloads after accepted and rejected picks alike, so the rows always show the
    // stored setting.
    if (auto table = tv())
        table->reloadData();
}

void SwitchTowelNotificationController::saveAndUpdate()
{
    m_setting.saveToSystem();
    resetNotification();
    showMessage(zol::localize("正在更新提醒..."), kUpdateMessageSeconds, view().get());
}

void SwitchTowelNotificationController::alertWrongStartTime(int64_t hour)
{
    // The localised text is the format string. Its two %d take the rejected hour and the stored
    // end hour, e.g. 21 and 20 give "21:00" and "20:00".
    alertWithMsg(ns::format(zol::localize("您的开始时间%d:00比结束时间%d:00晚，提醒无法设置。"),
                            static_cast<int>(hour), static_cast<int>(m_setting.endTimeInHour())));
}

void SwitchTowelNotificationController::alertWrongEndTime(int64_t hour)
{
    alertWithMsg(ns::format(zol::localize("您的结束时间%d:00比开始时间%d:00早，提醒无法设置。"),
                            static_cast<int>(hour), static_cast<int>(m_setting.startTimeInHour())));
}

std::vector<std::string> SwitchTowelNotificationController::startTimeOptions()
{
    return hourOptions();
}

std::vector<std::string> SwitchTowelNotificationController::endTimeOptions()
{
    return hourOptions();
}

std::vector<std::string> SwitchTowelNotificationController::intervalOptions()
{
    std::vector<std::string> options;
    const std::string unit = zol::localize(kHoursUnit);
    for (int64_t hours = kShortestInterval; hours <= kLongestInterval; ++hours)
        options.push_back(ns::format("%d%s", static_cast<int>(hours), unit.c_str()));
    return options;
}

void SwitchTowelNotificationController::resetNotification()
{
    auto services = AppDelegateServices::current();
    auto home = services ? services->homeViewController() : nullptr;
    // Without app services or a home screen, the setting stays as already saved; only the log
    // notes that the reminders were not rebuilt.
    if (!home) {
        ns::log("pad-change reminders: no home screen to rebuild the reminders");
        return;
    }
    home->scheduleNotification();
}

void SwitchTowelNotificationController::showActionButtonMsg()
{
    showMessage(zol::localize(m_setting.enable() ? "正在开启提醒..." : "正在关闭提醒..."),
                kSwitchMessageSeconds, view().get());
}

// The pickers.

std::optional<std::vector<std::string>>
SwitchTowelNotificationController::optionsOf(const ui::PickerView& picker) const
{
    // Pickers are matched by identity against the role fields, so a picker from an earlier sheet,
    // forgotten by resetPickers, gets no options.
    if (&picker == m_startTimePicker.get())
        return startTimeOptions();
    if (&picker == m_endTimePicker.get())
        return endTimeOptions();
    if (&picker == m_intervalPicker.get())
        return intervalOptions();
    return std::nullopt;
}

int SwitchTowelNotificationController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int SwitchTowelNotificationController::numberOfRowsInComponent(ui::PickerView& picker, int)
{
    auto options = optionsOf(picker);
    // A picker with no matching role gets zero rows.
    return options ? static_cast<int>(options->size()) : 0;
}

std::optional<std::string> SwitchTowelNotificationController::titleForRow(ui::PickerView& picker,
                                                                          int row, int)
{
    auto options = optionsOf(picker);
    // Rows outside the list, and any picker with no role, get no title.
    if (!options || row < 0 || static_cast<size_t>(row) >= options->size())
        return std::nullopt;
    return (*options)[static_cast<size_t>(row)];
}
