#pragma once

// The login screen: an account (an e-mail address or a phone number) and a password, a login on
// the server, and then the device brought into the logged-in state: the token and "register_ok"
// stored, the server's device id made sure of, the current cycle downloaded, and the tab shell
// put in charge ("LoginFinishedNotification"). It is opened from the welcome screen (status 0),
// the account screen (1) and the home screen (2), which decides how it is left; it opens the
// password-reset screen, which sends the user back with the address filled in. Built from the
// interface file "LoginViewController". It also answers whether a user is logged in
// (haveLogin). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/DeviceIdService.h"
#include "core/DownloadMenstruationService.h"
#include "foundation/NotificationCenter.h"
#include "framework/ZolViewController.h"
#include "home/LoginViewControllerInterface.h"

class DLoginTableView;
class HomeScreenServices;

namespace ui {
class Button;
} // namespace ui

class LoginViewController : public ZolViewController,
                            public LoginViewControllerInterface,
                            public DownloadMenstruationServiceDelegate,
                            public DeviceIdServiceDelegate {
    UI_CLASS(LoginViewController)

    static constexpr const char* kNibName = "LoginViewController";
    /// Where the screen was opened from (status).
    static constexpr int32_t kFromWelcome = 0;
    static constexpr int32_t kFromAccount = 1;
    static constexpr int32_t kFromHome = 2;
    /// The usage events it reports.
    static constexpr const char* kLoginEvent = "Login";
    static constexpr const char* kForgetPwdEvent = "ForgetPwd";
    static constexpr const char* kResetEvent = "FPReset";
    static constexpr const char* kNoAccountEvent = "ImNotPlq";

    /// A screen from the interface file "LoginViewController" (init and initWithNibName: alike).
    LoginViewController();
    explicit LoginViewController(std::optional<std::string> nibName);
    ~LoginViewController() override;

    /// Both the login token and the server's device id are present (not blank).
    static bool haveLogin();

    int32_t status() const { return m_status; }
    void setStatus(int32_t status) override { m_status = status; }

    /// Title, table, buttons and their places; the forget-e-mail button is taken away.
    void viewDidLoad() override;
    unsigned long long supportedInterfaceOrientations() const override;
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

    // Actions.
    /// Checks the input, then logs in with a spinner.
    void loginClicked();
    /// Hides the keyboard.
    void backgroundClicked();
    /// Opens the password-reset screen.
    void forgetPassword();
    /// "我没有Pelloquin账号": back where the screen came from.
    void noAccount();
    void backToPreScreen() override;
    /// The reset screen's "ResetPasswordControllerGoLogin": back to this screen with its address.
    void passwordHaveReset(const ns::Notification& notification);

    // The steps after a login.
    /// Stores the login and goes on to the device id and the cycle download.
    void loginSucceed(const std::string& token);
    void deviceIdSaved() override;
    void deviceIdRequestFail(const ns::Error& error) override;
    void getMenstruation() override;
    void noMenstruationData() override;
    void DownloadMenstruationError(const ns::Error& error) override;
    /// The spinner goes and the error's description is shown.
    void requestError(const ns::Error& error);

    const std::shared_ptr<DLoginTableView>& loginView() const { return m_loginView; }
    /// Made on first use, with the screen as its delegate.
    const std::shared_ptr<DeviceIdService>& deviceIdService();
    const std::shared_ptr<DownloadMenstruationService>& downloadMenService() const
    {
        return m_downloadMenService;
    }
    /// From the interface file.
    std::shared_ptr<ui::Button> loginButton() const { return m_loginButton.lock(); }
    void setLoginButton(std::weak_ptr<ui::Button> button) { m_loginButton = std::move(button); }
    std::shared_ptr<ui::Button> forgetEmailButton() const { return m_forgetEmailButton.lock(); }
    void setForgetEmailButton(std::weak_ptr<ui::Button> button)
    {
        m_forgetEmailButton = std::move(button);
    }
    const std::shared_ptr<ui::Button>& forgetPasswordButton() const
    {
        return m_forgetPasswordButton;
    }
    const std::shared_ptr<ui::Button>& dontHaveButton() const { return m_dontHaveButton; }

private:
    std::shared_ptr<LoginViewController> self() const;
    void handleLoginReply(const std::string& account, const ns::Value& body);
    /// Takes the spinner away and has the delegate make the tab shell the root; answers the new
    /// home screen.
    std::shared_ptr<HomeScreenServices> finishLogin();
    /// Lets the table place the login button under its rows, then sets the screen's frame.
    void placeLoginButton();
    /// Pops without animation, and shows the tab bar again when opened from the home screen.
    void leave(bool hideNavigationBar);
    std::shared_ptr<ui::Button> secondaryButton(const std::string& title);

    int32_t m_status = kFromWelcome;
    std::shared_ptr<DLoginTableView> m_loginView;
    std::shared_ptr<DeviceIdService> m_deviceIdService;
    std::shared_ptr<DownloadMenstruationService> m_downloadMenService;
    std::weak_ptr<ui::Button> m_loginButton;
    std::weak_ptr<ui::Button> m_forgetEmailButton;
    std::shared_ptr<ui::Button> m_forgetPasswordButton;
    std::shared_ptr<ui::Button> m_dontHaveButton;
    ns::NotificationCenter::ObserverToken m_resetObserver;
};
