#include "account/ModifyPhoneControllerViewController.h"

#include "account/AccountFormLayout.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/Skin.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "uikit/BarButtonItem.h"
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
    if (const auto color = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*color);
    setupBackBarButtonItem();
    const auto skin = Skin::selected();
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize(skin ? skin->skinNaviFinishButtonText() : std::string()),
                        zol::localize("bar_button_confirm"),
                        action(&ModifyPhoneControllerViewController::save)));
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
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    const auto row = static_cast<size_t>(std::clamp(indexPath.row, 0, 1));
    const std::string title = zol::localize(kTitles[row]);
    cell->textLabel()->setText(title);
    auto& field = m_fields[row];
    if (!field) {
        field = account::changeField(title, kPlaceholders[row], false,
                                     std::weak_ptr<ui::TextFieldDelegate>(self()));
        if (row == 0)
            field->setText(m_originalPhone);
    }
    cell->contentView()->addSubview(field);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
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
    const std::string number = m_fields[1] ? m_fields[1]->text() : std::string();
    if (number.empty()) {
        alertWithMsg(zol::localize("请输入电话号码"));
        return;
    }
    showMessageWithSpinner(zol::localize("正在设置号码..."));
    std::weak_ptr<ModifyPhoneControllerViewController> weak = self();
    account::send(
        account::modifyPhone(number),
        [weak](const ns::Value& body) {
            if (auto screen = weak.lock())
                screen->replied(body);
        },
        [weak](const ns::Error&) {
            if (auto screen = weak.lock()) {
                screen->dismissHud();
                screen->alertWithMsg(zol::localize("联网失败，请检查网络设置"));
            }
        });
}

void ModifyPhoneControllerViewController::replied(const ns::Value& body)
{
    dismissHud();
    const account::NumericVerdict verdict = account::numericStatus(account::parseReply(body));
    if (verdict.succeeded)
        account::closeAfterChange(self());
    else if (verdict.status == account::kStatusPhoneTaken)
        Utility::MessageBoxWithTitle(zol::localize("设置失败。"),
                                     zol::localize("该手机号码已经被注册。"),
                                     std::weak_ptr<ui::AlertViewDelegate>(self()), 0);
}
