#pragma once

// The three preferences that the personal-settings screens change through picker sheets: the
// goal, the regularity of the cycle and pregnancy mode. Here are their sheets' titles, rows and
// looks, the subtitles that show the stored values, and the reading and storing of the values
// in their one-value settings (UserGoal, MenstruationGuiLv, UserPregnancy). Shared by the
// settings screen, the general settings list and the plug-ins grid. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class PickerView;
class PickerViewDataSource;
class PickerViewDelegate;
class View;
} // namespace ui

class ZolToolbarPickerController;

namespace settings {

enum class Preference { Goal, Regularity, Pregnancy };

/// What the picker sheet of a preference shows; texts before localize.
struct PreferenceSheet {
    const char* title;
    /// Row r offers the value r.
    std::vector<const char*> rows;
    double rowFontSize;
    double componentWidth;
    /// The picker's background: white, or the picker rows' colour (Utility).
    bool whitePicker;
};

const PreferenceSheet& sheetOf(Preference preference);

/// The stored value; pregnancy mode reads the server's -1 as 1 (not pregnant), so that it
/// selects the not-pregnant row and switching it on still asks first.
int64_t storedValue(Preference preference);
/// Saves the value in the preference's one-value setting.
void storeValue(Preference preference, int64_t value);
/// The localized subtitle that shows the stored value on the screens' rows.
std::string subtitleOf(Preference preference);

/// A sheet's row: `reusingView` when the picker gives one, else a new label in the sheet's font;
/// centred, on the picker rows' background, with the localized row text (none for a row the
/// sheet does not have).
std::shared_ptr<ui::View> rowView(Preference preference, int row,
                                  std::shared_ptr<ui::View> reusingView);

/// Lays a new sheet over `host` around a new picker of the preference, kept in `picker` before
/// its row is chosen (the screen counts the rows of the picker it holds there), with the screen
/// as the picker's delegate and data source, titled, the stored value's row selected.
std::shared_ptr<ZolToolbarPickerController>
showPreferenceSheet(Preference preference, ui::View& host, std::shared_ptr<ui::PickerView>& picker,
                    std::weak_ptr<ui::PickerViewDelegate> delegate,
                    std::weak_ptr<ui::PickerViewDataSource> dataSource);

} // namespace settings
