#pragma once

// The pad-change reminder screen, "更换卫生巾提醒": a switch, the hour of the first reminder, the
// hour of the last one and the interval between them, each hour row opening a picker sheet laid
// over the screen. Every accepted change is stored at once (TowelNotificationSetting) and asks
// the home screen to rebuild the local reminders; a first hour after the last one, or a last
// hour before the first one, is refused with an alert. Built from its interface file (the table
// screens' themed table as `tv`); the default constructor gives that file, so the screen opens
// by class name. Pushed with the tab bar hidden. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TowelNotificationSetting.h"
#include "foundation/NotificationCenter.h"
#include "framework/ZolTableViewController.h"
#include "uikit/PickerView.h"

class RoundSwitch;
class ZolToolbarPickerController;

class SwitchTowelNotificationController : public ZolTableViewController,
                                          public ui::PickerViewDataSource,
                                          public ui::PickerViewDelegate {
    UI_CLASS(SwitchTowelNotificationController)

    /// The interface file of the screen.
    static constexpr const char* kNibName = "SwitchTowelNotificationController";
    /// The hours the hour sheets offer: row r is hour r + 7.
    static constexpr int64_t kFirstOfferedHour = 7;
    static constexpr int64_t kLastOfferedHour = 21;
    /// The intervals the interval sheet offers: row r is r + 2 hours.
    static constexpr int64_t kShortestInterval = 2;
    static constexpr int64_t kLongestInterval = 8;
    /// The rows of the table.
    enum Row : int { kSwitchRow, kStartRow, kEndRow, kIntervalRow, kRowCount };
    /// How long the switch's message and the update message stay.
    static constexpr double kSwitchMessageSeconds = 2;
    static constexpr double kUpdateMessageSeconds = 1;

    /// From the screen's interface file.
    SwitchTowelNotificationController();
    /// Observes the picker sheets' OK from here until the screen goes.
    explicit SwitchTowelNotificationController(std::optional<std::string> nibName);
    ~SwitchTowelNotificationController() override;

    /// Title, back button, the stored setting and the switch set to it (without a value-changed).
    void viewDidLoad() override;
    /// The tab bar back, and the screen popped.
    void backToPreScreen() override;
    /// The three row pickers forgotten.
    void resetPickers();

    // The table: the switch row and the three value rows, under the advice header.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    /// Rows 1 to 3 open their picker sheet; row 0 does nothing.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// The switch's value-changed: stores it; a real change rebuilds the reminders and says so.
    void switchChanged();
    /// A sheet's OK: applies the pick of the sheet last opened, when it is acceptable.
    void confirmPicker(const ns::Notification& notification);
    void alertWrongStartTime(int64_t hour);
    void alertWrongEndTime(int64_t hour);
    /// The rows of the sheets: "7:00" to "21:00", and "2小时" to "8小时".
    static std::vector<std::string> startTimeOptions();
    static std::vector<std::string> endTimeOptions();
    static std::vector<std::string> intervalOptions();
    /// Asks the home screen to rebuild every local reminder (it does so 1.5 s later, off the
    /// main thread); nothing without a home screen.
    void resetNotification();
    /// "正在开启提醒..." or "正在关闭提醒..." on the screen for 2 s.
    void showActionButtonMsg();

    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;

    /// The record being edited, read when the view loads.
    const TowelNotificationSetting& setting() const { return m_setting; }
    /// The picker of the sheet last opened, by row; null for the others.
    const std::shared_ptr<ui::PickerView>& startTimePicker() const { return m_startTimePicker; }
    const std::shared_ptr<ui::PickerView>& endTimePicker() const { return m_endTimePicker; }
    const std::shared_ptr<ui::PickerView>& intervalPicker() const { return m_intervalPicker; }
    const std::shared_ptr<RoundSwitch>& onoffswitch() const { return m_onoffswitch; }
    /// The sheet last opened, and its picker.
    const std::shared_ptr<ZolToolbarPickerController>& currentController() const
    {
        return m_currentController;
    }
    const std::shared_ptr<ui::PickerView>& currentPicker() const { return m_currentPicker; }

private:
    std::shared_ptr<SwitchTowelNotificationController> self() const;
    /// The advice header, its height fitted to its text.
    ui::ViewRef makeHeader(ui::TableView& tableView) const;
    /// The option list of the picker, built afresh; none for a picker of no row.
    std::optional<std::vector<std::string>> optionsOf(const ui::PickerView& picker) const;
    /// Stores the setting, asks for the rebuild and says it is updating.
    void saveAndUpdate();

    TowelNotificationSetting m_setting;
    std::shared_ptr<ui::PickerView> m_startTimePicker;
    std::shared_ptr<ui::PickerView> m_endTimePicker;
    std::shared_ptr<ui::PickerView> m_intervalPicker;
    std::shared_ptr<RoundSwitch> m_onoffswitch;
    std::shared_ptr<ZolToolbarPickerController> m_currentController;
    std::shared_ptr<ui::PickerView> m_currentPicker;
    ns::NotificationCenter::ObserverToken m_confirmObserver;
};
