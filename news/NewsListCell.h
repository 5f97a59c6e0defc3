#pragma once

// The row view of the list of articles by date: thumbnail, title, summary, release date, an
// unread dot and the share count on an orange badge. Its frames follow the main screen's width
// when the cell is made (the text, date and badge keep their distance from the right edge; the
// thumbnail and the dot stay at the left). Every part sits on the cell's own view. Main thread
// only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
} // namespace ui

class NewsListCell : public ui::TableViewCell {
    UI_CLASS(NewsListCell)

    /// The reuse identifier of the list by date.
    static constexpr const char* kReuseIdentifier = "NewsListCell";
    /// The height of its rows in the list by date.
    static constexpr double kRowHeight = 83;
    /// From this count on the badge shows "(999+)".
    static constexpr int32_t kShareCountCap = 1000;

    NewsListCell() : NewsListCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}
    NewsListCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// Fills the row: the title, the summary, the date in the localized "yyyy年MM月dd日"
    /// pattern (empty without a date), the dot while unread, and the count in brackets.
    void setHeaderTitle(const std::string& title, const std::string& introduction,
                        const std::optional<ns::Date>& time, int32_t shareNum, bool isRead);
    /// Shows the thumbnail (none: the area stays empty).
    void setAvatarImage(ui::ImageRef image);

    /// The thumbnail's area, which the list redraws when a thumbnail arrives.
    const ui::Rect& imgViewFrame() const { return m_imgViewFrame; }
    void setImgViewFrame(const ui::Rect& frame) { m_imgViewFrame = frame; }

    const std::shared_ptr<ui::ImageView>& img() const { return m_img; }
    void setImg(std::shared_ptr<ui::ImageView> view) { m_img = std::move(view); }
    const std::shared_ptr<ui::Label>& header() const { return m_header; }
    void setHeader(std::shared_ptr<ui::Label> label) { m_header = std::move(label); }
    const std::shared_ptr<ui::Label>& introduction() const { return m_introduction; }
    void setIntroduction(std::shared_ptr<ui::Label> label) { m_introduction = std::move(label); }
    const std::shared_ptr<ui::Label>& time() const { return m_time; }
    void setTime(std::shared_ptr<ui::Label> label) { m_time = std::move(label); }
    const std::shared_ptr<ui::ImageView>& state() const { return m_state; }
    void setState(std::shared_ptr<ui::ImageView> view) { m_state = std::move(view); }
    const std::shared_ptr<ui::ImageView>& shareBackImg() const { return m_shareBackImg; }
    void setShareBackImg(std::shared_ptr<ui::ImageView> view) { m_shareBackImg = std::move(view); }
    const std::shared_ptr<ui::ImageView>& shareImg() const { return m_shareImg; }
    void setShareImg(std::shared_ptr<ui::ImageView> view) { m_shareImg = std::move(view); }
    const std::shared_ptr<ui::Label>& shareCount() const { return m_shareCount; }
    void setShareCount(std::shared_ptr<ui::Label> label) { m_shareCount = std::move(label); }

private:
    ui::Rect m_stateViewFrame;
    ui::Rect m_imgViewFrame;
    ui::Rect m_headerFrame;
    ui::Rect m_introductionFrame;
    ui::Rect m_timeFrame;
    ui::Rect m_shareBackFrame;
    ui::Rect m_shareImgFrame;
    ui::Rect m_shareCountFrame;
    std::shared_ptr<ui::ImageView> m_img;
    std::shared_ptr<ui::Label> m_header;
    std::shared_ptr<ui::Label> m_introduction;
    std::shared_ptr<ui::Label> m_time;
    std::shared_ptr<ui::ImageView> m_state;
    std::shared_ptr<ui::ImageView> m_shareBackImg;
    std::shared_ptr<ui::ImageView> m_shareImg;
    std::shared_ptr<ui::Label> m_shareCount;
};
