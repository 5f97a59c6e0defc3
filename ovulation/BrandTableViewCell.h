#pragma once

// One editable row of the strip brand list: the caption "品牌N" and a field with the brand,
// whose keyboard bar has a single OK. The row tells its list when its field begins and ends
// editing. It holds the list weakly: the list's table holds the row. Main thread only.

#include <memory>
#include <string>

#include "framework/ZolToolbarHeader.h"
#include "ovulation/BrandTableViewDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace ui {
class Label;
} // namespace ui

class BrandTableViewCell : public ui::TableViewCell,
                           public ui::TextFieldDelegate,
                           public ZolToolbarHeader::Target {
    UI_CLASS(BrandTableViewCell)

    BrandTableViewCell();
    BrandTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// A new row with its caption and field, the field's delegate and keyboard bar set.
    static std::shared_ptr<BrandTableViewCell>
    initBrandTabelViewCellWithStye(ui::TableViewCellStyle style, std::string andIdentifity);

    /// Captions the row "品牌<row + 1>" and shows the brand; the field's tag is the row.
    void reuserTableViewAtIndex(int row, const std::string& AndBrandName);

    /// The keyboard bar's OK: the field gives up the keyboard.
    void toolbarOK() override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    const std::shared_ptr<ui::Label>& brandLb() const { return m_brandLb; }
    const std::shared_ptr<ui::TextField>& brandField() const { return m_brandField; }
    std::shared_ptr<BrandTableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BrandTableViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    std::shared_ptr<ui::Label> m_brandLb;
    std::shared_ptr<ui::TextField> m_brandField;
    std::weak_ptr<BrandTableViewDelegate> m_delegate;
};
