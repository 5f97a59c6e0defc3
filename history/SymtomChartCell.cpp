/*
 * Fills one row of the symptom graph through a weak pointer to the graph controller, which gives
 * the current cycle and the per-key record dates. The controller's delegate, the list screen,
 * gives the row's key and title. setCellIdx drives every step: it replaces the icons, lays the
 * cycle into MensView, places the five date labels, then clears the old marks and adds one per
 * recorded day. A guard that fails returns without changes, so the cell keeps what it showed
 * before.
 */
#include "history/SymtomChartCell.h"

#include <algorithm>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/UIView+RZ.h"
#include "history/MensView.h"
#include "history/RecordGraphController.h"
#include "history/RecordListViewController.h"
#include "ovulation/MoreFunctionsTool.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr const char* kIntimacyKey = "has_sex";
constexpr int kDateLabelCount = 5;
constexpr double kDotSize = 5;
constexpr double kDotTop = 13;
constexpr double kMarkTop = 3;
// Intimacy codes become these bits so that several records on one day can be ORed together and
// still be told apart.
constexpr int64_t kIntimacyBit = 1;
constexpr int64_t kCondomBit = 2;
constexpr int64_t kPillBit = 4;

std::shared_ptr<ui::Label> smallLabel(const ui::Rect& frame, double fontSize)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(fontSize));
    return label;
}

} // namespace

SymtomChartCell::SymtomChartCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(ui::Color::clearColor());
    setFrame(ui::Rect(0, 0, 320, 72));
    m_cellTitle = smallLabel(ui::Rect(5, 0, 90, 15), 14);
    addSubview(m_cellTitle);
    m_mensView = std::make_shared<MensView>(ui::Rect(10, 20, 300, 30));
    m_mensView->setBackgroundColor(ui::Color::blackColor());
    addSubview(m_mensView);
    for (int i = 0; i < kDateLabelCount; ++i) {
        auto label = smallLabel(ui::Rect(10, 50, 60, 12), 12);
        label->setText(zol::localize("05-16"));
        Utility::makeLabelAdaptiveSize(label.get());
        m_dateLabels.push_back(label);
        addSubview(label);
    }
}

// Only the second and third icons are reset here; m_titleImage stays set until setCellIdx replaces
// it.
void SymtomChartCell::removeIcons()
{
    for (const auto& icon : {m_titleImage, m_secImage, m_thiImage}) {
        if (icon)
            icon->removeFromSuperview();
    }
    m_secImage.reset();
    m_thiImage.reset();
}

void SymtomChartCell::setCellIdx(int32_t index)
{
    auto graph = m_delegate.lock();
    auto list = graph ? graph->delegate() : nullptr;
    // Without a live graph controller, its list screen, an index inside the key list and a current
    // cycle, the cell is left exactly as it was.
    if (!graph || !list || index < 0 || static_cast<size_t>(index) >= list->symptomNames().size() ||
        !graph->curMens())
        return;
    const std::string key = list->symptomNames()[static_cast<size_t>(index)];
    m_cellTitle->setText(list->symptomArray()[static_cast<size_t>(index)]);
    rz::setWidth(*m_cellTitle,
                 Utility::getStringWidth(m_cellTitle->text(), m_cellTitle->font()) + 15);
    // Must run before m_titleImage is replaced, or the previous row's icons would stay in the
    // cell.
    removeIcons();
    m_titleImage = std::make_shared<ui::ImageView>(ui::Image::named(ns::format("S_%@", key)));
    rz::setLeft(*m_titleImage, rz::right(*m_cellTitle));
    rz::setTop(*m_titleImage, 0);
    // The intimacy row swaps its symptom image for a 20 × 18 one and adds pill and condom icons of
    // that size, 25 and 50 points to its right.
    if (key == kIntimacyKey) {
        m_titleImage->setImage(ui::Image::named("intimate"));
        rz::setSize(*m_titleImage, ui::Size{20, 18});
        ui::Rect frame = m_titleImage->frame();
        frame.origin.x += 25;
        m_secImage = std::make_shared<ui::ImageView>(frame);
        m_secImage->setImage(ui::Image::named("intimate_pill"));
        frame.origin.x += 25;
        m_thiImage = std::make_shared<ui::ImageView>(frame);
        m_thiImage->setImage(ui::Image::named("intimate_con"));
        addSubview(m_secImage);
        addSubview(m_thiImage);
    }
    // Re-adding the title after the extra icons makes it a later subview; the title image is added
    // last of all.
    m_cellTitle->removeFromSuperview();
    addSubview(m_cellTitle);
    addSubview(m_titleImage);

    const MenstruationObject& mens = *graph->curMens();
    m_mensView->reposWithMens(mens);
    reposDateLabels();
    // Old marks are cleared before the early return below, so a cycle without days shows an empty
    // bar, not the previous row's marks.
    for (const auto& dot : m_dotViews)
        dot->removeFromSuperview();
    m_dotViews.clear();

    // Marks on the bar's scale: the cycle's days, or the period's for a cycle without a length.
    const int64_t dayCount = m_mensView->dayCount();
    if (dayCount <= 0 || !mens.startDate())
        return;
    for (const auto& [text, value] : processSymptomDateList(index)) {
        const auto recorded = zol::toDateWithFormat(text, "yyyy-MM-dd");
        if (!recorded)
            continue;
        const int d = zol::daysBetweenDate_Zol(*mens.startDate(), recorded);
        // The first day of the next cycle is not this cycle's.
        if (d == dayCount)
            continue;
        // Days map linearly onto the bar: in a 28-day cycle, day 14 lands at half of
        // MensView::kBarWidth, truncated to whole points.
        const auto left =
            static_cast<int32_t>(d * MensView::kBarWidth / static_cast<double>(dayCount));
        createDotWithLeft(left, value, key);
    }
}

std::map<std::string, int64_t> SymtomChartCell::processSymptomDateList(int32_t index) const
{
    std::map<std::string, int64_t> values;
    auto graph = m_delegate.lock();
    auto list = graph ? graph->delegate() : nullptr;
    if (!list || index < 0 || static_cast<size_t>(index) >= list->symptomNames().size())
        return values;
    const std::string& key = list->symptomNames()[static_cast<size_t>(index)];
    const auto found = graph->symptomDateDict().find(key);
    if (found == graph->symptomDateDict().end())
        return values;
    // Each date appears once in the result; for intimacy, a date found with codes 1 and 3 ends as
    // 1 | 4 = 5.
    for (const auto& [date, value] : found->second) {
        // A day reported in several rows: intimacy combines what was recorded, a symptom only
        // needs to be there.
        values[date] = key == kIntimacyKey ? (values[date] | intimacyBits(value)) : 1;
    }
    return values;
}

// Codes 0 and below add nothing to a day's combined value; a value such as 5 passes through
// unchanged.
int64_t SymtomChartCell::intimacyBits(int64_t value)
{
    switch (value) {
    case 1: return kIntimacyBit;
    case 2: return kCondomBit;
    case 3: return kPillBit;
    default: return value > 3 ? value : 0;
    }
}

// Checked from the pill down, so a combined 5 (intimacy and pill) shows the pill image and 3
// (intimacy and condom) shows the condom image.
std::string SymtomChartCell::intimacyImageName(int64_t combined)
{
    if (combined & kPillBit)
        return "intimate_pill";
    if (combined & kCondomBit)
        return "intimate_con";
    if (combined & kIntimacyBit)
        return "intimate";
    return "";
}

void SymtomChartCell::createDotWithLeft(int32_t left, int64_t value, const std::string& key)
{
    std::shared_ptr<ui::View> mark;
    if (key == kIntimacyKey) {
        // An intimacy mark is one day's share of the bar wide, with the day count kept at least 1
        // so the division has a nonzero divisor; its height is 90% of that in integers, so width
        // 10 gives height 9.
        const int64_t dayCount = std::max<int64_t>(1, m_mensView->dayCount());
        const auto width =
            static_cast<int32_t>(MensView::kBarWidth / static_cast<double>(dayCount));
        auto image =
            std::make_shared<ui::ImageView>(ui::Rect(left, kMarkTop, width, width * 9 / 10));
        if (const std::string name = intimacyImageName(value); !name.empty())
            image->setImage(ui::Image::named(zol::localize(name)));
        ns::log("unit width : %d,%f", width, static_cast<double>(dayCount));
        mark = image;
    } else {
        // Other symptoms get a 5-point grey circle 13 points down the bar; the corner radius is
        // half its side.
        mark = std::make_shared<ui::View>(ui::Rect(left, kDotTop, kDotSize, kDotSize));
        mark->layer()->setCornerRadius(kDotSize / 2);
        mark->setBackgroundColor(ui::Color::rgb(96 / 255.0, 96 / 255.0, 96 / 255.0));
    }
    m_dotViews.push_back(mark);
    m_mensView->addSubview(mark);
}

void SymtomChartCell::reposDateLabels()
{
    auto graph = m_delegate.lock();
    if (!graph || !graph->curMens())
        return;
    const MenstruationObject& mens = *graph->curMens();
    const std::vector<int32_t>& pos = m_mensView->pos();
    const std::string format = zol::localize("MM-dd");
    auto show = [&](size_t i, std::optional<ns::Date> date) {
        m_dateLabels[i]->setText(date ? zol::formatTo(*date, format) : std::string());
        Utility::makeLabelAdaptiveSize(m_dateLabels[i].get());
    };
    // Label order: cycle start, period end, ovulation start, ovulation end, and the day before the
    // calculated end; a missing date shows empty text.
    show(0, mens.startDate());
    show(1, mens.bloodEndDate());
    show(2, mens.ovulationStartDate());
    show(3, mens.ovulationEndDate());
    const auto end = mens.calculatedEndDate();
    show(4, end ? std::optional<ns::Date>(zol::dateByAddingDay(*end, -1)) : std::nullopt);
    // Placed only when MensView gives five positions: the first starts at its mark, the middle
    // three are centred (a 30-wide label at 100 goes to 85), and the last ends at its mark.
    if (pos.size() == 5) {
        rz::setLeft(*m_dateLabels[0], pos[0]);
        for (size_t i = 1; i <= 3; ++i)
            rz::setLeft(*m_dateLabels[i], pos[i] - rz::width(*m_dateLabels[i]) / 2);
        rz::setLeft(*m_dateLabels[4], pos[4] - rz::width(*m_dateLabels[4]));
    }
    handleGrayPart();
}

void SymtomChartCell::handleGrayPart()
{
    auto graph = m_delegate.lock();
    if (!graph || !graph->curMens())
        return;
    const MenstruationObject& mens = *graph->curMens();
    const bool withCycle = mens.cycle().value_or(0) != 0;
    for (size_t i = 1; i <= 3; ++i)
        m_dateLabels[i]->setHidden(!withCycle);
    // A missing cycle counts as 0. Then only the first and last labels stay, and the last repeats
    // the period end, right-aligned at pos[4].
    if (!withCycle) {
        m_dateLabels[4]->setText(m_dateLabels[1]->text());
        Utility::makeLabelAdaptiveSize(m_dateLabels[4].get());
        if (m_mensView->pos().size() == 5)
            rz::setLeft(*m_dateLabels[4], m_mensView->pos()[4] - rz::width(*m_dateLabels[4]));
        return;
    }
    // When MensView's safeView1 has a width, only the period-end label is hidden.
    if (rz::width(*m_mensView->safeView1()) != 0) {
        m_dateLabels[1]->setHidden(true);
        return;
    }
    // The ovulation window starts inside the period: its end stands a window after the period's.
    m_dateLabels[2]->setHidden(true);
    const auto bloodEnd = mens.bloodEndDate();
    // Example: ovulation from the 10th to the 19th gives a window of 9, so with the period ending
    // on the 5th, label 3 shows the 14th; with no ovulation start it shows the period end.
    const int window =
        mens.ovulationStartDate()
            ? zol::daysBetweenDate_Zol(*mens.ovulationStartDate(), mens.ovulationEndDate())
            : 0;
    if (bloodEnd) {
        m_dateLabels[3]->setText(
            MoreFunctionsTool::getMMddFromThisDate(zol::dateByAddingDay(*bloodEnd, window)));
        Utility::makeLabelAdaptiveSize(m_dateLabels[3].get());
        if (m_mensView->pos().size() == 5)
            rz::setLeft(*m_dateLabels[3], m_mensView->pos()[3] - rz::width(*m_dateLabels[3]) / 2);
    }
}
