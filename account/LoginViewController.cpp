/*
 * Builds the login screen from a registered interface builder, logs in with the typed account and
 * password, then walks a chain of asynchronous steps: token and register flag stored, device id
 * ensured through DeviceIdService, cycle downloaded through DownloadMenstruationService, and
 * finally the login-finished notification that replaces the tab shell. Each step's success starts
 * the next, and each failure ends in requestError, which removes the spinner and shows the error.
 * Server replies and service callbacks reach the screen through weak pointers, so a closed screen
 * ignores them. An observer kept for the screen's whole life brings it back after a password
 * reset.
 */
#include "account/LoginViewController.h"

#include <algorithm>

#include "account/AccountDefaults.h"
#include "account/AccountNotifications.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/DLoginTableView.h"
#include "account/PortraitOrientations.h"
#include "core/AppDelegateServices.h"
#include "core/HomeScreenServices.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIButton+Zol.h"
#include "framework/UIView+RZ.h"
#include "home/HomeAnalytics.h"
#include "uikit/Button.h"
#include "uikit/Control.h"
#include "uikit/Image.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"

namespace {

// Layout for a 320-point-wide screen; the login button's frame is also where placeLoginButton puts
// it back after each table refill.
constexpr double kScreenWidth = 320;
const ui::Rect kTableFrame(0, 0, 320, 130);
const ui::Rect kLoginButtonFrame(9, 295, 302, 44);
// Secondary buttons sit at top 220 and are 31 high, with a 13-point font; their title width is
// capped at 200 and 20 of padding is added.
constexpr double kSecondaryTop = 220;
constexpr double kSecondaryHeight = 31;
constexpr double kSecondaryFontSize = 13;
constexpr int32_t kSecondaryTitleWidth = 200;
constexpr double kSecondaryPadding = 20;
// Where the interface file puts its buttons before the screen places them.
const ui::Rect kForgetEmailFrame(9, 350, 302, 31);

// Made by class name through the class registry; if nothing is registered under it, forgetPassword
// pushes nothing.
constexpr const char* kResetScreenClass = "ResetPasswordController";
// Localized and shown when a login reply is not an answer of the login service.
constexpr const char* kNetworkFailure = "联网失败，请检查网络设置";

// The interface file: the screen's view, a control behind everything that hides the keyboard,
// the login button and the forget-e-mail button, connected to the owner.
ui::Nib::Objects buildLoginScreen(const std::shared_ptr<ns::Object>& owner)
{
    const ui::Rect bounds(0, 0, kScreenWidth, Utility::viewHeight());
    auto view = std::make_shared<ui::View>(bounds);
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    // The full-size control is added first, so it lies behind the buttons and a tap anywhere else
    // reaches backgroundClicked.
    auto background = std::make_shared<ui::Control>(bounds);
    background->setAutoresizingMask(ui::kAutoresizingFlexibleWidth |
                                    ui::kAutoresizingFlexibleHeight);
    view->addSubview(background);
    auto login = std::make_shared<ui::Button>(kLoginButtonFrame, ui::ButtonType::Custom);
    view->addSubview(login);
    auto forgetEmail = std::make_shared<ui::Button>(kForgetEmailFrame, ui::ButtonType::Custom);
    forgetEmail->setTitle(zol::localize("忘记邮箱"), ui::kControlStateNormal);
    view->addSubview(forgetEmail);
    // Wiring happens only when the owner is a LoginViewController; any other owner gets the views
    // unconnected.
    if (auto screen = std::dynamic_pointer_cast<LoginViewController>(owner)) {
        background->addTarget(screen, &LoginViewController::backgroundClicked,
                              ui::kControlEventTouchUpInside);
        zol::addTarget(*login, screen, &LoginViewController::loginClicked);
        // The screen keeps both buttons weakly; the view hierarchy keeps them alive.
        screen->setLoginButton(login);
        screen->setForgetEmailButton(forgetEmail);
        screen->setView(view);
    }
    return ui::Nib::Objects{view};
}

// Registration runs during static initialization, so the builder is known under kNibName before
// any screen loads its interface.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(LoginViewController::kNibName, buildLoginScreen), true);

// Null when no app-delegate services are current.
std::shared_ptr<HomeScreenServices> homeScreen()
{
    auto services = AppDelegateServices::current();
    return services ? services->homeViewController() : nullptr;
}

} // namespace

LoginViewController::LoginViewController() : LoginViewController(std::string(kNibName)) {}

LoginViewController::LoginViewController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    // Observed from creation on: the reset screen may post while this screen is off screen. The
    // token ends the observation with the screen; delivery is on the main thread, as the
    // screen's life is.
    m_resetObserver = ns::NotificationCenter::defaultCenter().addObserver(
        account::kResetPasswordGoLoginNotification, nullptr,
        [this](const ns::Notification& notification) { passwordHaveReset(notification); });
}

// Removes the observer, whose closure holds a raw this, so it cannot run on a destroyed screen.
LoginViewController::~LoginViewController()
{
    ns::NotificationCenter::defaultCenter().removeObserver(m_resetObserver);
}

std::shared_ptr<LoginViewController> LoginViewController::self() const
{
    return std::static_pointer_cast<LoginViewController>(sharedController());
}

bool LoginViewController::haveLogin()
{
    // Both values must be present; a stored token without a device id does not count as logged in.
    return zol::present(BrimolaToken::getFromSystem().value()) &&
           zol::present(DeviceServerId::getFromSystem().value());
}

const std::shared_ptr<DeviceIdService>& LoginViewController::deviceIdService()
{
    if (!m_deviceIdService) {
        m_deviceIdService =
            std::make_shared<DeviceIdService>(std::weak_ptr<DeviceIdServiceDelegate>(self()));
    }
    return m_deviceIdService;
}

void LoginViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("登录"));
    navigationItem()->setHidesBackButton(true);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);

    // viewDidLoad can run again on a reloaded view; the old table and secondary buttons are
    // removed first so copies do not stack up.
    if (m_loginView)
        m_loginView->removeFromSuperview();
    m_loginView = DLoginTableView::initWithFrame(kTableFrame);
    view()->addSubview(m_loginView);
    // The view takes the table's background color so the area below the rows matches it.
    view()->setBackgroundColor(m_loginView->backgroundColor());

    if (auto login = loginButton()) {
        login->setBackgroundImage(ui::Image::named("login_button_off"), ui::kControlStateNormal);
        login->setBackgroundImage(ui::Image::named("login_button_on"),
                                  ui::kControlStateHighlighted);
        login->setTitle(zol::localize("登录"), ui::kControlStateNormal);
        login->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
        // The table gets the button so it can move it under its rows; placeLoginButton then puts
        // it back in the screen's own place.
        m_loginView->setBottomButtonPointer(login);
        placeLoginButton();
    }

    if (m_forgetPasswordButton)
        m_forgetPasswordButton->removeFromSuperview();
    if (m_dontHaveButton)
        m_dontHaveButton->removeFromSuperview();
    m_forgetPasswordButton = secondaryButton(zol::localize("忘记密码"));
    m_dontHaveButton = secondaryButton(zol::localize("我没有Pelloquin账号"));
    // The secondary buttons line up with the login button's edges: with frame 9,295,302,44, the
    // forget-password button's left is 9 and the no-account button's right is 311.
    const ui::Rect loginFrame = loginButton() ? loginButton()->frame() : kLoginButtonFrame;
    rz::setLeft(*m_forgetPasswordButton, loginFrame.origin.x);
    rz::setRight(*m_dontHaveButton, loginFrame.origin.x + loginFrame.size.width);
    zol::addTarget(*m_forgetPasswordButton, self(), &LoginViewController::forgetPassword);
    zol::addTarget(*m_dontHaveButton, self(), &LoginViewController::noAccount);
    view()->addSubview(m_forgetPasswordButton);
    view()->addSubview(m_dontHaveButton);

    // The screen offers no e-mail reminder.
    if (auto forgetEmail = forgetEmailButton())
        forgetEmail->removeFromSuperview();

    ns::log("screenshot -once LoginViewController.png");
}

std::shared_ptr<ui::Button> LoginViewController::secondaryButton(const std::string& title)
{
    const ui::Font font = ui::Font::systemFont(kSecondaryFontSize);
    // A title measuring 250 is capped to 200 and gets 20 added, giving 220; a 60-wide title gives
    // 80.
    const double width =
        std::min(Utility::getStringWidth(title, font), kSecondaryTitleWidth) + kSecondaryPadding;
    auto button = std::make_shared<ui::Button>(ui::Rect(0, kSecondaryTop, width, kSecondaryHeight),
                                               ui::ButtonType::Custom);
    button->titleLabel()->setFont(font);
    button->setTitle(title, ui::kControlStateNormal);
    button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    return button;
}

unsigned long long LoginViewController::supportedInterfaceOrientations() const
{
    return account::kPortraitOrientations;
}

bool LoginViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return account::isPortrait(orientation);
}

void LoginViewController::loginClicked()
{
    // The event is reported on every tap, even when the input then fails its checks.
    homeEvent(kLoginEvent);
    if (!m_loginView)
        return;
    // The keyboard goes first: the alerts and the spinner that follow must not sit under it.
    m_loginView->dismiss();
    // True means the input was rejected and an alert is already shown, so nothing is sent.
    if (m_loginView->showAlertIfNeed())
        return;
    showMessageWithSpinner(zol::localize("登录中..."));
    // Copied before sending, so the reply handler uses what was typed at send time even if the
    // field changes later.
    const std::string typedAccount = m_loginView->account();
    std::weak_ptr<LoginViewController> weak = self();
    account::send(
        account::login(typedAccount, m_loginView->password()),
        [weak, typedAccount](const ns::Value& body) {
            if (auto screen = weak.lock())
                screen->handleLoginReply(typedAccount, body);
        },
        [weak](const ns::Error& error) {
            if (auto screen = weak.lock())
                screen->requestError(error);
        });
}

void LoginViewController::handleLoginReply(const std::string& typedAccount, const ns::Value& body)
{
    const account::LoginVerdict verdict = account::judgeLogin(account::parseReply(body));
    switch (verdict.result) {
    case account::LoginVerdict::Result::WrongPassword:
        dismissHud();
        alertWithMsg(zol::localize("密码错误"));
        return;
    case account::LoginVerdict::Result::NoSuchAccount:
        dismissHud();
        alertWithMsg(zol::localize("账号不存在"));
        return;
    case account::LoginVerdict::Result::Unreadable:
        // Not an answer of the login service (an empty object, a proxy's page): nothing is
        // stored, and the user may try again.
        dismissHud();
        alertWithMsg(zol::localize(kNetworkFailure));
        return;
    case account::LoginVerdict::Result::LoggedIn:
        // Only an account that validates as an e-mail address is stored as the new e-mail; a
        // phone-number login leaves the stored one unchanged.
        if (zol::validateEmail(typedAccount))
            Utility::setUD(account::kNewEmailKey, typedAccount);
        loginSucceed(verdict.token);
        return;
    }
}

void LoginViewController::loginSucceed(const std::string& token)
{
    // The spinner stays up through the remaining steps; only its message changes.
    modifyHudMessage(zol::localize("登录成功，同步信息中..."));
    BrimolaToken::getFromSystem().setValueAndSave(token);
    Utility::setUD(account::kRegisterOkKey, 1);
    if (auto services = AppDelegateServices::current())
        services->requestForInfo();
    // Same branch as after registration: a stored device id skips straight to the cycle download.
    if (zol::present(DeviceServerId::getFromSystem().value()))
        deviceIdSaved();
    else
        deviceIdService()->request();
}

void LoginViewController::deviceIdSaved()
{
    // A new download service replaces any earlier one; it answers through getMenstruation,
    // noMenstruationData or DownloadMenstruationError.
    m_downloadMenService = std::make_shared<DownloadMenstruationService>(
        std::weak_ptr<DownloadMenstruationServiceDelegate>(self()));
    m_downloadMenService->request();
}

void LoginViewController::deviceIdRequestFail(const ns::Error& error)
{
    requestError(error);
}

void LoginViewController::getMenstruation()
{
    // The login finishes first, so the home screen that is told is the new one.
    if (auto home = finishLogin())
        home->getMenstruation();
}

void LoginViewController::noMenstruationData()
{
    // An account without a cycle finishes the login as one with a cycle does; the new home
    // screen then asks for the last period. Told before the tab shell is replaced, the old home
    // would present its form over this screen, or nowhere when the welcome screen is the root.
    if (auto home = finishLogin())
        home->noMenstruationData();
}

std::shared_ptr<HomeScreenServices> LoginViewController::finishLogin()
{
    dismissHud();
    // The delegate builds a new tab shell (with a new home screen) while this is delivered, so
    // the home screen answered is the new one.
    ns::NotificationCenter::defaultCenter().post(account::kLoginFinishedNotification, self());
    // Read after the post, once the new tab shell exists; null when no app-delegate services are
    // current.
    return homeScreen();
}

void LoginViewController::DownloadMenstruationError(const ns::Error& error)
{
    requestError(error);
}

void LoginViewController::requestError(const ns::Error& error)
{
    dismissHud();
    alertWithMsg(error.localizedDescription());
}

void LoginViewController::backgroundClicked()
{
    if (m_loginView)
        m_loginView->dismiss();
}

void LoginViewController::forgetPassword()
{
    homeEvent(kForgetPwdEvent);
    homeEvent(kResetEvent);
    dismissHud();
    auto navigation = navigationController();
    // The reset screen is pushed only when both it and a navigation controller exist.
    auto reset = ui::ClassRegistry::make<ui::ViewController>(kResetScreenClass);
    if (navigation && reset)
        navigation->pushViewController(reset, true);
}

void LoginViewController::noAccount()
{
    homeEvent(kNoAccountEvent);
    // The navigation bar is hidden only for statuses other than account and home, such as welcome;
    // from status 1 it stays visible.
    leave(m_status != kFromAccount && m_status != kFromHome);
}

void LoginViewController::backToPreScreen()
{
    // Going back never hides the navigation bar.
    leave(false);
}

void LoginViewController::leave(bool hideNavigationBar)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    if (hideNavigationBar)
        navigation->setNavigationBarHidden(true);
    navigation->popViewControllerAnimated(false);
    if (m_status == kFromHome) {
        // The tab bar comes back only when opened from home and the navigation controller is a
        // TabbarNavigationController.
        if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
            tab->showTabbar();
    }
}

void LoginViewController::passwordHaveReset(const ns::Notification& notification)
{
    std::string email;
    // Without userInfo the address stays empty, and an empty account is shown.
    if (const auto& userInfo = notification.userInfo())
        email = userInfo->get(account::kResetPasswordEmailKey).stringValue();
    if (auto navigation = navigationController())
        navigation->popToViewController(self(), true);
    if (m_loginView) {
        // The account is filled with the reset address and the password left empty; the refill
        // moves the login button, so it is placed again.
        m_loginView->showAccount(email, "");
        placeLoginButton();
    }
}

void LoginViewController::placeLoginButton()
{
    // The table puts the button under its rows at each refill, above the secondary buttons with
    // its top hidden; the screen's own place wins.
    auto login = loginButton();
    if (!login || !m_loginView)
        return;
    // The table places the button first, then the frame is set back to kLoginButtonFrame, so the
    // screen's place always wins.
    m_loginView->reposBottomButton();
    login->setFrame(kLoginButtonFrame);
}
