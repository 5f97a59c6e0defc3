#pragma once

// The rows of the cycle-regularity picker as labels (regular, irregular, very irregular), for
// pickers whose screen lets another object draw them. The regularity texts live here. Main
// thread only.

#include <array>

#include "foundation/Object.h"
#include "uikit/ClassRegistry.h"
#include "uikit/PickerView.h"

class TempDelegateObject : public ns::Object, public ui::PickerViewDelegate {
    UI_CLASS(TempDelegateObject)

    /// The three regularity answers by picker row (MenstruationGuiLv), before localize.
    static constexpr std::array<const char*, 3> kRegularityTexts{
        "规律（两次月经周期相差5天以内）", "不规律（两次月经周期相差5天以上15天以下）",
        "极不规律（两次月经周期相差15天以上）"};
    static constexpr double kRowWidth = 300;
    static constexpr double kRowHeight = 32;
    static constexpr double kFontSize = 13;

    /// A 300 × 32 centred label in bold 13 with the row's text (row 0's for any other row).
    ui::ViewRef viewForRow(ui::PickerView& picker, int row, int component,
                           ui::ViewRef reusingView) override;
    std::optional<double> widthForComponent(ui::PickerView& picker, int component) override;
};
