/*
 * Drives the phone change screen. It has two rows whose fields are made on first display and kept
 * in m_fields; the first is prefilled from m_originalPhone and the second takes the new number.
 * The finish item calls save, which closes every keyboard and sends the second field's text if it
 * is not empty. replied then closes the screen through closeAfterChange on success or shows a
 * message box when the number is already registered.
 */
#include "account/ModifyPhoneControllerViewController.h"

#include "account/AccountFormLayout.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UITableViewEx.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kTitles[] = {"原号码", "新号码"};
constexpr const char* kPlaceholders[] = {"原号码", "请设置新号码"};

} // namespace

ModifyPhoneControllerViewController::ModifyPhoneControllerViewController()
    : ModifyPhoneControllerViewController(std::string(kNibName))
{}

ModifyPhoneControllerViewController::ModifyPhoneControllerViewController(
    std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

std::shared_ptr<ModifyPhoneControllerViewController>
ModifyPhoneControllerViewController::self() const
{
    return std::static_pointer_cast<ModifyPhoneControllerViewController>(sharedController());
}

void ModifyPhoneControllerViewController::viewDidLoad()
{
    // Without a skin colour the view keeps its default background.
    if (const auto color = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*color);
    setupBackBarButtonItem();
    account::addFinishItem(*this, action(&ModifyPhoneControllerViewController::save));
    setNavigationTitle(zol::localize("设置号码"));
    ZolTableViewController::viewDidLoad();
}

void ModifyPhoneControllerViewController::backToPreScreen()
{
    back();
}

void ModifyPhoneControllerViewController::back()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

int ModifyPhoneControllerViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_fields.size());
}

std::shared_ptr<ui::TableViewCell>
ModifyPhoneControllerViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath)
{
    // Clamped to 0 or 1 so any row outside the table's two still maps to an existing field.
    const auto row = static_cast<size_t>(std::clamp(indexPath.row, 0, 1));
    const std::string title = zol::localize(kTitles[row]);
    auto& field = m_fields[row];
    if (!field) {
        field = account::changeField(title, kPlaceholders[row], false,
                                     std::weak_ptr<ui::TextFieldDelegate>(self()));
        // Prefilled only when the field is first made, so edits survive row rebuilds and a later
        // setOriginalPhone is not shown.
        if (row == 0)
            field->setText(m_originalPhone);
    }
    return account::fieldRow(tableView, indexPath, title, field);
}

std::optional<std::string>
ModifyPhoneControllerViewController::titleForFooterInSection(ui::TableView&, int)
{
    return std::string();
}

bool ModifyPhoneControllerViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return false;
}

void ModifyPhoneControllerViewController::save()
{
    for (const auto& field : m_fields)
        if (field)
            field->resignFirstResponder();
    // The text is sent exactly as typed; only an empty string is refused here.
    const std::string number = m_fields[1] ? m_fields[1]->text() : std::string();
    if (number.empty()) {
        alertWithMsg(zol::localize("请输入电话号码"));
        return;
    }
    showMessageWithSpinner(zol::localize("正在设置号码..."));
    account::sendChange<ModifyPhoneControllerViewController>(
        self(), account::modifyPhone(number), &ModifyPhoneControllerViewController::replied);
}

void ModifyPhoneControllerViewController::replied(const ns::Value& body)
{
    dismissHud();
    const account::NumericVerdict verdict = account::numericStatus(account::parseReply(body));
    // A failing status other than the taken number only dismisses the spinner.
    if (verdict.succeeded)
        account::closeAfterChange(self());
    else if (verdict.status == account::kStatusPhoneTaken)
        Utility::MessageBoxWithTitle(zol::localize("设置失败。"),
                                     zol::localize("该手机号码已经被注册。"),
                                     std::weak_ptr<ui::AlertViewDelegate>(self()), 0);
}
