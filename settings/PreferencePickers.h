#pragma once

// The data source and delegate of the preference sheets' pickers (PreferenceChoices.h), for a
// screen that shows them: one component of the sheet's width, its rows drawn as centred labels.
// The screen tells which preference a picker of its own stands for. Main thread only.

#include <optional>

#include "settings/PreferenceChoices.h"
#include "uikit/PickerView.h"

class PreferencePickers : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    /// The rows of the picker's preference; 0 for another picker.
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    /// The preference's row; another picker's rows are centred labels without text.
    ui::ViewRef viewForRow(ui::PickerView& picker, int row, int component,
                           ui::ViewRef reusingView) override;
    std::optional<double> widthForComponent(ui::PickerView& picker, int component) override;

protected:
    /// The preference the screen's picker stands for; none for another picker.
    virtual std::optional<settings::Preference>
    preferenceOf(const ui::PickerView& picker) const = 0;
};
