/*
 * Builds the skin chooser's preview card in the constructor: a black card with rounded corners, a
 * custom cancel button top left and a confirm button top right, each 48 × 44 with a background
 * image, and an image view below them. The header's setters only replace the stored pointers; they
 * do not add the new view to the card.
 */
#include "home/AdaptiveShadowPreview.h"

#include <string>

#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"

namespace {

constexpr double kCornerRadius = 10;
constexpr double kButtonWidth = 48;
constexpr double kButtonHeight = 44;
constexpr double kContentLeft = 10;
constexpr double kContentTop = 36;

std::shared_ptr<ui::Button> imageButton(const ui::Rect& frame, const char* imageName)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setBackgroundImage(ui::Image::named(imageName), ui::kControlStateNormal);
    return button;
}

} // namespace

AdaptiveShadowPreview::AdaptiveShadowPreview(const ui::Rect& frame,
                                             std::string_view withContentImage)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::blackColor());
    layer()->setCornerRadius(kCornerRadius);
    m_cancelButton = imageButton(ui::Rect(0, 0, kButtonWidth, kButtonHeight), "cos_edit_cancel");
    // The confirm button's left edge is the card's width less the button's width: a 300-wide card
    // puts it at x = 252.
    m_confirmButton = imageButton(
        ui::Rect(frame.size.width - kButtonWidth, 0, kButtonWidth, kButtonHeight), "cos_edit_save");
    addSubview(m_cancelButton);
    addSubview(m_confirmButton);
    m_contentView = std::make_shared<ui::ImageView>(
        withContentImage.empty() ? nullptr : ui::Image::named(withContentImage));
    // Only the image view's origin is set, to (10, 36); it keeps the size it had after
    // construction, and an empty name gives it no image.
    m_contentView->setFrame(ui::Rect(kContentLeft, kContentTop, m_contentView->frame().size.width,
                                     m_contentView->frame().size.height));
    addSubview(m_contentView);
}
