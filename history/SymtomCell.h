#pragma once

// A row of the record list: the item's icon and title, and two buttons at the right, one to
// mark the item's days in a month calendar and one to see all items per cycle. The buttons
// carry the row as their tag and send their actions up the responder chain, to the list screen
// that shows the cell. Main thread only.

#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class SymtomCell : public ui::TableViewCell {
    UI_CLASS(SymtomCell)

    /// initWithStyle:reuseIdentifier:: 320 × 44, with the two buttons.
    explicit SymtomCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value1,
                        std::string reuseIdentifier = std::string());

    /// Both buttons' tags.
    void setCellIndex(int index);

    const std::shared_ptr<ui::Button>& editButton() const { return m_editButton; }
    const std::shared_ptr<ui::Button>& graphButton() const { return m_graphButton; }
    const std::shared_ptr<ui::ImageView>& titleImage() const { return m_titleImage; }
    void setTitleImage(std::shared_ptr<ui::ImageView> image) { m_titleImage = std::move(image); }
    /// The list screen, held weakly.
    std::shared_ptr<ns::Object> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ns::Object> delegate) { m_delegate = std::move(delegate); }

private:
    std::shared_ptr<ui::Button> m_editButton;
    std::shared_ptr<ui::Button> m_graphButton;
    std::shared_ptr<ui::ImageView> m_titleImage;
    std::weak_ptr<ns::Object> m_delegate;
};
