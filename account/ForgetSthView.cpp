/*
 * Builds the rounded panel. The builder registered under kNibName makes the panel, a multi-line
 * centred label and two custom buttons with normal and highlighted images, adds them as subviews
 * and passes them to the panel through its weak setters. fromNib returns the first ForgetSthView
 * among the objects that builder produces, and awakeFromNib rounds its layer. The panel's
 * accessors return null once a part has left the panel's view tree.
 */
#include "account/ForgetSthView.h"

#include "uikit/Image.h"
#include "uikit/Layer.h"

namespace {

const ui::Rect kPanelFrame(0, 0, 280, 170);
const ui::Rect kLabelFrame(15, 10, 250, 60);
const ui::Rect kGreenFrame(15, 76, 250, 36);
const ui::Rect kGrayFrame(15, 122, 250, 36);

// The interface file: the panel with its label and two buttons, the panel first.
ui::Nib::Objects buildPanel(const std::shared_ptr<ns::Object>&)
{
    auto panel = std::make_shared<ForgetSthView>(kPanelFrame);
    panel->setBackgroundColor(ui::Color::whiteColor());
    auto label = std::make_shared<ui::Label>(kLabelFrame);
    // Zero lines means no limit, so a long message wraps within the label's 250-point width.
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Center);
    auto green = std::make_shared<ui::Button>(kGreenFrame, ui::ButtonType::Custom);
    green->setBackgroundImage(ui::Image::named("login_green_button_off"), ui::kControlStateNormal);
    green->setBackgroundImage(ui::Image::named("login_green_button_on"),
                              ui::kControlStateHighlighted);
    auto gray = std::make_shared<ui::Button>(kGrayFrame, ui::ButtonType::Custom);
    gray->setBackgroundImage(ui::Image::named("login_gray_button_off"), ui::kControlStateNormal);
    gray->setBackgroundImage(ui::Image::named("login_gray_button_on"),
                             ui::kControlStateHighlighted);
    // After the builder returns, only the panel's subview list keeps the label and buttons alive,
    // because the panel itself holds them weakly.
    for (const ui::ViewRef& part : {ui::ViewRef(label), ui::ViewRef(green), ui::ViewRef(gray)})
        panel->addSubview(part);
    panel->setLabel(label);
    panel->setGreenButton(green);
    panel->setGrayButton(gray);
    return ui::Nib::Objects{panel};
}

[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(ForgetSthView::kNibName, buildPanel), true);

} // namespace

ForgetSthView::ForgetSthView(const ui::Rect& frame) : ui::View(frame) {}

std::shared_ptr<ForgetSthView> ForgetSthView::fromNib()
{
    // The builder puts the panel first in its list, and that panel is the one returned here.
    return ui::Nib::firstObjectOfClass<ForgetSthView>(kNibName);
}

void ForgetSthView::awakeFromNib()
{
    // The corners are rounded here rather than in the constructor, so panels made directly with a
    // frame keep square corners.
    layer()->setCornerRadius(kCornerRadius);
}
