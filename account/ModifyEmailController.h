#pragma once

// The change of the account's e-mail address: the current address, and a field for the new
// one, which the server checks and sends a verification mail to. While an address waits for
// verification its footer says so and a button sends the mail again; the screen stays open.
// Opened from the account screens. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "framework/ZolTableViewController.h"
#include "framework/ZolToolbarHeader.h"

namespace ui {
class Button;
class TextField;
} // namespace ui

class ModifyEmailController : public ZolTableViewController, public ZolToolbarHeader::Target {
    UI_CLASS(ModifyEmailController)

    ModifyEmailController();
    explicit ModifyEmailController(std::optional<std::string> nibName);

    /// The striped background, the back item, the title, the send button while an address
    /// waits, the log line.
    void viewDidLoad() override;
    void backToPreScreen() override;
    /// Sends the new address (trimmed) once it reads as one.
    void save();
    /// The send button under the table, made anew.
    void addResendButton();
    /// The field gives up the keyboard.
    void toolbarOK() override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView& tableView,
                                                       int section) override;
    ui::ViewRef viewForFooterInSection(ui::TableView& tableView, int section) override;
    /// Down to the footer label's last line, so that the send button under the table leaves
    /// the whole footer readable.
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, int section) override;

    /// The current address.
    const std::string& email() const { return m_email; }
    void setEmail(std::string email) { m_email = std::move(email); }
    /// The address waiting for verification ("" counts as one); none when none waits.
    const std::optional<std::string>& uncertifiedEmail() const { return m_uncertifiedEmail; }
    void setUncertifiedEmail(std::optional<std::string> email)
    {
        m_uncertifiedEmail = std::move(email);
    }
    const std::shared_ptr<ui::TextField>& textField() const { return m_textField; }
    const std::shared_ptr<ui::Button>& resendButton() const { return m_resendButton; }

private:
    std::shared_ptr<ModifyEmailController> self() const;
    void replied(const std::string& address, const ns::Value& body);
    std::string footerText() const;

    std::string m_email;
    std::optional<std::string> m_uncertifiedEmail;
    std::shared_ptr<ui::TextField> m_textField;
    std::shared_ptr<ui::Button> m_resendButton;
};
