#pragma once

// The account screen: what the server knows of the account, asked for each time the screen is
// about to show. With registered details (an e-mail or a phone) it lists the id, the e-mail,
// the phone and a masked password, each but the id opening its change screen, over a logout
// button; without, a red banner says the user is not logged in, two rows lead to the
// bind-account wizard or to the login, and the button ("重置") logs out as the other does, the
// activation then bringing back the default cycle and a new tab shell. The
// plug-ins grid opens it by class name, the bind-account wizard after its success. Main thread
// only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "account/AccountControllerExInterface.h"
#include "account/AccountDetails.h"
#include "framework/ZolViewController.h"
#include "uikit/AlertView.h"
#include "uikit/TableView.h"

class UITableViewEx;
class ZolPopUpSubViewController;

namespace ui {
class Button;
} // namespace ui

class AccountControllerEx : public ZolViewController,
                            public AccountControllerExInterface,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::AlertViewDelegate {
    UI_CLASS(AccountControllerEx)

    /// currentStatus: the account has registered details, or none.
    static constexpr int32_t kRegisteredStatus = 1;
    static constexpr int32_t kUnregisteredStatus = 2;
    /// The tags of the two entry alerts.
    static constexpr int32_t kCreateAlertTag = 0;
    static constexpr int32_t kLoginAlertTag = 1;

    AccountControllerEx();
    explicit AccountControllerEx(std::optional<std::string> nibName);

    /// Title, background, back item, the status "register_ok" says, the views.
    void viewDidLoad() override;
    /// Asks for the details again and hides the tab bar.
    void viewWillAppear(bool animated) override;
    /// Shows the tab bar and pops to the root.
    void backToPreScreen() override;
    /// get_user_info with a spinner.
    void requestForInfo();
    /// The banner, the button's title and the rows after currentStatus.
    void reloadUI();
    /// Builds the banner, the table and the button anew.
    void buildUI();
    /// Asks before logging out (or resetting) with an alert.
    void onLogoutClicked();
    void refreshButton();
    /// Forgets the login: token (and the replies cached with it), "register_ok", the details.
    void logout();
    /// Logs out and makes the welcome screen the root.
    void logoutToRoot();
    /// The same, with the login form opened on it.
    void logoutToLogin();
    /// Pushes the login (from the account screen: status 1) with its back item.
    void pushLoginView();
    void removeAlert();

    void setFrom(int32_t from) override { m_from = from; }
    int32_t from() const { return m_from; }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    /// Button 1 of the entry alerts: the wizard, or the login.
    void willDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    int32_t currentStatus() const { return m_currentStatus; }
    const account::AccountDetails& details() const { return m_details; }
    const std::shared_ptr<UITableViewEx>& tv() const { return m_tv; }
    const ui::ViewRef& redAlert() const { return m_redAlert; }
    const std::shared_ptr<ui::Button>& logoutButton() const { return m_logoutButton; }

private:
    std::shared_ptr<AccountControllerEx> self() const;
    void detailsReceived(const account::AccountDetails& details);
    void activate();

    int32_t m_currentStatus = kUnregisteredStatus;
    int32_t m_from = 0;
    std::shared_ptr<UITableViewEx> m_tv;
    ui::ViewRef m_redAlert;
    std::shared_ptr<ui::Button> m_logoutButton;
    std::shared_ptr<ZolPopUpSubViewController> m_currentPopup;
    ui::ViewRef m_registerAlert;
    account::AccountDetails m_details;
};
