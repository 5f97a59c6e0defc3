#pragma once

// The period questionnaire: a grouped table of four questions (is she in her period today, how
// long her periods last, how long her cycles are, on which day the current or latest period
// started), each answered in a slide-up picker sheet (a wheel, or a month calendar bounded by
// the earlier answers). It only collects and shows the answers and holds an upload service;
// the screens built on it decide what to send: the registration questionnaire, the
// end-of-pregnancy form and the overdue-period interview with its month-by-month review.
//
// What a screen built on it relies on:
//   - the answers (values(), inMenstruation(), recentPeriod(), recentCycle(), recentStartDate())
//     and the table tv() inside backgroundScroll(), made by viewDidLoad();
//   - the virtual hooks: subjects, the table and picker data source and delegate methods,
//     resetPickers, haveFilledAll, showDatePickerIfNeed, confirmPicker and the upload
//     callbacks;
//   - setCurrentController: the sheet stored there is the one whose OK reaches confirmPicker,
//     from the moment it is stored until it has closed (another screen's sheets never do). A
//     screen that shows a picker of its own stores its sheet there too (showPickerSheet does
//     it in one step);
//   - uploadDelegate(): the delegate to give upload services made in a constructor, before the
//     form is shared; it reaches this form's upload callbacks while the form lives.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UploadMenstruationService.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/ZolViewController.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace ns {
class Notification;
} // namespace ns

namespace ui {
class ScrollView;
} // namespace ui

class CalendarPickerView;
class UITableViewEx;
class ZolToolbarPickerController;

class MenstruationFormController : public ZolViewController,
                                   public UploadMenstruationServiceDelegate,
                                   public MCCalendarMonthViewDelegate,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::PickerViewDataSource,
                                   public ui::PickerViewDelegate {
    UI_CLASS(MenstruationFormController)

    /// The questions and answers, before localize.
    static constexpr const char* kInMenstruationQuestion = "今天在经期吗？";
    static constexpr const char* kPeriodQuestion = "行经天数";
    static constexpr const char* kCycleQuestion = "月经周期长度";
    static constexpr const char* kCurrentStartQuestion = "本次月经开始日期";
    static constexpr const char* kLastStartQuestion = "上一次月经开始日期";
    static constexpr const char* kInPeriodAnswer = "在";
    static constexpr const char* kNotInPeriodAnswer = "不在";
    static constexpr const char* kDateSheetTitle = "月经开始日期";
    /// The date format of a shown start date and the format of a shown day count.
    static constexpr const char* kDateFormat = "yyyy年MM月dd日";
    static constexpr const char* kDaysFormat = "%@天";

    /// The wheels: row r is r + the shortest length; the rows selected when a wheel opens.
    static constexpr int kShortestPeriod = 2;
    static constexpr int kPeriodRows = 9;
    static constexpr int kDefaultPeriodRow = 3;
    static constexpr int kShortestCycle = 15;
    static constexpr int kCycleRows = 46;
    static constexpr int kDefaultCycleRow = 13;
    static constexpr int kInMenstruationRows = 2;
    static constexpr int kDefaultInMenstruationRow = 1;
    static constexpr double kWheelWidth = 120;

    /// The state of a new cycle whose period is still running at the present moment, and of
    /// one whose period has ended.
    static constexpr int32_t kNewCycleRunningState = 0;
    static constexpr int32_t kNewCycleEndedState = 20;

    /// initWithNibName:bundle: without an interface file.
    MenstruationFormController();
    /// initWithNibName:bundle:: the answers empty, the upload service made.
    explicit MenstruationFormController(std::optional<std::string> nibName);
    ~MenstruationFormController() override;

    /// The screen base's set-up, then the scroll view and the question table in it.
    void viewDidLoad() override;

    /// The questions by section, localized; the fourth asks for this period's start while the
    /// answer to the first is "在", else for the last period's.
    virtual std::vector<std::vector<std::string>> subjects() const;

    // The table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Opens the picker of the tapped question (after resetPickers) and deselects the row.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// The table's content size once laid out.
    ui::Size preferredContentSize() const override;

    // Pickers.
    void showInMenstruationPicker();
    void showPeriodPicker();
    void showCyclePicker();
    /// The start-date calendar, bounded by the first three answers; "请按问题顺序填写" while one
    /// of them is missing.
    virtual void showDatePickerIfNeed();
    /// A calendar sheet from minDate to maxDate with maxDate's day selected.
    void showDatePickerWithMinDate(ns::Date minDate, ns::Date maxDate);
    /// A calendar sheet from the day after the stored record's last input to now, today
    /// selected.
    void showDatePicker();
    /// Shows monthView in a new sheet titled "月经开始日期".
    void showExistDatePicker();
    /// Forgets the three wheels and the calendar.
    virtual void resetPickers();
    /// Makes a sheet around the content, stores it as currentController, lays it over this
    /// screen and titles it (the title is localized here).
    std::shared_ptr<ZolToolbarPickerController> showPickerSheet(ui::ViewRef content,
                                                                std::string_view title);

    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    /// 9, 46 or 2 for the period, cycle and in-period wheels; 0 for any other picker.
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;
    std::optional<double> widthForComponent(ui::PickerView& picker, int component) override;
    /// The answer is read on the sheet's OK, not here.
    void didSelectRow(ui::PickerView&, int, int) override {}

    bool implements(Method method) const override;
    /// Keeps the tap inside the calendar's bounds.
    void calendarMonthViewDidSelectDate(MCCalendarMonthView& calendar, ns::Date date) override;
    /// The sheet follows the calendar's new height.
    void calendarMonthViewMonthDidChange(MCCalendarMonthView& calendar, ns::Date date,
                                         bool animated) override;
    /// The sheet's OK: stores the answer of the picker in use and reloads the table.
    virtual void confirmPicker(const ns::Notification& notification);

    // Answers and uploads.
    /// The start date, the cycle and the period are answered.
    virtual bool haveFilledAll() const;
    /// "请填写好这%d个问题，这样我们才能准确计算你的个人周期" with n, button "确定".
    void alertInputByQuestionNum(int n);
    /// The state a new cycle of the answers is sent with: kNewCycleRunningState while the
    /// present moment is earlier than the start + the period in whole 86,400-second days, else
    /// kNewCycleEndedState.
    int32_t newCycleState() const;

    void uploadService(UploadMenstruationService&, const ns::Dictionary&) override {}
    /// "error" in an alert.
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    using ZolViewController::showMessageWithSpinner;
    void showMessageWithSpinner(const std::optional<std::string>& message) override;
    void dismissHud() override;

    // Fields.
    /// The shown answers, keyed by the localized question: dates, numbers and texts.
    const ns::Dictionary& values() const { return m_values; }
    void setValues(ns::Dictionary values) { m_values = std::move(values); }
    /// 1 for "在", 0 for "不在", none while unanswered.
    const std::optional<int64_t>& inMenstruation() const { return m_inMenstruation; }
    void setInMenstruation(std::optional<int64_t> value) { m_inMenstruation = value; }
    const std::optional<int64_t>& recentPeriod() const { return m_recentPeriod; }
    void setRecentPeriod(std::optional<int64_t> days) { m_recentPeriod = days; }
    const std::optional<int64_t>& recentCycle() const { return m_recentCycle; }
    void setRecentCycle(std::optional<int64_t> days) { m_recentCycle = days; }
    /// The local midnight of the answered start day.
    const std::optional<ns::Date>& recentStartDate() const { return m_recentStartDate; }
    void setRecentStartDate(std::optional<ns::Date> date) { m_recentStartDate = date; }
    const std::shared_ptr<ui::PickerView>& cyclePicker() const { return m_cyclePicker; }
    void setCyclePicker(std::shared_ptr<ui::PickerView> picker)
    {
        m_cyclePicker = std::move(picker);
    }
    const std::shared_ptr<ui::PickerView>& bloodDurationPicker() const
    {
        return m_bloodDurationPicker;
    }
    void setBloodDurationPicker(std::shared_ptr<ui::PickerView> picker)
    {
        m_bloodDurationPicker = std::move(picker);
    }
    const std::shared_ptr<ui::PickerView>& inMenstruationPicker() const
    {
        return m_inMenstruationPicker;
    }
    void setInMenstruationPicker(std::shared_ptr<ui::PickerView> picker)
    {
        m_inMenstruationPicker = std::move(picker);
    }
    const std::shared_ptr<CalendarPickerView>& monthView() const { return m_monthView; }
    void setMonthView(std::shared_ptr<CalendarPickerView> calendar)
    {
        m_monthView = std::move(calendar);
    }
    const std::shared_ptr<ZolToolbarPickerController>& currentController() const
    {
        return m_currentController;
    }
    /// Stores the sheet and listens to its OK until it closes (see the top of this header).
    void setCurrentController(std::shared_ptr<ZolToolbarPickerController> sheet);
    const std::shared_ptr<UploadMenstruationService>& uploadMenService() const
    {
        return m_uploadMenService;
    }
    void setUploadMenService(std::shared_ptr<UploadMenstruationService> service)
    {
        m_uploadMenService = std::move(service);
    }
    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }
    void setTv(std::shared_ptr<UITableViewEx> table) { m_tv = std::move(table); }
    const std::shared_ptr<ui::ScrollView>& backgroundScroll() const { return m_backgroundScroll; }
    void setBackgroundScroll(std::shared_ptr<ui::ScrollView> scroll)
    {
        m_backgroundScroll = std::move(scroll);
    }

protected:
    /// The delegate for upload services made before the form is shared (in a constructor).
    std::weak_ptr<UploadMenstruationServiceDelegate> uploadDelegate() const;
    /// A reused or new "MyCell" of the subtitle style with the question, its answer under it,
    /// the accessory and the common cell styling.
    static std::shared_ptr<ui::TableViewCell> answerCell(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath,
                                                         const std::string& question,
                                                         const std::string& answer,
                                                         ui::TableViewCellAccessoryType accessory);
    /// A wheel with this form as its delegate and data source, in the app's wheel look; keep it
    /// in its field before selecting a row, so that the form knows its row count.
    std::shared_ptr<ui::PickerView> makeWheel();

private:
    class UploadRelay;

    std::shared_ptr<MenstruationFormController> self() const;
    void stopObservingSheet();

    ns::Dictionary m_values;
    std::optional<int64_t> m_inMenstruation;
    std::optional<int64_t> m_recentPeriod;
    std::optional<int64_t> m_recentCycle;
    std::optional<ns::Date> m_recentStartDate;
    std::shared_ptr<ui::PickerView> m_cyclePicker;
    std::shared_ptr<ui::PickerView> m_bloodDurationPicker;
    std::shared_ptr<ui::PickerView> m_inMenstruationPicker;
    std::shared_ptr<CalendarPickerView> m_monthView;
    std::shared_ptr<ZolToolbarPickerController> m_currentController;
    std::shared_ptr<UploadRelay> m_uploadRelay;
    std::shared_ptr<UploadMenstruationService> m_uploadMenService;
    std::shared_ptr<UITableViewEx> m_tv;
    std::shared_ptr<ui::ScrollView> m_backgroundScroll;
};
