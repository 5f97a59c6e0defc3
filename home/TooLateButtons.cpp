/*
 * Makes an answer button in one of two looks. It is a custom button whose normal and highlighted
 * backgrounds are solid images of the look's colours at the frame's size. The title is localized,
 * white, 25 points, with a shadow in the look's colour, and the button has 6-point rounded
 * corners.
 */
#include "home/TooLateButtons.h"

#include <string>

#include "core/NSString+Zol.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"

namespace toolate {

namespace {

constexpr double kTitleFontSize = 25;
constexpr double kCornerRadius = 6;
const ui::Size kTitleShadowOffset{0, 2};

// Takes 0–255 channels and scales each to 0–1: rgb(251, 122, 0) gives about 0.984, 0.478, 0.
ui::Color rgb(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

struct Colors {
    ui::Color normal;
    ui::Color highlighted;
    ui::Color shadow;
};

Colors colorsOf(ButtonLook look)
{
    // NotYet gets the first set of colours, and any other look gets the second.
    if (look == ButtonLook::NotYet)
        return {rgb(184, 208, 0), rgb(148, 181, 18), rgb(156, 176, 1)};
    return {rgb(251, 122, 0), rgb(196, 88, 2), rgb(193, 94, 0)};
}

} // namespace

std::shared_ptr<ui::Button> answerButton(const ui::Rect& frame, ButtonLook look,
                                         std::string_view title)
{
    const Colors colors = colorsOf(look);
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setBackgroundImage(zol::imageWithColor(colors.normal, frame.size),
                               ui::kControlStateNormal);
    button->setBackgroundImage(zol::imageWithColor(colors.highlighted, frame.size),
                               ui::kControlStateHighlighted);
    button->setTitle(zol::localize(title), ui::kControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    button->setTitleShadowColor(colors.shadow, ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(kTitleFontSize));
    button->titleLabel()->setShadowOffset(kTitleShadowOffset);
    button->layer()->setCornerRadius(kCornerRadius);
    // Clipping makes the background images follow the rounded corners.
    button->setClipsToBounds(true);
    return button;
}

} // namespace toolate
