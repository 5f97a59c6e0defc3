#pragma once

// "设置提醒时间": the daily reminders of the four ovulation methods, each switched on or off and
// given a time of day in a slide-up time sheet. The screen keeps its own switches and times in
// eight user-defaults keys ("More_Temp_Remind_on", "More_Temp_Remind_Time", ...) and announces
// them on a save, one notification per method with the time (or "" when off), then
// "ScheduleOvulationNotification"; the hub below it turns those into the reminder keys and has
// the reminders rebuilt. Each switch change and each picked time is stored in the screen's keys
// at once, so the next visit shows it; only a save tells the hub, and leaving with the cancel
// button posts nothing. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/TableView.h"
#include "uikit/ViewController.h"

class ZolToolbarPickerController;

namespace ns {
class Notification;
} // namespace ns
namespace ui {
class Control;
class DatePicker;
class Label;
} // namespace ui

class RemindViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
    UI_CLASS(RemindViewController)

    static constexpr int kMethodCount = 4;
    /// The bar buttons' tags.
    static constexpr int kCancelTag = 0;
    static constexpr int kSaveTag = 1;

    RemindViewController();
    ~RemindViewController() override;

    void viewDidLoad() override;
    /// Keeps the table clear of the top bars.
    void viewDidLayoutSubviews() override;
    /// The rectangles, the section titles and the four switches from their keys.
    void initBaseViewData();
    /// The table; observes the time sheet's OK.
    void buildBaseView();
    /// The time picker and the sheet around it (built once, shown on each time row tap).
    void buildBaseViewController();
    void buildNewNavBar();
    /// Tag 1 writes the changes, posts the four times and the rebuild request, and leaves;
    /// tag 0 leaves; other tags do nothing.
    void returnBack(ui::Control& sender);
    /// Takes the picked time for the section whose time row was tapped last.
    void confirmPicker(const ns::Notification& notification);
    /// A switch: its tag is the section.
    void isRemindOnTime(ui::Control& sender);

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    /// Row 1 of a section opens the time sheet on that section's time.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// The section the time sheet edits (0 until a time row is tapped).
    int32_t time_Status() const { return m_timeStatus; }
    /// The switch of a section as the screen has it now.
    bool remindOn(int section) const;
    /// The time shown in a section ("HH:mm", or a default such as "8:54").
    std::string remindTime(int section) const;
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<ZolToolbarPickerController>& currentPickerController() const
    {
        return m_currentPickerController;
    }
    const std::shared_ptr<ui::DatePicker>& datePicker() const { return m_datePicker; }
    /// The time label of a section's second row (the one built last).
    std::shared_ptr<ui::Label> timeLabel(int section) const;

private:
    std::shared_ptr<RemindViewController> self() const;
    void showTimeSheet();

    ui::Rect m_tableViewRect;
    ui::Rect m_remindLbRect;
    ui::Rect m_isRemindRect;
    ui::Rect m_datePickerRect;
    int32_t m_timeStatus = 0;
    std::array<bool, kMethodCount> m_on{};
    std::array<std::string, kMethodCount> m_times;
    std::array<std::string, kMethodCount> m_titleArr;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ZolToolbarPickerController> m_currentPickerController;
    std::shared_ptr<ui::DatePicker> m_datePicker;
    std::array<std::weak_ptr<ui::Label>, kMethodCount> m_timeLabels;
};
