/*
 * Lays the account-creation form out as one section of four rows (e-mail, password, area, phone)
 * under a localized header, reusing the base's row builders and field frames. The picker always
 * lists the countries, and confirming stores the picked country code and reloads the table so that
 * the area row shows it. The header view is made once and then serves both the height and the view
 * callbacks.
 */
#include "account/CreateAccoutController2.h"

#include "account/SectionHeaderView.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kHeader = "您的月经数据只能保存一天。请花1分钟时间建立账号，永久保存月经数据";
const ui::Rect kHeaderLabelFrame(20, 16, 280, 44);
constexpr double kPhoneEditingOffset = 130;
constexpr double kPasswordEditingOffset = 30;

const ui::Color& switchOnColor()
{
    static const ui::Color color = ui::Color::rgb(139.0 / 255, 200.0 / 255, 0);
    return color;
}

} // namespace

// Made without a name, the form loads the interface file kNibName.
CreateAccoutController2::CreateAccoutController2() : CreateAccoutController2(std::string(kNibName))
{}

CreateAccoutController2::CreateAccoutController2(std::optional<std::string> nibName)
    : CreateAccoutController(std::move(nibName))
{}

int CreateAccoutController2::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int CreateAccoutController2::numberOfRowsInSection(ui::TableView&, int)
{
    return 4;
}

std::shared_ptr<ui::TableViewCell>
CreateAccoutController2::cellForRowAtIndexPath(ui::TableView& tableView,
                                               const ui::IndexPath& indexPath)
{
    auto cell = dequeueCell(tableView, indexPath);
    // Any row past kAreaRow, that is kPhoneRow, takes the default branch and becomes the phone
    // row.
    switch (indexPath.row) {
    case kEmailRow: buildEmailRow(*cell, kEmailFieldFrame); break;
    case kPasswordRow: buildPasswordRow(*cell, kPasswordFieldFrame, switchOnColor()); break;
    case kAreaRow: buildAreaRow(*cell); break;
    default: buildPhoneRow(*cell, kPhoneFieldFrame); break;
    }
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

bool CreateAccoutController2::isAreaRow(const ui::IndexPath& indexPath) const
{
    return indexPath.row == kAreaRow;
}

void CreateAccoutController2::didSelectRowAtIndexPath(ui::TableView&,
                                                      const ui::IndexPath& indexPath)
{
    // Runs for every row, so a tap anywhere keeps the typed values and puts the keyboard away;
    // only the area row goes on to open a sheet.
    prepareForPicker();
    if (isAreaRow(indexPath))
        showCountrySheet();
}

ui::ViewRef CreateAccoutController2::headerView()
{
    // The table's header color is read only when the view is first made (gray when there is no
    // table), so a later color change does not reach this header.
    if (!m_headerView) {
        const auto table = tv();
        m_headerView = account::sectionLabelView(
            zol::localize(kHeader),
            account::headerLook(kHeaderLabelFrame,
                                table ? table->headerColor() : ui::Color::grayColor()));
    }
    return m_headerView;
}

std::optional<double> CreateAccoutController2::heightForHeaderInSection(ui::TableView&, int)
{
    // The height is the header view's own height, so asking for the height first makes the view.
    return rz::height(*headerView());
}

ui::ViewRef CreateAccoutController2::viewForHeaderInSection(ui::TableView&, int)
{
    return headerView();
}

int CreateAccoutController2::numberOfRowsInComponent(ui::PickerView&, int)
{
    return static_cast<int>(countryDict().codes().size());
}

std::optional<std::string> CreateAccoutController2::titleForRow(ui::PickerView&, int row, int)
{
    return countryDict().pickerTitle(row);
}

void CreateAccoutController2::confirm(const ns::Notification&)
{
    // Without a picker the row is -1; whenever codeAt gives no code, the selected country stays as
    // it was, but the table still reloads.
    const int row = picker() ? picker()->selectedRowInComponent(0) : -1;
    if (auto code = countryDict().codeAt(row))
        setSelectedCountryCode(std::move(code));
    if (auto table = tv())
        table->reloadData();
}

double CreateAccoutController2::editingOffset(const ui::TextField& field) const
{
    // Fields are matched by identity; the e-mail field, or any other, gets offset 0.
    if (&field == phoneTextfield().get())
        return kPhoneEditingOffset;
    if (&field == passwordTextField().get())
        return kPasswordEditingOffset;
    return 0;
}
