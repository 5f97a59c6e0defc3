#pragma once

// The two badges over the history list and the period editor that name the columns of dates:
// "月经开始" on the period's colour at x 30 and "月经结束" on the safe days' colour at x 190.
// They take no touches. Main thread only.

namespace ui {
class View;
} // namespace ui

namespace periodbadges {

/// Adds both badges to `view` with their tops at `top`.
void addPeriodBadges(ui::View& view, double top);

} // namespace periodbadges
