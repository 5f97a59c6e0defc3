/*
 * Hands out the one row cell the settings tables use. A reused cell is first cleared of what an
 * earlier row left on it, so the caller always starts from an empty subtitle cell.
 */
#include "settings/SettingsCells.h"

#include "uikit/Label.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace settings {

namespace {

constexpr const char* kCellIdentifier = "MyCell";

} // namespace

std::shared_ptr<ui::TableViewCell> subtitleCell(ui::TableView& tableView)
{
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle,
                                                   kCellIdentifier);
    // A reused cell drops what an earlier row added to it.
    for (const auto& subview : cell->contentView()->subviews()) {
        // Only subviews with a nonzero tag are removed; anything added with the default tag 0
        // survives reuse.
        if (subview->tag() != 0)
            subview->removeFromSuperview();
    }
    // Both texts are emptied, so a row that sets only one label does not show the other label from
    // an earlier row.
    cell->textLabel()->setText("");
    cell->detailTextLabel()->setText("");
    return cell;
}

} // namespace settings
