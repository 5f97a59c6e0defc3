#pragma once

// The bind-account wizard's last step: the password (shown or hidden by a switch) and its
// memory hint. Its next keeps them (PasswordSave keeps the digest, "password_tips") and sends
// the whole profile. Main thread only.

#include <memory>

#include "account/SecRegisterViewController.h"

class RoundSwitch;

class SecPasswordViewController : public SecRegisterViewController {
    UI_CLASS(SecPasswordViewController)

    SecPasswordViewController();
    explicit SecPasswordViewController(std::optional<std::string> nibName);

    void viewDidLoad() override;
    void next() override;
    /// The switch hides (on) or shows (off) the password.
    void switchChanged();
    /// The footer's height.
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;

    /// The password field's text as last edited.
    const std::optional<std::string>& password() const { return m_password; }
    const std::shared_ptr<RoundSwitch>& pwdSwitch() const { return m_pwdSwitch; }

protected:
    void buildInputRow(ui::TableViewCell& cell) override;
    void keepFieldText(const std::string& text) override { m_password = text; }
    double footerHeight() const override { return 68; }
    double footerLabelHeight() const override { return 44; }

private:
    std::optional<std::string> m_password;
    std::shared_ptr<RoundSwitch> m_pwdSwitch;
};
