#pragma once

// The password-reset screen: it asks the server to mail a reset link to a registered address,
// then offers the web mail of the address's provider (recognised from a fixed list) and the way
// back to the login with the address filled in ("ResetPasswordControllerGoLogin"). Pushed by the
// login screen; built from the interface file "ResetPasswordController". Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolViewController.h"
#include "uikit/AlertView.h"
#include "uikit/TableView.h"

class UITableViewEx;

namespace ui {
class Button;
class TextField;
} // namespace ui

class ResetPasswordController : public ZolViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::AlertViewDelegate,
                                public ZolToolbarHeader::Target {
    UI_CLASS(ResetPasswordController)

    static constexpr const char* kNibName = "ResetPasswordController";
    /// The usage events.
    static constexpr const char* kSendEvent = "FPResetSend";
    static constexpr const char* kGoToEmailEvent = "FPGoToEmail";
    static constexpr const char* kBackEvent = "FPBackToLogin";
    /// The page a browser opens for an address of no known provider.
    static constexpr const char* kSearchPage = "https://www.bing.com/";

    /// A screen from the interface file "ResetPasswordController".
    ResetPasswordController();
    explicit ResetPasswordController(std::optional<std::string> nibName);

    /// The keyboard bar, the look, the button titles, the field over the table's row.
    void viewDidLoad() override;
    /// Drops the interface file's views.
    void viewDidUnload() override;

    // Actions.
    /// Asks the server to mail a reset link to the address.
    void send();
    /// Opens the provider's web mail (or a search page) in the browser.
    void goToEmailServer();
    /// Back to the login with the address.
    void back();
    void backToPreScreen() override;
    /// The field gives up the keyboard.
    void toolbarOK() override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    /// The forget_pwd reply.
    void requestSucceed(const ns::Value& reply);
    /// The index in the provider list of the first provider whose "<name>.com" occurs in the
    /// address; -1 for none.
    int32_t indexOfSPs(std::string_view address) const;
    /// The provider's web-mail page ("https://mail.<name>.com/", Gmail's at google), or the
    /// search page for -1.
    std::string webMailAddress(int32_t provider) const;

    /// "注册新账号" on the not-registered alert: back to the stack's root.
    void willDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;

    // From the interface file.
    std::shared_ptr<ui::TextField> textField() const { return m_textField.lock(); }
    void setTextField(std::weak_ptr<ui::TextField> field) { m_textField = std::move(field); }
    std::shared_ptr<ui::Button> sendButton() const { return m_sendButton.lock(); }
    void setSendButton(std::weak_ptr<ui::Button> button) { m_sendButton = std::move(button); }
    std::shared_ptr<ui::Button> goToEmailServerButton() const
    {
        return m_goToEmailServerButton.lock();
    }
    void setGoToEmailServerButton(std::weak_ptr<ui::Button> button)
    {
        m_goToEmailServerButton = std::move(button);
    }
    std::shared_ptr<ui::Button> returnBack() const { return m_returnBack.lock(); }
    void setReturnBack(std::weak_ptr<ui::Button> button) { m_returnBack = std::move(button); }
    std::shared_ptr<UITableViewEx> tv() const { return m_tv.lock(); }
    void setTv(std::weak_ptr<UITableViewEx> table) { m_tv = std::move(table); }

    /// The provider names, localized.
    const std::vector<std::string>& emailSP() const { return m_emailSP; }
    int32_t selectedSP() const { return m_selectedSP; }

private:
    std::shared_ptr<ResetPasswordController> self() const;
    ui::ViewRef headerView();
    std::string typedAddress() const;

    std::weak_ptr<ui::TextField> m_textField;
    std::weak_ptr<ui::Button> m_sendButton;
    std::weak_ptr<ui::Button> m_goToEmailServerButton;
    std::weak_ptr<ui::Button> m_returnBack;
    std::weak_ptr<UITableViewEx> m_tv;
    std::vector<std::string> m_emailSP;
    int32_t m_selectedSP = -1;
    bool m_notRegistered = false;
    ui::ViewRef m_headerView;
};
