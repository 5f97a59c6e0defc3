#pragma once

// The month calendar of one record item: the days the item was recorded carry its mark; a tap on
// a day up to today inside a known cycle marks or unmarks it (for intimacy, a pop-up chooses the
// protection), and the save sends every day of every month visited in one request. A success
// panel then offers to record another item or to see the graph. Cancelling drops every change.
// The record list pushes it for a row. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/MenstruationService.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "framework/MCCalendarMonthViewDataSource.h"
#include "framework/MCCalendarMonthViewDelegate.h"
#include "framework/ZolViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class IntimacyPopUp;
class RecordListViewController;
class UpdateSucceedView;

class RecordCalendarController : public ZolViewController,
                                 public MCCalendarMonthViewDelegate,
                                 public MCCalendarMonthViewDataSource {
    UI_CLASS(RecordCalendarController)

    static constexpr const char* kMonthPath = "/menstruation/get_one_symptom_by_month/";
    static constexpr const char* kUploadPath = "/menstruation/upload_one_symptom_multi/";
    /// The intimacy item's key, whose days take a protection instead of a yes.
    static constexpr const char* kIntimacyKey = "has_sex";

    RecordCalendarController();
    explicit RecordCalendarController(std::optional<std::string> nibName);
    ~RecordCalendarController() override;

    /// The calendar in the item's mark, the cancel and save items, this month's values.
    void viewDidLoad() override;
    /// The cancel item: the list says "取消记录"; nothing is saved.
    void backToPreScreen() override;
    void backToPresScreenWithoutMessage();
    /// The save item.
    void next();
    /// The success panel's "继续记录": back to the list.
    void onRecordOtherClicked();
    /// The success panel's "查看图表": the graph over the calendar.
    void onViewChartClicked();

    /// Whether the calendar date's day lies in one of the calendar's cycles.
    bool isDateInCycle(ns::Date date) const;
    /// The month's cycles and the item's values (a local date of the month).
    void requestForMonth(ns::Date date);
    /// Sends every day gathered, in date order; shows the success panel once the server took
    /// them.
    void uploadSymptom();
    /// The reload the timer runs once the calendar is still.
    void onReloadTimer();

    // The month calendar.
    std::vector<int> calendarMonthView(MCCalendarMonthView& monthView, ns::Date marksFromDate,
                                       ns::Date toDate) override;
    bool implements(Method) const override { return true; }
    void calendarMonthViewDidSelectDate(MCCalendarMonthView& monthView, ns::Date date) override;
    bool calendarMonthViewMonthShouldChange(MCCalendarMonthView&, ns::Date, bool) override
    {
        return true;
    }
    void calendarMonthViewMonthWillChange(MCCalendarMonthView& monthView, ns::Date month,
                                          bool animated) override;
    void calendarMonthViewMonthDidChange(MCCalendarMonthView& monthView, ns::Date date,
                                         bool animated) override;

    // The pop-up and the panel.
    void buildPopView();
    void setShadowText(std::string_view text);
    /// A choice: the day's value; the pop-up closes (nothing is sent before the save).
    void onPopButtonClicked(int tag);
    void onCancelClicked();
    void buildRecordSucceedView();

    // Set by the list before the push.
    const std::string& pageTitle() const { return m_pageTitle; }
    void setPageTitle(std::string title) { m_pageTitle = std::move(title); }
    const std::string& symptomName() const { return m_symptomName; }
    void setSymptomName(std::string name) { m_symptomName = std::move(name); }
    int32_t tag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }
    /// The list screen, held weakly.
    std::shared_ptr<RecordListViewController> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RecordListViewController> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // State.
    const std::shared_ptr<MCCalendarMonthView>& monthView() const { return m_monthView; }
    /// The values by day key, in date order: the server's as received, and the user's.
    const std::map<std::string, ns::Value>& historyDict() const { return m_historyDict; }
    const std::optional<ns::Date>& selectedDate() const { return m_selectedDate; }
    bool monthChanged() const { return m_monthChanged; }
    const MenArray& menstruationArray() const { return m_menstruationArray; }
    const std::shared_ptr<IntimacyPopUp>& popUp() const { return m_popUp; }
    const std::shared_ptr<UpdateSucceedView>& recordSucceedView() const
    {
        return m_recordSucceedView;
    }

private:
    std::shared_ptr<RecordCalendarController> self() const;
    bool isIntimacy() const;
    /// The day's value in this item's set (0 to 3 for intimacy, 0 or 1 else); 0 for another.
    int valueOf(const std::string& key) const;
    void showSucceedView();

    std::shared_ptr<MCCalendarMonthView> m_monthView;
    std::map<std::string, ns::Value> m_historyDict;
    std::optional<ns::Date> m_selectedDate;
    bool m_monthChanged = false;
    MenArray m_menstruationArray;
    std::string m_pageTitle;
    std::string m_symptomName;
    std::weak_ptr<RecordListViewController> m_delegate;
    std::shared_ptr<IntimacyPopUp> m_popUp;
    std::shared_ptr<UpdateSucceedView> m_recordSucceedView;
    int32_t m_tag = 0;
};
