/*
 * Drives the password change screen. It has three rows for the current, new and repeated
 * passwords, and each row's text field is made on first display and kept for the screen's life in
 * m_fields. The finish item calls save, which reads each field, checks the two new entries and
 * sends the change. replied then reads the numeric status and either closes the screen through
 * closeAfterChange or shows an alert. The return key only gives up the keyboard.
 */
#include "account/ModifyPasswordController.h"

#include "account/AccountFormLayout.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"

namespace {

// Indexed by row 0 to 2, in the same order as m_fields.
constexpr const char* kTitles[] = {"原密码", "新密码", "确认新密码"};
constexpr const char* kPlaceholders[] = {"原密码", "请设置登录密码", "请再次输入"};

} // namespace

ModifyPasswordController::ModifyPasswordController()
    : ModifyPasswordController(std::string(kNibName))
{}

ModifyPasswordController::ModifyPasswordController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

std::shared_ptr<ModifyPasswordController> ModifyPasswordController::self() const
{
    return std::static_pointer_cast<ModifyPasswordController>(sharedController());
}

void ModifyPasswordController::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named("stripe_bg")));
    setupBackBarButtonItem();
    account::addFinishItem(*this, action(&ModifyPasswordController::save));
    setNavigationTitle(zol::localize("设置密码"));
    ns::log("screenshot -once ModifyPasswordController.png");
    ZolTableViewController::viewDidLoad();
}

void ModifyPasswordController::backToPreScreen()
{
    back();
}

void ModifyPasswordController::back()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

int ModifyPasswordController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_fields.size());
}

std::shared_ptr<ui::TableViewCell>
ModifyPasswordController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                const ui::IndexPath& indexPath)
{
    // The clamp keeps any out-of-range row on the nearest field so the arrays are never overrun:
    // row 5 would reuse the repeated-password field.
    const auto row = static_cast<size_t>(std::clamp(indexPath.row, 0, 2));
    const std::string title = zol::localize(kTitles[row]);
    // One field a row for the screen's life, moved into the row when it is built again.
    auto& field = m_fields[row];
    if (!field)
        field = account::changeField(title, kPlaceholders[row], true,
                                     std::weak_ptr<ui::TextFieldDelegate>(self()));
    return account::fieldRow(tableView, indexPath, title, field);
}

std::optional<std::string> ModifyPasswordController::titleForFooterInSection(ui::TableView&, int)
{
    return std::string();
}

bool ModifyPasswordController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return false;
}

void ModifyPasswordController::save()
{
    // Reading a field also resigns it, so every keyboard is closed before either check runs.
    auto text = [this](size_t index) {
        const auto& field = m_fields[index];
        if (field)
            field->resignFirstResponder();
        return field ? field->text() : std::string();
    };
    const std::string old = text(0);
    const std::string password = text(1);
    const std::string repeated = text(2);
    // Mismatch is tested first: two empty entries are equal, pass this test and are caught by the
    // emptiness test below.
    if (password != repeated) {
        alertWithMsg(zol::localize("两次输入的密码不一致"));
        return;
    }
    // A new password the login would refuse (empty or white space only) could never be typed
    // back. The old one is the server's to judge, whatever it is.
    if (!zol::present(password)) {
        alertWithMsg(zol::localize("请输入密码"));
        return;
    }
    showMessageWithSpinner(zol::localize("正在设置密码..."));
    // The spinner stays up until replied dismisses it.
    account::sendChange<ModifyPasswordController>(self(), account::modifyPassword(old, password),
                                                  &ModifyPasswordController::replied);
}

void ModifyPasswordController::replied(const ns::Value& body)
{
    dismissHud();
    const account::NumericVerdict verdict = account::numericStatus(account::parseReply(body));
    // A wrong old password gets its own message, and every other failing status gets the generic
    // one.
    if (verdict.succeeded)
        account::closeAfterChange(self());
    else if (verdict.status == account::kStatusWrongPassword)
        alertWithMsg(zol::localize("原密码输入错误"));
    else
        alertWithMsg(zol::localize("修改错误"));
}
