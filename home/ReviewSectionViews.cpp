/*
 * Builds the review screens' section header and footer as plain views that each hold one label.
 * headerLabel is shared, so headerHeight measures the same label that headerView would show, and
 * both add the 20-point padding. Text colours come from the table only when it is a UITableViewEx;
 * any other table leaves the label's own colour.
 */
#include "home/ReviewSectionViews.h"

#include <string>

#include "core/Utility.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TableView.h"

namespace review {

namespace {

const ui::Rect kHeaderLabelFrame(20, 0, 280, 44);
constexpr int32_t kHeaderFitWidth = 288;
constexpr double kHeaderFontSize = 17;
constexpr double kHeaderPadding = 20;
const ui::Rect kFooterLabelFrame(20, 6, 280, 44);
constexpr double kFooterHeight = 44;
constexpr double kFooterFontSize = 15;

std::shared_ptr<ui::Label> headerLabel(ui::TableView& table, std::string_view text)
{
    auto label = std::make_shared<ui::Label>(kHeaderLabelFrame);
    label->setFont(ui::Font::boldSystemFont(kHeaderFontSize));
    if (auto themed = dynamic_cast<UITableViewEx*>(&table))
        label->setTextColor(themed->headerColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setShadowColor(ui::Color::clearColor());
    label->setShadowOffset(ui::Size{0, 1});
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setText(std::string(text));
    // Fits the label's height to its text at 288 points wide, and the header's height follows from
    // it.
    Utility::makeLabelAdaptiveSize(label.get(), kHeaderFitWidth);
    return label;
}

} // namespace

ui::ViewRef headerView(ui::TableView& table, std::string_view text)
{
    auto label = headerLabel(table, text);
    const double width = ui::Screen::mainScreen()->applicationFrame().size.width;
    auto header =
        std::make_shared<ui::View>(ui::Rect(0, 0, width, rz::height(*label) + kHeaderPadding));
    header->addSubview(label);
    return header;
}

double headerHeight(ui::TableView& table, std::string_view text)
{
    // Builds a label only to measure it, so the height matches headerView's for the same table and
    // text: a label fitted to 41 points gives 61.
    return rz::height(*headerLabel(table, text)) + kHeaderPadding;
}

ui::ViewRef footerView(ui::TableView& table, std::string_view text)
{
    const double width = ui::Screen::mainScreen()->bounds().size.width;
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, width, kFooterHeight));
    // The label keeps a fixed 280 × 44 frame, 20 from the left and 6 from the top; unlike the
    // header's, it is not fitted to its text.
    auto label = std::make_shared<ui::Label>(kFooterLabelFrame);
    label->setFont(ui::Font::systemFont(kFooterFontSize));
    if (auto themed = dynamic_cast<UITableViewEx*>(&table))
        label->setTextColor(themed->footerColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setText(std::string(text));
    footer->addSubview(label);
    return footer;
}

} // namespace review
