/*
 * Builds the history guide's cover from three views: a dark strip left of the hole across the
 * bar's height, a clear hole over the bar's right button, and a dark body below the bar. The close
 * button is given the hole's frame, so only the uncovered bar button reacts to a tap.
 */
#include "home/HomeHistoryCover.h"

#include "core/Utility.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"

namespace {

constexpr double kDarkAlpha = 0.8;
constexpr double kWidth = 320;

// A black view at 0.8 alpha: the translucent darkening that both dark parts use.
std::shared_ptr<ui::View> darkPart(const ui::Rect& frame)
{
    auto part = std::make_shared<ui::View>(frame);
    part->setBackgroundColor(ui::Color::blackColor());
    part->setAlpha(kDarkAlpha);
    return part;
}

} // namespace

HomeHistoryCover::HomeHistoryCover() = default;

HomeHistoryCover::HomeHistoryCover(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    m_view1 = darkPart(ui::Rect(0, 0, kHoleLeft, kBarHeight));
    addSubview(m_view1);
    m_view2 = std::make_shared<ui::View>(ui::Rect(kHoleLeft, 0, kHoleWidth, kBarHeight));
    m_view2->setBackgroundColor(ui::Color::clearColor());
    addSubview(m_view2);
    // Down to the view's full height: the part below the cover's own bottom is drawn but takes
    // no touches.
    m_view3 = darkPart(ui::Rect(0, kBarHeight, kWidth, Utility::viewHeight() - kBarHeight));
    addSubview(m_view3);
    // Takes the hole's frame (x 273, width 47, height 44), so the transparent button sits exactly
    // over the uncovered bar button.
    m_closeButton = std::make_shared<ui::Button>(m_view2->frame(), ui::ButtonType::Custom);
    m_closeButton->setBackgroundColor(ui::Color::clearColor());
    m_closeButton->setUserInteractionEnabled(true);
    addSubview(m_closeButton);
}
