/*
 * Maps each preference to its picker sheet, reads and writes its value in the matching one-value
 * setting, and turns the stored value into a row subtitle. The row index is the value:
 * showPreferenceSheet selects row storedValue(), and the screens pass the selected row to
 * storeValue(). The order of a sheet's rows therefore fixes what each value means, and the
 * subtitles reuse the row texts.
 */
#include "settings/PreferenceChoices.h"

#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/ZolToolbarPickerController.h"
#include "uikit/Label.h"
#include "uikit/PickerView.h"

namespace settings {

namespace {

// The regularity rows also serve as the subtitles of the stored regularity.
constexpr const char* kRegular = "规律（两次月经周期相差5天以内）";
constexpr const char* kIrregular = "不规律（两次月经周期相差5天以上15天以下）";
constexpr const char* kVeryIrregular = "极不规律（两次月经周期相差15天以上）";
constexpr const char* kConceive = "怀孕";
constexpr const char* kContraception = "避孕";

// The value of UserGoal that means contraception, and the regularity levels.
constexpr int64_t kContraceptionGoal = 1;
// Levels other than these two show as very irregular in subtitleOf.
constexpr int64_t kRegularLevel = 0;
constexpr int64_t kIrregularLevel = 1;

} // namespace

// The sheets are function-local statics, built on first call and returned by reference, so a
// returned PreferenceSheet& stays valid. Pregnancy, and any value outside the three enumerators,
// falls through to the pregnancy sheet.
const PreferenceSheet& sheetOf(Preference preference)
{
    static const PreferenceSheet goal{"目标", {kConceive, kContraception}, 20, 180, false};
    static const PreferenceSheet regularity{
        "月经是否规律", {kRegular, kIrregular, kVeryIrregular}, 14, 300, false};
    static const PreferenceSheet pregnancy{"是否怀孕", {"已经怀孕", "未怀孕"}, 20, 120, true};
    switch (preference) {
    case Preference::Goal: return goal;
    case Preference::Regularity: return regularity;
    case Preference::Pregnancy: break;
    }
    return pregnancy;
}

int64_t storedValue(Preference preference)
{
    switch (preference) {
    case Preference::Goal: return UserGoal::getFromSystem().value();
    case Preference::Regularity: return MenstruationGuiLv::getFromSystem().value();
    case Preference::Pregnancy: break;
    }
    // When isNotPregnant holds, 1 is returned whatever value() holds, so the sheet opens on row 1;
    // otherwise the raw value is returned.
    const UserPregnancy pregnancy = UserPregnancy::getFromSystem();
    return pregnancy.isNotPregnant() ? 1 : pregnancy.value();
}

// Saves the value without a check, so whatever row index the picker reports is stored as it is.
void storeValue(Preference preference, int64_t value)
{
    switch (preference) {
    case Preference::Goal: {
        UserGoal goal = UserGoal::getFromSystem();
        goal.setValue(value);
        goal.saveToSystem();
        return;
    }
    case Preference::Regularity: {
        MenstruationGuiLv level = MenstruationGuiLv::getFromSystem();
        level.setValue(value);
        level.saveToSystem();
        return;
    }
    case Preference::Pregnancy: {
        UserPregnancy pregnancy = UserPregnancy::getFromSystem();
        pregnancy.setValue(value);
        pregnancy.saveToSystem();
        return;
    }
    }
}

// Goal shows contraception only for value 1. Regularity maps 0 and 1 to their rows and any other
// level, such as 2 or -1, to very irregular. Pregnancy shows 不适用 when not pregnant and 已开启
// otherwise.
std::string subtitleOf(Preference preference)
{
    switch (preference) {
    case Preference::Goal:
        return zol::localize(
            UserGoal::getFromSystem().value() == kContraceptionGoal ? kContraception : kConceive);
    case Preference::Regularity: {
        const int64_t level = MenstruationGuiLv::getFromSystem().value();
        return zol::localize(level == kRegularLevel     ? kRegular
                             : level == kIrregularLevel ? kIrregular
                                                        : kVeryIrregular);
    }
    case Preference::Pregnancy: break;
    }
    return zol::localize(UserPregnancy::getFromSystem().isNotPregnant() ? "不适用" : "已开启");
}

std::shared_ptr<ui::View> rowView(Preference preference, int row,
                                  std::shared_ptr<ui::View> reusingView)
{
    const PreferenceSheet& sheet = sheetOf(preference);
    // A reused view is kept as it is; only a new label gets the sheet's font.
    std::shared_ptr<ui::View> view = std::move(reusingView);
    if (!view) {
        auto label = std::make_shared<ui::Label>();
        label->setFont(ui::Font::systemFont(sheet.rowFontSize));
        view = label;
    }
    view->setBackgroundColor(Utility::pickerBackgroundColor());
    // A reused view that is not a label gets only the background. Rows outside the sheet, such as
    // -1 or 2 on the two-row pregnancy sheet, get empty text.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) {
        label->setTextAlignment(ui::TextAlignment::Center);
        const bool known = row >= 0 && static_cast<size_t>(row) < sheet.rows.size();
        label->setText(known ? zol::localize(sheet.rows[static_cast<size_t>(row)]) : "");
    }
    return view;
}

std::shared_ptr<ZolToolbarPickerController>
showPreferenceSheet(Preference preference, ui::View& host, std::shared_ptr<ui::PickerView>& picker,
                    std::weak_ptr<ui::PickerViewDelegate> delegate,
                    std::weak_ptr<ui::PickerViewDataSource> dataSource)
{
    const PreferenceSheet& look = sheetOf(preference);
    // The picker goes into the caller's reference before selectRow below, because the data source
    // finds it through that reference to count its rows.
    picker = std::make_shared<ui::PickerView>();
    picker->setShowsSelectionIndicator(true);
    picker->setDelegate(std::move(delegate));
    picker->setDataSource(std::move(dataSource));
    picker->setBackgroundColor(look.whitePicker ? ui::Color::whiteColor()
                                                : Utility::pickerBackgroundColor());
    auto sheet = ZolToolbarPickerController::initIconToolBarWithContentView(picker);
    host.addSubview(sheet->view());
    sheet->setToolbarTitle(zol::localize(look.title));
    // Example: a pregnancy value of -1 reads as 1 and selects row 1. The value is narrowed to int
    // without a range check.
    picker->selectRow(static_cast<int>(storedValue(preference)), 0, true);
    return sheet;
}

} // namespace settings
