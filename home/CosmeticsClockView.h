#pragma once

// The makeup skin's cycle clock: the skin's round face behind the arrow and one arc picture per
// day in its phase's colour, today's a big one moved 5 points outwards; the arrow's picture
// points up. Everything is placed when the clock is built (refreshClock). Main thread only.

#include <memory>
#include <vector>

#include "home/BaseClockView.h"

namespace ui {
class ImageView;
} // namespace ui

class CosmeticsClockView : public BaseClockView {
    UI_CLASS(CosmeticsClockView)

    /// The radius of the circle of arcs.
    static constexpr double kArcRadius = 110;
    /// How far today's arc moves away from the middle.
    static constexpr double kTodayNudge = 5;

    using BaseClockView::initWithFrame;
    /// The shared clock, then the face directly above the arrow, then the arcs.
    void initWithFrame(const ui::Rect& frame) override;
    /// Reads the stored record, replaces the arcs and turns the arrow to today.
    void refreshClock();
    /// Takes every arc off the clock.
    void clearArcViews();

    const std::vector<std::shared_ptr<ui::ImageView>>& arcViews() const { return m_arcViews; }
    void setArcViews(std::vector<std::shared_ptr<ui::ImageView>> views)
    {
        m_arcViews = std::move(views);
    }

private:
    std::vector<std::shared_ptr<ui::ImageView>> m_arcViews;
};
