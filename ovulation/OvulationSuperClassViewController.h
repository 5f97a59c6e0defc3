#pragma once

// The base of the four ovulation record screens (basal temperature, cervical mucus, LH strips,
// saliva crystals). It gives them the navigation title, the record-succeeded panel ("继续记录"
// back to the hub, "查看图表" to the ovulation chart) and the one picker sheet laid over the
// screen at a time, and the steps every record screen takes the same way: the date row and its
// date picker (no later than when it was built, no earlier than 2000-01-01), the HUD, the fetch
// of today's stored value and the save of the shown day's value, with the failure alert "注意" /
// "网络错误" / "知道了" (the error itself goes to the log).
//
// A save counts as done only when the server's reply says so ("status" 0, or above 20999); any
// other reply is a failure (an error of domain "网络错误" with the status as code).
// Closing a failure alert leaves the user on the screen with her entries. A cancelled date
// sheet puts the picker back to the day shown, and a save always sends the day shown.
//
// The subclass builds its own views and pickers, answers its bar buttons (`returnBack`), takes
// the values of a confirmed sheet (`confirmPicker`) and opens its date sheet (`changeDate`).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Value.h"
#include "framework/ZolViewController.h"
#include "uikit/AlertView.h"
#include "uikit/PickerView.h"
#include "uikit/TableView.h"
#include "uikit/TextField.h"

class ProgressHUD;
class UpdateSucceedView;
class ZolToolbarPickerController;

namespace ns {
class Notification;
} // namespace ns
namespace ui {
class Control;
class DatePicker;
class Label;
} // namespace ui

class OvulationSuperClassViewController : public ZolViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public ui::PickerViewDataSource,
                                          public ui::PickerViewDelegate,
                                          public ui::TextFieldDelegate,
                                          public ui::AlertViewDelegate {
    UI_CLASS(OvulationSuperClassViewController)

    /// The first day a date picker offers.
    static constexpr const char* kEarliestDate = "2000-01-01";
    /// The hub's record screens pop back to, and the chart the panel opens, by class name.
    static constexpr const char* kChartClassName = "OvulationGraphViewController";

    OvulationSuperClassViewController();
    ~OvulationSuperClassViewController() override;

    /// A white background, the screen base's set-up, an empty title and the (hidden) panel.
    void viewDidLoad() override;
    /// Builds the record-succeeded panel, not yet on the screen.
    void buildRecordSucceedView();
    /// The navigation title: size 18, the skin's navigation text colour, centred, translated.
    void setOvulationViewTitle(std::string_view title);

    // What each record screen supplies.
    virtual void buildNewNavBar() = 0;
    /// The cancel button leaves; the save button saves.
    virtual void returnBack(ui::Control& sender) = 0;
    /// A picker sheet's OK ("ZolFormViewControllerNotification").
    virtual void confirmPicker(const ns::Notification& notification) = 0;
    /// Opens the date sheet.
    virtual void changeDate() = 0;

    /// The panel's "继续记录": the panel away, the screen popped back to the hub.
    virtual void onRecordOtherClicked();
    /// The panel's "查看图表": the panel away, a new chart pushed.
    virtual void onViewChartClicked();

    const std::shared_ptr<UpdateSucceedView>& recordSucceedView() const
    {
        return m_recordSucceedView;
    }
    void setRecordSucceedView(std::shared_ptr<UpdateSucceedView> view)
    {
        m_recordSucceedView = std::move(view);
    }
    const std::shared_ptr<ZolToolbarPickerController>& currentPickerController() const
    {
        return m_currentPickerController;
    }
    void setCurrentPickerController(std::shared_ptr<ZolToolbarPickerController> sheet)
    {
        m_currentPickerController = std::move(sheet);
    }

    /// Whether a picker sheet lies over the screen (from its opening until it has slid away).
    bool isPickerSheetShown() const;

    // The record date.

    /// The day the screen shows and a save sends (today until a date sheet is confirmed).
    ns::Date recordDate() const { return m_recordDate; }
    /// The date picker of the date sheet; null until built.
    const std::shared_ptr<ui::DatePicker>& datePicker() const { return m_datePicker; }
    /// The date row's label; null until built.
    const std::shared_ptr<ui::Label>& dateLb() const { return m_dateLb; }
    /// localize("%@年%@月%@日") of the day.
    static std::string dateText(ns::Date date);
    /// The screen's HUD; null until the first message.
    const std::shared_ptr<ProgressHUD>& hud() const { return m_hud; }

    // The date table's data source: one row, the date row. The mucus screen has its own.
    int numberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&,
                                                             const ui::IndexPath&) override;
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 0; }
    int numberOfRowsInComponent(ui::PickerView&, int) override { return 0; }

protected:
    /// The bar: "edit_cancel" on the left and "edit_save" on the right, 40 × 40, both sending
    /// returnBack with their tags; the back button hidden.
    void buildRecordNavBar(int cancelTag, int saveTag);
    /// Cancel: the panel away, the screen popped.
    void leaveScreen();
    /// Observes the picker sheets' OK (confirmPicker) and cancel, from now until the end.
    void observePickerSheets();
    /// Called when the current sheet closed without OK; the date picker is already back on the
    /// day shown.
    virtual void sheetCancelled() {}

    /// The date picker: (0, 176, 320, 280), date mode, from 2000-01-01 up to now, on now.
    void buildDatePicker(bool pickerBackground);
    /// The table (3, 0, 314, height) at the top of the screen, with the screen as its data
    /// source and delegate: grouped, not scrolling, in the skin's table colours.
    std::shared_ptr<ui::TableView> buildDateTable(double height);
    /// The date row: the day shown in a label at `labelTop` and "更改日期" at `buttonTop`.
    std::shared_ptr<ui::TableViewCell> dateRowCell(double labelTop, double buttonTop);
    /// Shows the date picker's day in the date label and makes it the record date.
    void takePickedDate();

    /// Replaces the sheet laid over the screen by a new one around the content, placed at the
    /// bottom above the screen's lower edge, with the title (translated) and tag.
    void openPickerSheet(const ui::ViewRef& content, std::string_view title, int32_t tag = -1);

    /// The HUD with a spinner and the text, until hideHUD.
    void showHUD(std::string_view text);
    /// The text alone in the HUD for 2 seconds.
    void showHint(std::string_view text);
    void hideHUD();

    /// The alert "注意" / localize("网络错误") / "知道了"; the error's description, domain and
    /// code go to the log.
    void alertError(const ns::Error& error);

    /// Fetches the value stored for the type today, with the loading HUD; on an error the alert
    /// shows. The handler gets the reply (absent on an error) once the HUD is hidden.
    void fetchToday(std::string_view type, std::function<void(const ns::Value& reply)> handler);
    /// Saves the value for the day shown, with the uploading HUD; a saved value brings the
    /// panel (once), a refusal the failure alert.
    void saveRecord(std::string_view type, std::string_view brands, const std::string& value);
    /// Whether a save's reply says it was stored; otherwise the error to show.
    static std::optional<ns::Error> refusalOf(const ns::Value& reply);

    std::shared_ptr<OvulationSuperClassViewController> self() const;

private:
    void sheetClosed(const ns::Notification& notification);
    void showRecordSucceedView();

    std::shared_ptr<UpdateSucceedView> m_recordSucceedView;
    std::shared_ptr<ZolToolbarPickerController> m_currentPickerController;
    std::shared_ptr<ui::DatePicker> m_datePicker;
    std::shared_ptr<ui::Label> m_dateLb;
    std::shared_ptr<ProgressHUD> m_hud;
    ns::Date m_recordDate;
};
