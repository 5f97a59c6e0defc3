#pragma once

// The section header and footer of the overdue-period review's screens: a bold question over
// the rows, as tall as its text, and a centred hint under them, in the table's own text colours.
// Main thread only.

#include <string_view>

#include "uikit/View.h"

namespace ui {
class TableView;
} // namespace ui

namespace review {

/// A view as wide as the application frame holding the text, bold 17, left-aligned.
ui::ViewRef headerView(ui::TableView& table, std::string_view text);
/// The header's height: its text's height + 20.
double headerHeight(ui::TableView& table, std::string_view text);
/// A view (0, 0, screen width, 44) holding the text, 15 points, centred.
ui::ViewRef footerView(ui::TableView& table, std::string_view text);

} // namespace review
