#pragma once

// The daily record screen ("记录"): a month at a time, what the user recorded day by day, drawn
// as the month charts over the month's cycle phases. A switch at the top turns between the body
// signs (temperature and cervical-mucus charts) and intimacy; each page keeps its own month. The
// pencil opens a day picker and then the day entry (NewRecordController) for the picked day;
// the bell opens the measuring-time reminders; a help cover explains each page until a month
// with records has come back for it. Nothing in the app opens it: it is a complete screen made by
// class name ("RecordController") and pushed on a tab's navigation stack. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "framework/BrimolaSegmentedControl.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/ZolViewController.h"
#include "history/NewRecordControllerDelegate.h"

namespace ui {
class Button;
class Control;
class Label;
} // namespace ui

class BrimolaSegmentedControl;
class CalendarPickerView;
class HasSexChartView;
class NianYeChartView;
class RecordHelpCover;
class TemperatureChartView;
class ZolToolbarPickerController;

class RecordController : public ZolViewController,
                         public MCCalendarMonthViewDelegate,
                         public BrimolaSegmentedControlDelegate,
                         public NewRecordControllerDelegate {
    UI_CLASS(RecordController)

    static constexpr const char* kMonthPath = "/menstruation/get_one_symptom_by_month/";
    static constexpr const char* kFailedText = "联网失败，请检查网络设置";
    static constexpr int64_t kBodyPage = 0;
    static constexpr int64_t kSexPage = 1;
    /// The classes it opens by name.
    static constexpr const char* kEntryClass = "NewRecordController";
    static constexpr const char* kHelpClass = "HelpController";
    static constexpr const char* kReminderClass = "CesuanNotificationController";

    RecordController();
    explicit RecordController(std::optional<std::string> nibName);
    ~RecordController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;

    /// The shown page's month one back or on, then refresh.
    void previousMonth(ui::Control& sender);
    void nextMonth(ui::Control& sender);
    /// Where both page containers sit: (0, 70).
    static ui::Point subViewOrigin() { return ui::Point{0, 70}; }

    /// Shows the selected page and asks for its month.
    void refresh() override;
    /// The same, turning the page with a curl once both help covers are done with.
    void refreshWithAnimaiton();
    void brimolaSegmentedControlValueChanged(BrimolaSegmentedControl& control) override;

    void requestForHasSex();
    void requestForTemperature();
    void requestForCervicalMucus();
    void refreshHasSexChart();
    void refreshTemperatureChart();
    void refreshNianYeChart();

    /// The day-phase dictionary of the date's month from the cycles, in their order.
    static ns::Dictionary menstruationDetailsRangeByDate(ns::Date date, const MenArray& cycles);
    /// The lists a day's intimacy bit set goes to: 0 none, 1 unprotected, 2 condom, 3 pill.
    static int intimacyListOf(int64_t value);
    /// The whole degrees the temperature grid runs between for the month's lowest and highest
    /// values: round(lo) - 1 (36 for lo < 1), round(hi) + 1 (37 for hi < 1).
    static std::pair<int32_t, int32_t> degreeRange(const std::vector<double>& temperatures);

    void addOrRemoveBodyFeaturehelpCover();
    void addOrRemoveSexHelpCover();
    void addBodyFeatureHelpCover();
    void addSexHelpCover();

    /// The day picker sheet.
    void newRecord();
    void calendarMonthViewDidSelectDate(MCCalendarMonthView& view, ns::Date date) override;
    void calendarMonthViewMonthDidChange(MCCalendarMonthView& view, ns::Date date,
                                         bool animated) override;
    bool implements(Method method) const override;
    /// The picker's OK: the day entry for the picked day.
    void confirmPicker(const ns::Notification& notification);

    void goToNotification();
    void goHelpScreenWithIndex(int64_t index);
    void temperatureHelp();
    void nianYeHelp();
    void hasSexHelp(ui::Control& sender);

    // Fields.
    ns::Date sexMomentDate() const { return m_sexMomentDate; }
    void setSexMomentDate(ns::Date date) { m_sexMomentDate = date; }
    ns::Date bodyFeatureDate() const { return m_bodyFeatureDate; }
    void setBodyFeatureDate(ns::Date date) { m_bodyFeatureDate = date; }
    const MenArray& menstruationArray() const { return m_menstruationArray; }
    const MenArray& nianYeMenstruationArray() const { return m_nianYeMenstruationArray; }
    const std::vector<ns::Date>& hasSexDateArray() const { return m_hasSexDateArray; }
    const std::vector<ns::Date>& condomDateArray() const { return m_condomDateArray; }
    const std::vector<ns::Date>& medicineDateArray() const { return m_medicineDateArray; }
    const std::vector<ns::Date>& nianYeDateArray() const { return m_nianYeDateArray; }
    const std::vector<double>& nianYeArray() const { return m_nianYeArray; }
    const std::vector<ns::Date>& temperatureDateArray() const { return m_temperatureDateArray; }
    const std::vector<double>& temperatureArray() const { return m_temperatureArray; }
    const std::shared_ptr<CalendarPickerView>& monthView() const { return m_monthView; }
    const std::shared_ptr<TemperatureChartView>& temperatureChartView() const
    {
        return m_temperatureChartView;
    }
    const std::shared_ptr<HasSexChartView>& hasSexChartView() const { return m_hasSexChartView; }
    const std::shared_ptr<NianYeChartView>& nianYeChartView() const { return m_nianYeChartView; }
    const std::shared_ptr<BrimolaSegmentedControl>& subjectSegmentedControl() const
    {
        return m_subjectSegmentedControl;
    }
    const std::shared_ptr<ui::View>& sexMomentView() const { return m_sexMomentView; }
    void setSexMomentView(std::shared_ptr<ui::View> view) { m_sexMomentView = std::move(view); }
    const std::shared_ptr<ui::View>& bodyFeatureView() const { return m_bodyFeatureView; }
    void setBodyFeatureView(std::shared_ptr<ui::View> view) { m_bodyFeatureView = std::move(view); }
    std::shared_ptr<ui::Label> dateLabel() const { return m_dateLabel.lock(); }
    void setDateLabel(const std::shared_ptr<ui::Label>& label) { m_dateLabel = label; }
    const std::shared_ptr<RecordHelpCover>& helpCoverView() const { return m_helpCoverView; }
    const std::shared_ptr<ZolToolbarPickerController>& pickerSheet() const { return m_pickerSheet; }

private:
    std::shared_ptr<RecordController> self() const;
    int64_t page() const;
    /// Posts the month request of `symptom` for the page date's month through the reply cache.
    void requestMonth(const char* symptom, const std::string& cacheKey, ns::Date month,
                      void (RecordController::*handle)(const ns::Dictionary& reply));
    void handleHasSex(const ns::Dictionary& reply);
    void handleTemperature(const ns::Dictionary& reply);
    void handleCervicalMucus(const ns::Dictionary& reply);
    /// Sets the page's help flag once a month with records came back, and takes the cover away.
    void markHelpShown(bool sexPage, const ns::Dictionary& reply);
    void removeHelpCover();
    void showMonthOf(ns::Date date);
    /// A screen made by class name, the tab bar hidden for it; null without a navigation
    /// controller or such a class.
    std::shared_ptr<ui::ViewController> pushByName(const char* className);
    /// A presented sheet stands over the tab bar: the screen is seen with the bar again after
    /// its day entry or its help, and the bar would hide the day picker's last weeks. Hides the
    /// bar while the sheet shows and brings it back when the sheet goes without a day picked.
    void coverTabBarWhileSheetShows();

    ns::Date m_sexMomentDate;
    ns::Date m_bodyFeatureDate;
    MenArray m_menstruationArray;
    MenArray m_nianYeMenstruationArray;
    std::vector<ns::Date> m_hasSexDateArray;
    std::vector<ns::Date> m_condomDateArray;
    std::vector<ns::Date> m_medicineDateArray;
    std::vector<ns::Date> m_nianYeDateArray;
    std::vector<double> m_nianYeArray;
    std::vector<ns::Date> m_temperatureDateArray;
    std::vector<double> m_temperatureArray;
    std::shared_ptr<CalendarPickerView> m_monthView;
    std::shared_ptr<TemperatureChartView> m_temperatureChartView;
    std::shared_ptr<HasSexChartView> m_hasSexChartView;
    std::shared_ptr<NianYeChartView> m_nianYeChartView;
    std::shared_ptr<BrimolaSegmentedControl> m_subjectSegmentedControl;
    std::shared_ptr<ui::View> m_sexMomentView;
    std::shared_ptr<ui::View> m_bodyFeatureView;
    std::weak_ptr<ui::Label> m_dateLabel;
    std::shared_ptr<RecordHelpCover> m_helpCoverView;
    std::shared_ptr<ZolToolbarPickerController> m_pickerSheet;
    ns::NotificationCenter::ObserverToken m_pickerObserver;
    ns::NotificationCenter::ObserverToken m_sheetClosedObserver;
    // The day picker's sheet hid the tab bar, which comes back when the sheet goes.
    bool m_tabBarCovered = false;
};
