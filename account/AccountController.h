#pragma once

// The older account screen: the account's id, e-mail, phone and masked password in a table,
// the e-mail and password rows opening their change screens. While the account has no phone
// number a pop-up explains why an account matters and leads to the bind-account wizard (not
// again once accepted). The general settings list opens it by class name. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "account/AccountDetails.h"
#include "framework/ZolTableViewController.h"

class ZolPopUpSubViewController;

class AccountController : public ZolTableViewController {
    UI_CLASS(AccountController)

    AccountController();
    explicit AccountController(std::optional<std::string> nibName);

    /// Title, back item, striped background.
    void viewDidLoad() override;
    /// Asks for the details (no spinner), then the log line.
    void viewWillAppear(bool animated) override;
    /// Opened by the wizard's success: "建立账号成功" for 2 s.
    void viewDidAppear(bool animated) override;
    void backToPreScreen() override;
    /// get_user_info.
    void requestForInfo();
    /// The pop-up that leads to the bind-account wizard.
    void showAlert();
    /// The pop-up was accepted: the wizard's first step.
    void showRegister();

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    int32_t from() const { return m_from; }
    void setFrom(int32_t from) { m_from = from; }
    bool isClosingPop() const { return m_isClosingPop; }
    const account::AccountDetails& details() const { return m_details; }
    const std::shared_ptr<ZolPopUpSubViewController>& currentController() const
    {
        return m_currentController;
    }

private:
    std::shared_ptr<AccountController> self() const;
    void detailsReceived(const account::AccountDetails& details);

    account::AccountDetails m_details;
    int32_t m_from = 0;
    bool m_isClosingPop = false;
    std::shared_ptr<ZolPopUpSubViewController> m_currentController;
};
