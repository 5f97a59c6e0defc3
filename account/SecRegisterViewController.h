#pragma once

// The base of the bind-account wizard's three steps (e-mail, phone, password), each a table
// screen of two rows under a header and above a footer: an input row with its field, and a row
// that opens a picker sheet (a memory hint, or the telephone country). Each step's navigation
// button runs its next; the last step sends the whole profile through the registration service
// and opens the account screen. The steps are made by ZolTableViewController's
// controllerInstance. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ZolTableViewController.h"
#include "framework/ZolToolbarHeader.h"
#include "home/LoginRegisterServiceDelegate.h"
#include "uikit/PickerView.h"
#include "uikit/TextField.h"

class LoginRegisterService;
class ZolToolbarPickerController;

namespace ns {
class Notification;
} // namespace ns

namespace ui {
class ImageView;
} // namespace ui

class SecRegisterViewController : public ZolTableViewController,
                                  public ui::PickerViewDataSource,
                                  public ui::PickerViewDelegate,
                                  public ui::TextFieldDelegate,
                                  public LoginRegisterServiceDelegate,
                                  public ZolToolbarHeader::Target {
    UI_CLASS(SecRegisterViewController)

    /// The rows.
    static constexpr int kFirstRow = 0;
    static constexpr int kSecondRow = 1;
    /// How long the table takes to scroll back when editing ends.
    static constexpr double kScrollDuration = 0.3;

    SecRegisterViewController();
    explicit SecRegisterViewController(std::optional<std::string> nibName);
    ~SecRegisterViewController() override;

    /// Title, back item, picker, the striped background, the confirm item, the service and the
    /// help image; each step then sets its own texts, button and illustration.
    void viewDidLoad() override;
    /// Puts the named illustration at the bottom of the screen.
    void addSpriteImage(std::string_view name);
    /// Pops the step, then its fields give up the keyboard.
    void backToPreScreen() override;
    void dismissAllKeyboards();
    void toolbarOK() override { dismissAllKeyboards(); }
    /// The OK of this step's own sheet: the step takes its picker's row.
    virtual void confirm(const ns::Notification& notification);
    /// The memory hints, localized.
    std::vector<std::string> tips() const;
    /// A new picker (0, 0, 320, 230) with the step as data source and delegate.
    void resetPicker();
    /// The navigation button's action.
    virtual void next() {}
    /// Sends the profile the wizard stored (e-mail, phone, password digest) with the hints and
    /// the country.
    void submit();
    void requestRegisterSucceed() override;
    void requestFailed() override;

    /// The table scrolls back and the step keeps the field's text.
    void textFieldDidEndEditing(ui::TextField& textField) override;

    // The table: one section of two rows between the header and the footer.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// The hint row opens the hint sheet.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::ViewRef viewForFooterInSection(ui::TableView& tableView, int section) override;

    // The picker: the hints.
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;

    // Fields.
    const std::optional<std::string>& selectedTips() const { return m_selectedTips; }
    void setSelectedTips(std::optional<std::string> tip) { m_selectedTips = std::move(tip); }
    /// The step's input field; null before its row is built.
    const std::shared_ptr<ui::TextField>& textField() const { return m_textField; }
    /// The field's text as last edited.
    const std::optional<std::string>& email() const { return m_email; }
    void setEmail(std::optional<std::string> text) { m_email = std::move(text); }
    const std::vector<std::shared_ptr<ui::TextField>>& textFieldArray() const
    {
        return m_textFieldArray;
    }
    const std::string& tableHeaderText() const { return m_tableHeaderText; }
    void setTableHeaderText(std::string text) { m_tableHeaderText = std::move(text); }
    const std::string& tableFooterText() const { return m_tableFooterText; }
    void setTableFooterText(std::string text) { m_tableFooterText = std::move(text); }
    const std::shared_ptr<ui::PickerView>& picker() const { return m_picker; }
    const std::string& pickerTitle() const { return m_pickerTitle; }
    void setPickerTitle(std::string title) { m_pickerTitle = std::move(title); }
    const std::shared_ptr<LoginRegisterService>& regService() const { return m_regService; }
    const std::shared_ptr<ui::ImageView>& sprite() const { return m_sprite; }
    const std::shared_ptr<ui::ImageView>& helpImage() const { return m_helpImage; }
    const std::shared_ptr<ZolToolbarPickerController>& currentPickerController() const
    {
        return m_currentPickerController;
    }

protected:
    std::shared_ptr<SecRegisterViewController> step() const;
    /// Replaces the right bar item by one of this text (localized here).
    void setNextButtonText(const std::string& text);
    /// The step's field, made once with the frame, keyboard and placeholder, holding `text`,
    /// and put into the cell.
    std::shared_ptr<ui::TextField> placeField(ui::TableViewCell& cell, const ui::Rect& frame,
                                              ui::KeyboardType keyboard,
                                              std::string_view placeholder,
                                              const std::optional<std::string>& text);
    /// The hint row: the chosen hint, or the help image while none is chosen.
    void buildTipRow(ui::TableViewCell& cell);
    /// Builds a row: the input row first, then the hint row.
    virtual void buildRow(ui::TableViewCell& cell, int row);
    /// A step's input row; the hint row and the header and footer are the base's.
    virtual void buildInputRow(ui::TableViewCell& cell) { (void)cell; }
    /// Whether the row opens the sheet.
    virtual bool opensSheet(const ui::IndexPath& indexPath) const;
    /// The row the sheet opens on; none leaves the picker as it is.
    virtual std::optional<int> preselectedRow() const;
    /// What the step keeps of a field whose editing ended.
    virtual void keepFieldText(const std::string& text) { m_email = text; }
    /// The footer's height and its label's height (the password step's are smaller).
    virtual double footerHeight() const { return 88; }
    virtual double footerLabelHeight() const { return 88; }
    /// Asks whether the value is free (check_email or check_phone); "yes" pushes the next step.
    void checkAndGoOn(bool phone, const std::string& value, const char* takenAlert,
                      std::shared_ptr<SecRegisterViewController> nextStep);
    /// Label text in the 18-point system font, as wide as the field's left edge needs.
    static double labelWidth(const std::string& text);

private:
    void confirmFromSheet(const ns::Notification& notification);
    ui::ViewRef headerView();

    std::optional<std::string> m_selectedTips;
    std::shared_ptr<ui::TextField> m_textField;
    std::optional<std::string> m_email;
    std::vector<std::shared_ptr<ui::TextField>> m_textFieldArray;
    std::string m_tableHeaderText;
    std::string m_tableFooterText;
    std::shared_ptr<ui::PickerView> m_picker;
    std::string m_pickerTitle;
    std::shared_ptr<LoginRegisterService> m_regService;
    std::shared_ptr<ui::ImageView> m_sprite;
    std::shared_ptr<ui::ImageView> m_helpImage;
    std::shared_ptr<ZolToolbarPickerController> m_currentPickerController;
};
