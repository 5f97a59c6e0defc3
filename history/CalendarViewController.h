#pragma once

// The intimacy calendar page: one month, weeks from Sunday, coloured by the day types of the
// user's cycles, with one intimacy mark a day; a tap on a day up to today records an intimacy
// moment with its protection (chosen in a pop-up), or removes the mark. Every change goes to the
// server at once (a change the server does not take is undone and said), and a month's marks are
// fetched whenever it is shown; a legend explains the colours and marks.
//
// The history screen makes it by class name ("CalendarViewController", controllerInstance) for
// its first segment, sets itself as the page's parent and feeds the page's month calendar the
// cycles (CalendarViewControllerInterface); the page uses the parent's spinner and shows its
// segmented control (CalendarPageHost). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "framework/MCCalendarMonthViewDataSource.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/ZolViewController.h"
#include "history/CalendarViewControllerInterface.h"

namespace ns {
class Timer;
} // namespace ns

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class IntimacyPopUp;
class ProgressHUD;

class CalendarViewController : public ZolViewController,
                               public CalendarViewControllerInterface,
                               public MCCalendarMonthViewDelegate,
                               public MCCalendarMonthViewDataSource {
    UI_CLASS(CalendarViewController)

    static constexpr const char* kMonthPath = "/menstruation/get_all_symptom_data_by_month/";
    static constexpr const char* kUploadPath = "/menstruation/upload_symptom/";
    static constexpr const char* kStatusPath = "/menstruation/get_all_symptom_status_by_month/";
    /// The reply cache's key of a month's status: year, month.
    static constexpr const char* kStatusCacheKey = "get_all_user_symptom_status-%d-%d";
    /// The legend's frame.
    static inline const ui::Rect kLegendFrame{0, 309, 320, 100};

    /// The page as controllerInstance makes it (initWithNibName:bundle:: the title "日历").
    CalendarViewController();
    explicit CalendarViewController(std::optional<std::string> nibName);
    ~CalendarViewController() override;

    // CalendarViewControllerInterface.
    void setParent(std::weak_ptr<ZolViewController> parent) override { m_parent = parent; }
    std::shared_ptr<MCCalendarMonthView> monthView() const override { return m_monthView; }
    std::shared_ptr<ZolViewController> parent() const { return m_parent.lock(); }

    // Life cycle.
    /// The month calendar, the legend, the current cycle on the day of registration, the
    /// marks of this month, the pop-up.
    void viewDidLoad() override;
    /// Asks the parent to show its segmented control.
    void viewWillAppear(bool animated) override;
    /// Asks the presenting screen to take this one away.
    void backToPreScreen() override;
    unsigned long long supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

    // The month calendar.
    /// 50 marks from the grid's first day; a day without one gives 0.
    std::vector<int> calendarMonthView(MCCalendarMonthView& monthView, ns::Date marksFromDate,
                                       ns::Date toDate) override;
    bool implements(Method) const override { return true; }
    /// A day tap: the future refused, a mark removed, or the pop-up opened.
    void calendarMonthViewDidSelectDate(MCCalendarMonthView& monthView, ns::Date date) override;
    bool calendarMonthViewMonthShouldChange(MCCalendarMonthView&, ns::Date, bool) override
    {
        return true;
    }
    void calendarMonthViewMonthWillChange(MCCalendarMonthView& monthView, ns::Date month,
                                          bool animated) override;
    /// The new month's marks, the parent's spinner meanwhile.
    void calendarMonthViewMonthDidChange(MCCalendarMonthView& monthView, ns::Date date,
                                         bool animated) override;

    // Requests.
    /// The marks of the month of the date (a calendar date or any date of that day).
    void requestForIntimate(ns::Date date);
    /// The reload timer's action.
    void onIntimateTimer();
    /// Sends the day's code; when the server does not take it (or cannot be reached) the day
    /// goes back to `previous`, the code it held before the tap.
    void uploadSymptom(ns::Date date, int andSex, int previous);
    /// The month's cycles (the reply cache first), kept in menstruationArray.
    void requestForMonth(ns::Date date);
    void reloadCalendar();

    // The pop-up.
    void buildPopView();
    void setShadowText(std::string_view text);
    /// A choice: the day's mark, its upload and the message; the pop-up closes.
    void onPopButtonClicked(int tag);
    /// The pop-up closes; the calendar takes taps again.
    void onCancelClicked();

    // Properties.
    /// The marks, by day key.
    const std::map<std::string, int>& historyDict() const { return m_historyDict; }
    /// The last month reply's "symptom_data".
    const ns::Array& symptonDates() const { return m_symptonDates; }
    const MenArray& menstruationArray() const { return m_menstruationArray; }
    const std::optional<ns::Date>& selectedDate() const { return m_selectedDate; }
    bool monthChanged() const { return m_monthChanged; }
    bool isUpdated() const { return m_isUpdated; }
    const std::shared_ptr<IntimacyPopUp>& popUp() const { return m_popUp; }
    std::shared_ptr<ui::ImageView> shadowView() const;
    std::shared_ptr<ui::Label> dateLabel() const;
    std::shared_ptr<ui::Button> closeButton() const;

private:
    std::shared_ptr<CalendarViewController> self() const;
    /// Ends the spinners the page asked of its host for a month's marks, and nothing else: a
    /// message the host shows meanwhile (a failed history download) keeps its time.
    void dismissParentHud();
    /// The message on the page's own view.
    void say(const char* text, double seconds);

    std::shared_ptr<MCCalendarMonthView> m_monthView;
    ns::Array m_symptonDates;
    MenArray m_menstruationArray;
    std::optional<ns::Date> m_selectedDate;
    std::map<std::string, int> m_historyDict;
    std::shared_ptr<IntimacyPopUp> m_popUp;
    bool m_monthChanged = false;
    bool m_isUpdated = false;
    std::weak_ptr<ZolViewController> m_parent;
    std::vector<std::weak_ptr<ProgressHUD>> m_parentSpinners;
};
