#pragma once

// The round progress indicator of the progress HUD: a pie that fills clockwise from the top, or
// (annular) a ring drawn over a faint full circle. Main thread only.

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class RoundProgressView : public ui::View {
    UI_CLASS(RoundProgressView)

    /// 37 × 37 points.
    RoundProgressView();
    /// Transparent and not opaque, in the frame.
    explicit RoundProgressView(const ui::Rect& frame);

    /// 0 to 1; redraws.
    float progress() const { return m_progress; }
    void setProgress(float progress);
    bool isAnnular() const { return m_annular; }
    void setAnnular(bool annular);
    /// White unless set.
    const ui::Color& progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(const ui::Color& color);
    /// White at alpha 0.1 unless set.
    const ui::Color& backgroundTintColor() const { return m_backgroundTintColor; }
    void setBackgroundTintColor(const ui::Color& color);

    void drawRect(const ui::Rect& rect) override;

private:
    float m_progress = 0;
    bool m_annular = false;
    ui::Color m_progressTintColor = ui::Color::white(1, 1);
    ui::Color m_backgroundTintColor = ui::Color::white(1, 0.1);
};
