/*
 * Builds a section header that sizes itself: a transparent multi-line label is fitted to the text,
 * and its container's height is then set from the fitted height.
 */
#include "settings/SectionHeaderView.h"

#include <memory>
#include <string>

#include "core/Utility.h"
#include "framework/UITableViewEx.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace settings {

namespace {

constexpr double kLabelLeft = 20;
constexpr double kLabelWidth = 280;
constexpr double kLabelHeight = 44;
constexpr int32_t kFittedWidth = 288;
constexpr double kFontSize = 17;
constexpr double kSpaceBelowLabel = 20;

} // namespace

ui::ViewRef sectionHeaderView(const ui::TableView& table, std::string_view text, double labelTop)
{
    const double width = ui::Screen::mainScreen()->applicationFrame().size.width;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, kLabelHeight));
    auto label =
        std::make_shared<ui::Label>(ui::Rect(kLabelLeft, labelTop, kLabelWidth, kLabelHeight));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setOpaque(false);
    // Tables that are not a UITableViewEx leave the label's default text colour.
    if (const auto* themed = dynamic_cast<const UITableViewEx*>(&table))
        label->setTextColor(themed->headerColor());
    label->setFont(ui::Font::boldSystemFont(kFontSize));
    label->setShadowColor(ui::Color::clearColor());
    label->setShadowOffset(ui::Size{0, 1});
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setText(std::string(text));
    // Fitted to 288 points, although the label's frame starts 280 wide. The header's height
    // becomes the fitted height plus 20, so 42 gives 62.
    const cg::Size fitted = Utility::makeLabelAdaptiveSize(label.get(), kFittedWidth);
    ui::Rect frame = header->frame();
    frame.size.height = fitted.height + kSpaceBelowLabel;
    header->setFrame(frame);
    header->addSubview(label);
    return header;
}

} // namespace settings
