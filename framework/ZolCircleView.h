#pragma once

// A circle in one colour, outlined or filled, inscribed in the view's bounds one point in from
// each edge. The classic skin's cycle clock uses the outline; the phase legend of the month
// calendars the filled form. Main thread only.

#include <optional>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class ZolCircleView : public ui::View {
    UI_CLASS(ZolCircleView)

    enum class Fill { Hollow, Solid };

    /// An outline without a colour (it draws nothing until one is set).
    ZolCircleView() : ZolCircleView(Fill::Hollow, std::nullopt) {}
    /// initHollowCircleWithColor: / initSolidCircleWithColor:: a zero frame (the caller sets
    /// it), a clear background, the colour.
    ZolCircleView(Fill fill, std::optional<ui::Color> color);

    bool solid() const { return m_solid; }
    const std::optional<ui::Color>& color() const { return m_color; }
    /// Shown at the next drawing: setting it does not redraw by itself.
    void setColor(std::optional<ui::Color> color) { m_color = std::move(color); }

    void drawRect(const ui::Rect& rect) override;

private:
    bool m_solid = false;
    std::optional<ui::Color> m_color;
};
