#pragma once

// The general settings list, "个人": the account (with a dot until an account is registered),
// the goal, the regularity of the cycle and the app's version (with a dot and a way to the store
// while a newer version exists). Each time it comes on screen it asks the server for the latest
// version and for unread feedback messages. The goal and regularity rows open the same sheets,
// laid over the list, as the settings screen does, and store and upload a change the same way.
// No screen of the app opens it; it is made by class name ("GeneralSettingController") and
// pushed. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/UploadSettingService.h"
#include "framework/ZolViewController.h"
#include "news/NewsViewControllerDelegate.h"
#include "settings/PreferenceChoices.h"
#include "settings/PreferencePickers.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"

namespace ns {
class Notification;
} // namespace ns

namespace ui {
class ImageView;
} // namespace ui

class UITableViewEx;
class ZolToolbarPickerController;

class GeneralSettingController : public ZolViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public PreferencePickers,
                                 public UploadSettingDelegate,
                                 public NewsViewControllerDelegate {
    UI_CLASS(GeneralSettingController)

    static constexpr const char* kUnreadMessagePath = "/fk/get_user_message_number/";
    /// The user-defaults key that is 1 once an account is registered.
    static constexpr const char* kRegisterOkKey = "register_ok";
    /// "function_%d": set once the feedback chat (0), the skin chooser (1), the news (2) opened.
    static constexpr const char* kFunctionOpenedKeyFormat = "function_%d";
    static constexpr const char* kAccountClass = "AccountController";
    enum Section : int { kSettingsSection, kVersionSection, kSectionCount };
    enum SettingsRow : int { kAccountRow, kGoalRow, kRegularityRow, kSettingsRowCount };
    /// The functions whose dots checkIfShowFunctionBadge shows.
    enum Function : int { kFeedbackFunction, kSkinFunction, kNewsFunction };
    static constexpr double kMessageSeconds = 2;

    GeneralSettingController();
    explicit GeneralSettingController(std::optional<std::string> nibName);
    ~GeneralSettingController() override;

    /// Title, the list, the six dots; the app taken as the latest version.
    void viewDidLoad() override;
    /// Opens the app's store page; nothing on this screen calls it.
    void rateApp();
    /// Reloads the list and asks for the latest version and the unread messages.
    void viewWillAppear(bool animated) override;
    void refreshUpdatedText();
    void showGoalPicker();
    void showGuiLvPicker();
    /// Adds the function's dot to `view` until the function has been opened once, then takes it
    /// away; nothing on this screen calls it.
    void checkIfShowFunctionBadge(ui::View& view, int64_t withRowIndex);

    // The table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// The account screen, the two sheets, or the store while a newer version exists.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The sheets.
    /// OK of a sheet: the choice is stored, uploaded and announced.
    void confirmPicker(const ns::Notification& notification);
    /// The upload failed: an alert; the value stays saved and shown.
    void uploadService(UploadSettingService* service, const ns::Error& error) override;

    void requestLatestVersion();
    void requestUnreadMessage();
    /// The news module was left: the tab bar back, and the stack popped to its root.
    void backButtonClick(ui::Button& button) override;

    // Fields.
    bool isLatest() const { return m_isLatest; }
    void setIsLatest(bool latest) { m_isLatest = latest; }
    bool isNewMessage() const { return m_isNewMessage; }
    void setIsNewMessage(bool newMessage) { m_isNewMessage = newMessage; }
    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }
    /// The account row's dot and the version row's dot.
    const std::shared_ptr<ui::ImageView>& badge() const { return m_badge; }
    const std::shared_ptr<ui::ImageView>& badge2() const { return m_badge2; }
    const std::shared_ptr<ui::ImageView>& badge3() const { return m_badge3; }
    const std::shared_ptr<ui::ImageView>& badgeForFunctionFeedback() const
    {
        return m_badgeForFunctionFeedback;
    }
    const std::shared_ptr<ui::ImageView>& badgeForFunctionSkin() const
    {
        return m_badgeForFunctionSkin;
    }
    const std::shared_ptr<ui::ImageView>& badgeForFunctionNews() const
    {
        return m_badgeForFunctionNews;
    }
    const std::string& updatedText() const { return m_updatedText; }
    const std::shared_ptr<ui::PickerView>& goalPicker() const { return m_goalPicker; }
    const std::shared_ptr<ui::PickerView>& guilvPicker() const { return m_guilvPicker; }
    /// The sheet last opened.
    const std::shared_ptr<ZolToolbarPickerController>& currentSheet() const
    {
        return m_currentSheet;
    }

private:
    std::shared_ptr<GeneralSettingController> self() const;
    void showSheet(settings::Preference preference, std::shared_ptr<ui::PickerView>& picker);
    std::optional<settings::Preference> preferenceOf(const ui::PickerView& picker) const override;
    void reloadTable();

    bool m_isLatest = true;
    bool m_isNewMessage = false;
    std::shared_ptr<UITableViewEx> m_tv;
    std::shared_ptr<ui::ImageView> m_badge;
    std::shared_ptr<ui::ImageView> m_badge2;
    std::shared_ptr<ui::ImageView> m_badge3;
    std::shared_ptr<ui::ImageView> m_badgeForFunctionFeedback;
    std::shared_ptr<ui::ImageView> m_badgeForFunctionSkin;
    std::shared_ptr<ui::ImageView> m_badgeForFunctionNews;
    std::string m_updatedText;
    std::shared_ptr<ui::PickerView> m_goalPicker;
    std::shared_ptr<ui::PickerView> m_guilvPicker;
    std::shared_ptr<ZolToolbarPickerController> m_currentSheet;
    std::shared_ptr<UploadSettingService> m_uploadSettingService;
};
