/*
 * Draws each regularity picker row as a new centred label with its localized text, and gives every
 * component a width of 300.
 */
#include "account/TempDelegateObject.h"

#include "core/NSString+Zol.h"
#include "uikit/Label.h"

ui::ViewRef TempDelegateObject::viewForRow(ui::PickerView&, int row, int, ui::ViewRef)
{
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, kRowWidth, kRowHeight));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::boldSystemFont(kFontSize));
    // Rows 1 and 2 keep their own text; any other row, such as 5 or -1, shows row 0's text, so the
    // index always stays inside the three-entry array.
    const size_t index = row == 1 || row == 2 ? static_cast<size_t>(row) : 0;
    label->setText(zol::localize(kRegularityTexts[index]));
    return label;
}

std::optional<double> TempDelegateObject::widthForComponent(ui::PickerView&, int)
{
    return kRowWidth;
}
