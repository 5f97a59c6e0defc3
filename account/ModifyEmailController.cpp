/*
 * Drives the e-mail change screen, a two-row table: the first row shows the current address and
 * the second holds one text field for the new address. The resend button calls save, which trims
 * and checks the field, shows a spinner and sends the change request. replied then dismisses the
 * spinner and reads a numeric status. On success the sent address becomes the waiting address,
 * which switches the footer text, refills the field and rebuilds the button. At load, whether
 * m_uncertifiedEmail is set decides whether the button exists at all, and each new button is
 * handed to the table extension.
 */
#include "account/ModifyEmailController.h"

#include "account/AccountFormLayout.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/SectionHeaderView.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/UIButton+Zol.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace {

// The field sits to the right of the row's title, 114 points in, 200 wide and one full 44-point
// row high.
const ui::Rect kFieldFrame(114, 0, 200, 44);
// The button is centred on x 160 with its top at 200: a 240-wide image makes it span x 40 to 280.
constexpr double kButtonCentreX = 160;
constexpr double kButtonTop = 200;
// The 6-point top offset of this frame is added again when the footer's height is computed.
const ui::Rect kFooterLabelFrame(20, 6, 280, 44);
constexpr double kFooterFontSize = 15;
constexpr const char* kReplyLabel = "modify email response";
// Shared by the local check in save and the server's bad-address status, so both cases show the
// same text.
constexpr const char* kBadAddress = "邮箱格式错误";

} // namespace

ModifyEmailController::ModifyEmailController() : ModifyEmailController(std::string(kNibName)) {}

ModifyEmailController::ModifyEmailController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

std::shared_ptr<ModifyEmailController> ModifyEmailController::self() const
{
    return std::static_pointer_cast<ModifyEmailController>(sharedController());
}

void ModifyEmailController::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named("stripe_bg")));
    setupBackBarButtonItem();
    setNavigationTitle(zol::localize("修改邮箱"));
    // An empty string still counts as a waiting address, so it also gets the button.
    if (m_uncertifiedEmail)
        addResendButton();
    ZolTableViewController::viewDidLoad();
    // Handed over again after the base set-up; with no waiting address the pointer passed is null.
    if (auto table = std::dynamic_pointer_cast<UITableViewEx>(tv()))
        table->setBottomButtonPointer(m_resendButton);
    ns::log("screenshot -once ModifyEmailController.png");
}

void ModifyEmailController::backToPreScreen()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ModifyEmailController::addResendButton()
{
    // Removed first so that a rebuild after a successful send does not leave the old button under
    // the new one.
    if (m_resendButton)
        m_resendButton->removeFromSuperview();
    const ui::ImageRef image = ui::Image::named("log_in_button");
    // A missing image gives a zero size, so the button is made 0 by 0 at (160, 200) instead of
    // failing.
    const ui::Size size = image ? image->size() : ui::Size{};
    m_resendButton = std::make_shared<ui::Button>(
        ui::Rect(kButtonCentreX - size.width / 2, kButtonTop, size.width, size.height),
        ui::ButtonType::Custom);
    m_resendButton->setBackgroundImage(image, ui::kControlStateNormal);
    m_resendButton->setTitle(zol::localize("重新发送验证邮件"), ui::kControlStateNormal);
    // Targets the shared controller, so the screen must already be owned through sharedController
    // when this runs.
    zol::addTarget(*m_resendButton, self(), &ModifyEmailController::save);
    view()->addSubview(m_resendButton);
    if (auto table = std::dynamic_pointer_cast<UITableViewEx>(tv())) {
        table->setBottomButtonPointer(m_resendButton);
        // Reloaded so the table lays out again with the new button.
        table->reloadData();
    }
}

int ModifyEmailController::numberOfRowsInSection(ui::TableView&, int)
{
    return 2;
}

std::shared_ptr<ui::TableViewCell>
ModifyEmailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                             const ui::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value2, kCellIdentifier);
    // Any row other than 0 is treated as the new-address row.
    if (indexPath.row == 0) {
        cell->textLabel()->setText(zol::localize("现有邮箱"));
        cell->detailTextLabel()->setText(m_email);
    } else {
        cell->textLabel()->setText(zol::localize("新邮箱"));
        cell->detailTextLabel()->setText(std::string());
        // One field for the screen's life, moved into the row when it is built again.
        if (!m_textField) {
            m_textField = Utility::textFieldByFrame(kFieldFrame, ui::KeyboardType::EmailAddress);
            // The field starts with the waiting address if there is one, otherwise empty.
            m_textField->setText(m_uncertifiedEmail.value_or(std::string()));
            m_textField->setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
                std::weak_ptr<ZolToolbarHeader::Target>(self())));
        }
        cell->contentView()->addSubview(m_textField);
    }
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::string ModifyEmailController::footerText() const
{
    return zol::localize(m_uncertifiedEmail ? "该邮箱还未验证，请登录你的邮箱查收邮件并完成验证。"
                                            : "请重新输入邮箱");
}

std::optional<std::string> ModifyEmailController::titleForFooterInSection(ui::TableView&, int)
{
    // Gives the same text as the footer view below, so both stay in step with the waiting address.
    return footerText();
}

ui::ViewRef ModifyEmailController::viewForFooterInSection(ui::TableView&, int)
{
    account::SectionLabelLook look;
    look.labelFrame = kFooterLabelFrame;
    look.font = ui::Font::systemFont(kFooterFontSize);
    if (auto table = std::dynamic_pointer_cast<UITableViewEx>(tv()))
        look.color = table->footerColor();
    look.alignment = ui::TextAlignment::Center;
    // The label is fitted to the frame's width, 280 points.
    look.fitWidth = static_cast<int32_t>(kFooterLabelFrame.size.width);
    look.bottomGap = 0;
    return account::sectionLabelView(footerText(), look);
}

std::optional<double> ModifyEmailController::heightForFooterInSection(ui::TableView& tableView,
                                                                      int section)
{
    // Builds the footer view a second time only to measure it: for example, a label 40 points tall
    // gives a footer height of 6 + 40 = 46.
    const ui::ViewRef footer = viewForFooterInSection(tableView, section);
    return kFooterLabelFrame.origin.y + rz::height(*footer);
}

void ModifyEmailController::toolbarOK()
{
    if (m_textField)
        m_textField->resignFirstResponder();
}

void ModifyEmailController::save()
{
    // Closes the keyboard before reading the field, so the text is read after editing ends.
    toolbarOK();
    // A field that was never built reads as the empty string, which then fails validation.
    const std::string address = zol::trim(m_textField ? m_textField->text() : std::string());
    if (!zol::validateEmail(address)) {
        alertWithMsg(zol::localize(kBadAddress));
        return;
    }
    showMessageWithSpinner(zol::localize("正在传送验证邮件"));
    account::sendChange<ModifyEmailController>(
        self(), account::modifyEmail(address),
        [address](ModifyEmailController& screen, const ns::Value& body) {
            screen.replied(address, body);
        });
}

void ModifyEmailController::replied(const std::string& address, const ns::Value& body)
{
    dismissHud();
    Utility::printResponse(body, kReplyLabel);
    const account::NumericVerdict verdict = account::numericStatus(account::parseReply(body));
    if (verdict.succeeded) {
        alertWithMsg(ns::format(
            zol::localize("一封验证邮件已发送至%@，请登录你的邮箱查收并完成邮件验证"), address));
        // Setting this switches the footer to the waiting text and makes the button appear from
        // now on.
        m_uncertifiedEmail = address;
        if (m_textField)
            m_textField->setText(address);
        if (auto table = tv())
            table->reloadData();
        // Called even if a button already exists; addResendButton replaces it.
        addResendButton();
        return;
    }
    // Any other failing status only dismisses the spinner and shows no message.
    if (verdict.status == account::kStatusEmailTaken)
        alertWithMsg(zol::localize("邮箱已经被认证过"));
    else if (verdict.status == account::kStatusBadEmail)
        alertWithMsg(zol::localize(kBadAddress));
}
