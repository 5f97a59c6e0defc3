/*
 * A two-row login table that owns one LoginCell per row, so the fields and their text survive each
 * rebuild. Texts put in filledAccount and filledPassword are written into the fields whenever the
 * rows are built, and showAccount sets both and rebuilds at once. An optional header text drives
 * the header title, view and height together, and the header view is rebuilt only when that text
 * changes. Login callers read account and password, then use showAlertIfNeed to stop on an empty
 * field.
 */
#include "account/DLoginTableView.h"

#include "account/LoginCell.h"
#include "account/SectionHeaderView.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "uikit/AlertView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

// Below the header's top, so that the first line clears the navigation bar above the table.
const ui::Rect kHeaderLabelFrame(20, 10, 280, 44);

// An alert with an empty title, the localized message, no delegate and one localized button.
void showMissingInput(std::string_view message)
{
    auto alert = std::make_shared<ui::AlertView>(
        "", zol::localize(message), std::weak_ptr<ui::AlertViewDelegate>(), zol::localize("好的"));
    // A shown alert keeps itself alive until it has gone.
    alert->show();
}

} // namespace

DLoginTableView::DLoginTableView(const ui::Rect& frame)
    : UITableViewEx(frame, ui::TableViewStyle::Grouped)
{
    setScrollEnabled(false);
}

std::shared_ptr<DLoginTableView> DLoginTableView::initWithFrame(const ui::Rect& frame)
{
    auto table = std::make_shared<DLoginTableView>(frame);
    // The table becomes its own data source and delegate through weak pointers, so it does not own
    // itself; this has to wait until make_shared has given it an owner, which is why it is done
    // here and not in the constructor.
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(table));
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(table));
    return table;
}

std::shared_ptr<DLoginTableView> DLoginTableView::self()
{
    // Works only on a table owned by a shared_ptr, as initWithFrame makes it.
    return std::static_pointer_cast<DLoginTableView>(shared_from_this());
}

void DLoginTableView::showAccount(std::string account, std::string password)
{
    // Both texts stay set after the reload, so every later rebuild writes them into the fields
    // again.
    m_filledAccount = std::move(account);
    m_filledPassword = std::move(password);
    reloadData();
}

std::shared_ptr<ui::TextField> DLoginTableView::accountField() const
{
    return m_accountCell ? m_accountCell->textField() : nullptr;
}

std::shared_ptr<ui::TextField> DLoginTableView::passwordField() const
{
    return m_passwordCell ? m_passwordCell->textField() : nullptr;
}

std::string DLoginTableView::account() const
{
    const auto field = accountField();
    return field ? field->text() : std::string();
}

std::string DLoginTableView::password() const
{
    const auto field = passwordField();
    return field ? field->text() : std::string();
}

void DLoginTableView::dismiss()
{
    // Before the rows are built both fields are null and are skipped.
    for (const auto& field : {accountField(), passwordField()}) {
        if (field)
            field->resignFirstResponder();
    }
}

bool DLoginTableView::showAlertIfNeed()
{
    // The account is tested first and at most one alert shows; true tells the caller to stop the
    // login.
    if (!zol::present(account())) {
        showMissingInput("请填账号");
        return true;
    }
    if (!zol::present(password())) {
        showMissingInput("请填密码");
        return true;
    }
    return false;
}

void DLoginTableView::toolbarOK()
{
    const auto account = accountField();
    const auto password = passwordField();
    // When the account field is not the one editing, the password field is told to give up the
    // keyboard, whether or not it has it.
    if (account && account->isFirstResponder())
        account->resignFirstResponder();
    else if (password)
        password->resignFirstResponder();
}

bool DLoginTableView::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return true;
}

int DLoginTableView::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int DLoginTableView::numberOfRowsInSection(ui::TableView&, int)
{
    return 2;
}

std::shared_ptr<ui::TableViewCell>
DLoginTableView::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Each row keeps its own cell, so that a rebuild never hands the password's field (and what
    // was typed in it) to the account row.
    const bool accountRow = indexPath.row == kAccountRow;
    // A reference to the member, so a cell made here is kept for the next rebuild.
    std::shared_ptr<LoginCell>& cell = accountRow ? m_accountCell : m_passwordCell;
    if (!cell)
        cell = std::make_shared<LoginCell>();
    const std::shared_ptr<ui::TextField>& field = cell->textField();
    const std::optional<std::string>& filled = accountRow ? m_filledAccount : m_filledPassword;
    // The cell is set up again on every build, with this table as its target.
    if (accountRow)
        cell->setAccountCellWithPlaceHolder(zol::localize("Email"), self());
    else
        cell->setPasswordCellWithTarget(self());
    // Without a filled text the field keeps whatever it already shows.
    if (filled)
        field->setText(*filled);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

std::optional<std::string> DLoginTableView::titleForHeaderInSection(ui::TableView&, int)
{
    return m_tableHeader;
}

ui::ViewRef DLoginTableView::viewForHeaderInSection(ui::TableView&, int)
{
    // Without header text both the view and the height are left unset, so the section gets no
    // header of its own.
    return m_tableHeader ? headerView() : nullptr;
}

std::optional<double> DLoginTableView::heightForHeaderInSection(ui::TableView&, int)
{
    if (!m_tableHeader)
        return std::nullopt;
    return rz::height(*headerView());
}

ui::ViewRef DLoginTableView::headerView()
{
    // Called only while m_tableHeader holds a text; a new text, or the first call, makes a new
    // view with the table's current header color.
    if (m_headerView && m_headerViewText == *m_tableHeader)
        return m_headerView;
    m_headerView = account::sectionLabelView(*m_tableHeader,
                                             account::headerLook(kHeaderLabelFrame, headerColor()));
    m_headerViewText = *m_tableHeader;
    return m_headerView;
}
