/*
 * Shared look helpers for the ovulation screens: colours, title labels, bar buttons and a scroll
 * inset adjustment. Each function is independent and stateless, reading only the selected skin,
 * images and the view state passed in.
 */
#include "ovulation/OvulationLook.h"

#include "core/NSString+Zol.h"
#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "ovulation/MoreFunctionsTool.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/ScrollView.h"
#include "uikit/ViewController.h"

namespace ovulation {

ui::Color screenBackgroundColor()
{
    return MoreFunctionsTool::getColorFromRed(249, 247, 248, 1);
}

ui::Color naviTextColor()
{
    auto skin = Skin::selected();
    // Without a skin or a skin text colour, this falls back to black.
    return skin && skin->naviTextColor() ? *skin->naviTextColor() : ui::Color::blackColor();
}

std::shared_ptr<ui::Label> titleLabel(std::string_view text, const ui::Color& colour)
{
    auto label = MoreFunctionsTool::buildLabelWithFrame(ui::Rect(0, 0, 120, 44), 18, colour);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(zol::localize(text));
    return label;
}

std::shared_ptr<ui::Button> skinBarButton(std::string_view imageName, int tag)
{
    // A 40×40 button that passes the same image name for both of its image arguments.
    auto button = MoreFunctionsTool::buildButtonWithFrameEx(ui::Rect(0, 0, 40, 40), imageName,
                                                            imageName, "", 0);
    button->setTag(tag);
    return button;
}

std::shared_ptr<ui::Button> backBarButton()
{
    ui::ImageRef background = zol::tImageNamed("bar_button_background");
    // The button takes the background image's size, or 50×30 when that image is missing.
    const ui::Size size = background ? background->size() : ui::Size{50, 30};
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, size.width, size.height),
                                             ui::ButtonType::Custom);
    back->setImage(zol::tImageNamed("home_screen_back"), ui::kControlStateNormal);
    back->setBackgroundImage(background, ui::kControlStateHighlighted);
    return back;
}

void setBarButtons(ui::NavigationItem& item, const std::shared_ptr<ui::Button>& left,
                   const std::shared_ptr<ui::Button>& right)
{
    additions::addLeftBarButtonItem(item, ui::BarButtonItem::withCustomView(left));
    additions::addRightBarButtonItem(item, ui::BarButtonItem::withCustomView(right));
    // Hides the system back button so only the custom left button shows.
    item.setHidesBackButton(true);
}

void insetBelowTopBars(const ui::ViewController& screen, ui::ScrollView& scroller)
{
    const double guide = screen.topLayoutGuideLength();
    ui::EdgeInsets insets = scroller.contentInset();
    // No change is needed when the top inset already equals the top guide length.
    if (insets.top == guide)
        return;
    // A scroller resting at its top is moved to stay at the top after the change. For example,
    // inset 0 and offset 0 with a guide of 64 become inset 64 and offset −64. A scrolled view
    // keeps its offset.
    const bool atRest = scroller.contentOffset().y == -insets.top;
    insets.top = guide;
    scroller.setContentInset(insets);
    if (atRest)
        scroller.setContentOffset(ui::Point{scroller.contentOffset().x, -guide});
}

} // namespace ovulation
