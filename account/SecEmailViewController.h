#pragma once

// The bind-account wizard's first step: the e-mail address and its memory hint. Its next keeps
// them (EmailSave, "email_tips") and goes on to the phone step once the server says the address
// is free. Main thread only.

#include "account/SecRegisterViewController.h"

class SecEmailViewController : public SecRegisterViewController {
    UI_CLASS(SecEmailViewController)

    SecEmailViewController();
    explicit SecEmailViewController(std::optional<std::string> nibName);

    void viewDidLoad() override;
    /// Pops only.
    void backToPreScreen() override;
    void next() override;

protected:
    void buildInputRow(ui::TableViewCell& cell) override;
};
