/*
 * Builds and draws the history list's first-use cover. A black layer at alpha 0.8 fills the view,
 * with the date band and the add-button circle cut clear so the row beneath shows through. The
 * constructor centres two hint pictures on x 160: the edit hint ends at y 165, above the band, and
 * the add hint starts at y 229, below the circle. It then lays a clear button over each hole.
 * drawRect repaints the darkening and cuts both holes on every draw.
 */
#include "history/HistoryEditCover.h"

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
constexpr double kCentreX = 160;
// The edit hint ends above the band, the add hint starts below the circle.
constexpr double kEditHintBottom = 165;
constexpr double kAddHintTop = 229;

std::shared_ptr<ui::ImageView> centredHint(const char* name)
{
    // For example, a 200-point-wide hint gets left 60.
    auto view = std::make_shared<ui::ImageView>(ui::Image::named(zol::localize(name)));
    rz::setLeft(*view, kCentreX - rz::width(*view) / 2);
    return view;
}

std::shared_ptr<ui::Button> hole(const ui::Rect& frame)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setBackgroundColor(ui::Color::clearColor());
    return button;
}

} // namespace

HistoryEditCover::HistoryEditCover() = default;

HistoryEditCover::HistoryEditCover(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    m_img1 = centredHint("hist_edit_log");
    rz::setBottom(*m_img1, kEditHintBottom);
    m_img2 = centredHint("hist_add_log");
    rz::setTop(*m_img2, kAddHintTop);
    addSubview(m_img1);
    addSubview(m_img2);
    m_closeButton = hole(kBandHole);
    m_cycleButton = hole(kCircleHole);
    addSubview(m_closeButton);
    addSubview(m_cycleButton);
}

void HistoryEditCover::drawRect(const ui::Rect&)
{
    cg::currentContext()->setFillColor(ui::Color::blackColor());
    drawbaseshape::drawRectangleFrom(*this, ui::Rect(0, 0, kWidth, Utility::viewHeight() + 20), 1,
                                     false, kDarkAlpha);
    // The band is cut with corner radius 0; the circle uses radius 16 on its 32-point box, so it
    // comes out round.
    drawbaseshape::clearViewWithFrame(*this, kBandHole, 0);
    drawbaseshape::clearViewWithFrame(*this, kCircleHole, static_cast<float>(kCircleRadius));
}
