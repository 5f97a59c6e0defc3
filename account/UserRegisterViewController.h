#pragma once

// The short registration form the home screen's prompts open: e-mail, password and the password
// again. Once the server says the e-mail is free it creates an account, or completes the
// logged-in account that lacks an e-mail, through the registration service; then the new user
// answers the questionnaire when no cycle is entered yet, else the tab shell takes over with its
// introduction cover ("RegisterInfoSavedNotification"). The home screen makes it by class name
// and pushes it with the tab bar hidden. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/ZolViewController.h"
#include "home/LoginRegisterServiceDelegate.h"
#include "uikit/TableView.h"

class LoginRegisterService;
class UITableViewEx;

namespace ui {
class Button;
class TextField;
} // namespace ui

class UserRegisterViewController : public ZolViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public LoginRegisterServiceDelegate {
    UI_CLASS(UserRegisterViewController)

    /// The rows: e-mail, password, password again.
    static constexpr int kEmailRow = 0;
    static constexpr int kPasswordRow = 1;
    static constexpr int kRepeatRow = 2;

    UserRegisterViewController();
    ~UserRegisterViewController() override;

    /// Builds the screen and makes the registration service.
    void viewDidLoad() override;
    /// The table, the create button and the agreement under it.
    void designer();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}

    /// Checks the input, then whether the e-mail is free.
    void onRegClicked();
    /// Pushes the user agreement page.
    void showMianZe();
    /// Pops, then shows the tab bar again.
    void backToPreScreen() override;
    /// Asks whether the phone number (when given) or else the e-mail is free: `success` when
    /// the server says "yes", `failure` for any other answer; a network failure runs neither.
    void checkPORMUniqueWithPhone(const std::string& phone, const std::string& email,
                                  std::function<void()> success, std::function<void()> failure);

    void requestRegisterSucceed() override;
    void requestFailed() override;

    const std::shared_ptr<UITableViewEx>& regTable() const { return m_regTable; }
    const std::shared_ptr<LoginRegisterService>& loginRegisterService() const
    {
        return m_loginRegisterService;
    }
    /// The rows' fields, taken from their cells (null before they are built).
    std::shared_ptr<ui::TextField> emailField() const { return m_emailField.lock(); }
    std::shared_ptr<ui::TextField> passField1() const { return m_passField1.lock(); }
    std::shared_ptr<ui::TextField> passField2() const { return m_passField2.lock(); }
    const std::shared_ptr<ui::Button>& loginButton() const { return m_loginButton; }

private:
    std::shared_ptr<UserRegisterViewController> self() const;
    void storeAndRegister(const std::string& email, const std::string& password);

    std::shared_ptr<UITableViewEx> m_regTable;
    std::array<std::string, 3> m_titleStr;
    std::array<std::string, 3> m_placeHolderStr;
    std::shared_ptr<LoginRegisterService> m_loginRegisterService;
    std::weak_ptr<ui::TextField> m_emailField;
    std::weak_ptr<ui::TextField> m_passField1;
    std::weak_ptr<ui::TextField> m_passField2;
    std::shared_ptr<ui::Button> m_loginButton;
    std::vector<ui::ViewRef> m_agreementViews;
};
