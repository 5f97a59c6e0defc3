/*
 * Runs the reminder settings screen as a grouped table with one section per entry of kMethods: row
 * 0 holds a switch and row 1 the time, which opens a shared time sheet. initBaseViewData fills
 * m_on and m_times from user defaults before buildBaseView makes the table, and
 * buildBaseViewController makes the picker and sheet once. A time-row tap stores its section in
 * m_timeStatus, which confirmPicker reads when the sheet's OK notification arrives. returnBack
 * with the save tag posts each method's state and then the schedule request before popping.
 */
#include "ovulation/RemindViewController.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarPickerController.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationLook.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/Switch.h"
#include "uikit/TableViewCell.h"

namespace {

using Hub = OvulateGuessViewController;

// One method's settings: its section title, the user-defaults keys of its switch and time, a
// getter for the stored time, the notification and info key posted on save, and the log format
// used when a time is picked.
struct Method {
    const char* title;
    const char* onKey;
    const char* timeKey;
    std::string (*storedTime)();
    const char* notification;
    const char* infoKey;
    const char* pickLog;
};

// The position in this array is the section number, the switch tag and the index into m_on,
// m_times, m_titleArr and m_timeLabels, so all of these follow this order.
constexpr std::array<Method, RemindViewController::kMethodCount> kMethods{{
    {"基础体温", "More_Temp_Remind_on", MoreFunctionsTool::kTemperatureRemindTimeKey,
     MoreFunctionsTool::getTemperatureRemindTime, Hub::kTemperatureNotification,
     Hub::kTemperatureInfoKey, "基础体温提醒时间: %@(%@)"},
    {"宫颈黏液", "More_Cerv_Remind_on", MoreFunctionsTool::kCervixRemindTimeKey,
     MoreFunctionsTool::getCervixRemindTime, Hub::kCervixNotification, Hub::kCervixInfoKey,
     "宫颈黏液提醒时间: %@(%@)"},
    {"促黄体生成激素(LH)", "More_Prog_Remind_on", MoreFunctionsTool::kProgesteroneRemindTimeKey,
     MoreFunctionsTool::getProgesteroneRemindTime, Hub::kProgesteroneNotification,
     Hub::kProgesteroneInfoKey, "黄体酮素提醒时间: %@(%@)"},
    {"唾液结晶", "More_Spit_Remind_on", MoreFunctionsTool::kSpitRemindTimeKey,
     MoreFunctionsTool::getSpitRemindTime, Hub::kSpitNotification, Hub::kSpitInfoKey,
     "唾液结晶提醒时间: %@(%@)"},
}};

constexpr double kRowHeight = 40;
constexpr double kHeaderHeight = 40;

// Null for any section outside 0 to 3, and callers use it as the bounds check before indexing the
// arrays: method(4) is null, so cellForRowAtIndexPath returns a bare cell and
// didSelectRowAtIndexPath does nothing.
const Method* method(int section)
{
    if (section < 0 || section >= RemindViewController::kMethodCount)
        return nullptr;
    return &kMethods[static_cast<size_t>(section)];
}

ui::Size screenSize()
{
    return ui::Screen::mainScreen()->bounds().size;
}

} // namespace

RemindViewController::RemindViewController() : ui::ViewController(std::nullopt) {}

RemindViewController::~RemindViewController() = default;

// Casts the shared owner back to this class, so the table, bar buttons, switches and notification
// center can be handed a shared reference to this screen.
std::shared_ptr<RemindViewController> RemindViewController::self() const
{
    return std::static_pointer_cast<RemindViewController>(sharedController());
}

void RemindViewController::viewDidLoad()
{
    navigationItem()->setTitleView(
        ovulation::titleLabel("设置提醒时间", ovulation::naviTextColor()));
    view()->setBackgroundColor(ovulation::screenBackgroundColor());
    ui::ViewController::viewDidLoad();
    // The data comes first so the rectangles and the switch and time arrays are set before the
    // table that reads them is made.
    initBaseViewData();
    buildBaseView();
    buildBaseViewController();
    buildNewNavBar();
}

void RemindViewController::viewDidLayoutSubviews()
{
    // The table does not exist until buildBaseView has run, so a layout pass before that has
    // nothing to inset.
    if (m_tableView)
        ovulation::insetBelowTopBars(*this, *m_tableView);
}

void RemindViewController::initBaseViewData()
{
    const ui::Size screen = screenSize();
    m_tableViewRect = ui::Rect(3, 0, 314, screen.height);
    m_remindLbRect = ui::Rect(13, 10, 150, 20);
    m_isRemindRect = ui::Rect(200, 5, 79, 29);
    // The picker spans the screen and is 300 high; showTimeSheet adds the toolbar's height to size
    // the sheet.
    m_datePickerRect = ui::Rect(0, 0, screen.width, 300);
    for (int section = 0; section < kMethodCount; ++section) {
        const Method& entry = *method(section);
        const size_t index = static_cast<size_t>(section);
        m_titleArr[index] = entry.title;
        m_on[index] = Utility::getUD(entry.onKey).boolValue();
        // The stored time goes in as the getter returns it, which may be an unpadded default
        // rather than "HH:mm".
        m_times[index] = entry.storedTime();
    }
}

void RemindViewController::buildBaseView()
{
    m_tableView = std::make_shared<ui::TableView>(m_tableViewRect, ui::TableViewStyle::Grouped);
    const std::shared_ptr<RemindViewController> screen = self();
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    m_tableView->setScrollEnabled(true);
    m_tableView->setBackgroundView(nullptr);
    m_tableView->layer()->setCornerRadius(6);
    m_tableView->setClipsToBounds(true);
    m_tableView->setSeparatorColor(MoreFunctionsTool::getColorFromRed(205, 205, 205, 1));
    m_tableView->setBackgroundColor(ovulation::screenBackgroundColor());
    view()->addSubview(m_tableView);

    // No sender object is given, so a form notification from any sheet reaches confirmPicker,
    // which applies it to the section in m_timeStatus.
    ns::NotificationCenter::defaultCenter().addObserver(
        screen, &RemindViewController::confirmPicker,
        std::string(ZolToolbarPickerController::kFormNotification), nullptr);
}

void RemindViewController::buildBaseViewController()
{
    m_datePicker = std::make_shared<ui::DatePicker>(m_datePickerRect);
    m_datePicker->setDatePickerMode(ui::DatePickerMode::Time);
    m_datePicker->setBackgroundColor(Utility::pickerBackgroundColor());
    // Built once here; showTimeSheet only resizes and re-adds this controller's view on each tap.
    m_currentPickerController =
        ZolToolbarPickerController::initIconToolBarWithContentView(m_datePicker);
    m_currentPickerController->loadViewIfNeeded();
    m_currentPickerController->setToolbarTitle(zol::localize("提醒时间"));
}

void RemindViewController::buildNewNavBar()
{
    auto cancel = ovulation::skinBarButton("edit_cancel", kCancelTag);
    auto save = ovulation::skinBarButton("edit_save", kSaveTag);
    const std::shared_ptr<RemindViewController> screen = self();
    // Both buttons go to returnBack, which tells them apart only by tag.
    zol::addTarget(*cancel, screen, &RemindViewController::returnBack);
    zol::addTarget(*save, screen, &RemindViewController::returnBack);
    ovulation::setBarButtons(*navigationItem(), cancel, save);
}

void RemindViewController::returnBack(ui::Control& sender)
{
    if (sender.tag() == kSaveTag) {
        ns::log("退出设置提醒时间界面（保存信息）");
        // The switches and times are in the screen's keys already; the save tells the hub.
        auto& center = ns::NotificationCenter::defaultCenter();
        const std::shared_ptr<RemindViewController> screen = self();
        for (int section = 0; section < kMethodCount; ++section) {
            const Method& entry = *method(section);
            const size_t index = static_cast<size_t>(section);
            ns::Dictionary userInfo;
            // A switched-on method sends its current time and a switched-off one an empty string:
            // section 2 on at "21:30" posts the progesterone notification with "21:30", and off
            // posts "".
            userInfo.set(entry.infoKey, m_on[index] ? m_times[index] : std::string());
            center.post(entry.notification, screen, userInfo);
        }
        // Posted last, after all four method notifications.
        center.post(Hub::kScheduleNotification, screen);
    } else if (sender.tag() == kCancelTag) {
        ns::log("退出设置提醒时间界面（不保存信息）");
    } else {
        // An unknown tag neither posts nor leaves the screen.
        return;
    }
    // Without a navigation controller the screen stays, though a save has already posted.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void RemindViewController::confirmPicker(const ns::Notification&)
{
    // m_timeStatus starts at 0, so an OK before any time row is tapped edits section 0.
    const Method* entry = method(m_timeStatus);
    if (!entry || !m_datePicker)
        return;
    const std::vector<std::string> parts =
        MoreFunctionsTool::getTimeArrayFromThisDate(m_datePicker->date());
    // The picked date is taken only when it splits into exactly two parts, which are joined as
    // "a:b" (parts "07" and "05" give "07:05"); otherwise nothing changes.
    if (parts.size() != 2)
        return;
    const std::string text = ns::format("%@:%@", parts[0], parts[1]);
    const size_t index = static_cast<size_t>(m_timeStatus);
    m_times[index] = text;
    // The label is held weakly; if that cell has gone, only m_times and the key change, and the
    // next cell built shows m_times.
    if (auto label = m_timeLabels[index].lock())
        label->setText(text);
    ns::log(entry->pickLog, text, m_on[index] ? "开" : "关");
    // Stored at once, without waiting for a save, so the next visit shows it even after a cancel.
    Utility::setUD(entry->timeKey, text);
}

void RemindViewController::isRemindOnTime(ui::Control& sender)
{
    // Anything other than a switch, or a tag that is not a section, is ignored.
    auto* toggle = dynamic_cast<ui::Switch*>(&sender);
    if (!toggle || !method(sender.tag()))
        return;
    const Method& entry = *method(sender.tag());
    const size_t index = static_cast<size_t>(sender.tag());
    m_on[index] = toggle->isOn();
    // The time shown goes with the flag, so that the keys never hold a switch without a time
    // (the unpadded default included).
    Utility::setUD(entry.onKey, m_on[index]);
    Utility::setUD(entry.timeKey, m_times[index]);
}

int RemindViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return kMethodCount;
}

int RemindViewController::numberOfRowsInSection(ui::TableView&, int)
{
    // Each section has two rows: row 0 is the switch and row 1 the time.
    return 2;
}

std::shared_ptr<ui::TableViewCell>
RemindViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // A new cell is made on every call with no reuse, so m_timeLabels ends up pointing at the most
    // recently built time label.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const int section = indexPath.section;
    if (!method(section))
        return cell;
    const size_t index = static_cast<size_t>(section);
    auto caption =
        MoreFunctionsTool::buildLabelWithFrame(m_remindLbRect, 16, ui::Color::blackColor());
    cell->contentView()->addSubview(caption);
    if (indexPath.row == 0) {
        caption->setText(zol::localize("是否提醒"));
        auto toggle = std::make_shared<ui::Switch>(m_isRemindRect);
        // The tag carries the section so isRemindOnTime can find its method and array slot.
        toggle->setTag(section);
        toggle->setOn(m_on[index], false);
        toggle->addTarget(self(), &RemindViewController::isRemindOnTime,
                          ui::kControlEventValueChanged);
        cell->contentView()->addSubview(toggle);
    } else {
        caption->setText(zol::localize("提醒时间"));
        auto time =
            MoreFunctionsTool::buildLabelWithFrame(m_isRemindRect, 16, ui::Color::blackColor());
        time->setTextAlignment(ui::TextAlignment::Center);
        time->setText(m_times[index]);
        cell->contentView()->addSubview(time);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        // Kept weakly so confirmPicker can update the visible time without keeping the cell alive.
        m_timeLabels[index] = time;
    }
    return cell;
}

ui::ViewRef RemindViewController::viewForHeaderInSection(ui::TableView&, int section)
{
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 42));
    if (const Method* entry = method(section)) {
        auto title = MoreFunctionsTool::buildLabelWithFrame(
            ui::Rect(13, 13, 200, 15), 15, MoreFunctionsTool::getColorFromRed(48, 48, 48, 1));
        title->setText(zol::localize(entry->title));
        header->addSubview(title);
    }
    return header;
}

std::optional<double> RemindViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&)
{
    return kRowHeight;
}

std::optional<double> RemindViewController::heightForHeaderInSection(ui::TableView&, int)
{
    return kHeaderHeight;
}

void RemindViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // Only the time row of a valid section opens the sheet; taps on the switch row are ignored
    // here.
    if (indexPath.row != 1 || !method(indexPath.section))
        return;
    m_timeStatus = indexPath.section;
    // If the stored time does not parse, the picker keeps whatever date it had and the sheet still
    // opens.
    if (auto time = MoreFunctionsTool::getDateFromThisTimeString(
            m_times[static_cast<size_t>(m_timeStatus)]))
        m_datePicker->setDate(*time, true);
    showTimeSheet();
}

void RemindViewController::showTimeSheet()
{
    // The sheet is kept and shown again on every tap; it slides itself away and leaves the
    // screen when it closes, so its frame and parts are put back each time.
    const ui::ViewRef sheet = m_currentPickerController->view();
    // The sheet is as tall as the picker plus its toolbar: with a 300-high picker and a 44-high
    // toolbar it is 344 high, with its top at viewHeight minus 324.
    const double height =
        rz::height(*m_datePicker) + rz::height(*m_currentPickerController->toolbar());
    rz::setHeight(*sheet, height);
    rz::setTop(*sheet, Utility::viewHeight() - height + 20);
    m_currentPickerController->relayout();
    view()->addSubview(sheet);
    // Brought to the front so it lies over the table when re-added.
    view()->bringSubviewToFront(sheet.get());
}

bool RemindViewController::remindOn(int section) const
{
    // Out-of-range sections read as off, an empty time or no label, rather than indexing the
    // arrays.
    return method(section) && m_on[static_cast<size_t>(section)];
}

std::string RemindViewController::remindTime(int section) const
{
    return method(section) ? m_times[static_cast<size_t>(section)] : std::string();
}

std::shared_ptr<ui::Label> RemindViewController::timeLabel(int section) const
{
    return method(section) ? m_timeLabels[static_cast<size_t>(section)].lock() : nullptr;
}
