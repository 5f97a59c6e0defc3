#pragma once

// The short account-creation form: the four inputs of CreateAccoutController (e-mail, password,
// telephone country, phone) in one section, without the memory hints (so both are sent empty),
// under a header warning that the data on the device lasts one day only. The home screen's
// account prompt presents it in a navigation controller of its own by class name; made with
// init, it loads the interface file "RegisterStepController". Main thread only.

#include "account/CreateAccoutController.h"

class CreateAccoutController2 : public CreateAccoutController {
    UI_CLASS(CreateAccoutController2)

    static constexpr int kEmailRow = 0;
    static constexpr int kPasswordRow = 1;
    static constexpr int kAreaRow = 2;
    static constexpr int kPhoneRow = 3;

    CreateAccoutController2();
    explicit CreateAccoutController2(std::optional<std::string> nibName);

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Only the area row opens a sheet: the countries.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;

    /// The picker always lists the countries.
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;
    /// The picked country, then the rows built again.
    void confirm(const ns::Notification& notification) override;

protected:
    double editingOffset(const ui::TextField& field) const override;
    bool isAreaRow(const ui::IndexPath& indexPath) const override;

private:
    ui::ViewRef headerView();

    ui::ViewRef m_headerView;
};
