/*
 * Answers the pickers' questions by asking preferenceOf which preference a picker stands for and
 * then reading that preference's sheet. A picker it does not know gets zero rows, blank centred
 * labels and no width of its own.
 */
#include "settings/PreferencePickers.h"

#include "uikit/Label.h"

int PreferencePickers::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

int PreferencePickers::numberOfRowsInComponent(ui::PickerView& picker, int)
{
    const auto preference = preferenceOf(picker);
    return preference ? static_cast<int>(settings::sheetOf(*preference).rows.size()) : 0;
}

ui::ViewRef PreferencePickers::viewForRow(ui::PickerView& picker, int row, int,
                                          ui::ViewRef reusingView)
{
    if (const auto preference = preferenceOf(picker))
        return settings::rowView(*preference, row, std::move(reusingView));
    // A reused view is returned unchanged.
    if (reusingView)
        return reusingView;
    auto label = std::make_shared<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

std::optional<double> PreferencePickers::widthForComponent(ui::PickerView& picker, int)
{
    const auto preference = preferenceOf(picker);
    if (!preference)
        return std::nullopt;
    return settings::sheetOf(*preference).componentWidth;
}
