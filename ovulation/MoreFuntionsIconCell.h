#pragma once

// A table row of icon buttons with their titles under them, for a grid of tools kept in a table.
// A tapped icon tells the row's delegate its tag, which is the row's number followed by the
// icon's ("%d%d": row 1, icon 2 gives 12). No screen of the app shows one. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

class MoreFunctionsIconObj;

namespace ui {
class Button;
class Control;
} // namespace ui

class MoreFuntionsIconCellDelegate {
public:
    virtual ~MoreFuntionsIconCellDelegate() = default;
    /// An icon was tapped; `tag` is its row and place ("%d%d").
    virtual void comeToDetailView(int tag) { (void)tag; }
};

class MoreFuntionsIconCell : public ui::TableViewCell {
    UI_CLASS(MoreFuntionsIconCell)

    MoreFuntionsIconCell();
    /// initWithCellReuseIdentifier:: a default-style row with the layout numbers below.
    explicit MoreFuntionsIconCell(std::string reuseIdentifier);

    static constexpr double kLeftMargin = 16;
    static constexpr double kTop = 20;
    static constexpr double kButtonSize = 60;
    static constexpr double kTitleGap = 2;
    static constexpr double kTitleHeight = 11;

    /// Lays out the row's icons (replacing those of an earlier use of the row).
    void
    reuseTableViewCellWithModel(const std::vector<std::shared_ptr<MoreFunctionsIconObj>>& model,
                                int AndRowIndex);
    /// Tells the delegate the icon's tag.
    void clickButton(ui::Control& sender);

    std::shared_ptr<MoreFuntionsIconCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MoreFuntionsIconCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// The icons (and their titles) of the last layout.
    const std::vector<std::shared_ptr<ui::View>>& iconViews() const { return m_iconViews; }

private:
    std::weak_ptr<MoreFuntionsIconCellDelegate> m_delegate;
    std::vector<std::shared_ptr<ui::View>> m_iconViews;
};
