/*
 * Builds a dark, translucent panel with rounded corners, placed from the view height. At its top,
 * an icon and a wrapping heading are centred together. Below them is one button for each title, in
 * a column. Each button's tag is its index in `titles`, and each one sends the class's action to
 * `target` when touched up inside. The panel only holds the views: it reacts to no taps itself.
 * The icon must be laid out first, because the heading and the first button are placed from its
 * frame.
 */
#include "settings/AdaptiveShadowActionSheet.h"

#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "runtime/Selector.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"

namespace {

constexpr double kAlpha = 0.9;
constexpr double kCornerRadius = 6;
constexpr double kTopMargin = 18;
constexpr double kIconGap = 10;
// The heading's width when the icon and heading are centred together, and its real frame.
constexpr double kCentredHeadingWidth = 120;
constexpr double kHeadingWidth = 140;
constexpr double kHeadingHeight = 30;
constexpr double kHeadingFontSize = 30;
constexpr double kButtonLeft = 10;
constexpr double kButtonWidth = 220;
constexpr double kButtonHeight = 50;

ui::Rect panelFrame()
{
    // The panel's top is half the view height minus the lift. For a view height of 480 that gives
    // 240 - 120 = 120, so the 316-point panel ends at 436.
    const double top = Utility::viewHeight() / 2 - AdaptiveShadowActionSheet::kLiftAboveMiddle;
    return ui::Rect(AdaptiveShadowActionSheet::kLeft, top, AdaptiveShadowActionSheet::kWidth,
                    AdaptiveShadowActionSheet::kHeight);
}

} // namespace

AdaptiveShadowActionSheet::AdaptiveShadowActionSheet(const std::vector<std::string>& titles,
                                                     const std::string& infor, const rt::Id& target)
    : ui::View(panelFrame())
{
    setBackgroundColor(ui::Color::blackColor());
    setAlpha(kAlpha);
    layer()->setCornerRadius(kCornerRadius);

    m_icon = std::make_shared<ui::ImageView>(ui::Image::named("feedback_icon"));
    const double iconWidth = rz::width(*m_icon);
    rz::setTop(*m_icon, kTopMargin);
    // The icon and the 120-point heading width, with the gap between them, are centred as one
    // block in the 240-point panel. For a 40-point icon: 120 - (40 + 10 + 120) / 2 = 35. The
    // heading then starts at 35 + 40 + 10 = 85.
    rz::setLeft(*m_icon, kWidth / 2 - (iconWidth + kIconGap + kCentredHeadingWidth) / 2);
    addSubview(m_icon);

    m_info = std::make_shared<ui::Label>(ui::Rect(rz::left(*m_icon) + iconWidth + kIconGap,
                                                  kTopMargin, kHeadingWidth, kHeadingHeight));
    m_info->setBackgroundColor(ui::Color::clearColor());
    m_info->setTextColor(ui::Color::whiteColor());
    m_info->setFont(ui::Font::systemFont(kHeadingFontSize));
    m_info->setNumberOfLines(0);
    m_info->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_info->setText(infor);
    addSubview(m_info);

    const ui::ImageRef off = ui::Image::named("feedback_button_off");
    const ui::ImageRef on = ui::Image::named("feedback_button_on");
    // The buttons start one top margin below the icon. The buttons are 50 high and 60 apart, so
    // there is a 10-point gap between them. For a 40-point icon: first top 58 + 18 = 76, then 136,
    // 196 and 256.
    const double firstTop = rz::bottom(*m_icon) + kTopMargin;
    for (size_t index = 0; index < titles.size(); ++index) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect(kButtonLeft, firstTop + kButtonSpacing * static_cast<double>(index),
                     kButtonWidth, kButtonHeight));
        button->setBackgroundImage(off, ui::kControlStateNormal);
        button->setBackgroundImage(on, ui::kControlStateHighlighted);
        // The tag is the only thing that tells the target which topic a button stands for, since
        // all buttons send the same action.
        button->setTag(static_cast<int>(index));
        button->setTitle(titles[index], ui::kControlStateNormal);
        button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
        button->addTarget(target, rt::Selector(kButtonAction), ui::kControlEventTouchUpInside);
        addSubview(button);
        m_buttonList.push_back(button);
    }
}
