#pragma once

// The account form of a user upgrading from an old version without an account: e-mail,
// password, telephone country and phone (no memory hints). It opens with its four-question
// questionnaire (SimpleRegBasicInfoController) pushed over it; confirming that creates the
// account with what the form holds, uploads the preferences and then the old version's data
// kept on the device, and hands over to the tab shell ("LoginFinishedNotification"). The launch
// makes it the window's root, from the interface file "RegisterStepController". Main thread
// only.

#include <memory>

#include "account/CreateAccoutController.h"
#include "core/UploadAllDataService.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class SimpleCreateAccountController : public CreateAccoutController,
                                      public UploadAllDataServiceDelegate {
    UI_CLASS(SimpleCreateAccountController)

    /// The user-defaults key (before localize) set once the old data is on the server.
    static constexpr const char* kAllDataUploadedKey = "all_data_uploaded";

    SimpleCreateAccountController();
    explicit SimpleCreateAccountController(std::optional<std::string> nibName);

    /// Asks for the location, the form's set-up, a device id asked for (reported to no one)
    /// when none is stored, and the questionnaire pushed over the form.
    void viewDidLoad() override;

    // The table: e-mail, password, then the country and the phone.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// Both values are free: the questionnaire again, which creates the account.
    void allTestPassed() override;
    /// The account and its device id are there: the preferences go.
    void deviceIdSaved() override;
    /// The preferences went: the old data follows, when the network can carry it.
    void uploadSettingSucceed() override;
    /// The old data is on the server: the tab shell takes over.
    void allDataUploaded() override;
    void uploadService(UploadSettingService* service, const ns::Error& error) override;
    void uploadService(UploadAllDataService* service,
                       const std::optional<ns::Error>& error) override;
    using CreateAccoutController::uploadService;

    /// A full-screen upgrade picture with its button (no screen shows it).
    void buildUpgradeView();
    /// Takes the upgrade picture away.
    void onUpgradeButtonClick();
    const std::shared_ptr<ui::ImageView>& upgradeView() const { return m_upgradeView; }
    const std::shared_ptr<ui::Button>& upgradeButton() const { return m_upgradeButton; }

protected:
    double editingOffset(const ui::TextField& field) const override;

private:
    void pushQuestionnaire();
    void failed();

    std::shared_ptr<ui::ImageView> m_upgradeView;
    std::shared_ptr<ui::Button> m_upgradeButton;
};
