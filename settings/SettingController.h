#pragma once

// The personal-settings screen, "个人": three rows, pregnancy mode, goal and regularity of the
// cycle, each showing its stored value and changed through a picker sheet laid over the screen
// (only while the network is reachable). A change is saved at once and the three preferences are
// uploaded together. Switching pregnancy mode on asks first and then tells the home screen
// ("PregnancyNotificaiton"); switching it off presents the end-of-pregnancy form, and the mode
// stays on until that form has succeeded ("PregnancyIsOverNotification" reloads the rows).
// Opened by class name from the plug-ins grid and pushed with the tab bar hidden; the app going
// to the background takes the tab back to its root. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/UploadSettingService.h"
#include "foundation/NotificationCenter.h"
#include "framework/ZolViewController.h"
#include "settings/PreferenceChoices.h"
#include "settings/PreferencePickers.h"
#include "uikit/AlertView.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"

namespace ui {
class NavigationController;
} // namespace ui

class UITableViewEx;
class ZolToolbarPickerController;

class SettingController : public ZolViewController,
                          public PreferencePickers,
                          public ui::AlertViewDelegate,
                          public UploadSettingDelegate,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
    UI_CLASS(SettingController)

    /// Posted when pregnancy mode is switched on; observed for the end of pregnancy.
    static constexpr const char* kPregnancyNotification = "PregnancyNotificaiton";
    static constexpr const char* kPregnancyIsOverNotification = "PregnancyIsOverNotification";
    /// How long the "changed" and "no network" messages stay.
    static constexpr double kMessageSeconds = 2;
    /// The question that confirms pregnancy mode, and its two buttons.
    static constexpr const char* kConfirmPregnancyMessage =
        "你确认怀孕了吗？ 如果怀孕，你将被切换到怀孕模式。（至少5天内不能切换回来）";
    static constexpr const char* kNoNetworkMessage = "网络出错、联网失败，无法修改数据";
    /// The class of the end-of-pregnancy form and of the screens the show methods push.
    static constexpr const char* kTerminatePregnancyClass = "TerminatePregnancyController";
    static constexpr const char* kHelpClass = "HelpController";
    static constexpr const char* kTowelReminderClass = "SwitchTowelNotificationController";
    static constexpr const char* kAccountClass = "AccountController";
    static constexpr const char* kRecommendClass = "RecommendController";

    SettingController();
    /// Observes the app going to the background and the end of pregnancy until it goes.
    explicit SettingController(std::optional<std::string> nibName);
    ~SettingController() override;

    /// The app went to the background: the tab bar comes back and the stack pops to its root.
    void didEnterBackgroundNotification();
    /// Title, back button and the table of the three rows.
    void viewDidLoad() override;
    void reloadTable();
    /// Reloads the rows, and logs the screen each time it comes on screen.
    void viewWillAppear(bool animated) override;
    /// The tab bar back, and the stack popped to its root.
    void backToPreScreen() override;
    /// The rows: "怀孕模式", "目标", "月经规律与否".
    void resetCellTitles();

    // The table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Opens the row's sheet while the network is reachable, else says it cannot for 2 s.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // Screens no row of this screen leads to, pushed with the tab bar hidden.
    void showHelp();
    void switchTowel();
    void showAccountScreen();
    void showRecomandScreen();

    // The three sheets.
    void showGoalPicker();
    void showGuiLvPicker();
    void showPregnancyPicker();
    /// Forgets the three pickers.
    void resetPickers();

    /// OK of a sheet: stores the goal or the regularity, or decides on pregnancy mode.
    void confirmPicker(const ns::Notification& notification);
    /// Reloads the rows and uploads the three preferences.
    void refreshAndUploadSetting();
    /// Pregnancy mode by the stored value and the chosen row: on asks first, off presents the
    /// end-of-pregnancy form, the same state is saved and uploaded again.
    void pregnancyConfirm();
    /// "是的，确认" switches pregnancy mode on; the other button does nothing.
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    void viewDidUnload() override;
    /// The upload failed: an alert; the value stays saved and shown.
    void uploadService(UploadSettingService* service, const ns::Error& error) override;

    // Fields.
    /// The picker of the sheet open now; the other two are null.
    const std::shared_ptr<ui::PickerView>& goalPicker() const { return m_goalPicker; }
    const std::shared_ptr<ui::PickerView>& guilvPicker() const { return m_guilvPicker; }
    const std::shared_ptr<ui::PickerView>& pregancyPicker() const { return m_pregancyPicker; }
    const std::vector<std::vector<std::string>>& cellTitles() const { return m_cellTitles; }
    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }
    const std::shared_ptr<UploadSettingService>& uploadSettingService() const
    {
        return m_uploadSettingService;
    }
    /// The sheet last made for each picker.
    const std::shared_ptr<ZolToolbarPickerController>& goalController() const
    {
        return m_goalController;
    }
    const std::shared_ptr<ZolToolbarPickerController>& pregController() const
    {
        return m_pregController;
    }
    const std::shared_ptr<ZolToolbarPickerController>& guilvController() const
    {
        return m_guilvController;
    }
    /// Holds the end-of-pregnancy form while it is presented.
    const std::shared_ptr<ui::NavigationController>& updateNavigationController() const
    {
        return m_updateNavigationController;
    }

private:
    std::shared_ptr<SettingController> self() const;
    /// A picker of this screen in a new sheet laid over the view, titled, its OK observed, the
    /// row of the stored value selected.
    std::shared_ptr<ZolToolbarPickerController> showSheet(settings::Preference preference,
                                                          std::shared_ptr<ui::PickerView>& picker);
    /// The preference a picker of this screen stands for; none for another picker.
    std::optional<settings::Preference> preferenceOf(const ui::PickerView& picker) const override;
    void pushByName(const char* className);

    std::shared_ptr<ui::PickerView> m_goalPicker;
    std::shared_ptr<ui::PickerView> m_guilvPicker;
    std::shared_ptr<ui::PickerView> m_pregancyPicker;
    std::vector<std::vector<std::string>> m_cellTitles;
    std::shared_ptr<UITableViewEx> m_tv;
    std::shared_ptr<UploadSettingService> m_uploadSettingService;
    std::shared_ptr<ZolToolbarPickerController> m_goalController;
    std::shared_ptr<ZolToolbarPickerController> m_pregController;
    std::shared_ptr<ZolToolbarPickerController> m_guilvController;
    std::shared_ptr<ui::NavigationController> m_updateNavigationController;
    std::vector<ns::NotificationCenter::ObserverToken> m_observers;
};
