#pragma once

// The row view of the list of one keyword: thumbnail, title, summary, release date and an
// unread dot, as NewsListCell without the share badge and a little smaller. Its frames follow
// the main screen's width when the cell is made; every part sits on the cell's own view. Main
// thread only.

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

class KeyWordsNewsCell : public ui::TableViewCell {
    UI_CLASS(KeyWordsNewsCell)

    /// The reuse identifier of the keyword's list.
    static constexpr const char* kReuseIdentifier = "KeyWordsNewsCell";
    /// The height of its rows in the keyword's list.
    static constexpr double kRowHeight = 72;

    KeyWordsNewsCell() : KeyWordsNewsCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}
    KeyWordsNewsCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    /// Fills the row as NewsListCell does; the share count is not shown.
    void setHeaderTitle(const std::string& title, const std::string& introduction,
                        const std::optional<ns::Date>& time, int32_t shareNum, bool isRead);
    /// Puts the picture's bitmap into the thumbnail view's layer, drawn aspect fit (none: the
    /// area stays empty).
    void setAvatarImage(ui::ImageRef image);

    /// Where the thumbnail is drawn.
    const ui::Rect& imgViewFrame() const { return m_imgViewFrame; }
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

private:
    ui::Rect m_stateViewFrame;
    ui::Rect m_imgViewFrame;
    ui::Rect m_headerFrame;
    ui::Rect m_introductionFrame;
    ui::Rect m_timeFrame;
    std::shared_ptr<ui::ImageView> m_img;
    std::shared_ptr<ui::Label> m_header;
    std::shared_ptr<ui::Label> m_introduction;
    std::shared_ptr<ui::Label> m_time;
    std::shared_ptr<ui::ImageView> m_state;
};
