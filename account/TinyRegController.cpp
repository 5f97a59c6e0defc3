/*
 * A small registration panel whose view is sized from the screen width. viewDidLoad builds the
 * title pair, a go-login link, three labelled fields and a submit button, then adjustTinyRegView
 * switches between the create layout and the fill-in layout, which keeps only the e-mail field
 * plus a note. submit validates the e-mail and sends the change request. replied either stores the
 * e-mail and runs the success block, or shows an alert for the known failure statuses.
 * reposTitleLabel and adjustTinyRegView return early until viewDidLoad has built the views they
 * move.
 */
#include "account/TinyRegController.h"

#include <cmath>

#include "account/AccountDefaults.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIColor+hex.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"

namespace {

constexpr double kCornerRadius = 20;
constexpr double kPanelAlpha = 0.8;
constexpr double kTitleFontSize = 16;
constexpr double kTitleTop = 12;
constexpr double kSmallFontSize = 12;
constexpr int32_t kTitleWidthLimit = 200;
constexpr int32_t kFieldLabelWidthLimit = 100;
const ui::Rect kGoLoginFrame(0, 0, 88, 26);
constexpr double kEdgeGap = 12;
constexpr double kGoLoginGap = 10;
const ui::Size kFieldSize{143, 29};
constexpr double kEmailFieldGap = 7;
constexpr double kFieldGap = 6;
const ui::Size kSubmitSize{182, 30};
constexpr double kSubmitGap = 12;
constexpr int64_t kSubmitColour = 0x57AD17;
constexpr int64_t kSubmitTitleColour = 0xFFFFFF;
constexpr double kSubmitCornerRadius = 10;
constexpr double kSubmitFontSize = 13;
// viewDidLoad sets the height with the 10-point gap, but its final call to adjustTinyRegView
// resets it with the 12-point gap.
constexpr double kBottomGapBuilt = 10;
constexpr double kBottomGap = 12;
constexpr double kNoteFontSize = 11;
constexpr double kFillInGap = 17;

constexpr const char* kCreateTitle = "创建账号";
constexpr const char* kFillInTitle = "补填信息";
constexpr const char* kCreateSubmit = "提交，填写初始资料";
constexpr const char* kFillInSubmit = "提交";
constexpr const char* kReplyLabel = "modify email response";

// The alert text is localized, and the alert has no delegate.
void messageBox(const char* text)
{
    Utility::MessageBox(zol::localize(text), std::weak_ptr<ui::AlertViewDelegate>());
}

// The label has no frame yet; each caller sizes it with sizeToText or makeLabelAdaptiveSize.
std::shared_ptr<ui::Label> smallLabel(const char* text, double fontSize)
{
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText(zol::localize(text));
    return label;
}

// The label is measured within the limit and one line's height, keeps its origin, and is capped at
// the limit. Text that measures 240 points wide against a limit of 200 ends up 200 wide at the
// measured height.
void sizeToText(ui::Label& label, int32_t widthLimit)
{
    const ui::Size size =
        label.sizeThatFits(ui::Size{double(widthLimit), label.font().lineHeight()});
    label.setFrame(ui::Rect(label.frame().origin,
                            ui::Size{std::min(size.width, double(widthLimit)), size.height}));
}

// Only the vertical centre is aligned; the caller sets the left edge.
void centreOn(ui::Label& label, const ui::View& field)
{
    rz::setCenterY(label, rz::centerY(field));
}

} // namespace

TinyRegController::TinyRegController() = default;

std::shared_ptr<TinyRegController> TinyRegController::self() const
{
    return std::static_pointer_cast<TinyRegController>(sharedController());
}

void TinyRegController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The scale is the screen width over 320, so a 320-point screen gives 1. Only the panel's size
    // and corner radius scale; the subviews keep their fixed sizes.
    const double scale = ui::Screen::mainScreen()->bounds().size.width / 320;
    const auto panel = view();
    panel->setUserInteractionEnabled(true);
    panel->setFrame(ui::Rect(0, 0, kWidth * scale, kHeight * scale));
    panel->layer()->setCornerRadius(kCornerRadius * scale);
    panel->setBackgroundColor(ui::Color::white(1, kPanelAlpha));

    m_createAcountLabel = smallLabel(kCreateTitle, kTitleFontSize);
    rz::setTop(*m_createAcountLabel, kTitleTop);
    m_requiredLabel = smallLabel("(必填)", kSmallFontSize);
    // This must come after the panel frame is set, because reposTitleLabel centres on the view's
    // width.
    reposTitleLabel();

    m_goLoginButton = std::make_shared<ui::Button>(kGoLoginFrame, ui::ButtonType::Custom);
    m_goLoginButton->titleLabel()->setFont(ui::Font::systemFont(kSmallFontSize));
    // The link sits 12 points in from the panel's right edge and 10 points below the required
    // label.
    rz::setRight(*m_goLoginButton, rz::width(*panel) - kEdgeGap);
    rz::setTop(*m_goLoginButton, rz::bottom(*m_requiredLabel) + kGoLoginGap);
    cg::AttributedString linkTitle(zol::localize("有账号？去登录"));
    // The underline covers the whole title, from 0 to its length.
    linkTitle.setUnderlineStyle(cg::TextRange{0, linkTitle.length()}, cg::kUnderlineStyleSingle);
    m_goLoginButton->setAttributedTitle(linkTitle, ui::kControlStateNormal);

    // The fields stack down the panel: e-mail 7 points below the link, then each later field 6
    // points below the one before. Each top is truncated to an integer.
    m_emailField =
        genTextFieldWith(static_cast<int32_t>(rz::bottom(*m_goLoginButton) + kEmailFieldGap));
    m_emailField->setKeyboardType(ui::KeyboardType::EmailAddress);
    m_pwdField = genTextFieldWith(static_cast<int32_t>(rz::bottom(*m_emailField) + kFieldGap));
    m_pwdField->setSecureTextEntry(true);
    m_confirmPwdField = genTextFieldWith(static_cast<int32_t>(rz::bottom(*m_pwdField) + kFieldGap));
    m_confirmPwdField->setSecureTextEntry(true);

    // The pairs hold references, so the loop assigns the member labels. The labels are built after
    // the fields so they can be centred on them.
    const std::pair<std::shared_ptr<ui::Label>&, const std::shared_ptr<ui::TextField>&> rows[] = {
        {m_emailLabel, m_emailField},
        {m_pwdLabel, m_pwdField},
        {m_confirmPwdLabel, m_confirmPwdField}};
    const char* titles[] = {"邮箱", "密码", "确认密码"};
    for (size_t index = 0; index < std::size(rows); ++index) {
        auto& [label, field] = rows[index];
        label = smallLabel(titles[index], kSmallFontSize);
        sizeToText(*label, kFieldLabelWidthLimit);
        rz::setLeft(*label, kEdgeGap);
        centreOn(*label, *field);
    }

    m_submitButton = std::make_shared<ui::Button>(
        ui::Rect(ui::Point{0, rz::bottom(*m_confirmPwdField) + kSubmitGap}, kSubmitSize),
        ui::ButtonType::Custom);
    // Horizontal centring: on a 320-wide panel, (320 − 182) / 2 = 69.
    rz::setLeft(*m_submitButton, (rz::width(*panel) - kSubmitSize.width) / 2);
    m_submitButton->setBackgroundColor(hex::colorWithHex(kSubmitColour));
    m_submitButton->layer()->setCornerRadius(kSubmitCornerRadius);
    m_submitButton->setTitleColor(hex::colorWithHex(kSubmitTitleColour), ui::kControlStateNormal);
    m_submitButton->setTitle(zol::localize(kCreateSubmit), ui::kControlStateNormal);
    m_submitButton->titleLabel()->setFont(ui::Font::systemFont(kSubmitFontSize));
    m_submitButton->addTarget(self(), &TinyRegController::submit, ui::kControlEventTouchUpInside);
    rz::setHeight(*panel, rz::bottom(*m_submitButton) + kBottomGapBuilt);

    for (const ui::ViewRef& part :
         {ui::ViewRef(m_createAcountLabel), ui::ViewRef(m_requiredLabel),
          ui::ViewRef(m_goLoginButton), ui::ViewRef(m_emailField), ui::ViewRef(m_emailLabel)})
        panel->addSubview(part);
    addPwdSubviews();
    panel->addSubview(m_submitButton);

    // The note is sized to the panel width minus 24 but not added here; only the fill-in branch of
    // adjustTinyRegView adds it.
    m_fillEmaillabel =
        smallLabel("*邮箱是Pelloquin账号名称，能协助找回密码，以后要用邮箱登录", kNoteFontSize);
    rz::setLeft(*m_fillEmaillabel, kEdgeGap);
    Utility::makeLabelAdaptiveSize(m_fillEmaillabel.get(),
                                   static_cast<int32_t>(rz::width(*panel) - 2 * kEdgeGap));
    rz::setTop(*m_fillEmaillabel, rz::bottom(*m_emailField) + kFillInGap);

    // This applies whichever type is current and sets the panel's final height.
    adjustTinyRegView(m_currentType);
}

void TinyRegController::reposTitleLabel()
{
    if (!m_createAcountLabel || !m_requiredLabel)
        return;
    sizeToText(*m_createAcountLabel, kTitleWidthLimit);
    sizeToText(*m_requiredLabel, kTitleWidthLimit);
    const double together = rz::width(*m_createAcountLabel) + rz::width(*m_requiredLabel);
    // Title and required label are centred as one unit. With a view 320 wide and widths of 64 and
    // 36, the title starts at 110 and the required label at 174, centred vertically on the title.
    rz::setLeft(*m_createAcountLabel, (rz::width(*view()) - together) / 2);
    rz::setLeft(*m_requiredLabel, rz::right(*m_createAcountLabel));
    rz::setCenterY(*m_requiredLabel, rz::centerY(*m_createAcountLabel));
}

std::shared_ptr<ui::TextField> TinyRegController::genTextFieldWith(int32_t top)
{
    auto field = std::make_shared<ui::TextField>(ui::Rect(ui::Point{0, double(top)}, kFieldSize));
    // The field's right edge sits 12 points inside the view's right edge, so the view's frame must
    // already be set.
    rz::setRight(*field, rz::width(*view()) - kEdgeGap);
    field->setBorderStyle(ui::TextBorderStyle::Line);
    // Each field's toolbar targets this panel weakly; its button ends in toolbarOK.
    field->setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
        std::weak_ptr<ZolToolbarHeader::Target>(self())));
    return field;
}

void TinyRegController::addPwdSubviews()
{
    // Null parts are skipped, so this can run before every view exists. The go-login link belongs
    // to this group, which hides it in fill-in mode.
    for (const ui::ViewRef& part :
         {ui::ViewRef(m_goLoginButton), ui::ViewRef(m_pwdField), ui::ViewRef(m_confirmPwdField),
          ui::ViewRef(m_pwdLabel), ui::ViewRef(m_confirmPwdLabel)})
        if (part)
            view()->addSubview(part);
}

void TinyRegController::removePwdSubviews()
{
    for (const ui::ViewRef& part :
         {ui::ViewRef(m_goLoginButton), ui::ViewRef(m_pwdField), ui::ViewRef(m_confirmPwdField),
          ui::ViewRef(m_pwdLabel), ui::ViewRef(m_confirmPwdLabel)})
        if (part)
            part->removeFromSuperview();
}

void TinyRegController::adjustTinyRegView(int32_t type)
{
    if (!m_submitButton)
        return;
    // Fill-in mode places the e-mail field 17 points under the title, the note 17 under the field
    // and the submit button 17 under the note. It then drops the password rows and the link, and
    // renames the title and the button.
    if (type == kFillInType) {
        rz::setTop(*m_emailField, rz::bottom(*m_createAcountLabel) + kFillInGap);
        centreOn(*m_emailLabel, *m_emailField);
        rz::setTop(*m_fillEmaillabel, rz::bottom(*m_emailField) + kFillInGap);
        view()->addSubview(m_fillEmaillabel);
        rz::setTop(*m_submitButton, rz::bottom(*m_fillEmaillabel) + kFillInGap);
        removePwdSubviews();
        m_createAcountLabel->setText(zol::localize(kFillInTitle));
        m_submitButton->setTitle(zol::localize(kFillInSubmit), ui::kControlStateNormal);
    } else {
        m_fillEmaillabel->removeFromSuperview();
        // Create mode puts the submit button back 12 points below the confirm field and restores
        // the password rows.
        rz::setTop(*m_submitButton, rz::bottom(*m_confirmPwdField) + kSubmitGap);
        addPwdSubviews();
        m_createAcountLabel->setText(zol::localize(kCreateTitle));
        m_submitButton->setTitle(zol::localize(kCreateSubmit), ui::kControlStateNormal);
    }
    // The title pair is re-centred because the title's new text changes its width.
    reposTitleLabel();
    // The height is the submit button's bottom plus 12, whichever mode is active.
    rz::setHeight(*view(), rz::bottom(*m_submitButton) + kBottomGap);
}

void TinyRegController::toolbarOK()
{
    // Every field that exists resigns, whichever one is editing.
    for (const auto& field : {m_emailField, m_pwdField, m_confirmPwdField})
        if (field)
            field->resignFirstResponder();
}

void TinyRegController::submit()
{
    // A missing field gives an empty string, which then goes through the same validation as any
    // other text.
    const std::string email = m_emailField ? m_emailField->text() : std::string();
    if (!zol::validateEmail(email)) {
        messageBox("请输入正确的邮箱");
        return;
    }
    // The weak capture drops a reply that arrives after the panel is gone. The network-error alert
    // needs no panel.
    std::weak_ptr<TinyRegController> weak = self();
    account::send(
        account::modifyEmailClean(email),
        [weak, email](const ns::Value& body) {
            if (auto panel = weak.lock())
                panel->replied(email, body);
        },
        [](const ns::Error&) { messageBox("联网失败，请检查网络设置"); });
}

void TinyRegController::replied(const std::string& email, const ns::Value& body)
{
    Utility::printResponse(body, kReplyLabel);
    // Success stores the e-mail under kNewEmailKey before running the block.
    const account::NumericVerdict verdict = account::numericStatus(account::parseReply(body));
    if (verdict.succeeded) {
        Utility::setUD(account::kNewEmailKey, email);
        // The block may take the panel's view away; the panel stays until it returns.
        const auto keep = self();
        if (m_onSubmitSucceed)
            m_onSubmitSucceed();
        return;
    }
    // Statuses other than these two show no message.
    if (verdict.status == account::kStatusEmailTaken)
        messageBox("邮箱重复，请重新输入");
    else if (verdict.status == account::kStatusBadEmail)
        messageBox("邮箱格式错误");
}
