#pragma once

// The change of the account's phone number: the current number (shown, never read) and the new
// one, sent as typed; the screen closes itself 2 s after the server accepted it. Opened from the
// account screen. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "framework/ZolTableViewController.h"
#include "uikit/AlertView.h"
#include "uikit/TextField.h"

class ModifyPhoneControllerViewController : public ZolTableViewController,
                                            public ui::TextFieldDelegate,
                                            public ui::AlertViewDelegate {
    UI_CLASS(ModifyPhoneControllerViewController)

    ModifyPhoneControllerViewController();
    explicit ModifyPhoneControllerViewController(std::optional<std::string> nibName);

    /// The skin background, the back item, the finish item (save), the title.
    void viewDidLoad() override;
    void backToPreScreen() override;
    void back();
    /// Sends the new number once there is one.
    void save();

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView& tableView,
                                                       int section) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    /// The number the account has now.
    const std::string& originalPhone() const { return m_originalPhone; }
    void setOriginalPhone(std::string phone) { m_originalPhone = std::move(phone); }
    const std::shared_ptr<ui::TextField>& oldPwdTextField() const { return m_fields[0]; }
    const std::shared_ptr<ui::TextField>& pwdTextField() const { return m_fields[1]; }

private:
    std::shared_ptr<ModifyPhoneControllerViewController> self() const;
    void replied(const ns::Value& body);

    std::string m_originalPhone;
    std::array<std::shared_ptr<ui::TextField>, 2> m_fields;
};
