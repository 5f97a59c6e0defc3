// Utility's two-button panels: a description over two stacked buttons whose blocks run on a
// touch-up inside, attached with the block utilities' control event handler.

#include <utility>

#include "BlockUtils/UIKit/UIControl+BlockUtils.h"
#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/View.h"

namespace {

// kInset is the side margin of the description and both buttons, so the description wraps at
// kPanelWidth minus 2 × 16. kGap is the vertical space above the description, between each pair of
// items and below the second button.
constexpr double kInset = 16;
constexpr double kGap = 15;
// Buttons keep this fixed size whatever Utility::kPanelWidth is.
constexpr double kButtonWidth = 226;
constexpr double kButtonHeight = 45;
constexpr double kCornerRadius = 8;
constexpr double kPanelAlpha = 0.9;
constexpr double kDescriptionFontSize = 16;
constexpr double kTitleFontSize = 17;

// The default second-button colours: kGreen when idle and kPressedGreen while highlighted. The
// first button is always white with grey text and kPressedWhite when pressed.
const cg::Color kGreen = cg::Color::rgb(0.2745, 0.651, 0);
const cg::Color kPressedGreen = cg::Color::rgb(0.2, 0.4745, 0);
const cg::Color kPressedWhite = cg::Color::white(0.85);
const cg::Color kTitleGrey = cg::Color::white(0.4);

// A button's background for one state: a single pixel of the colour, stretched by the button.
ui::ImageRef pixelOf(const cg::Color& color)
{
    // A 1×1 context at scale 1, not opaque. Without a current context the returned image stays
    // empty, and the context is still ended so begin and end stay paired.
    cg::beginImageContextWithOptions(cg::Size{1, 1}, false, 1);
    ui::ImageRef pixel;
    if (cg::Context* context = cg::currentContext()) {
        context->setFillColor(color);
        context->fillRect(cg::Rect(0, 0, 1, 1));
        // Taken before endImageContext, while the drawn context is still current.
        pixel = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return pixel;
}

// Each state's background is a one-pixel image stretched over the button. The tag is how callers
// find the button again. An empty block adds no handler, so tapping that button does nothing.
std::shared_ptr<ui::Button> panelButton(std::string_view title, double top, const cg::Color& normal,
                                        const cg::Color& pressed, const cg::Color& titleColor,
                                        int tag, std::function<void()> block)
{
    auto button = std::make_shared<ui::Button>(cg::Rect(kInset, top, kButtonWidth, kButtonHeight));
    button->setTag(tag);
    button->setTitle(std::string(title), ui::kControlStateNormal);
    button->setTitleColor(titleColor, ui::kControlStateNormal);
    button->titleLabel()->setFont(cg::Font::systemFont(kTitleFontSize));
    button->setBackgroundImage(pixelOf(normal), ui::kControlStateNormal);
    button->setBackgroundImage(pixelOf(pressed), ui::kControlStateHighlighted);
    if (block)
        blockutils::bu_addEventHandler(
            *button, [block = std::move(block)](const rt::Id&) { block(); },
            ui::kControlEventTouchUpInside);
    return button;
}

// Note the order of the colour parameters: pressed2 (highlighted) comes before normal2 (idle).
std::shared_ptr<ui::View> makePanel(std::string_view description, std::string_view title1,
                                    std::string_view title2, std::function<void()> block1,
                                    std::function<void()> block2, const cg::Color& pressed2,
                                    const cg::Color& normal2)
{
    // Height 0 for now; the last step sets it once the second button's position is known.
    auto panel = std::make_shared<ui::View>(cg::Rect(0, 0, Utility::kPanelWidth, 0));
    panel->setBackgroundColor(cg::Color::white(0, kPanelAlpha));
    panel->layer()->setCornerRadius(kCornerRadius);
    // Clipping keeps the buttons' square corners inside the rounded panel.
    panel->setClipsToBounds(true);

    // Zero size until makeLabelAdaptiveSize measures the text.
    auto text = std::make_shared<ui::Label>(cg::Rect(kInset, kGap, 0, 0));
    text->setTag(Utility::kPanelDescriptionTag);
    text->setText(std::string(description));
    text->setTextColor(cg::Color::whiteColor());
    text->setFont(cg::Font::systemFont(kDescriptionFontSize));
    Utility::makeLabelAdaptiveSize(text.get(),
                                   static_cast<int32_t>(Utility::kPanelWidth - 2 * kInset));
    panel->addSubview(text);

    // Example: a description measured 40 high sits at y 15 and ends at 55. The first button's top
    // is then 70, the second's 70 + 45 + 15 = 130, and the panel height 130 + 45 + 15 = 190.
    const double firstTop = text->frame().maxY() + kGap;
    auto first = panelButton(title1, firstTop, cg::Color::whiteColor(), kPressedWhite, kTitleGrey,
                             Utility::kPanelFirstButtonTag, std::move(block1));
    const double secondTop = firstTop + kButtonHeight + kGap;
    auto second = panelButton(title2, secondTop, normal2, pressed2, cg::Color::whiteColor(),
                              Utility::kPanelSecondButtonTag, std::move(block2));
    panel->addSubview(first);
    panel->addSubview(second);

    panel->setFrame(cg::Rect(0, 0, Utility::kPanelWidth, secondTop + kButtonHeight + kGap));
    return panel;
}

} // namespace

// Always uses the green second button.
std::shared_ptr<ui::View> Utility::twoButtonVerticallyAlertWithDescription(
    std::string_view description, std::string_view andTitle1, std::string_view Title2,
    std::function<void()> andSel1, std::function<void()> Sel2)
{
    return makePanel(description, andTitle1, Title2, std::move(andSel1), std::move(Sel2),
                     kPressedGreen, kGreen);
}

// AndButton2ColorOn is the highlighted colour and Button2ColorOff the idle one, passed in
// makePanel's order.
std::shared_ptr<ui::View> Utility::twoButtonShadowAlertWithDescription(
    std::string_view description, std::string_view andTitle1, std::string_view Title2,
    std::function<void()> andSel1, std::function<void()> Sel2, const cg::Color& AndButton2ColorOn,
    const cg::Color& Button2ColorOff)
{
    return makePanel(description, andTitle1, Title2, std::move(andSel1), std::move(Sel2),
                     AndButton2ColorOn, Button2ColorOff);
}

// Same result as twoButtonVerticallyAlertWithDescription.
std::shared_ptr<ui::View> Utility::twoButtonShadowAlertWithDescription(
    std::string_view description, std::string_view andTitle1, std::string_view Title2,
    std::function<void()> andSel1, std::function<void()> Sel2)
{
    return twoButtonShadowAlertWithDescription(description, andTitle1, Title2, std::move(andSel1),
                                               std::move(Sel2), kPressedGreen, kGreen);
}

// Finds the description by its tag and returns quietly when that view is missing or not a label.
// Only the label's frame changes; the buttons and the panel frame stay where they were.
void Utility::setVertivallyAlertDesc(ui::View& panel, std::string_view andNewDesc)
{
    auto text = std::dynamic_pointer_cast<ui::Label>(panel.viewWithTag(kPanelDescriptionTag));
    if (!text)
        return;
    text->setText(std::string(andNewDesc));
    // Rewraps at the label's current frame width.
    makeLabelAdaptiveSize(text.get(), static_cast<int32_t>(text->frame().size.width));
}
