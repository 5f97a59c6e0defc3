#pragma once

// The two input rows of the login (the account, an e-mail address or a phone number, and the
// password) as one grouped table that is its own data source and delegate and the delegate of
// its fields. Under an optional section header it is also the registered screen's display of
// the new account. It checks that both rows are filled before a login. Make it with
// initWithFrame, which connects it to itself. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarHeader.h"
#include "uikit/TextField.h"

class LoginCell;

class DLoginTableView : public UITableViewEx,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::TextFieldDelegate,
                        public ZolToolbarHeader::Target {
    UI_CLASS(DLoginTableView)

    /// The rows of its one section.
    static constexpr int kAccountRow = 0;
    static constexpr int kPasswordRow = 1;

    explicit DLoginTableView(const ui::Rect& frame = ui::Rect());
    /// A grouped table that does not scroll, its own data source and delegate.
    static std::shared_ptr<DLoginTableView> initWithFrame(const ui::Rect& frame);

    /// What the fields show when the rows are next built; none leaves a field as it is.
    const std::optional<std::string>& filledAccount() const { return m_filledAccount; }
    void setFilledAccount(std::optional<std::string> text) { m_filledAccount = std::move(text); }
    const std::optional<std::string>& filledPassword() const { return m_filledPassword; }
    void setFilledPassword(std::optional<std::string> text) { m_filledPassword = std::move(text); }
    /// The text of the section's header; none shows no header.
    const std::optional<std::string>& tableHeader() const { return m_tableHeader; }
    void setTableHeader(std::optional<std::string> text) { m_tableHeader = std::move(text); }

    /// Fills both fields and builds the rows again.
    void showAccount(std::string account, std::string password);
    /// The fields' texts as they are now ("" before the rows are built).
    std::string account() const;
    std::string password() const;
    /// Both fields give up the keyboard.
    void dismiss();
    /// Shows the alert "请填账号" when the account is blank, else "请填密码" when the password is;
    /// answers whether it showed one.
    bool showAlertIfNeed();

    /// The keyboard bar's OK: the field being edited gives up the keyboard.
    void toolbarOK() override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& tableView,
                                                       int section) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;

    /// The rows' fields; null before the rows are first built.
    std::shared_ptr<ui::TextField> accountField() const;
    std::shared_ptr<ui::TextField> passwordField() const;

private:
    std::shared_ptr<DLoginTableView> self();
    /// The header view for tableHeader, made once per text.
    ui::ViewRef headerView();

    std::optional<std::string> m_filledAccount;
    std::optional<std::string> m_filledPassword;
    std::optional<std::string> m_tableHeader;
    std::shared_ptr<LoginCell> m_accountCell;
    std::shared_ptr<LoginCell> m_passwordCell;
    ui::ViewRef m_headerView;
    std::string m_headerViewText;
};
