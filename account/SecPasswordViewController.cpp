/*
 * Runs the password step, the wizard's last. It titles the screen 3/3 and builds the password row:
 * a field placed after its measured label, and a switch that shows or hides the text. On next it
 * checks the text, keeps the hint and the password, and then submits the whole profile through the
 * base. Like the field, the switch is made once and moved into each newly built row.
 */
#include "account/SecPasswordViewController.h"

#include "account/AccountDefaults.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/RoundSwitch.h"
#include "framework/Skin.h"
#include "home/HomeAnalytics.h"
#include "uikit/Label.h"
#include "uikit/TableViewCell.h"

namespace {

// The field's left edge comes from labelWidth, so only its size is fixed here.
constexpr double kFieldWidth = 140;
constexpr double kFieldHeight = 44;
// The switch sits at the right of the row; 7 points down centres a 30-point switch in a 44-point
// row (7 + 30 + 7 = 44).
const ui::Rect kSwitchFrame(220, 7, 80, 30);
constexpr const char* kNextEvent = "GSPasswordNext";

const ui::Color& switchOnColor()
{
    // Components run from 0 to 1: 139/255 ≈ 0.545 red, 200/255 ≈ 0.784 green, no blue; the colour
    // is built on the first call only.
    static const ui::Color color = ui::Color::rgb(139.0 / 255, 200.0 / 255, 0);
    return color;
}

} // namespace

SecPasswordViewController::SecPasswordViewController()
    : SecPasswordViewController(std::string(kNibName))
{}

SecPasswordViewController::SecPasswordViewController(std::optional<std::string> nibName)
    : SecRegisterViewController(std::move(nibName))
{}

void SecPasswordViewController::viewDidLoad()
{
    SecRegisterViewController::viewDidLoad();
    setNavigationTitle(zol::localize("建立账户 3/3"));
    setTableHeaderText(zol::localize("请设置账户密码，保护你的隐私。"));
    setTableFooterText(zol::localize("设置账户密码后，才能设置快捷密码。以进一步保护隐私。"));
    const auto skin = Skin::selected();
    setNextButtonText(skin ? skin->skinNaviFinishButtonText() : std::string());
    addSpriteImage(zol::localize("Password_fig"));
    setPickerTitle(zol::localize("密码提示"));
}

void SecPasswordViewController::buildInputRow(ui::TableViewCell& cell)
{
    const std::string title = zol::localize("密码");
    cell.textLabel()->setText(title);
    placeField(cell, ui::Rect(labelWidth(title), 0, kFieldWidth, kFieldHeight),
               ui::KeyboardType::ASCIICapable, "点击输入密码", m_password);
    // Made only on the first build, so a reload keeps the switch's position and its target.
    if (!m_pwdSwitch) {
        m_pwdSwitch = RoundSwitch::initWithFrame(kSwitchFrame);
        m_pwdSwitch->setOffText(zol::localize("明文"));
        m_pwdSwitch->setOnText(zol::localize("密文"));
        m_pwdSwitch->setOnTintColor(switchOnColor());
        m_pwdSwitch->addTarget(std::static_pointer_cast<SecPasswordViewController>(step()),
                               &SecPasswordViewController::switchChanged,
                               ui::kControlEventValueChanged);
    }
    cell.contentView()->addSubview(m_pwdSwitch);
}

void SecPasswordViewController::switchChanged()
{
    const auto field = textField();
    if (!field || !m_pwdSwitch)
        return;
    // The field is disabled while secure entry changes and enabled again after, so it always ends
    // enabled.
    field->setEnabled(false);
    field->setSecureTextEntry(m_pwdSwitch->isOn());
    field->setEnabled(true);
}

std::optional<double> SecPasswordViewController::heightForHeaderInSection(ui::TableView&, int)
{
    // The header takes the footer's height, 68 on this step, instead of the measured header view.
    return footerHeight();
}

void SecPasswordViewController::next()
{
    homeEvent(kNextEvent);
    const std::string typed = textField() ? textField()->text() : std::string();
    // The login refuses a password of white space only: it could never be typed back.
    if (!zol::present(typed)) {
        alertWithMsg(zol::localize("请输入密码"));
        return;
    }
    // With no hint chosen, an empty string is stored under the hint key.
    Utility::setUD(zol::localize(account::kPasswordTipsKey),
                   selectedTips().value_or(std::string()));
    // Kept as its digest: the typed text itself is never stored.
    PasswordSave::getFromSystem().setValueAndSave(typed);
    // submit reads the values that each step saved, so the e-mail and phone saved by the earlier
    // steps go with this password.
    submit();
}
