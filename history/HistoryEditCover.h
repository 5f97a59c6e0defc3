#pragma once

// The history list's first-use guide: everything darkened but the date band of the first row
// and a circle over that row's add button, with a hint picture above and below, and a
// transparent button over each hole. The cover gives the buttons no action: the history screen
// aims them (edit the latest period, add one) and removes the cover. The darkened part takes the
// touches that land on it. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class HistoryEditCover : public ui::View {
    UI_CLASS(HistoryEditCover)

    /// The band over the first row's dates and the circle over its add button (radius 16).
    static inline const ui::Rect kBandHole{0, 181, 320, 17};
    static inline const ui::Rect kCircleHole{144.5, 190.5, 32, 32};
    static constexpr double kCircleRadius = 16;

    HistoryEditCover();
    /// initWithFrame:: the hint pictures and the two buttons; the darkening is drawn.
    explicit HistoryEditCover(const ui::Rect& frame);

    /// The darkening at alpha 0.8, with the two holes cut out.
    void drawRect(const ui::Rect& rect) override;

    const std::shared_ptr<ui::ImageView>& img1() const { return m_img1; }
    const std::shared_ptr<ui::ImageView>& img2() const { return m_img2; }
    /// Over the band.
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }
    /// Over the circle.
    const std::shared_ptr<ui::Button>& cycleButton() const { return m_cycleButton; }

private:
    std::shared_ptr<ui::ImageView> m_img1;
    std::shared_ptr<ui::ImageView> m_img2;
    std::shared_ptr<ui::Button> m_closeButton;
    std::shared_ptr<ui::Button> m_cycleButton;
};
