/*
 * Runs the screen that edits two reminders, basal temperature and cervical mucus. Each reminder is
 * one table section with a switch row and a time row. The switches built in the cells write into
 * the m_setting copy that is loaded in viewDidLoad, and that copy is saved at once. A time-row tap
 * makes a date picker for that reminder, clears the other reminder's picker and lays a toolbar
 * sheet over the view. The confirm notification is observed for the screen's whole life and lands
 * in confirmPicker, which stores the time of whichever picker is non-null and reloads the table.
 * Times are held as seconds after midnight.
 */
#include "settings/CesuanNotificationController.h"

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/RoundSwitch.h"
#include "framework/TableViewFooter.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarPickerController.h"
#include "settings/SectionHeaderView.h"
#include "settings/SettingsNavigation.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

// Both row kinds share one identifier and so one reuse pool, which is why cellForRowAtIndexPath
// clears stray switches and resets the detail text and accessory on every row.
constexpr const char* kCellIdentifier = "MyCell";
// A fixed place in the cell's content view, in points: x 210, y 7, 80 wide and 30 tall; it does
// not follow the cell's width.
const ui::Rect kSwitchFrame(210, 7, 80, 30);
constexpr const char* kBackgroundPattern = "stripe_bg";
// The reminder time as the rows show it: the locale's AM/PM marker, the hour 1 to 12, minutes.
constexpr const char* kTimeFormat = "ah:mm";

// The interface file: the table screens' one, the screen the table's data source and delegate
// and its tv; the sections' headers are as tall as the header views are made.
ui::Nib::Objects buildScreen(const std::shared_ptr<ns::Object>& owner)
{
    // Loads the shared table-screen nib, not a file of this screen's own, with owner as the file's
    // owner so the outlets, tv among them, are connected to this screen.
    ui::Nib::Objects objects = ui::Nib::loadNibNamed(ZolTableViewController::kNibName, owner);
    // The header height is set only when the owner is this screen; for any other owner the loaded
    // objects are returned untouched.
    if (auto screen = std::dynamic_pointer_cast<CesuanNotificationController>(owner)) {
        if (auto table = screen->tv())
            table->setSectionHeaderHeight(CesuanNotificationController::kHeaderHeight);
    }
    return objects;
}

// The comma expression registers the builder during static initialisation, so kNibName is known
// before the default constructor asks for it.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(CesuanNotificationController::kNibName, buildScreen), true);

// Takes a switch of another row out of a reused cell.
void removeForeignSwitch(const std::shared_ptr<RoundSwitch>& roundSwitch, ui::TableViewCell& cell)
{
    // Only a switch whose superview is this very cell is removed; a switch showing in another
    // visible cell stays where it is.
    if (roundSwitch && roundSwitch->superview() == cell.contentView())
        roundSwitch->removeFromSuperview();
}

} // namespace

CesuanNotificationController::CesuanNotificationController()
    : CesuanNotificationController(std::string(kNibName))
{}

CesuanNotificationController::CesuanNotificationController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{
    // Observed from the screen's creation, before it is shared: the token goes with the screen,
    // so the closure never outlives it.
    m_confirmObserver = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(ZolToolbarPickerController::kFormNotification), nullptr,
        [this](const ns::Notification& notification) { confirmPicker(notification); });
}

CesuanNotificationController::~CesuanNotificationController()
{
    // Removing the token stops the centre from calling the closure, which captured a raw this,
    // once the screen is gone.
    ns::NotificationCenter::defaultCenter().removeObserver(m_confirmObserver);
}

std::shared_ptr<CesuanNotificationController> CesuanNotificationController::self() const
{
    // sharedController gives the base pointer; the object is this screen, so the downcast needs no
    // check and gives control targets a shared pointer to it.
    return std::static_pointer_cast<CesuanNotificationController>(sharedController());
}

void CesuanNotificationController::viewDidLoad()
{
    // The base loads first, so view() and the nib's outlets exist before the title and background
    // are set.
    ZolTableViewController::viewDidLoad();
    setupBackBarButtonItem();
    setNavigationTitle(zol::localize("排卵期测算"));
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named(kBackgroundPattern)));
    // Read once here; from then on m_setting is the working copy that every handler edits and
    // saves, and the cells show it rather than the stored values.
    m_setting = CeSuanSetting::getFromSystem();
    ns::log("screenshot -once CesuanNotificationController.png");
}

void CesuanNotificationController::backToPreScreen()
{
    settings::showTabbarAndPop(*this, settings::PopTo::Previous);
}

// Switches.

std::shared_ptr<RoundSwitch> CesuanNotificationController::newSwitch()
{
    // Each call makes a new control; cellForRowAtIndexPath replaces a row's switch on every
    // redraw, so the targets set there belong to the latest switch only.
    auto made = RoundSwitch::initWithFrame(kSwitchFrame);
    made->setOffText(zol::localize("否"));
    made->setOnText(zol::localize("是"));
    made->setOnTintColor(ui::Color::grayColor());
    return made;
}

void CesuanNotificationController::temperatureSwitchChanged()
{
    // Reads the switch last built for the temperature row; the flag goes into the working copy
    // before saveSwitch writes all the settings.
    m_setting.setTemperatureEnable(m_temperatureSwitch->isOn());
    saveSwitch(m_setting.temperatureEnable(),
               "从今晚开始，就要天天提醒你测量体温了。现在就去购买体温计，做好准备吧~",
               "您关闭了测量基础体温的提醒");
}

void CesuanNotificationController::nianYeSwitchChanged()
{
    m_setting.setNianYeEnable(m_nianYeSwitch->isOn());
    saveSwitch(m_setting.nianYeEnable(),
               "从今天开始，就要天天提醒你观测宫颈粘液了。如果还不知道怎样观测，赶快阅读下面的“帮"
               "助”哦~",
               "您关闭了观测宫颈粘液的提醒");
}

void CesuanNotificationController::saveSwitch(bool on, const char* onMessage,
                                              const char* offMessage)
{
    // Saves the whole setting, not only the changed flag, so any time picked earlier is written
    // again as well.
    m_setting.saveToSystem();
    // Switching on gets the long advice message and switching off the short confirmation; both
    // stay kMessageSeconds, 2 seconds.
    if (on)
        showLongMessage(zol::localize(onMessage), kMessageSeconds);
    else
        showMessage(zol::localize(offMessage), kMessageSeconds);
}

void CesuanNotificationController::userHelp()
{
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<ui::ViewController>(), true);
}

// Time sheets.

std::shared_ptr<ui::DatePicker> CesuanNotificationController::newPicker()
{
    auto picker = std::make_shared<ui::DatePicker>();
    picker->setDatePickerMode(ui::DatePickerMode::Time);
    // The wheels draw no background of their own: the screen's rows would show through them.
    picker->setBackgroundColor(Utility::pickerBackgroundColor());
    return picker;
}

void CesuanNotificationController::setTemperatureTime()
{
    // Clearing the other picker is what tells confirmPicker which reminder the sheet belongs to,
    // as it tests the temperature picker before the mucus one.
    m_nianYePicker.reset();
    m_temperaturePicker = newPicker();
    openTimeSheet(m_temperaturePicker, m_setting.temperatureTime());
}

void CesuanNotificationController::setNianyeTime()
{
    m_temperaturePicker.reset();
    m_nianYePicker = newPicker();
    openTimeSheet(m_nianYePicker, m_setting.nianYeTime());
}

void CesuanNotificationController::openTimeSheet(const std::shared_ptr<ui::DatePicker>& picker,
                                                 double timeOfDay)
{
    // The picker starts at today's midnight plus the stored seconds: a stored 25200 shows 7:00 AM.
    picker->setDate(zol::todayMidnight().addingTimeInterval(timeOfDay));
    // Replaces any sheet kept from before; confirmPicker hears kFormNotification from any sender,
    // since the observer names none.
    m_currentController = ZolToolbarPickerController::initIconToolBarWithContentView(picker);
    // Laid over the screen as the other reminder sheets are: the sheet closes by removing its
    // own view, which a presented sheet would leave covering the screen.
    view()->addSubview(m_currentController->view());
}

void CesuanNotificationController::confirmPicker(const ns::Notification&)
{
    // Only one picker is non-null at a time, so this order picks the reminder whose sheet was
    // opened last; with neither opened, nothing is set, but the settings are still saved and the
    // table reloaded.
    if (m_temperaturePicker) {
        showLongMessage(zol::localize("这是你起床的时间吗？测量体温只能在刚醒还没起的时候哦~"),
                        kMessageSeconds);
        const ns::Date picked = m_temperaturePicker->date();
        // The picked date minus its own midnight gives seconds into the day: 7:30 AM becomes
        // 27000, which openTimeSheet and the time row add back to today's midnight.
        m_setting.setTemperatureTime(picked.timeIntervalSince(zol::midnightOfDate(picked)));
    } else if (m_nianYePicker) {
        showLongMessage(zol::localize("建议选择睡前沐浴后，这样观测最明显~"), kMessageSeconds);
        const ns::Date picked = m_nianYePicker->date();
        m_setting.setNianYeTime(picked.timeIntervalSince(zol::midnightOfDate(picked)));
    }
    m_setting.saveToSystem();
    // Reloading rebuilds every row, so the time rows show the new value and the switch rows get
    // fresh switches.
    if (auto table = tv())
        table->reloadData();
}

// The table.

int CesuanNotificationController::numberOfSectionsInTableView(ui::TableView&)
{
    return kSectionCount;
}

int CesuanNotificationController::numberOfRowsInSection(ui::TableView&, int)
{
    // Every section has the same two rows, a switch and a time, whatever section is asked.
    return kRowCount;
}

std::shared_ptr<ui::TableViewCell>
CesuanNotificationController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                    const ui::IndexPath& indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    // Cells are reused between rows: each row sets every part it shows.
    removeForeignSwitch(m_temperatureSwitch, *cell);
    removeForeignSwitch(m_nianYeSwitch, *cell);
    // Any section other than the temperature one is treated as the mucus section.
    const bool temperature = indexPath.section == kTemperatureSection;
    if (indexPath.row == kSwitchRow) {
        // A reference to the member, so the new switch replaces the stored one that the
        // value-changed handler reads.
        auto& slot = temperature ? m_temperatureSwitch : m_nianYeSwitch;
        // After reuse the old switch may sit in another cell, so it is taken out wherever it is
        // before being dropped.
        if (slot)
            slot->removeFromSuperview();
        slot = newSwitch();
        // The target is this screen's shared pointer from self(), so the value change calls the
        // handler on the live controller.
        slot->addTarget(self(),
                        temperature ? &CesuanNotificationController::temperatureSwitchChanged
                                    : &CesuanNotificationController::nianYeSwitchChanged,
                        ui::kControlEventValueChanged);
        // Showing the stored state is no change of it.
        slot->setOn(temperature ? m_setting.temperatureEnable() : m_setting.nianYeEnable(), true,
                    true);
        cell->contentView()->addSubview(slot);
        cell->textLabel()->setText(zol::localize("是否开启"));
        // Cleared because a reused cell may still carry a time from a time row.
        cell->detailTextLabel()->setText("");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    } else {
        // Seconds after midnight, shown through today's date with kTimeFormat: 27000 reads as 7:30
        // with the morning marker.
        const double timeOfDay = temperature ? m_setting.temperatureTime() : m_setting.nianYeTime();
        cell->textLabel()->setText(zol::localize("提醒时间"));
        cell->detailTextLabel()->setText(zol::formatTo(
            zol::todayMidnight().addingTimeInterval(timeOfDay), zol::localize(kTimeFormat)));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // The shared styling is applied by row and section after the row's own content is set.
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void CesuanNotificationController::didSelectRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath& indexPath)
{
    // Switch rows do nothing when tapped; only a time row opens a sheet.
    if (indexPath.row != kTimeRow)
        return;
    if (indexPath.section == kTemperatureSection)
        setTemperatureTime();
    else if (indexPath.section == kNianYeSection)
        setNianyeTime();
}

std::optional<std::string> CesuanNotificationController::titleForHeaderInSection(ui::TableView&,
                                                                                 int section)
{
    // Any section other than the temperature one gets the mucus title.
    return zol::localize(section == kTemperatureSection ? "基础体温测量" : "宫颈粘液检测");
}

ui::ViewRef CesuanNotificationController::viewForHeaderInSection(ui::TableView& tableView,
                                                                 int section)
{
    // The title is built again here for the shared header builder; a missing title becomes an
    // empty string.
    return settings::sectionHeaderView(
        tableView, titleForHeaderInSection(tableView, section).value_or(std::string()), 0);
}

ui::ViewRef CesuanNotificationController::viewForFooterInSection(ui::TableView&, int)
{
    // Each call makes a new footer with its own button, and a touch on that button opens the help
    // page.
    auto footer = std::make_shared<TableViewFooter>();
    footer->setText(zol::localize("应该设置在什么时间"));
    footer->button()->addTarget(self(), &CesuanNotificationController::userHelp,
                                ui::kControlEventTouchUpInside);
    return footer;
}

std::optional<double> CesuanNotificationController::heightForFooterInSection(ui::TableView&, int)
{
    // Every section's footer has the same fixed height of 40 points.
    return kFooterHeight;
}
