/*
 * Builds one row of the record list: a 320 × 44 cell with a calendar button at x 220 and a graph
 * button at x 270, both 48 wide and the cell's full height. The list screen's onEditClicked and
 * onGraphClicked read the row back from the tapped button's tag, which setCellIndex sets.
 */
#include "history/SymtomCell.h"

#include "framework/UIImage+Zol.h"
#include "history/RecordListViewController.h"
#include "uikit/Button.h"
#include "uikit/Image.h"

namespace {

const ui::Rect kEditFrame(220, 0, 48, 44);
const ui::Rect kGraphFrame(270, 0, 48, 44);

// Both buttons look alike: the given image in the normal state, and the bar background only while
// highlighted.
std::shared_ptr<ui::Button> rowButton(const ui::Rect& frame, const char* image)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setImage(ui::Image::named(image), ui::kControlStateNormal);
    button->setBackgroundImage(zol::tImageNamed("bar_button_background"),
                               ui::kControlStateHighlighted);
    return button;
}

} // namespace

SymtomCell::SymtomCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    setFrame(ui::Rect(0, 0, 320, 44));
    m_editButton = rowButton(kEditFrame, "record_edit");
    m_graphButton = rowButton(kGraphFrame, "record_graph");
    // No target of their own: at the tap, the first responder up the chain that is the list
    // screen takes the action.
    m_editButton->addTarget<RecordListViewController>(
        nullptr, &RecordListViewController::onEditClicked, ui::kControlEventTouchUpInside);
    m_graphButton->addTarget<RecordListViewController>(
        nullptr, &RecordListViewController::onGraphClicked, ui::kControlEventTouchUpInside);
    addSubview(m_editButton);
    addSubview(m_graphButton);
}

// A reused cell keeps the tags of the row it showed before until this runs again.
void SymtomCell::setCellIndex(int index)
{
    m_editButton->setTag(index);
    m_graphButton->setTag(index);
}
