#pragma once

// The rows of the settings tables: cells of the subtitle style under the reuse identifier
// "MyCell". Main thread only.

#include <memory>

namespace ui {
class TableView;
class TableViewCell;
} // namespace ui

namespace settings {

/// A reused "MyCell" without the subviews an earlier row added with a tag and without its texts,
/// or a new one of the subtitle style.
std::shared_ptr<ui::TableViewCell> subtitleCell(ui::TableView& tableView);

} // namespace settings
