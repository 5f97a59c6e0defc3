#pragma once

// The base of the registration forms (the account-creation forms and the upgrade form): a
// grouped table from the interface file "RegisterStepController", the confirm button in the
// navigation bar (submit), the text fields the form made (given up together by the keyboard
// bar's OK), one reusable picker shown in a slide-up sheet laid over the form (whose OK reaches
// confirm), and the values the form keeps between rebuilds of its rows. The hooks submit and
// confirm are the subclasses'. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ZolToolbarHeader.h"
#include "framework/ZolViewController.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"

namespace ns {
class Notification;
} // namespace ns

namespace ui {
class TextField;
enum class KeyboardType;
} // namespace ui

class UITableViewEx;
class ZolToolbarPickerController;

class RegisterStepController : public ZolViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate,
                               public ZolToolbarHeader::Target {
    UI_CLASS(RegisterStepController)

    static constexpr const char* kNibName = "RegisterStepController";
    static constexpr const char* kCellIdentifier = "MyCell";
    /// The picker's frame.
    static constexpr double kPickerWidth = 320;
    static constexpr double kPickerHeight = 230;

    /// A form from the interface file "RegisterStepController" (what init and every opener use).
    RegisterStepController();
    explicit RegisterStepController(std::optional<std::string> nibName);
    ~RegisterStepController() override;

    /// Title "建立账号", no back button, the confirm item (submit), the log line.
    void viewDidLoad() override;
    unsigned long long supportedInterfaceOrientations() const override;
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

    /// The confirm item's action; nothing here.
    virtual void submit() {}
    /// The OK of the form's own picker sheet; nothing here.
    virtual void confirm(const ns::Notification& notification) { (void)notification; }

    /// The memory hints, localized, in picker order.
    std::vector<std::string> tips() const;
    /// Every field of textFieldArray gives up the keyboard.
    void dismissAllKeyboards();
    /// The keyboard bar's OK.
    void toolbarOK() override { dismissAllKeyboards(); }
    /// A new field of the frame and keyboard (no capitalisation or correction, vertically
    /// centred), added to textFieldArray.
    std::shared_ptr<ui::TextField> textFieldByFrame(const ui::Rect& frame,
                                                    ui::KeyboardType keyboardType);
    /// A new picker (0, 0, 320, 230) with the form as data source and delegate.
    void resetPicker();
    /// Lays a sheet around the picker over the form and titles it (localized here); its OK
    /// reaches confirm until another sheet is shown.
    std::shared_ptr<ZolToolbarPickerController> showPickerSheet(std::string_view title);

    // The table: one section of two empty rows; a selection does nothing.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}

    // The picker: one component without rows.
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;

    // Fields.
    /// From the interface file.
    std::shared_ptr<UITableViewEx> tv() const { return m_tv.lock(); }
    void setTv(std::weak_ptr<UITableViewEx> table) { m_tv = std::move(table); }
    const std::vector<std::shared_ptr<ui::TextField>>& textFieldArray() const
    {
        return m_textFieldArray;
    }
    const std::shared_ptr<ui::PickerView>& picker() const { return m_picker; }
    /// The sheet shown last; null before the first.
    const std::shared_ptr<ZolToolbarPickerController>& currentController() const
    {
        return m_currentController;
    }
    const std::optional<std::string>& email() const { return m_email; }
    void setEmail(std::optional<std::string> email) { m_email = std::move(email); }
    const std::optional<std::string>& phone() const { return m_phone; }
    void setPhone(std::optional<std::string> phone) { m_phone = std::move(phone); }
    const std::optional<std::string>& password() const { return m_password; }
    void setPassword(std::optional<std::string> password) { m_password = std::move(password); }
    /// The hints picked; none at first.
    const std::optional<std::string>& emailTip() const { return m_emailTip; }
    void setEmailTip(std::optional<std::string> tip) { m_emailTip = std::move(tip); }
    const std::optional<std::string>& passwordTip() const { return m_passwordTip; }
    void setPasswordTip(std::optional<std::string> tip) { m_passwordTip = std::move(tip); }
    /// The country code of the telephone country chosen.
    const std::optional<std::string>& selectedCountryCode() const { return m_selectedCountryCode; }
    void setSelectedCountryCode(std::optional<std::string> code)
    {
        m_selectedCountryCode = std::move(code);
    }

protected:
    std::shared_ptr<RegisterStepController> self() const;
    /// A reused or new "MyCell" of the default style, dressed in the grouped look.
    static std::shared_ptr<ui::TableViewCell> dequeueCell(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath);

private:
    void confirmFromSheet(const ns::Notification& notification);

    std::weak_ptr<UITableViewEx> m_tv;
    std::vector<std::shared_ptr<ui::TextField>> m_textFieldArray;
    std::shared_ptr<ui::PickerView> m_picker;
    std::shared_ptr<ZolToolbarPickerController> m_currentController;
    std::optional<std::string> m_email;
    std::optional<std::string> m_phone;
    std::optional<std::string> m_password;
    std::optional<std::string> m_emailTip;
    std::optional<std::string> m_passwordTip;
    std::optional<std::string> m_selectedCountryCode;
};
