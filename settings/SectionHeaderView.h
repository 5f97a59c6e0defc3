#pragma once

// The section header of the reminder screens: a bold grey title at the left, as many lines as it
// needs within 288 points, in a view as wide as the application frame whose height follows the
// text (the title's height + 20). Main thread only.

#include <string_view>

#include "uikit/View.h"

namespace ui {
class TableView;
} // namespace ui

namespace settings {

/// A header for `table` showing `text` in a label whose top is `labelTop`, in the table's
/// header colour.
ui::ViewRef sectionHeaderView(const ui::TableView& table, std::string_view text, double labelTop);

} // namespace settings
