#pragma once

// What the record screen's three day charts share: their margins and the span and label offset
// of their grids.

namespace daychart {

/// The grids run from x 60 to x 310, their labels 6 points above their lines.
inline constexpr double kGridStart = 60;
inline constexpr double kGridEnd = 310;
inline constexpr double kGridTextOffset = -6;

/// Margins left 60, right 10, top 40 (room for the title), bottom 15.
inline void useDayChartMargins(float& left, float& right, float& top, float& bottom)
{
    left = 60;
    right = 10;
    top = 40;
    bottom = 15;
}

} // namespace daychart
