#pragma once

// The measuring-time reminder screen, "排卵期测算": the basal-temperature reminder and the
// cervical-mucus reminder, each switched on or off and given a time of day in a time sheet laid
// over the screen. Each change is stored at once (CeSuanSetting) and answered with a message;
// the settings are only kept: no reminder is scheduled from them. A question mark under each
// section opens a help page. Built from its interface file (the table screens' themed table as
// `tv`, with headers 44 points tall); the default constructor gives that file. Pushed with the
// tab bar hidden. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "core/CeSuanSetting.h"
#include "foundation/NotificationCenter.h"
#include "framework/ZolTableViewController.h"

class RoundSwitch;
class ZolToolbarPickerController;

namespace ui {
class DatePicker;
} // namespace ui

class CesuanNotificationController : public ZolTableViewController {
    UI_CLASS(CesuanNotificationController)

    /// The interface file of the screen.
    static constexpr const char* kNibName = "CesuanNotificationController";
    /// The sections, one a reminder, and their rows.
    enum Section : int { kTemperatureSection, kNianYeSection, kSectionCount };
    enum Row : int { kSwitchRow, kTimeRow, kRowCount };
    /// The height of the sections' headers (the table's own setting) and footers.
    static constexpr double kHeaderHeight = 44;
    static constexpr double kFooterHeight = 40;
    /// How long the messages stay.
    static constexpr double kMessageSeconds = 2;

    /// From the screen's interface file.
    CesuanNotificationController();
    /// Observes the picker sheets' OK from here until the screen goes.
    explicit CesuanNotificationController(std::optional<std::string> nibName);
    ~CesuanNotificationController() override;

    /// Back button, title, the striped background and the stored settings.
    void viewDidLoad() override;
    /// The tab bar back, and the screen popped.
    void backToPreScreen() override;

    /// A switch's value-changed: stores it and says what it means.
    void temperatureSwitchChanged();
    void nianYeSwitchChanged();
    /// Pushes a help page (a plain screen).
    void userHelp();
    /// A new time picker.
    static std::shared_ptr<ui::DatePicker> newPicker();
    /// Opens the time sheet of the reminder, at its stored time.
    void setTemperatureTime();
    void setNianyeTime();
    /// A sheet's OK: stores the time of the sheet last opened, with its advice.
    void confirmPicker(const ns::Notification& notification);
    /// A new switch, off, in the screen's look.
    static std::shared_ptr<RoundSwitch> newSwitch();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Each section's time row opens its sheet; rows stay selected.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& tableView,
                                                       int section) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    /// "应该设置在什么时间" with the question mark that opens the help page.
    ui::ViewRef viewForFooterInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, int section) override;

    /// The settings being edited, read when the view loads.
    const CeSuanSetting& setting() const { return m_setting; }
    /// The switches last built.
    const std::shared_ptr<RoundSwitch>& temperatureSwitch() const { return m_temperatureSwitch; }
    const std::shared_ptr<RoundSwitch>& nianYeSwitch() const { return m_nianYeSwitch; }
    /// The picker of the sheet last opened, by reminder; null for the other.
    const std::shared_ptr<ui::DatePicker>& temperaturePicker() const { return m_temperaturePicker; }
    const std::shared_ptr<ui::DatePicker>& nianYePicker() const { return m_nianYePicker; }
    /// The sheet last opened.
    const std::shared_ptr<ZolToolbarPickerController>& currentController() const
    {
        return m_currentController;
    }

private:
    std::shared_ptr<CesuanNotificationController> self() const;
    /// Opens a sheet around the picker, set to the time of day (seconds after midnight).
    void openTimeSheet(const std::shared_ptr<ui::DatePicker>& picker, double timeOfDay);
    /// Stores the settings and shows the switch's message: the long one when on.
    void saveSwitch(bool on, const char* onMessage, const char* offMessage);

    CeSuanSetting m_setting;
    std::shared_ptr<RoundSwitch> m_temperatureSwitch;
    std::shared_ptr<RoundSwitch> m_nianYeSwitch;
    std::shared_ptr<ui::DatePicker> m_temperaturePicker;
    std::shared_ptr<ui::DatePicker> m_nianYePicker;
    std::shared_ptr<ZolToolbarPickerController> m_currentController;
    ns::NotificationCenter::ObserverToken m_confirmObserver;
};
