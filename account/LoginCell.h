#pragma once

// One input row of the login table (DLoginTableView): a text field that takes the account or
// the password, with the one-button keyboard bar. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

class DLoginTableView;

namespace ui {
class TextField;
} // namespace ui

class LoginCell : public ui::TableViewCell {
    UI_CLASS(LoginCell)

    static constexpr const char* kReuseIdentifier = "LoginCell";
    /// The password field's tag.
    static constexpr int kPasswordFieldTag = 1;

    explicit LoginCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                       std::string reuseIdentifier = kReuseIdentifier);

    /// The account row: the placeholder, the e-mail keyboard, no capitalisation or correction,
    /// the Done key; the field's delegate and keyboard bar go to `target`.
    void setAccountCellWithPlaceHolder(std::string_view placeholder,
                                       const std::shared_ptr<DLoginTableView>& target);
    /// The password row: placeholder localize("密码"), the ASCII keyboard, hidden entry, the
    /// Done key, tag 1; delegate and keyboard bar as above.
    void setPasswordCellWithTarget(const std::shared_ptr<DLoginTableView>& target);

    const std::shared_ptr<ui::TextField>& textField() const { return m_textField; }

private:
    void aimAt(const std::shared_ptr<DLoginTableView>& target);

    std::shared_ptr<ui::TextField> m_textField;
};
