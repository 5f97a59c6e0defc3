/*
 * Makes one input row of the login table. The constructor creates the single text field, with
 * autocapitalisation and autocorrection off and Done as the return key, and adds it to the content
 * view. Either setter then turns the row into the account row or the password row. Both setters
 * end in aimAt, which points the field's delegate and keyboard toolbar at the table.
 */
#include "account/LoginCell.h"

#include "account/DLoginTableView.h"
#include "core/NSString+Zol.h"
#include "framework/ZolToolbarHeader.h"
#include "uikit/TextField.h"

namespace {

const ui::Rect kCellFrame(0, 0, 290, 80);
const ui::Rect kFieldFrame(30, 10, 285, 25);

} // namespace

LoginCell::LoginCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    setFrame(kCellFrame);
    // The field starts 30 points in and is 285 points wide.
    m_textField = std::make_shared<ui::TextField>(kFieldFrame);
    m_textField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    m_textField->setAutocorrectionType(ui::TextAutocorrectionType::No);
    m_textField->setReturnKeyType(ui::ReturnKeyType::Done);
    contentView()->addSubview(m_textField);
}

void LoginCell::setAccountCellWithPlaceHolder(std::string_view placeholder,
                                              const std::shared_ptr<DLoginTableView>& target)
{
    m_textField->setPlaceholder(std::string(placeholder));
    m_textField->setKeyboardType(ui::KeyboardType::EmailAddress);
    // A reused cell can come from the password row, so the account setter resets hidden entry and
    // the tag explicitly.
    m_textField->setSecureTextEntry(false);
    // Tag 0 tells the account field apart from the password field's kPasswordFieldTag.
    m_textField->setTag(0);
    aimAt(target);
}

void LoginCell::setPasswordCellWithTarget(const std::shared_ptr<DLoginTableView>& target)
{
    m_textField->setPlaceholder(zol::localize("密码"));
    m_textField->setKeyboardType(ui::KeyboardType::ASCIICapable);
    m_textField->setSecureTextEntry(true);
    m_textField->setTag(kPasswordFieldTag);
    aimAt(target);
}

void LoginCell::aimAt(const std::shared_ptr<DLoginTableView>& target)
{
    // The field refers to the table only weakly, both as delegate and as the toolbar's target, so
    // the table is not kept alive by its own cells.
    m_textField->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(target));
    m_textField->setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
        std::weak_ptr<ZolToolbarHeader::Target>(target)));
}
