/*
 * Builds the whole prompt in the frame constructor: a translucent white rounded panel centred in
 * the frame, a centred line of text near the panel's top, and two rounded buttons stacked under
 * it. Positions are computed top-down, each from the bottom of the one above. Taps reach the view
 * through the responder chain and run whichever block the owner has set; an unset block makes the
 * tap do nothing.
 */
#include "home/TwoButtonAboveView.h"

#include <cmath>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIColor+hex.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Label.h"

namespace {

constexpr double kInfoFontSize = 14;
constexpr double kInfoTopInPanel = 24;
constexpr double kRegButtonGap = 30;
constexpr double kLoginButtonGap = 14;
constexpr double kPanelAlpha = 0.74;
constexpr double kCornerRadius = 5;
constexpr int64_t kButtonColour = 0x57AD17;

} // namespace

TwoButtonAboveView::TwoButtonAboveView() = default;

TwoButtonAboveView::TwoButtonAboveView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    const double width = frame.size.width;
    const double height = frame.size.height;

    // Made at the origin and sized to its text first, so its width can centre it; its top is set
    // once the panel is placed.
    m_info = Utility::simpleLabel(zol::localize("Pelloquin会延续之前的数据"), 0, 0,
                                  ui::Font::systemFont(kInfoFontSize));
    rz::setLeft(*m_info, (width - rz::width(*m_info)) / 2);

    // With a 320 × 480 frame the panel sits at 61, 150.5.
    m_centralBackground = std::make_shared<ui::View>(ui::Rect(
        (width - kPanelWidth) / 2, (height - kPanelHeight) / 2, kPanelWidth, kPanelHeight));
    m_centralBackground->setBackgroundColor(ui::Color::whiteColor());
    m_centralBackground->setAlpha(kPanelAlpha);
    m_centralBackground->layer()->setCornerRadius(kCornerRadius);
    addSubview(m_centralBackground);

    // 24 points into the panel, so 174.5 in that example; the buttons below take floored tops so
    // their edges land on whole points.
    rz::setTop(*m_info, rz::top(*m_centralBackground) + kInfoTopInPanel);
    m_regButton = genButtonWithTitle(zol::localize("创建账号"), "",
                                     std::floor(rz::bottom(*m_info) + kRegButtonGap));
    m_loginButton = genButtonWithTitle(zol::localize("登录"), "",
                                       std::floor(rz::bottom(*m_regButton) + kLoginButtonGap));
    addSubview(m_regButton);
    addSubview(m_loginButton);
    // Added last, so the text lies above the translucent panel instead of under it.
    addSubview(m_info);

    // No target: the action goes up the responder chain to this view, which holds the buttons.
    m_loginButton->addTarget(nullptr, &TwoButtonAboveView::onLoginClicked,
                             ui::kControlEventTouchUpInside);
    m_regButton->addTarget(nullptr, &TwoButtonAboveView::onRegClicked,
                           ui::kControlEventTouchUpInside);
}

void TwoButtonAboveView::onLoginClicked()
{
    if (m_loginClicked)
        m_loginClicked();
}

void TwoButtonAboveView::onRegClicked()
{
    if (m_regClicked)
        m_regClicked();
}

std::shared_ptr<ui::Button> TwoButtonAboveView::genButtonWithTitle(std::string_view title,
                                                                   std::string_view, double withTop)
{
    // Centred on this view's own width, so the frame must already be set; with a 320-point width
    // the left edge is 75.
    auto button = std::make_shared<ui::Button>(
        ui::Rect((rz::width(*this) - kButtonWidth) / 2, withTop, kButtonWidth, kButtonHeight),
        ui::ButtonType::Custom);
    button->setBackgroundColor(hex::colorWithHex(kButtonColour));
    button->layer()->setCornerRadius(kCornerRadius);
    button->setTitle(std::string(title), ui::kControlStateNormal);
    return button;
}
