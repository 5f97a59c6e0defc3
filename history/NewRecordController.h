#pragma once

// The record of one day: on the "体征" page the basal temperature (°C or °F) and the cervical
// mucus grade, on the "亲密时刻" page whether there was intimacy, whether a condom was used and
// whether the pill was taken. It loads what the server holds for the day and saves it all in
// one request; the opener hears of a save (NewRecordControllerDelegate) and the screen goes.
// Its date label and form come from the interface file "NewRecordController" (the default
// constructor loads it, as controllerInstance does). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "framework/BrimolaSegmentedControl.h"
#include "framework/ZolViewController.h"
#include "history/NewRecordControllerDelegate.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"

namespace ui {
class Button;
class Control;
class Label;
class SegmentedControl;
} // namespace ui

class RoundSwitch;
class ZolToolbarPickerController;

class NewRecordController : public ZolViewController,
                            public ui::PickerViewDataSource,
                            public ui::PickerViewDelegate,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public BrimolaSegmentedControlDelegate {
    UI_CLASS(NewRecordController)

    static constexpr const char* kNibName = "NewRecordController";
    static constexpr const char* kDayPath = "/menstruation/get_all_symptom_by_date/";
    static constexpr const char* kUploadPath = "/menstruation/upload_symptom/";

    /// The pages of functionControl.
    static constexpr int64_t kBodySignsPage = 0;
    static constexpr int64_t kIntimacyPage = 1;
    /// The units of degreeSegmentedControl.
    static constexpr int kFahrenheit = 0;
    static constexpr int kCelsius = 1;
    /// The bits of the day's intimacy value.
    static constexpr int kIntimacyBit = 1;
    static constexpr int kCondomBit = 2;
    static constexpr int kPillBit = 4;

    /// The screen with its interface file.
    NewRecordController();
    /// initWithNibName:bundle:: the switches, the unit control, the grades, the temperature
    /// button, and the picker sheets' OK heard from now on.
    explicit NewRecordController(std::optional<std::string> nibName);
    ~NewRecordController() override;

    /// The title, the cancel and confirm items, the date, the page switch; the day's values.
    void viewDidLoad() override;

    /// A switch of the form: "否" / "是", grey when on.
    static std::shared_ptr<RoundSwitch> newSwtich();

    // Actions.
    void brimolaSegmentedControlValueChanged(BrimolaSegmentedControl& control) override;
    /// Intimacy on or off: the rows follow; the condom switch keeps its state.
    void sexSwitchChanged(ui::Control& sender);
    /// The unit changed: the temperature converted to it.
    void degreeSwitchChanged(ui::Control& sender);
    /// The cancel item: the tab bar back and the screen gone, nothing saved.
    void cancel();
    /// The confirm item: the day saved.
    void confirmEdit();
    /// The day's values from the server.
    void requestForDay(ns::Date date);
    /// Whether the answer to the last requestForDay has come (a reply or a failure).
    bool dayAnswered() const { return m_dayAnswered; }
    void showDegreePicker();
    /// The OK of this screen's picker sheet.
    void confirmPicker(const ns::Notification& notification);

    /// The intimacy bit set of the switches.
    int32_t hasSexValue() const;
    /// Turns on the switches whose bits are set; never turns one off.
    void setupSwitchByHasSexValue(int32_t value);

    // The form.
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> bodyFeatureCellForRowAtIndexPath(ui::TableView& tableView,
                                                                        int row);
    std::shared_ptr<ui::TableViewCell> sexMomentCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      int row);
    ui::ViewRef viewForFooterInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, int) override;
    /// Row 1 of the body-signs page opens the mucus picker.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The pickers.
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;

    /// The temperature's text as the button shows and the save sends it.
    static std::string temperatureText(const ns::Value& temperature);

    // Properties.
    const std::shared_ptr<ui::Label>& dateLabel() const { return m_dateLabel; }
    void setDateLabel(std::shared_ptr<ui::Label> label) { m_dateLabel = std::move(label); }
    const std::shared_ptr<ui::TableView>& tv() const { return m_tv; }
    void setTv(std::shared_ptr<ui::TableView> table) { m_tv = std::move(table); }
    const std::shared_ptr<BrimolaSegmentedControl>& functionControl() const
    {
        return m_functionControl;
    }
    const std::shared_ptr<RoundSwitch>& sexSwitch() const { return m_sexSwitch; }
    const std::shared_ptr<RoundSwitch>& condomSwitch() const { return m_condomSwitch; }
    const std::shared_ptr<RoundSwitch>& medicineSwitch() const { return m_medicineSwitch; }
    const std::shared_ptr<ui::SegmentedControl>& degreeSegmentedControl() const
    {
        return m_degreeSegmentedControl;
    }
    const std::shared_ptr<ui::PickerView>& nianYePicker() const { return m_nianYePicker; }
    const std::shared_ptr<ui::PickerView>& temperaturePicker() const { return m_temperaturePicker; }
    const std::shared_ptr<ui::Button>& degreeButton() const { return m_degreeButton; }
    /// The day recorded (a local date), set by the opener.
    const std::optional<ns::Date>& date() const { return m_date; }
    void setDate(std::optional<ns::Date> date) { m_date = date; }
    const std::vector<std::string>& nianYeOptions() const { return m_nianYeOptions; }
    /// 0 none, 1 to 5 a grade.
    uint32_t nianYeOption() const { return m_nianYeOption; }
    /// The temperature in the unit shown; absent when there is none.
    const ns::Value& temperature() const { return m_temperature; }
    const std::shared_ptr<ZolToolbarPickerController>& currentSheet() const
    {
        return m_currentSheet;
    }
    /// Held weakly.
    std::shared_ptr<NewRecordControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewRecordControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    std::shared_ptr<NewRecordController> self() const;
    /// Opens a sheet around the picker with the title.
    void showSheet(const std::shared_ptr<ui::PickerView>& picker, const char* title);
    int64_t page() const;
    void leave();

    std::shared_ptr<ui::Label> m_dateLabel;
    std::shared_ptr<ui::TableView> m_tv;
    std::shared_ptr<BrimolaSegmentedControl> m_functionControl;
    std::shared_ptr<RoundSwitch> m_sexSwitch;
    std::shared_ptr<RoundSwitch> m_condomSwitch;
    std::shared_ptr<RoundSwitch> m_medicineSwitch;
    std::shared_ptr<ui::SegmentedControl> m_degreeSegmentedControl;
    std::shared_ptr<ui::PickerView> m_nianYePicker;
    std::shared_ptr<ui::PickerView> m_temperaturePicker;
    std::shared_ptr<ui::Button> m_degreeButton;
    std::optional<ns::Date> m_date;
    std::vector<std::string> m_nianYeOptions;
    uint32_t m_nianYeOption = 0;
    ns::Value m_temperature;
    bool m_dayAnswered = false;
    std::vector<std::string> m_temperatureIntegers;
    std::vector<std::string> m_temperatureDecimals;
    std::shared_ptr<ZolToolbarPickerController> m_currentSheet;
    std::weak_ptr<NewRecordControllerDelegate> m_delegate;
    ns::NotificationCenter::ObserverToken m_pickerObserver;
};
