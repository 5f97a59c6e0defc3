/*
 * Builds the success panel entirely in its constructor: a fixed-size dark, rounded, slightly
 * transparent view placed from the screen height, a tick image, a white prompt centred on the
 * panel, and two stacked buttons made by one helper. The buttons are kept in fields so that the
 * screen showing the panel can attach its own targets to them.
 */
#include "home/UpdateSucceedView.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr double kLeft = 80;
constexpr double kLift = 145;
constexpr double kWidth = 160;
constexpr double kHeight = 203;
constexpr double kAlpha = 0.9;
constexpr double kCornerRadius = 8;
constexpr double kButtonCornerRadius = 5;

// The solid colour becomes a background image, and clipsToBounds keeps that image inside the
// rounded corners.
std::shared_ptr<ui::Button> panelButton(const ui::Rect& frame, const ui::Color& colour,
                                        std::string_view title)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setBackgroundImage(zol::imageWithColor(colour), ui::kControlStateNormal);
    button->setTitle(zol::localize(title), ui::kControlStateNormal);
    button->layer()->setCornerRadius(kButtonCornerRadius);
    button->setClipsToBounds(true);
    return button;
}

} // namespace

UpdateSucceedView::UpdateSucceedView() = default;

UpdateSucceedView::UpdateSucceedView(std::string_view promtText, std::string_view andButton1Title,
                                     std::string_view button2Title)
    : ui::View(ui::Rect(kLeft, Utility::viewHeight() / 2 - kLift, kWidth, kHeight))
{
    setBackgroundColor(ui::Color::blackColor());
    setAlpha(kAlpha);
    layer()->setCornerRadius(kCornerRadius);

    auto tick = std::make_shared<ui::ImageView>(ui::Image::named("record_succeed"));
    // The image keeps its own size; only its origin moves, to (44, 12).
    tick->setFrame(ui::Rect(44, 12, tick->frame().size.width, tick->frame().size.height));
    addSubview(tick);

    auto prompt = std::make_shared<ui::Label>(ui::Rect(46, 76, 68, 17));
    prompt->setText(zol::localize(promtText));
    prompt->setBackgroundColor(ui::Color::clearColor());
    prompt->setTextColor(ui::Color::whiteColor());
    // Fitting the label changes its width, so it is centred again afterwards on the panel's
    // midline at x = 80, keeping its y.
    Utility::makeLabelAdaptiveSize(prompt.get());
    prompt->setCenter(ui::Point{kWidth / 2, prompt->center().y});
    addSubview(prompt);

    // Both buttons are 140 wide at x = 10, which leaves 10 on each side of the 160-wide panel.
    // They sit at y = 105 and y = 154 and are 39 tall, so there is a 10 gap between them and 193 +
    // 10 reaches the panel's 203 height.
    m_recordOther =
        panelButton(ui::Rect(10, 105, 140, 39),
                    ui::Color::rgb(177 / 255.0, 216 / 255.0, 63 / 255.0, 1), andButton1Title);
    m_viewCharButton =
        panelButton(ui::Rect(10, 154, 140, 39), ui::Color::whiteColor(), button2Title);
    // The white button needs a dark title to stay readable.
    m_viewCharButton->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    addSubview(m_recordOther);
    addSubview(m_viewCharButton);
}
