#pragma once

// A row of the history list: the period's start and end dates centred under the list's two
// badges, a line near the bottom with an add button on it (to add a period between this one and
// the one below) and a delete button at the right. The screen gives the add button its tag and
// action and the cell the block its delete button runs. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "foundation/Date.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Control.h"
#include "uikit/TableViewCell.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class HistoryTabelViewCell : public ui::TableViewCell {
    UI_CLASS(HistoryTabelViewCell)

    /// What the delete button runs, given the button.
    using DeleteOp = std::function<void(ui::Button& button)>;

    /// initWithStyle:reuseIdentifier:.
    explicit HistoryTabelViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value1,
                                  std::string reuseIdentifier = std::string());

    /// Both dates as "yyyy-MM-dd", each label fitted to its text and centred at x 80 and x 240.
    void setPeriodBegin(ns::Date begin, ns::Date andEnd);
    /// The add button's tag, and the one action it sends on touch up inside (any action set
    /// before is replaced: the cell is reused for other rows).
    void setButtonTag(int tag, std::weak_ptr<ns::Object> target, ui::Control::Action andAction);
    /// The block the delete button runs; the button's touch area grows by 10 on every side.
    void setDeleteOps(DeleteOp ops);
    /// The delete button's action: runs the block with the button.
    void onDeleteClicked(ui::Control& sender);

    const std::shared_ptr<ui::View>& line() const { return m_line; }
    const std::shared_ptr<ui::Button>& addButton() const { return m_addButton; }
    const std::shared_ptr<ui::Label>& leftLabel() const { return m_leftLabel; }
    const std::shared_ptr<ui::Label>& rightLabel() const { return m_rightLabel; }
    const std::shared_ptr<ui::Button>& deleteButton() const { return m_deleteButton; }
    const DeleteOp& deleteOp() const { return m_deleteOp; }

private:
    std::shared_ptr<ui::View> m_line;
    std::shared_ptr<ui::Button> m_addButton;
    std::shared_ptr<ui::Label> m_leftLabel;
    std::shared_ptr<ui::Label> m_rightLabel;
    std::shared_ptr<ui::Button> m_deleteButton;
    DeleteOp m_deleteOp;
};
