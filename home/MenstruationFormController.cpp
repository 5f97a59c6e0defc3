/*
 * Implements the period questionnaire base: a question table inside a scroll view, where tapping a
 * row opens one picker sheet. The sheet's OK arrives as a notification filtered to that sheet.
 * confirmPicker then stores the answer both in m_values, keyed by the localized question, and in
 * the typed fields, and reloads the table. A wheel is told apart by comparing it with the stored
 * picker fields, so resetPickers runs before each sheet opens and leaves at most one picker alive.
 * The start-date calendar is bounded by the first three answers. Upload callbacks come through an
 * owned relay given to the service at construction, before the form can be shared.
 */
#include "home/MenstruationFormController.h"

#include <string>
#include <utility>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "framework/CalendarPickerView.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/AlertView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/ScrollView.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "MyCell";
// On the period wheel, row 3 shows "  5天" (3 + kShortestPeriod).
constexpr const char* kWheelRowFormat = "  %d天";
constexpr const char* kOrderAlert = "请按问题顺序填写";
constexpr const char* kQuestionCountAlert = "请填写好这%d个问题，这样我们才能准确计算你的个人周期";
constexpr const char* kAlertButton = "确定";
constexpr const char* kUploadError = "error";
constexpr const char* kLogDateFormat = "yyyy-MM-dd";
// The tab bar's height, left free under the scroll view.
constexpr double kBottomBarHeight = 44;
// Whole days of fixed length, used only by newCycleState; no calendar arithmetic.
constexpr double kSecondsPerDay = 86400;

} // namespace

// Reaches the form's upload callbacks from services made before the form was shared: the form
// owns the relay, so a service's weak reference to it ends with the form.
class MenstruationFormController::UploadRelay : public UploadMenstruationServiceDelegate {
public:
    // A plain reference is enough here: the form owns the relay, and the service holds the relay
    // only weakly, so the relay never outlives the form.
    explicit UploadRelay(MenstruationFormController& form) : m_form(form) {}

    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override
    {
        // Each callback takes a strong reference first, so the form survives even if the callback
        // drops its last other owner.
        auto keep = m_form.sharedController();
        m_form.uploadService(service, error);
    }
    void showMessageWithSpinner(const std::optional<std::string>& message) override
    {
        auto keep = m_form.sharedController();
        m_form.showMessageWithSpinner(message);
    }
    void dismissHud() override
    {
        auto keep = m_form.sharedController();
        m_form.dismissHud();
    }
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override
    {
        // The callback may end the form's screen; the form stays until it returns.
        auto keep = m_form.sharedController();
        m_form.uploadService(service, succeed);
    }

private:
    MenstruationFormController& m_form;
};

MenstruationFormController::MenstruationFormController() : MenstruationFormController(std::nullopt)
{}

// m_uploadRelay is declared before m_uploadMenService, so the relay already exists when
// uploadDelegate() is read for the service.
MenstruationFormController::MenstruationFormController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName)), m_uploadRelay(std::make_shared<UploadRelay>(*this)),
      m_uploadMenService(std::make_shared<UploadMenstruationService>(uploadDelegate()))
{}

MenstruationFormController::~MenstruationFormController() = default;

std::shared_ptr<MenstruationFormController> MenstruationFormController::self() const
{
    // Works only once the controller is owned by a shared pointer, so it cannot be used in a
    // constructor; that is why uploads go through the relay.
    return std::static_pointer_cast<MenstruationFormController>(sharedController());
}

std::weak_ptr<UploadMenstruationServiceDelegate> MenstruationFormController::uploadDelegate() const
{
    return m_uploadRelay;
}

void MenstruationFormController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    const ui::Rect bounds = view()->bounds();
    const double height = Utility::viewHeight();
    // viewDidLoad can run again; the old scroll view is removed before the new one replaces it.
    if (m_backgroundScroll)
        m_backgroundScroll->removeFromSuperview();
    m_backgroundScroll = std::make_shared<ui::ScrollView>(
        ui::Rect(bounds.origin.x, bounds.origin.y, bounds.size.width, height - kBottomBarHeight));
    m_backgroundScroll->setContentSize(ui::Size{bounds.size.width, height});
    m_backgroundScroll->setScrollEnabled(true);
    view()->addSubview(m_backgroundScroll);

    m_tv = std::make_shared<UITableViewEx>(bounds, ui::TableViewStyle::Grouped);
    const auto form = self();
    m_tv->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(form));
    m_tv->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(form));
    m_backgroundScroll->addSubview(m_tv);
}

std::vector<std::vector<std::string>> MenstruationFormController::subjects() const
{
    const ns::Value inPeriod = m_values.get(zol::localize(kInMenstruationQuestion));
    // The fourth question asks for the last period's start until the first answer is exactly the
    // localized kInPeriodAnswer.
    const bool inPeriodNow = inPeriod.stringValue() == zol::localize(kInPeriodAnswer);
    // One section of four rows; its order fixes the row order of the table.
    return {{zol::localize(kInMenstruationQuestion), zol::localize(kPeriodQuestion),
             zol::localize(kCycleQuestion),
             zol::localize(inPeriodNow ? kCurrentStartQuestion : kLastStartQuestion)}};
}

// The table.

int MenstruationFormController::numberOfSectionsInTableView(ui::TableView&)
{
    return static_cast<int>(subjects().size());
}

int MenstruationFormController::numberOfRowsInSection(ui::TableView&, int section)
{
    const auto sections = subjects();
    // A section outside the list gets zero rows instead of an out-of-range access.
    if (section < 0 || section >= static_cast<int>(sections.size()))
        return 0;
    return static_cast<int>(sections[static_cast<size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell>
MenstruationFormController::answerCell(ui::TableView& tableView, const ui::IndexPath& indexPath,
                                       const std::string& question, const std::string& answer,
                                       ui::TableViewCellAccessoryType accessory)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    cell->textLabel()->setText(question);
    cell->detailTextLabel()->setText(answer);
    cell->setAccessoryType(accessory);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::shared_ptr<ui::TableViewCell>
MenstruationFormController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath)
{
    const auto sections = subjects();
    const std::string question =
        sections.at(static_cast<size_t>(indexPath.section)).at(static_cast<size_t>(indexPath.row));
    const ns::Value answer = m_values.get(question);
    std::string detail;
    // The stored type picks the text: dates use kDateFormat, numbers use kDaysFormat, strings
    // appear as they are, and anything else leaves the detail empty.
    if (const ns::Date* date = answer.ifDate())
        detail = zol::formatTo(*date, zol::localize(kDateFormat));
    else if (answer.isNumber())
        detail = ns::format(zol::localize(kDaysFormat), answer.integerValue());
    else if (const std::string* text = answer.ifString())
        detail = *text;
    return answerCell(tableView, indexPath, question, detail,
                      ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void MenstruationFormController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath)
{
    // Clearing first leaves only the new picker set. Both the row-count lookup and confirmPicker's
    // else-if chain depend on that.
    resetPickers();
    const auto sections = subjects();
    const std::string question =
        sections.at(static_cast<size_t>(indexPath.section)).at(static_cast<size_t>(indexPath.row));
    if (question == zol::localize(kCycleQuestion))
        showCyclePicker();
    else if (question == zol::localize(kLastStartQuestion) ||
             question == zol::localize(kCurrentStartQuestion))
        showDatePickerIfNeed();
    else if (question == zol::localize(kPeriodQuestion))
        showPeriodPicker();
    else if (question == zol::localize(kInMenstruationQuestion))
        showInMenstruationPicker();
    // Deselected with animation whether or not a picker opened.
    tableView.deselectRowAtIndexPath(indexPath, true);
}

ui::Size MenstruationFormController::preferredContentSize() const
{
    if (!m_tv)
        return ZolViewController::preferredContentSize();
    // Laying out first makes contentSize reflect all rows.
    m_tv->layoutIfNeeded();
    return m_tv->contentSize();
}

// Pickers.

std::shared_ptr<ui::PickerView> MenstruationFormController::makeWheel()
{
    auto wheel = std::make_shared<ui::PickerView>();
    const auto form = self();
    wheel->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(form));
    wheel->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(form));
    wheel->setShowsSelectionIndicator(true);
    wheel->setBackgroundColor(Utility::pickerBackgroundColor());
    return wheel;
}

std::shared_ptr<ZolToolbarPickerController>
MenstruationFormController::showPickerSheet(ui::ViewRef content, std::string_view title)
{
    auto sheet = ZolToolbarPickerController::initIconToolBarWithContentView(std::move(content));
    // Stored before it is shown, so its OK is observed from the start.
    setCurrentController(sheet);
    view()->addSubview(sheet->view());
    sheet->setToolbarTitle(zol::localize(title));
    return sheet;
}

// Each wheel is kept before its row is selected: the form tells its row count by which wheel
// asks.

void MenstruationFormController::showInMenstruationPicker()
{
    m_inMenstruationPicker = makeWheel();
    // Opens on row 1, the "not in period" answer; the period wheel opens on row 3 (5 days) and the
    // cycle wheel on row 13 (28 days).
    m_inMenstruationPicker->selectRow(kDefaultInMenstruationRow, 0, false);
    showPickerSheet(m_inMenstruationPicker, kInMenstruationQuestion);
}

void MenstruationFormController::showPeriodPicker()
{
    m_bloodDurationPicker = makeWheel();
    m_bloodDurationPicker->selectRow(kDefaultPeriodRow, 0, false);
    showPickerSheet(m_bloodDurationPicker, kPeriodQuestion);
}

void MenstruationFormController::showCyclePicker()
{
    m_cyclePicker = makeWheel();
    m_cyclePicker->selectRow(kDefaultCycleRow, 0, false);
    showPickerSheet(m_cyclePicker, kCycleQuestion);
}

void MenstruationFormController::showDatePickerIfNeed()
{
    // Any of the first three answers missing gives the order alert and no calendar.
    if (!m_inMenstruation || !m_recentCycle || !m_recentPeriod) {
        alertWithMsg(zol::localize(kOrderAlert));
        return;
    }
    const ns::Date today = zol::todayMidnight();
    const int period = static_cast<int>(*m_recentPeriod);
    const int cycle = static_cast<int>(*m_recentCycle);
    // In period with a 5-day period, the range runs from today − 5 to today. Not in period with a
    // 28-day cycle, it runs from today − 28 to today − 5.
    if (*m_inMenstruation != 0)
        showDatePickerWithMinDate(zol::dateByAddingDay(today, -period), today);
    else
        showDatePickerWithMinDate(zol::dateByAddingDay(today, -cycle),
                                  zol::dateByAddingDay(today, -period));
}

void MenstruationFormController::showDatePickerWithMinDate(ns::Date minDate, ns::Date maxDate)
{
    m_monthView = CalendarPickerView::create(
        true, std::static_pointer_cast<MCCalendarMonthViewDelegate>(self()), minDate, maxDate);
    // The calendar opens on the latest allowed day.
    if (const auto latest = m_monthView->maxDate())
        m_monthView->selectDate(*latest);
    showExistDatePicker();
}

void MenstruationFormController::showDatePicker()
{
    // No bounds are passed here.
    m_monthView = CalendarPickerView::create(
        true, std::static_pointer_cast<MCCalendarMonthViewDelegate>(self()));
    showExistDatePicker();
    // Today is selected after the sheet's reload, so the selection is not forgotten. If the
    // conversion fails, nothing is selected.
    if (const auto today = CalendarPickerView::toCalendarDate(ns::Date::now()))
        m_monthView->selectDate(*today);
}

void MenstruationFormController::showExistDatePicker()
{
    showPickerSheet(m_monthView, kDateSheetTitle);
    // The reload forgets the selection; the selected day is shown again afterwards.
    const std::optional<ns::Date> selected = m_monthView->dateSelected();
    m_monthView->reload();
    if (selected)
        m_monthView->selectDate(*selected);
}

void MenstruationFormController::resetPickers()
{
    m_cyclePicker.reset();
    m_bloodDurationPicker.reset();
    m_inMenstruationPicker.reset();
    m_monthView.reset();
}

int MenstruationFormController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int MenstruationFormController::numberOfRowsInComponent(ui::PickerView& picker, int)
{
    // Picker identity, not content, decides which row count applies.
    if (&picker == m_bloodDurationPicker.get())
        return kPeriodRows;
    if (&picker == m_cyclePicker.get())
        return kCycleRows;
    if (&picker == m_inMenstruationPicker.get())
        return kInMenstruationRows;
    return 0;
}

std::optional<std::string> MenstruationFormController::titleForRow(ui::PickerView& picker, int row,
                                                                   int)
{
    if (&picker == m_bloodDurationPicker.get())
        return ns::format(zol::localize(kWheelRowFormat), row + kShortestPeriod);
    if (&picker == m_cyclePicker.get())
        return ns::format(zol::localize(kWheelRowFormat), row + kShortestCycle);
    if (&picker == m_inMenstruationPicker.get())
        return zol::localize(row == 0 ? kInPeriodAnswer : kNotInPeriodAnswer);
    return std::nullopt;
}

std::optional<double> MenstruationFormController::widthForComponent(ui::PickerView&, int)
{
    return kWheelWidth;
}

bool MenstruationFormController::implements(Method method) const
{
    // Only these two optional calendar callbacks are reported as implemented.
    return method == Method::DidSelectDate || method == Method::MonthDidChange;
}

void MenstruationFormController::calendarMonthViewDidSelectDate(MCCalendarMonthView& calendar,
                                                                ns::Date date)
{
    // The converted dates feed only the log lines; the clamp compares the calendar dates directly.
    const std::optional<ns::Date> localDay = CalendarPickerView::toNormalDate(date);
    const std::optional<ns::Date> earliest = CalendarPickerView::toNormalDate(calendar.minDate());
    ns::log("month view min date %@",
            earliest ? zol::formatTo(*earliest, kLogDateFormat) : std::string("(null)"));
    ns::log("selected date %@", localDay ? zol::formatTo(*localDay, kLogDateFormat) : "");
    // Both sides are calendar dates, so the comparison holds in every time zone.
    if (calendar.minDate() && date < *calendar.minDate())
        calendar.selectDate(*calendar.minDate());
    else if (calendar.maxDate() && date > *calendar.maxDate())
        calendar.selectDate(*calendar.maxDate());
}

void MenstruationFormController::calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date,
                                                                 bool)
{
    if (m_currentController)
        m_currentController->relayoutWithAnimation();
}

void MenstruationFormController::confirmPicker(const ns::Notification&)
{
    // The first non-null picker wins. Since resetPickers leaves only the one opened, that is the
    // picker in the sheet.
    if (m_bloodDurationPicker) {
        // Row 3 on the period wheel stores 5.
        m_recentPeriod = m_bloodDurationPicker->selectedRowInComponent(0) + kShortestPeriod;
        m_values.set(zol::localize(kPeriodQuestion), *m_recentPeriod);
    } else if (m_cyclePicker) {
        m_recentCycle = m_cyclePicker->selectedRowInComponent(0) + kShortestCycle;
        m_values.set(zol::localize(kCycleQuestion), *m_recentCycle);
    } else if (m_monthView && m_monthView->dateSelected()) {
        // Both start questions get the date, so whichever one subjects() shows has its answer.
        m_recentStartDate = CalendarPickerView::toNormalDate(m_monthView->dateSelected());
        m_values.set(zol::localize(kLastStartQuestion), *m_recentStartDate);
        m_values.set(zol::localize(kCurrentStartQuestion), *m_recentStartDate);
    } else if (m_inMenstruationPicker) {
        const bool inPeriod = m_inMenstruationPicker->selectedRowInComponent(0) == 0;
        m_inMenstruation = inPeriod ? 1 : 0;
        m_values.set(zol::localize(kInMenstruationQuestion),
                     zol::localize(inPeriod ? kInPeriodAnswer : kNotInPeriodAnswer));
        // The start date must be given again against the new answer (its question and range
        // may have changed); the date kept out of sight would otherwise still count as given.
        m_values.remove(zol::localize(kLastStartQuestion));
        m_values.remove(zol::localize(kCurrentStartQuestion));
        m_recentStartDate.reset();
    }
    if (m_tv)
        m_tv->reloadData();
}

void MenstruationFormController::setCurrentController(
    std::shared_ptr<ZolToolbarPickerController> sheet)
{
    // The previous sheet's observations are dropped first, so its OK can no longer reach
    // confirmPicker.
    stopObservingSheet();
    m_currentController = std::move(sheet);
    if (!m_currentController)
        return;
    // Only this sheet's OK is an answer of this form, and only while it is open: other screens'
    // sheets post the same notification.
    auto& center = ns::NotificationCenter::defaultCenter();
    const auto form = self();
    // Filtered by sender: only m_currentController's OK calls confirmPicker.
    center.addObserver(form, &MenstruationFormController::confirmPicker,
                       ZolToolbarPickerController::kFormNotification, m_currentController);
    // The closure holds the form weakly, so the registration does not keep the form alive.
    std::weak_ptr<MenstruationFormController> weak = form;
    center.addObserver(form, ZolToolbarPickerController::kCancelledNotification,
                       m_currentController, [weak](const ns::Notification&) {
                           if (auto locked = weak.lock())
                               locked->stopObservingSheet();
                       });
}

void MenstruationFormController::stopObservingSheet()
{
    if (!m_currentController)
        return;
    auto& center = ns::NotificationCenter::defaultCenter();
    // Removes every observation of this form tied to the current sheet, whatever the notification
    // name.
    center.removeObserver(this, std::nullopt, m_currentController);
}

// Answers and uploads.

bool MenstruationFormController::haveFilledAll() const
{
    // The in-period answer is not required here.
    return m_recentStartDate && m_recentCycle && m_recentPeriod;
}

void MenstruationFormController::alertInputByQuestionNum(int n)
{
    auto alert = std::make_shared<ui::AlertView>(
        "", ns::format(zol::localize(kQuestionCountAlert), n),
        std::weak_ptr<ui::AlertViewDelegate>(), zol::localize(kAlertButton));
    alert->show();
}

int32_t MenstruationFormController::newCycleState() const
{
    // Without a start date or a period, the state is kNewCycleEndedState.
    if (!m_recentStartDate || !m_recentPeriod)
        return kNewCycleEndedState;
    // A start at midnight with a 5-day period ends 432,000 seconds later. Before that moment the
    // state is 0, after it 20.
    const ns::Date periodEnd = m_recentStartDate->addingTimeInterval(
        static_cast<double>(*m_recentPeriod) * kSecondsPerDay);
    return ns::Date::now() < periodEnd ? kNewCycleRunningState : kNewCycleEndedState;
}

void MenstruationFormController::uploadService(UploadMenstruationService&,
                                               const std::optional<ns::Error>&)
{
    // The error's contents are ignored; only the localized "error" text is shown.
    alertWithMsg(zol::localize(kUploadError));
}

void MenstruationFormController::showMessageWithSpinner(const std::optional<std::string>& message)
{
    // A missing message becomes an empty string for the base spinner.
    ZolViewController::showMessageWithSpinner(message.value_or(std::string()));
}

void MenstruationFormController::dismissHud()
{
    ZolViewController::dismissHud();
}
