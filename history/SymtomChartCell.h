#pragma once

// A row of the symptom graph: the symptom's title and icon (the intimacy row has three icons),
// the shown cycle as a bar (MensView) with its phase dates under it, and a mark on the bar for
// every day of the cycle the symptom was recorded: a grey dot, or for intimacy the image of what
// was recorded. The graph controller gives the cycle and the records. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
} // namespace ui

class MensView;
class RecordGraphController;

class SymtomChartCell : public ui::TableViewCell {
    UI_CLASS(SymtomChartCell)

    static constexpr const char* kIdentifier = "SymptomChartCell";

    SymtomChartCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void setDelegate(std::weak_ptr<RecordGraphController> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// Shows the list's row `index`: title, icons, the controller's cycle and its records.
    void setCellIdx(int32_t index);
    /// The row's record dates ("yyyy-MM-dd") with their values: for intimacy the codes of the
    /// day's rows combined, for a symptom 1.
    std::map<std::string, int64_t> processSymptomDateList(int32_t index) const;
    /// A mark at x on the bar for the value of the symptom `key`.
    void createDotWithLeft(int32_t left, int64_t value, const std::string& key);
    void reposDateLabels();
    void handleGrayPart();

    /// The image a day's combined intimacy codes show: "intimate_pill" when the pill was taken,
    /// else "intimate_con" for a condom, else "intimate"; empty for none.
    static std::string intimacyImageName(int64_t combined);
    /// A reply's intimacy value as bits to combine: the codes 1 (no protection), 2 (condom) and
    /// 3 (pill) become the bits 1, 2 and 4; a larger value is a bit set already.
    static int64_t intimacyBits(int64_t value);

    const std::shared_ptr<ui::Label>& cellTitle() const { return m_cellTitle; }
    const std::shared_ptr<ui::ImageView>& titleImage() const { return m_titleImage; }
    const std::shared_ptr<ui::ImageView>& secImage() const { return m_secImage; }
    const std::shared_ptr<ui::ImageView>& thiImage() const { return m_thiImage; }
    const std::shared_ptr<MensView>& mensView() const { return m_mensView; }
    const std::vector<std::shared_ptr<ui::Label>>& dateLabels() const { return m_dateLabels; }
    const std::vector<std::shared_ptr<ui::View>>& dotViews() const { return m_dotViews; }

    /// Takes the icons of the row shown before out of the cell, for reuse.
    void removeIcons();

private:
    std::weak_ptr<RecordGraphController> m_delegate;
    std::shared_ptr<ui::Label> m_cellTitle;
    std::shared_ptr<ui::ImageView> m_titleImage;
    std::shared_ptr<ui::ImageView> m_secImage;
    std::shared_ptr<ui::ImageView> m_thiImage;
    std::shared_ptr<MensView> m_mensView;
    std::vector<std::shared_ptr<ui::Label>> m_dateLabels;
    std::vector<std::shared_ptr<ui::View>> m_dotViews;
};
