#pragma once

// The background of a grouped table's cell, drawn by the row's place in its section: rounded
// corners (radius 10) at the top of the first row, at the bottom of the last, all round for a
// single row, none between; a 1-point border, no line between a row and the one above it. The
// mucus screen uses it as its rows' selected background. Not opaque. Main thread only.

#include <cstdint>
#include <optional>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class CustomCellBackgroundView : public ui::View {
    UI_CLASS(CustomCellBackgroundView)

    /// The row's place: the first, a middle or the last row; any other value a single row.
    static constexpr int32_t kTop = 0;
    static constexpr int32_t kMiddle = 1;
    static constexpr int32_t kBottom = 2;
    static constexpr int32_t kSingle = 3;

    explicit CustomCellBackgroundView(const ui::Rect& frame = ui::Rect());

    const std::optional<ui::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<ui::Color> colour);
    const std::optional<ui::Color>& fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<ui::Color> colour);
    int32_t position() const { return m_position; }
    void setPosition(int32_t position);

    void drawRect(const ui::Rect& rect) override;

private:
    std::optional<ui::Color> m_borderColor;
    std::optional<ui::Color> m_fillColor;
    int32_t m_position = kSingle;
};
