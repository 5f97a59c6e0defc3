#pragma once

// A row of the mucus screen's state list: the platform's cell with a tick on its right, which
// the screen shows only on the chosen state's row. Main thread only.

#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class ImageView;
} // namespace ui

class CervixStatusCell : public ui::TableViewCell {
    UI_CLASS(CervixStatusCell)

    CervixStatusCell();
    CervixStatusCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// The tick, (254, 0, 39, 39) in the content view.
    const std::shared_ptr<ui::ImageView>& statusImgView() const { return m_statusImgView; }

private:
    std::shared_ptr<ui::ImageView> m_statusImgView;
};
