/*
 * Runs the e-mail step of the wizard. It sets this step's texts, illustration and button text on
 * top of the base setup, and builds its input row with the base's single field. On next it checks
 * the typed address, keeps it and the hint, and asks the server before it pushes the phone step.
 * Back only pops, so unlike the base it leaves the fields' keyboards as they are.
 */
#include "account/SecEmailViewController.h"

#include "account/AccountDefaults.h"
#include "account/SecPhoneViewController.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/Skin.h"
#include "home/HomeAnalytics.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace {

// The field starts 70 points from the cell's left edge, is 230 wide and fills the 44-point row;
// this step does not measure its label.
const ui::Rect kFieldFrame(70, 0, 230, 44);
constexpr const char* kNextEvent = "GSEmailNext";

} // namespace

SecEmailViewController::SecEmailViewController() : SecEmailViewController(std::string(kNibName)) {}

SecEmailViewController::SecEmailViewController(std::optional<std::string> nibName)
    : SecRegisterViewController(std::move(nibName))
{}

void SecEmailViewController::viewDidLoad()
{
    // The base sets the "建立账户 1/3" title, and this step keeps it.
    SecRegisterViewController::viewDidLoad();
    setTableHeaderText(zol::localize("请绑定一个常用邮箱，永久保存、导出经期数据。"));
    setTableFooterText(
        zol::localize("请输入正确的邮箱。如果您输入的是别人的邮箱，当别人验证后，你的数据将会丢失。"
                      "此外，你的隐私会受到用户协议的保护，请放心输入。"));
    const auto skin = Skin::selected();
    // With no selected skin, the button text is empty.
    setNextButtonText(skin ? skin->skinNaviConfirmButtonText() : std::string());
    addSpriteImage(zol::localize("Email_fig"));
}

void SecEmailViewController::backToPreScreen()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void SecEmailViewController::buildInputRow(ui::TableViewCell& cell)
{
    cell.textLabel()->setText(zol::localize("邮箱"));
    // email() holds the text last kept from this field, so a rebuilt row shows it again; the
    // keyboard type applies only when the field is first made.
    placeField(cell, kFieldFrame, ui::KeyboardType::EmailAddress, "点击输入邮箱", email());
}

void SecEmailViewController::next()
{
    // The analytics event fires on every press, even when a check below then stops.
    homeEvent(kNextEvent);
    const std::string typed = textField() ? textField()->text() : std::string();
    // Only a fully empty field stops here; any other text goes on to the pattern check.
    if (typed.empty()) {
        alertWithMsg(zol::localize("请输入邮箱"));
        return;
    }
    // The pattern sees the text as typed: a space around the address fails it.
    if (!zol::validateEmail(typed)) {
        alertWithMsg(zol::localize("请输入正确的邮箱"));
        return;
    }
    const std::string address = zol::trim(typed);
    EmailSave::getFromSystem().setValueAndSave(address);
    // With no hint chosen, an empty string is stored under the hint key.
    Utility::setUD(zol::localize(account::kEmailTipsKey), selectedTips().value_or(std::string()));
    // false makes this an e-mail check. The phone step is made now, but it is pushed only when the
    // reply says the address is free; otherwise the repeat alert shows.
    checkAndGoOn(false, address, "邮箱重复，请重新输入",
                 ZolTableViewController::controllerInstance<SecPhoneViewController>());
}
