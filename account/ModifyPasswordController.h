#pragma once

// The change of the account's password: the current one and the new one twice, sent only as
// their digests; the screen closes itself 2 s after the server accepted the change. Opened from
// the account screens. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "framework/ZolTableViewController.h"
#include "uikit/TextField.h"

class ModifyPasswordController : public ZolTableViewController, public ui::TextFieldDelegate {
    UI_CLASS(ModifyPasswordController)

    ModifyPasswordController();
    explicit ModifyPasswordController(std::optional<std::string> nibName);

    /// The striped background, the back item, the finish item (save), the title.
    void viewDidLoad() override;
    void backToPreScreen() override;
    void back();
    /// Checks the two new passwords, then sends the change.
    void save();

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView& tableView,
                                                       int section) override;
    /// The field gives up the keyboard; the return key does nothing else.
    bool textFieldShouldReturn(ui::TextField& textField) override;

    const std::shared_ptr<ui::TextField>& oldPwdTextField() const { return m_fields[0]; }
    const std::shared_ptr<ui::TextField>& pwdTextField() const { return m_fields[1]; }
    const std::shared_ptr<ui::TextField>& reinputPwdTextField() const { return m_fields[2]; }

private:
    std::shared_ptr<ModifyPasswordController> self() const;
    void replied(const ns::Value& body);

    std::array<std::shared_ptr<ui::TextField>, 3> m_fields;
};
