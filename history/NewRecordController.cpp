/*
 * Runs the one-day record form: a page switch chooses between basal temperature with cervical
 * mucus grade, and three intimacy switches. The form's values live in member fields and in the
 * switches themselves, and each table cell is rebuilt from them whenever an action, a picker OK or
 * a server reply calls reloadData. viewDidLoad wires the controls and asks the server for the day;
 * requestForDay fills the fields from the reply, and confirmEdit sends them all back in one post.
 * The picker sheets answer through a notification that confirmPicker filters to the sheet this
 * screen opened last.
 */
#include "history/NewRecordController.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSNumber+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Notification.h"
#include "framework/RoundSwitch.h"
#include "framework/TabbarNavigationController.h"
#include "framework/TableViewFooter.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/HistoryRequest.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/SegmentedControl.h"
#include "uikit/TableViewCell.h"

namespace {

// Shared by the three switches and the unit control, so they all sit at the same right-hand spot
// of their cells.
const ui::Rect kControlFrame(210, 7, 80, 30);
// Placed just left of the unit control on the temperature row.
const ui::Rect kDegreeButtonFrame(115, 7, 80, 30);
const ui::Rect kFunctionFrame(0, 0, 320, 35);
constexpr const char* kBodyCell = "bodyFeatureCell";
constexpr const char* kSexCell = "sexMomentCell";
constexpr const char* kOfflineText = "联网失败，请检查网络设置";
constexpr double kFooterHeight = 36;
// The temperature wheels open on 36.50 °C or 96.50 °F.
constexpr int kIntegerStartRow = 1;
// Index into the ".00" to ".99" list, so row 50 reads ".50"; with integer row 1 ("36" or "96") the
// wheels open on the values named above.
constexpr int kDecimalStartRow = 50;
// Highest grade accepted from the server. 0 means no grade and 1 to 5 index kGrades one-based.
constexpr int kHighestGrade = 5;
// kIntimacyBit | kCondomBit | kPillBit, the largest intimacy value the switches can show.
constexpr int kAllIntimacyBits = 7;

constexpr const char* kGrades[] = {"干（未受孕）", "粘稠状（未受孕）", "奶油色状（可能受孕）",
                                   "蛋清状（很容易受孕）", "稀薄（已受孕）"};

// The interface file: the day's date under the page switch, and the form under it.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    // Built in code and registered as the nib builder, so loading kNibName gives this view tree.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    auto dateLabel = std::make_shared<ui::Label>(ui::Rect(0, 40, 320, 30));
    dateLabel->setTextAlignment(ui::TextAlignment::Center);
    dateLabel->setBackgroundColor(ui::Color::clearColor());
    dateLabel->setFont(ui::Font::boldSystemFont(16));
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 72, 320, Utility::viewHeight() - 72),
                                                 ui::TableViewStyle::Grouped);
    table->setBackgroundColor(ui::Color::clearColor());
    view->addSubview(dateLabel);
    view->addSubview(table);
    // The outlets and table callbacks are wired only when the owner really is this screen; any
    // other owner just gets the bare view.
    if (auto screen = std::dynamic_pointer_cast<NewRecordController>(owner)) {
        screen->setView(view);
        screen->setDateLabel(dateLabel);
        screen->setTv(table);
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    }
    return ui::Nib::Objects{view};
}

// The comma expression runs the registration during static initialisation, before any controller
// can load the nib.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(NewRecordController::kNibName, buildInterface), true);

// Takes a control out of where it was and puts it on the cell itself.
void putOn(ui::TableViewCell& cell, const ui::ViewRef& control)
{
    // Detaching first lets one shared control move between reused cells without being on two of
    // them at once.
    control->removeFromSuperview();
    cell.addSubview(control);
}

} // namespace

NewRecordController::NewRecordController() : NewRecordController(std::string(kNibName)) {}

NewRecordController::NewRecordController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    // Each switch is its own instance and keeps its state across reloads, so the switches
    // themselves are the form's intimacy data.
    m_sexSwitch = newSwtich();
    m_condomSwitch = newSwtich();
    m_medicineSwitch = newSwtich();
    m_degreeSegmentedControl = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{zol::localize("°T"), zol::localize("°C")});
    m_degreeSegmentedControl->setFrame(kControlFrame);
    // The form opens in Celsius; m_temperature is always read in whichever unit this control
    // shows.
    m_degreeSegmentedControl->setSelectedSegmentIndex(kCelsius);
    for (const char* grade : kGrades)
        m_nianYeOptions.push_back(zol::localize(grade));
    m_degreeButton = std::make_shared<ui::Button>(kDegreeButtonFrame, ui::ButtonType::RoundedRect);
    // Bordered, so that the place of a temperature not given yet can be seen and tapped.
    m_degreeButton->layer()->setBorderWidth(1);
    m_degreeButton->layer()->setBorderColor(ui::Color::white(0.75));
    m_degreeButton->layer()->setCornerRadius(4);
    // No shared pointer exists yet while the screen is being made: the observer holds it by
    // address and goes in the destructor; the sheets post on the main thread.
    m_pickerObserver = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(ZolToolbarPickerController::kFormNotification), nullptr,
        [this](const ns::Notification& notification) {
            ns::assertMainThread();
            // Holds a strong reference for the length of the call, so the screen cannot be
            // destroyed while confirmPicker runs.
            auto keep = sharedController();
            confirmPicker(notification);
        });
}

NewRecordController::~NewRecordController()
{
    // Removing the observer here is required because the block captures a raw this.
    ns::NotificationCenter::defaultCenter().removeObserver(m_pickerObserver);
}

std::shared_ptr<NewRecordController> NewRecordController::self() const
{
    // Safe as a static cast because sharedController returns this object.
    return std::static_pointer_cast<NewRecordController>(sharedController());
}

std::shared_ptr<RoundSwitch> NewRecordController::newSwtich()
{
    auto made = RoundSwitch::initWithFrame(kControlFrame);
    made->setOffText(zol::localize("否"));
    made->setOnText(zol::localize("是"));
    made->setOnTintColor(ui::Color::white(0.6));
    return made;
}

int64_t NewRecordController::page() const
{
    // Before viewDidLoad creates the page switch, the form answers as the body-signs page.
    return m_functionControl ? m_functionControl->selectedSegmentIndex() : kBodySignsPage;
}

// Life cycle.

void NewRecordController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    const auto screen = self();
    // Targets are added here rather than in the constructor because self() needs the shared
    // pointer, which is not yet available during construction.
    m_sexSwitch->addTarget(screen, &NewRecordController::sexSwitchChanged,
                           ui::kControlEventValueChanged);
    m_degreeSegmentedControl->addTarget(screen, &NewRecordController::degreeSwitchChanged,
                                        ui::kControlEventValueChanged);
    m_degreeButton->addTarget(screen, &NewRecordController::showDegreePicker,
                              ui::kControlEventTouchUpInside);

    setNavigationTitle(zol::localize("编辑"));
    additions::addLeftBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize("取消"),
                        action<NewRecordController>(&NewRecordController::cancel)));
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize("确定"),
                        action<NewRecordController>(&NewRecordController::confirmEdit)));
    // Left blank when the opener has set no date.
    if (m_dateLabel && m_date)
        m_dateLabel->setText(zol::formatTo(*m_date, zol::localize("yyyy年MM月dd日")));
    m_functionControl = std::make_shared<BrimolaSegmentedControl>(
        kFunctionFrame, std::vector<std::string>{zol::localize("体征"), zol::localize("亲密时刻")});
    m_functionControl->setDelegate(
        std::static_pointer_cast<BrimolaSegmentedControlDelegate>(screen));
    m_functionControl->addShadow();
    view()->addSubview(m_functionControl);
    const ui::ImageRef stripes = ui::Image::named("stripe_bg");
    // Falls back to plain white when the stripe image is missing.
    view()->setBackgroundColor(stripes ? ui::Color::pattern(stripes) : ui::Color::whiteColor());
    ns::log("screenshot -once NewRecordController.png");
    // Without a date nothing is requested, and the form starts empty.
    if (m_date)
        requestForDay(*m_date);
}

// Actions.

void NewRecordController::brimolaSegmentedControlValueChanged(BrimolaSegmentedControl&)
{
    // The row count and cells both depend on page(), so a full reload is needed.
    if (m_tv)
        m_tv->reloadData();
}

void NewRecordController::sexSwitchChanged(ui::Control&)
{
    // Only the rows change: the hidden condom switch keeps its state and is saved as it is.
    if (m_tv)
        m_tv->reloadData();
}

void NewRecordController::degreeSwitchChanged(ui::Control&)
{
    // Converts in place so the value keeps matching the unit shown. For example, 36.5 °C becomes
    // about 97.7 °F when the user switches to °F, and becomes 36.5 again on the way back. An
    // absent temperature stays absent.
    if (!m_temperature.isAbsent()) {
        m_temperature = m_degreeSegmentedControl->selectedSegmentIndex() == kCelsius
                            ? zol::fahrenheitToCelsius(m_temperature)
                            : zol::celsiusToFahrenheit(m_temperature);
    }
    if (m_tv)
        m_tv->reloadData();
}

void NewRecordController::leave()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Only the tab-bar navigation controller hid its bar for this screen, so only it gets the bar
    // back.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    navigation->popViewControllerAnimated(true);
}

void NewRecordController::cancel()
{
    leave();
}

int32_t NewRecordController::hasSexValue() const
{
    // Adds one bit per switch, e.g. intimacy and pill on gives 1 + 4 = 5, and condom alone gives 2
    // even while its row is hidden.
    return (m_sexSwitch->isOn() ? kIntimacyBit : 0) + (m_condomSwitch->isOn() ? kCondomBit : 0) +
           (m_medicineSwitch->isOn() ? kPillBit : 0);
}

void NewRecordController::setupSwitchByHasSexValue(int32_t value)
{
    // For the range 0 to 7 that the callers allow, ">= 4" is the same as testing the pill bit.
    if (value >= kPillBit)
        m_medicineSwitch->setOn(true);
    if (value & kCondomBit)
        m_condomSwitch->setOn(true);
    if (value & kIntimacyBit)
        m_sexSwitch->setOn(true);
}

std::string NewRecordController::temperatureText(const ns::Value& temperature)
{
    if (temperature.isAbsent())
        return "";
    // The shortest text the value's own precision gives: 37, 36.5, 97.7.
    char text[32];
    const double value = temperature.doubleValue();
    // A value that survives a float round-trip is printed to 7 significant digits, which drops
    // float noise; anything else gets 15 digits. For example, 36.5 is exact as a float and prints
    // as "36.5" through "%.7g".
    const int digits = value == static_cast<double>(static_cast<float>(value)) ? 7 : 15;
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

void NewRecordController::requestForDay(ns::Date date)
{
    const int month = zol::monthValue(date);
    const int year = zol::yearValue(date);
    const int dayOfMonth = zol::dayValue(date);
    // Cleared before posting and set again by either callback, so dayAnswered tells whether this
    // request has finished.
    m_dayAnswered = false;
    history::post<NewRecordController>(
        self(), kDayPath,
        [month, year, dayOfMonth](ns::Dictionary& parameters) {
            history::addMonth(parameters, year, month);
            // The day of the month goes as a separate string; year and month go through addMonth.
            parameters.set("date", ns::format("%d", dayOfMonth));
        },
        "symptom by date",
        [](NewRecordController& screen, const ns::Value& reply) {
            screen.m_dayAnswered = true;
            const ns::Dictionary* dictionary = history::accepted(reply);
            // A rejected reply or a missing "symptom" leaves the form as it is, with no alert.
            const ns::Value symptom = dictionary ? dictionary->get("symptom") : ns::Value();
            const ns::Dictionary* values = symptom.ifDictionary();
            if (!values)
                return;
            // A nil temperature keeps whatever is already shown. Any number is stored as a double
            // in the current unit field, with no conversion.
            if (const ns::Value temperature = values->get("temperature"); !temperature.isNil())
                screen.m_temperature = ns::Value(temperature.doubleValue());
            const int64_t grade = values->get("cervical_mucus").integerValue();
            // An out-of-range grade, e.g. 9, is read as 0, meaning no grade.
            screen.m_nianYeOption =
                grade >= 0 && grade <= kHighestGrade ? static_cast<uint32_t>(grade) : 0;
            // A value outside the bit set (the calendars' codes are inside it) turns nothing on.
            const int64_t intimacy = values->get("has_sex").integerValue();
            // Switches are only ever turned on here, so a reply cannot clear one the user has
            // already set.
            if (intimacy >= 0 && intimacy <= kAllIntimacyBits)
                screen.setupSwitchByHasSexValue(static_cast<int32_t>(intimacy));
            if (screen.m_tv)
                screen.m_tv->reloadData();
        },
        [](NewRecordController& screen, const ns::Error&) {
            screen.m_dayAnswered = true;
            screen.alertWithMsg(zol::localize(kOfflineText));
        });
}

void NewRecordController::confirmEdit()
{
    showMessageWithSpinner("");
    // Without a date, an empty record_date is sent.
    const std::string recordDate = m_date ? zol::formatTo(*m_date, "yyyy-MM-dd") : std::string();
    std::optional<std::string> temperature;
    if (!m_temperature.isAbsent()) {
        // The server is always sent Celsius. When °F is shown, 97.7 is converted back before
        // formatting, and an absent temperature leaves the key out entirely.
        const bool fahrenheit = m_degreeSegmentedControl->selectedSegmentIndex() == kFahrenheit;
        temperature =
            temperatureText(fahrenheit ? zol::fahrenheitToCelsius(m_temperature) : m_temperature);
    }
    // Captured now, so later edits on the screen do not change a save already in flight.
    const int32_t intimacy = hasSexValue();
    const uint32_t grade = m_nianYeOption;
    history::post<NewRecordController>(
        self(), kUploadPath,
        [recordDate, temperature, intimacy, grade](ns::Dictionary& parameters) {
            parameters.set("record_date", recordDate);
            if (temperature)
                parameters.set("temperature", *temperature);
            parameters.set("has_sex", ns::format("%d", intimacy));
            parameters.set("cervical_mucus", ns::format("%d", static_cast<int>(grade)));
        },
        "upload symptom",
        [](NewRecordController& screen, const ns::Value& reply) {
            screen.dismissHud();
            // A rejected reply only hides the HUD. The screen stays open, and neither the delegate
            // nor an alert is involved.
            if (!history::accepted(reply))
                return;
            // The opener is told before the screen pops; if it is already gone, only the pop
            // happens.
            if (auto delegate = screen.m_delegate.lock())
                delegate->refresh();
            screen.leave();
        },
        [](NewRecordController& screen, const ns::Error&) {
            screen.dismissHud();
            screen.alertWithMsg(zol::localize(kOfflineText));
        });
}

// Pickers.

void NewRecordController::showSheet(const std::shared_ptr<ui::PickerView>& picker,
                                    const char* title)
{
    const auto screen = self();
    // Setting the data source before the sheet is shown lets the callers' selectRow calls find
    // rows.
    picker->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(screen));
    picker->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(screen));
    picker->setShowsSelectionIndicator(true);
    // The previous sheet is taken off screen, and m_currentSheet is replaced, so an OK from the
    // old sheet no longer passes confirmPicker's check.
    if (m_currentSheet && m_currentSheet->isViewLoaded())
        m_currentSheet->view()->removeFromSuperview();
    m_currentSheet = ZolToolbarPickerController::initIconToolBarWithContentView(picker);
    view()->addSubview(m_currentSheet->view());
    m_currentSheet->setToolbarTitle(zol::localize(title));
}

void NewRecordController::showDegreePicker()
{
    // confirmPicker tests the mucus picker first, so it must be cleared for this sheet's OK to be
    // read as a temperature.
    m_nianYePicker.reset();
    // Rebuilt on every opening because the integer range depends on the unit selected right now.
    m_temperatureDecimals.clear();
    for (int hundredths = 0; hundredths < 100; ++hundredths)
        m_temperatureDecimals.push_back(ns::format(".%02d", hundredths));
    m_temperatureIntegers.clear();
    const bool celsius = m_degreeSegmentedControl->selectedSegmentIndex() == kCelsius;
    // Celsius gives 35 to 40 (six rows), Fahrenheit gives 95 to 104 (ten rows).
    for (int degree = celsius ? 35 : 95; degree <= (celsius ? 40 : 104); ++degree)
        m_temperatureIntegers.push_back(std::to_string(degree));
    m_temperaturePicker = std::make_shared<ui::PickerView>();
    showSheet(m_temperaturePicker, "基础体温");
    // Row 1 of component 0 and row 50 of component 1 give "36" + ".50", or "96" + ".50" in
    // Fahrenheit.
    m_temperaturePicker->selectRow(kIntegerStartRow, 0, false);
    m_temperaturePicker->selectRow(kDecimalStartRow, 1, false);
}

void NewRecordController::confirmPicker(const ns::Notification& notification)
{
    // Only the OK of the sheet this screen opened.
    if (!m_currentSheet || notification.object() != m_currentSheet)
        return;
    // Row 0 of the mucus wheel is grade 1, matching the one-based m_nianYeOption.
    if (m_nianYePicker) {
        m_nianYeOption = static_cast<uint32_t>(m_nianYePicker->selectedRowInComponent(0) + 1);
    } else if (m_temperaturePicker) {
        const int integer = m_temperaturePicker->selectedRowInComponent(0);
        const int decimal = m_temperaturePicker->selectedRowInComponent(1);
        // A wheel with no selection (−1) or a row outside the lists leaves the temperature
        // unchanged.
        if (integer >= 0 && decimal >= 0 &&
            integer < static_cast<int>(m_temperatureIntegers.size()) &&
            decimal < static_cast<int>(m_temperatureDecimals.size())) {
            // The two row titles are joined and parsed, e.g. "37" + ".25" gives 37.25, in the unit
            // currently shown.
            m_temperature =
                ns::Value(std::stod(m_temperatureIntegers[static_cast<size_t>(integer)] +
                                    m_temperatureDecimals[static_cast<size_t>(decimal)]));
        }
    }
    if (m_tv)
        m_tv->reloadData();
}

int NewRecordController::numberOfComponentsInPickerView(ui::PickerView& picker)
{
    // Pickers are told apart by address: the temperature picker has two wheels, and any other
    // picker has one mucus wheel.
    return &picker == m_temperaturePicker.get() ? 2 : 1;
}

int NewRecordController::numberOfRowsInComponent(ui::PickerView& picker, int component)
{
    if (&picker == m_temperaturePicker.get())
        return static_cast<int>(component == 0 ? m_temperatureIntegers.size()
                                               : m_temperatureDecimals.size());
    return static_cast<int>(m_nianYeOptions.size());
}

std::optional<std::string> NewRecordController::titleForRow(ui::PickerView& picker, int row,
                                                            int component)
{
    const std::vector<std::string>& titles =
        &picker == m_temperaturePicker.get()
            ? (component == 0 ? m_temperatureIntegers : m_temperatureDecimals)
            : m_nianYeOptions;
    // Rows outside the list get no title.
    if (row < 0 || row >= static_cast<int>(titles.size()))
        return std::nullopt;
    return titles[static_cast<size_t>(row)];
}

// The form.

int NewRecordController::numberOfRowsInSection(ui::TableView&, int)
{
    // The condom row exists only on the intimacy page with intimacy on. That gives 3 rows there
    // and 2 everywhere else.
    return page() == kIntimacyPage && m_sexSwitch->isOn() ? 3 : 2;
}

std::shared_ptr<ui::TableViewCell>
NewRecordController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    auto cell = page() == kIntimacyPage
                    ? sexMomentCellForRowAtIndexPath(tableView, indexPath.row)
                    : bodyFeatureCellForRowAtIndexPath(tableView, indexPath.row);
    // Applied after the page-specific setup so the shared styling covers both kinds of cell.
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::shared_ptr<ui::TableViewCell>
NewRecordController::bodyFeatureCellForRowAtIndexPath(ui::TableView& tableView, int row)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kBodyCell);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kBodyCell);
    // A reused cell may carry the other row's controls.
    for (const ui::ViewRef& control :
         {ui::ViewRef(m_degreeSegmentedControl), ui::ViewRef(m_degreeButton)}) {
        // Only controls sitting on this cell are removed. Those on another cell are left for putOn
        // to move.
        if (control->superview() == cell)
            control->removeFromSuperview();
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    // Cleared so a reused mucus cell does not keep its grade on the temperature row.
    cell->detailTextLabel()->setText("");
    if (row == 0) {
        cell->textLabel()->setText(zol::localize("基础体温"));
        putOn(*cell, m_degreeSegmentedControl);
        putOn(*cell, m_degreeButton);
        // An absent temperature gives an empty title; the border set in the constructor still
        // shows the tap target.
        m_degreeButton->setTitle(temperatureText(m_temperature), ui::kControlStateNormal);
    } else {
        cell->textLabel()->setText(zol::localize("宫颈粘液"));
        // Grade 0, or any value beyond the list, shows no detail text.
        if (m_nianYeOption != 0 && m_nianYeOption <= m_nianYeOptions.size())
            cell->detailTextLabel()->setText(m_nianYeOptions[m_nianYeOption - 1]);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell>
NewRecordController::sexMomentCellForRowAtIndexPath(ui::TableView& tableView, int row)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kSexCell);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSexCell);
    // A reused cell may carry another row's switch.
    for (const auto& control : {m_sexSwitch, m_condomSwitch, m_medicineSwitch}) {
        if (control->superview() == cell)
            control->removeFromSuperview();
    }
    if (row == 0) {
        cell->textLabel()->setText(zol::localize("亲密时刻"));
        putOn(*cell, m_sexSwitch);
    } else if (row == 1 && m_sexSwitch->isOn()) {
        cell->textLabel()->setText(zol::localize("避孕套"));
        putOn(*cell, m_condomSwitch);
    } else {
        cell->textLabel()->setText(zol::localize("避孕药"));
        putOn(*cell, m_medicineSwitch);
    }
    return cell;
}

ui::ViewRef NewRecordController::viewForFooterInSection(ui::TableView&, int)
{
    auto footer = std::make_shared<TableViewFooter>();
    // The footer text follows the page shown.
    footer->setText(zol::localize(page() == kIntimacyPage ? "如何帮助我怀孕" : "为什么要记录这些"));
    return footer;
}

std::optional<double> NewRecordController::heightForFooterInSection(ui::TableView&, int)
{
    return kFooterHeight;
}

void NewRecordController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // Only the mucus row opens a sheet; the temperature row opens its picker through the button.
    if (page() != kBodySignsPage || indexPath.row != 1)
        return;
    // Cleared so that a stale temperature picker cannot answer the new sheet's wheel count or
    // rows.
    m_temperaturePicker.reset();
    m_nianYePicker = std::make_shared<ui::PickerView>();
    showSheet(m_nianYePicker, "宫颈粘液");
}
