/*
 * A cover that is drawn rather than built from views: drawRect fills a dark rectangle and then
 * clears a hole in it. Two hint pictures and a transparent close button sit above the drawing.
 * Tapping the button runs onCloseButtonClicked through the responder chain, which removes the
 * cover from its superview.
 */
#include "history/LogViewCover.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "framework/UIView+DrawBaseShape.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"

namespace {

constexpr double kDarkAlpha = 0.8;
constexpr double kWidth = 320;
constexpr double kHintTop = 45;
constexpr double kHint1Left = 26;
constexpr double kHint2Left = 170;

std::shared_ptr<ui::ImageView> hint(const char* name, double left)
{
    auto view = std::make_shared<ui::ImageView>(ui::Image::named(zol::localize(name)));
    rz::setLeft(*view, left);
    rz::setTop(*view, kHintTop);
    return view;
}

} // namespace

LogViewCover::LogViewCover() = default;

LogViewCover::LogViewCover(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    // The second hint is added first, so the first hint lies above it wherever they overlap.
    m_hintsImage1 = hint("cover_M03_01", kHint1Left);
    m_hintsImage2 = hint("cover_M03_02", kHint2Left);
    addSubview(m_hintsImage2);
    addSubview(m_hintsImage1);
    // A clear background with interaction left on keeps the button invisible yet tappable across
    // the top strip, hole included.
    m_closeButton = std::make_shared<ui::Button>(kCloseArea, ui::ButtonType::Custom);
    m_closeButton->setBackgroundColor(ui::Color::clearColor());
    m_closeButton->setUserInteractionEnabled(true);
    // The cover is the button's superview: the responder chain finds it while the button is in
    // it, without the button holding the cover.
    m_closeButton->addTarget<LogViewCover>(nullptr, &LogViewCover::onCloseButtonClicked,
                                           ui::kControlEventTouchUpInside);
    addSubview(m_closeButton);
}

void LogViewCover::onCloseButtonClicked()
{
    removeFromSuperview();
}

void LogViewCover::drawRect(const ui::Rect&)
{
    cg::currentContext()->setFillColor(ui::Color::blackColor());
    // The dark fill runs 20 points past the view height reported by Utility, and the hole is
    // cleared only after it. Reversing these two calls would paint over the hole.
    drawbaseshape::drawRectangleFrom(*this, ui::Rect(0, 0, kWidth, Utility::viewHeight() + 20), 1,
                                     false, kDarkAlpha);
    drawbaseshape::clearViewWithFrame(*this, kHole, 0);
}
