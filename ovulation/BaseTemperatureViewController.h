#pragma once

// "基础体温": the basal temperature of a day, entered in degrees Celsius (35.00 to 42.99) or
// Fahrenheit (95.00 to 109.38) on a two-column picker and always saved in Celsius (record type
// "tem"). It fetches today's stored temperature when it opens (37.00 when there is none); the
// two boxes show the whole degrees and the hundredths once a sheet has been confirmed or the
// unit switched, and only then can the temperature be saved. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovulation/OvulationSuperClassViewController.h"

class TemperatureObj;

namespace ui {
class Button;
class PickerView;
class TableView;
} // namespace ui

class BaseTemperatureViewController : public OvulationSuperClassViewController {
    UI_CLASS(BaseTemperatureViewController)

    /// The display units (`status`), which are also the unit buttons' tags.
    static constexpr int32_t kCelsius = 0;
    static constexpr int32_t kFahrenheit = 1;
    /// The bar buttons' tags.
    static constexpr int kCancelTag = 0;
    static constexpr int kSaveTag = 1;
    /// The temperature shown while nothing is stored for today.
    static constexpr const char* kDefaultCelsius = "37.00";
    /// The Fahrenheit hundredths offered while the whole degrees are 109 (109.38 is 42.99 °C).
    static constexpr int kTopFahrenheitHundredths = 39;

    BaseTemperatureViewController();
    ~BaseTemperatureViewController() override;

    void viewDidLoad() override;
    void initWithBaseViewData();
    /// Fetches today's temperature; the views are built when it answers.
    void getLastMessage();
    void buildBaseView();
    void buildBaseController();

    void buildNewNavBar() override;
    void returnBack(ui::Control& sender) override;
    /// Either sheet's OK: the date shown, and the pending temperature in the unit shown.
    void confirmPicker(const ns::Notification& notification) override;
    void changeDate() override;
    /// Either box: the temperature sheet in the unit shown.
    void changeTemperature(ui::Control& sender);
    /// A unit button; ignored while a picker sheet lies over the screen.
    void changeTemperatureType(ui::Control& sender);

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;
    /// A turned row becomes the pending part at once.
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

    const std::shared_ptr<TemperatureObj>& tempObj() const { return m_tempObj; }
    int32_t status() const { return m_status; }
    int pickerCount() const { return m_pickerCount; }
    /// The pending whole degrees and hundredths of the unit.
    std::array<std::string, 2> pendingParts(int32_t unit) const;
    const std::shared_ptr<ui::PickerView>& tempPick() const { return m_tempPick; }
    const std::shared_ptr<ui::Button>& temp_Btn1() const { return m_tempBtn1; }
    const std::shared_ptr<ui::Button>& temp_Btn2() const { return m_tempBtn2; }
    const std::shared_ptr<ui::Button>& c_Btn() const { return m_cBtn; }
    const std::shared_ptr<ui::Button>& f_Btn() const { return m_fBtn; }

protected:
    /// Rows turned in a cancelled sheet are dropped: the pending parts are the temperature's.
    void sheetCancelled() override;

private:
    std::shared_ptr<BaseTemperatureViewController> screen() const;
    /// Takes the Celsius text and derives the Fahrenheit text and every pending part from it.
    void takeCelsius(std::string celsius);
    /// The parts of the temperature's texts become the pending ones.
    void resetPendingParts();
    void showParts(int32_t unit);
    const std::array<std::vector<std::string>, 2>& rowsOf(int32_t unit) const;
    /// The rows of the parts in the unit's columns, the nearest ones for parts outside them
    /// (setting the Fahrenheit hundredths' count for the whole degrees found).
    std::array<int, 2> nearestRows(int32_t unit, const std::array<std::string, 2>& wanted);
    /// Selects the pending parts' rows (the nearest rows for parts outside the table) and makes
    /// the parts those rows'.
    void selectPendingRows(int32_t unit);

    std::shared_ptr<TemperatureObj> m_tempObj;
    int32_t m_status = kCelsius;
    std::array<std::string, 2> m_changeC;
    std::array<std::string, 2> m_changeF;
    std::array<std::vector<std::string>, 2> m_tempCDataArr;
    std::array<std::vector<std::string>, 2> m_tempFDataArr;
    int m_pickerCount = 100;
    std::shared_ptr<ui::TableView> m_dateTable;
    std::shared_ptr<ui::Button> m_tempBtn1;
    std::shared_ptr<ui::Button> m_tempBtn2;
    std::shared_ptr<ui::Button> m_cBtn;
    std::shared_ptr<ui::Button> m_fBtn;
    std::shared_ptr<ui::PickerView> m_tempPick;
};
