/*
 * Builds every part of an article row once, in the constructor, with frames computed from the main
 * screen's width at that moment. Afterwards, setHeaderTitle and setAvatarImage only change texts
 * and pictures.
 */
#include "news/NewsListCell.h"

#include "foundation/Format.h"
#include "news/ArticleCellParts.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kUnreadImage = "news_point";
constexpr const char* kBadgeImage = "news_button_orange_off";
constexpr const char* kShareSymbolImage = "news_share_button";

} // namespace

NewsListCell::NewsListCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    // The width is read once, so a cell made before a width change keeps the old layout.
    const double width = ui::Screen::mainScreen()->bounds().size.width;
    m_stateViewFrame = ui::Rect(4, 37, 10, 10);
    m_imgViewFrame = ui::Rect(20, 12, 62, 62);
    // On a 320-point screen the title is 163 points wide (x 91 to 254) and the summary 143 (x 91
    // to 234), which leaves room at the right for the badge and the date.
    m_headerFrame = ui::Rect(91, 12, width - 157, 21);
    m_introductionFrame = ui::Rect(91, 48, width - 177, 35);
    // The date's frame starts 80 points from the right edge, at x 240 on a 320-point screen, and
    // is 68 points wide.
    m_timeFrame = ui::Rect(width - 80, 57, 68, 20);
    // On a 320-point screen the badge spans x 255 to 308, the symbol 261 to 278 and the count 278
    // to 308, so the symbol and the count lie on the badge.
    m_shareBackFrame = ui::Rect(width - 65, 12, 53, 20);
    m_shareImgFrame = ui::Rect(width - 59, 13, 17, 15);
    m_shareCountFrame = ui::Rect(width - 42, 11, 30, 20);

    m_img = articlecell::thumbnailView(m_imgViewFrame);
    addSubview(m_img);
    m_header = articlecell::label(m_headerFrame, 20);
    addSubview(m_header);
    m_introduction = articlecell::label(m_introductionFrame, 14);
    m_introduction->setTextColor(ui::Color::grayColor());
    addSubview(m_introduction);
    m_time = articlecell::label(m_timeFrame, 9);
    addSubview(m_time);
    m_state = std::make_shared<ui::ImageView>(m_stateViewFrame);
    m_state->setBackgroundColor(ui::Color::clearColor());
    addSubview(m_state);
    m_shareBackImg = std::make_shared<ui::ImageView>(m_shareBackFrame);
    m_shareBackImg->setImage(ui::Image::named(kBadgeImage));
    addSubview(m_shareBackImg);
    m_shareImg = std::make_shared<ui::ImageView>(m_shareImgFrame);
    m_shareImg->setImage(ui::Image::named(kShareSymbolImage));
    addSubview(m_shareImg);
    m_shareCount = articlecell::label(m_shareCountFrame, 10);
    m_shareCount->setTextColor(ui::Color::whiteColor());
    m_shareCount->setTextAlignment(ui::TextAlignment::Center);
    addSubview(m_shareCount);
}

void NewsListCell::setHeaderTitle(const std::string& title, const std::string& introduction,
                                  const std::optional<ns::Date>& time, int32_t shareNum,
                                  bool isRead)
{
    m_time->setText(articlecell::releaseDateText(time));
    m_header->setText(title);
    m_introduction->setText(introduction);
    // A read article clears the dot's image rather than hiding its view.
    m_state->setImage(isRead ? nullptr : ui::Image::named(kUnreadImage));
    // A count of 999 shows as "(999)" and 1000 or more as "(999+)"; a negative count is printed as
    // it is.
    m_shareCount->setText(shareNum < kShareCountCap ? ns::format("(%d)", shareNum)
                                                    : std::string("(999+)"));
}

void NewsListCell::setAvatarImage(ui::ImageRef image)
{
    m_img->setImage(std::move(image));
}
