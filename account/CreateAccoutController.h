#pragma once

// The account-creation form: e-mail with its memory hint, password (shown or hidden by a
// switch) with its hint, the telephone country and the phone number. Its confirm item checks the
// input, asks the server whether the e-mail and then the phone number are still free, creates
// the account, makes sure the server knows the device, uploads the stored current cycle and the
// preferences, and shows the registered screen (FakeLoginController), which closes the
// presentation by itself. No screen opens this class itself: its subclasses (the one-section
// form presented from the home screen, the upgrade form) are opened, and may lay the rows out
// differently through the protected row builders. Built from the interface file
// "RegisterStepController". Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "account/RegisterStepController.h"
#include "account/RegistrationLists.h"
#include "core/DeviceIdService.h"
#include "core/UploadMenstruationService.h"
#include "core/UploadSettingService.h"
#include "uikit/AlertView.h"
#include "uikit/TextField.h"

class RoundSwitch;

class CreateAccoutController : public RegisterStepController,
                               public ui::AlertViewDelegate,
                               public ui::TextFieldDelegate,
                               public DeviceIdServiceDelegate,
                               public UploadMenstruationServiceDelegate,
                               public UploadSettingDelegate {
    UI_CLASS(CreateAccoutController)

    /// The sections and rows of the table.
    static constexpr int kEmailSection = 0;
    static constexpr int kPasswordSection = 1;
    static constexpr int kPhoneSection = 2;
    /// The field frames and the switch's frame.
    static inline const ui::Rect kEmailFieldFrame{70, 0, 230, 44};
    static inline const ui::Rect kPasswordFieldFrame{70, 0, 140, 44};
    static inline const ui::Rect kPhoneFieldFrame{70, 0, 230, 44};
    static inline const ui::Rect kSwitchFrame{220, 7, 80, 30};
    /// How long the table takes to scroll for the keyboard, and the hint rows' font size.
    static constexpr double kScrollDuration = 0.3;
    static constexpr double kTipFontSize = 16;
    /// How long the failure messages stay.
    static constexpr double kMessageSeconds = 2;

    CreateAccoutController();
    explicit CreateAccoutController(std::optional<std::string> nibName);
    ~CreateAccoutController() override;

    /// The base's set-up, the locale's country as the telephone country, the log line.
    void viewDidLoad() override;
    /// Builds the rows again from the kept values.
    void viewDidAppear(bool animated) override;

    // The table: three sections of two rows.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// The values are kept, the keyboard goes, and the hint rows and the area row open their
    /// picker sheet.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The picker: the countries for the area row, else the hints.
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;
    /// The picked hint (except "无") or country, then the rows built again.
    void confirm(const ns::Notification& notification) override;

    // Registering.
    /// Checks the input, then asks whether the e-mail is free.
    void submit() override;
    /// The first check the values fail, in the order the form tests them (e-mail, phone and
    /// password present, then the e-mail's pattern), as the alert's text before localize; null
    /// when all pass.
    static const char* inputRefusal(std::optional<std::string_view> email,
                                    std::optional<std::string_view> phone,
                                    std::optional<std::string_view> password);
    /// Asks whether the phone number is free.
    void checkPhone();
    /// Goes on when both are free, else tells which is taken.
    void alertUserIfNeed();
    /// Both are free: creates the account.
    virtual void allTestPassed();
    /// add_user with the kept values.
    void requestRegisterUser();
    /// The add_user reply.
    void registerSucceedWithResponse(const ns::Value& reply);
    /// Takes the fields' texts: the password as typed, the e-mail and phone trimmed.
    void saveValues();
    /// The switch hides (on) or shows (off) the password.
    void switchChanged();
    /// Uploads the stored cycle as a new one and the preferences.
    void uploadMenstruation();
    /// Pushes the registered screen showing the new account.
    void goToFakeLogin();

    // What the services tell.
    void deviceIdSaved() override;
    void deviceIdRequestFail(const ns::Error& error) override;
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    using ZolViewController::showMessageWithSpinner;
    void showMessageWithSpinner(const std::optional<std::string>& message) override;
    void dismissHud() override;
    void uploadService(UploadSettingService* service, const ns::Error& error) override;

    /// "老用户登录" on the taken alert: the welcome screen is wanted.
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    /// Scrolls the table for the keyboard.
    bool textFieldShouldBeginEditing(ui::TextField& textField) override;
    void textFieldDidEndEditing(ui::TextField& textField) override;

    // Fields.
    const std::string& emailTipLabelText() const { return m_emailTipLabelText; }
    const std::string& passwordTipLabelText() const { return m_passwordTipLabelText; }
    const std::shared_ptr<ui::TextField>& emailField() const { return m_emailField; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return m_passwordTextField; }
    const std::shared_ptr<ui::TextField>& phoneTextfield() const { return m_phoneTextfield; }
    const std::shared_ptr<RoundSwitch>& pwdSwitch() const { return m_pwdSwitch; }
    const account::CountryList& countryDict() const { return m_countries; }
    bool duplicateEmail() const { return m_duplicateEmail; }
    bool duplicatePhone() const { return m_duplicatePhone; }
    /// Made on first use with the form as delegate; a subclass may put another in place.
    const std::shared_ptr<DeviceIdService>& deivceIdService();
    void setDeivceIdService(std::shared_ptr<DeviceIdService> service)
    {
        m_deivceIdService = std::move(service);
    }
    const std::shared_ptr<UploadMenstruationService>& uploadMenService();
    const std::shared_ptr<UploadSettingService>& uploadSettingSerivce();

protected:
    std::shared_ptr<CreateAccoutController> form() const;
    /// Where the table's content scrolls while the field is edited.
    virtual double editingOffset(const ui::TextField& field) const;
    /// The area row's section and row, which opens the country sheet.
    virtual bool isAreaRow(const ui::IndexPath& indexPath) const;

    // Rows shared with the subclasses' layouts.
    void buildEmailRow(ui::TableViewCell& cell, const ui::Rect& fieldFrame);
    void buildPasswordRow(ui::TableViewCell& cell, const ui::Rect& fieldFrame,
                          const ui::Color& switchOnColor);
    void buildAreaRow(ui::TableViewCell& cell);
    void buildPhoneRow(ui::TableViewCell& cell, const ui::Rect& fieldFrame);
    /// Keeps the values, puts the keyboard away and makes a new picker (before any sheet).
    void prepareForPicker();
    /// The country sheet, on the row of the chosen country.
    void showCountrySheet();
    /// The failure message of a network error, 15 points, over the form.
    void showNetworkFailure();
    /// Where the form's messages show: its view, or its navigation controller's while another
    /// screen is on top of it.
    ui::ViewRef messageHost();

private:
    void sendCheck(bool phone);
    void checkReplied(bool phone, const ns::Value& body);
    void uploadFailed(const std::optional<ns::Error>& error);
    void keepPickerKind(bool countries) { m_pickerListsCountries = countries; }
    void scrollTable(double offsetY);
    void showTipSheet(int section);

    std::string m_emailTipLabelText;
    std::string m_passwordTipLabelText;
    std::shared_ptr<ui::TextField> m_emailField;
    std::shared_ptr<ui::TextField> m_passwordTextField;
    std::shared_ptr<ui::TextField> m_phoneTextfield;
    std::shared_ptr<RoundSwitch> m_pwdSwitch;
    account::CountryList m_countries;
    std::shared_ptr<UploadMenstruationService> m_uploadMenService;
    std::shared_ptr<UploadSettingService> m_uploadSettingSerivce;
    std::shared_ptr<DeviceIdService> m_deivceIdService;
    bool m_duplicateEmail = false;
    bool m_duplicatePhone = false;
    // Which list the picker shows, and for a hint which section asked.
    bool m_pickerListsCountries = false;
    int m_tipSection = kEmailSection;
};
