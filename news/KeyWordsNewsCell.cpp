/*
 * Builds the row's views once in the constructor, using frames fixed from the screen width at that
 * moment, and fills them for each record through setHeaderTitle and setAvatarImage. The date sits
 * at a fixed distance from the right edge, and the title and the summary stretch with the width.
 */
#include "news/KeyWordsNewsCell.h"

#include "news/ArticleCellParts.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kUnreadImage = "news_point";
// Where the title and the introduction under it begin.
constexpr double kTextLeft = 85;

} // namespace

KeyWordsNewsCell::KeyWordsNewsCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    const double width = ui::Screen::mainScreen()->bounds().size.width;
    m_stateViewFrame = ui::Rect(4, 30, 10, 10);
    m_imgViewFrame = ui::Rect(20, 6, 56, 56);
    // The date starts 80 points left of the screen's right edge; on a 320-point screen it spans
    // 240 to 308.
    m_timeFrame = ui::Rect(width - 80, 57, 68, 15);
    // The title ends where the date under it ends: as wide as the screen less 76 points, from
    // 85, it would run 9 points past the screen.
    m_headerFrame = ui::Rect(kTextLeft, 6, m_timeFrame.maxX() - kTextLeft, 21);
    // The summary is the screen width less 88 points; from 85 on a 320-point screen it runs to
    // 317.
    m_introductionFrame = ui::Rect(kTextLeft, 32, width - 88, 28);

    m_img = articlecell::thumbnailView(m_imgViewFrame);
    addSubview(m_img);
    m_header = articlecell::label(m_headerFrame, 20);
    addSubview(m_header);
    m_introduction = articlecell::label(m_introductionFrame, 10);
    m_introduction->setTextColor(ui::Color::grayColor());
    addSubview(m_introduction);
    m_time = articlecell::label(m_timeFrame, 9);
    addSubview(m_time);
    m_state = std::make_shared<ui::ImageView>(m_stateViewFrame);
    addSubview(m_state);
}

void KeyWordsNewsCell::setHeaderTitle(const std::string& title, const std::string& introduction,
                                      const std::optional<ns::Date>& time, int32_t shareNum,
                                      bool isRead)
{
    (void)shareNum;
    m_time->setText(articlecell::releaseDateText(time));
    m_header->setText(title);
    m_introduction->setText(introduction);
    // A read row has no dot image; an unread row shows the news_point picture.
    m_state->setImage(isRead ? nullptr : ui::Image::named(kUnreadImage));
}

void KeyWordsNewsCell::setAvatarImage(ui::ImageRef image)
{
    // With aspect-fit gravity the whole picture stays inside the 56 by 56 area, keeping its
    // proportions.
    m_img->layer()->setContentsGravity(ui::ContentMode::ScaleAspectFit);
    m_img->layer()->setContents(std::move(image));
}
