#pragma once

// A form row of the registration screens: a title label and a text field beside it, both in
// the 14-point system font, placed on the cell itself (not its content view). The field takes
// e-mail addresses; password rows hide what is typed. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class Label;
class TextField;
} // namespace ui

class InfoInputCell : public ui::TableViewCell {
    UI_CLASS(InfoInputCell)

    /// The reuse identifier its users dequeue and make it under.
    static constexpr const char* kReuseIdentifier = "InfoInputCell";

    explicit InfoInputCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                           std::string reuseIdentifier = kReuseIdentifier);

    /// Fills the row: the title wrapped within 200 points at left 10, the field 10 points after
    /// it to the screen's right edge, both centred on the cell's middle; the placeholder, the
    /// secure entry and the e-mail keyboard go to the field.
    void setLayoutWith(std::string_view title, std::string_view andContentPlaceHolder,
                       bool secEntry);

    const std::shared_ptr<ui::Label>& title() const { return m_title; }
    void setTitle(std::shared_ptr<ui::Label> title) { m_title = std::move(title); }
    const std::shared_ptr<ui::TextField>& contentField() const { return m_contentField; }
    void setContentField(std::shared_ptr<ui::TextField> field)
    {
        m_contentField = std::move(field);
    }

private:
    std::shared_ptr<ui::Label> m_title;
    std::shared_ptr<ui::TextField> m_contentField;
};
