/*
 * Builds a mucus-list row: the platform cell with an image view showing "more_right" at its right,
 * hidden by the screen except on the chosen row.
 */
#include "ovulation/CervixStatusCell.h"

#include "uikit/Image.h"
#include "uikit/ImageView.h"

CervixStatusCell::CervixStatusCell() : CervixStatusCell(ui::TableViewCellStyle::Default, "") {}

CervixStatusCell::CervixStatusCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      m_statusImgView(std::make_shared<ui::ImageView>(ui::Rect(254, 0, 39, 39)))
{
    m_statusImgView->setImage(ui::Image::named("more_right"));
    contentView()->addSubview(m_statusImgView);
}
