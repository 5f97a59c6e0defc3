/*
 * Code-built account screen made of a table, a red not-logged-in banner and a logout button. It
 * starts from the stored "register_ok" flag and then follows the details the server returns each
 * time it appears. With registered details, one section lists four rows that open their change
 * screens. Otherwise, two one-row sections ask through an AlertView, and
 * willDismissWithButtonIndex then pushes the bind-account wizard or the login. The button asks
 * through AlertWithBlock, then forgets the login and reruns the app delegate's did-become-active
 * step.
 */
#include "account/AccountControllerEx.h"

#include "account/AccountDefaults.h"
#include "account/LoginViewController.h"
#include "account/SecEmailViewController.h"
#include "core/AppDelegateServices.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "framework/AlertWithBlock.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/UIImage+Zol.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolPopUpSubViewController.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace {

const ui::Rect kBannerFrame(0, 0, 320, 24);
constexpr double kBannerFontSize = 20;
// Half of the 320-point width used by the banner and the table, so the notice is centred.
constexpr double kBannerCentre = 160;
constexpr double kTableTop = 7;
constexpr double kButtonLeft = 10;
// The button's top sits this far above the view height; for a height of 480, its top is at 362.
constexpr double kButtonAboveBottom = 118;
const ui::Size kButtonSize{300, 44};
constexpr double kButtonFontSize = 22;
constexpr double kButtonCornerRadius = 6;
constexpr double kEntryFontSize = 18;
constexpr double kRowFontSize = 17;
constexpr const char* kCellIdentifier = "MyCell";
constexpr const char* kFromLoginScreen = "LoginViewController";

// Turns 0–255 components into the 0–1 fractions ui::Color takes; for example, 209 becomes about
// 0.82.
ui::Color rgb(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

} // namespace

// No nib: buildUI creates every view in code.
AccountControllerEx::AccountControllerEx() : AccountControllerEx(std::nullopt) {}

AccountControllerEx::AccountControllerEx(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

std::shared_ptr<AccountControllerEx> AccountControllerEx::self() const
{
    return std::static_pointer_cast<AccountControllerEx>(sharedController());
}

void AccountControllerEx::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    setNavigationTitle(zol::localize("账号"));
    if (const auto color = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*color);
    setupBackBarButtonItem();
    // Until the first reply, any stored value other than 1, including none, counts as
    // unregistered.
    m_currentStatus = Utility::getUD(account::kRegisterOkKey).integerValue() == 1
                          ? kRegisteredStatus
                          : kUnregisteredStatus;
    // reloadUI only adjusts views that already exist, so buildUI must run first.
    buildUI();
    reloadUI();
}

void AccountControllerEx::buildUI()
{
    // Removing the old views first lets buildUI run again without stacking duplicates.
    if (m_redAlert)
        m_redAlert->removeFromSuperview();
    if (m_tv)
        m_tv->removeFromSuperview();
    if (m_logoutButton)
        m_logoutButton->removeFromSuperview();

    m_redAlert = std::make_shared<ui::View>(kBannerFrame);
    m_redAlert->setBackgroundColor(rgb(209, 0, 0));
    auto notice = Utility::simpleLabel(zol::localize("你还未登录账号"), 0, 0,
                                       ui::Font::systemFont(kBannerFontSize));
    notice->setTextColor(ui::Color::whiteColor());
    Utility::makeLabelAdaptiveSize(notice.get());
    // Centres the notice on 160; a label 140 wide gets a left edge of 90.
    rz::setLeft(*notice, kBannerCentre - rz::width(*notice) / 2);
    m_redAlert->addSubview(notice);

    const double height = Utility::viewHeight();
    m_tv = std::make_shared<UITableViewEx>(ui::Rect(0, kTableTop, 320, height),
                                           ui::TableViewStyle::Grouped);
    // The same shared pointer serves as data source, delegate and button target.
    const auto screen = self();
    m_tv->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_tv->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));

    m_logoutButton = std::make_shared<ui::Button>(
        ui::Rect(ui::Point{kButtonLeft, height - kButtonAboveBottom}, kButtonSize),
        ui::ButtonType::Custom);
    m_logoutButton->setBackgroundImage(zol::imageWithColor(rgb(167, 167, 167), kButtonSize),
                                       ui::kControlStateNormal);
    m_logoutButton->setBackgroundImage(zol::imageWithColor(rgb(101, 99, 99), kButtonSize),
                                       ui::kControlStateHighlighted);
    m_logoutButton->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    m_logoutButton->setTitleShadowColor(rgb(100, 96, 96), ui::kControlStateNormal);
    m_logoutButton->titleLabel()->setFont(ui::Font::systemFont(kButtonFontSize));
    m_logoutButton->setTitle(zol::localize("登出账号"), ui::kControlStateNormal);
    m_logoutButton->layer()->setCornerRadius(kButtonCornerRadius);
    m_logoutButton->setClipsToBounds(true);
    m_logoutButton->addTarget(screen, &AccountControllerEx::onLogoutClicked,
                              ui::kControlEventTouchUpInside);

    // The table is added first, so the banner and the button lie on top of it.
    view()->addSubview(m_tv);
    view()->addSubview(m_redAlert);
    view()->addSubview(m_logoutButton);
}

void AccountControllerEx::reloadUI()
{
    // The banner shows only while the account is unregistered.
    if (m_redAlert)
        m_redAlert->setHidden(m_currentStatus == kRegisteredStatus);
    // The button's title has to follow the status as well as the rows.
    refreshButton();
    if (m_tv)
        m_tv->reloadData();
}

void AccountControllerEx::refreshButton()
{
    if (m_logoutButton)
        m_logoutButton->setTitle(
            zol::localize(m_currentStatus == kRegisteredStatus ? "登出账号" : "重置"),
            ui::kControlStateNormal);
}

void AccountControllerEx::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // The tab bar stays hidden until backToRoot shows it again through a
    // TabbarNavigationController.
    requestForInfo();
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->setHidden(true);
}

void AccountControllerEx::backToPreScreen()
{
    account::backToRoot(*this);
}

void AccountControllerEx::requestForInfo()
{
    // requestDetails dismisses this spinner on both reply and failure, as long as the screen still
    // exists.
    showMessageWithSpinner(std::string_view());
    account::requestDetails(self(), &AccountControllerEx::detailsReceived);
}

void AccountControllerEx::detailsReceived(const account::AccountDetails& details)
{
    m_details = details;
    // The reply's e-mail and phone decide the status, overriding the one read from "register_ok"
    // at load.
    m_currentStatus = m_details.registered() ? kRegisteredStatus : kUnregisteredStatus;
    reloadUI();
}

// The table.

int AccountControllerEx::numberOfSectionsInTableView(ui::TableView&)
{
    // Unregistered shows two sections, create (0) and login (1), with one row each; registered
    // shows one section of four rows.
    return m_currentStatus == kRegisteredStatus ? 1 : 2;
}

int AccountControllerEx::numberOfRowsInSection(ui::TableView&, int)
{
    return m_currentStatus == kRegisteredStatus ? 4 : 1;
}

std::shared_ptr<ui::TableViewCell>
AccountControllerEx::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    if (m_currentStatus == kRegisteredStatus) {
        // The font and colour are reset because a reused cell may carry the grey style of the
        // entry rows.
        cell->textLabel()->setFont(ui::Font::systemFont(kRowFontSize));
        cell->textLabel()->setTextColor(ui::Color::blackColor());
        const auto row = static_cast<account::AccountRow>(indexPath.row);
        // Every row but the id has a disclosure arrow, because the id row ignores taps.
        account::fillAccountRow(*cell, row, m_details, row != account::AccountRow::Id);
    } else {
        cell->textLabel()->setText(zol::localize(indexPath.section == 0 ? "创建账号" : "登录账号"));
        cell->textLabel()->setFont(ui::Font::systemFont(kEntryFontSize));
        cell->textLabel()->setTextColor(rgb(115, 115, 115));
        // The detail is cleared because a reused cell may still hold an account value.
        cell->detailTextLabel()->setText(std::string());
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void AccountControllerEx::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath)
{
    if (m_currentStatus != kRegisteredStatus) {
        // Section 0 creates and section 1 logs in. The tag set below tells
        // willDismissWithButtonIndex which alert answered.
        const bool create = indexPath.section == 0;
        auto alert = std::make_shared<ui::AlertView>(
            "",
            zol::localize(create ? "创建账号，保存当前数据"
                                 : "如果你已经有账号，请登录。登录后会丢失当前数据"),
            std::weak_ptr<ui::AlertViewDelegate>(self()), zol::localize("取消"),
            std::vector<std::string>{zol::localize(create ? "创建" : "确定登录")});
        alert->setTag(create ? kCreateAlertTag : kLoginAlertTag);
        alert->show();
        return;
    }
    const auto row = static_cast<account::AccountRow>(indexPath.row);
    // The phone's row opens without the clock test.
    const bool tested = row == account::AccountRow::Email || row == account::AccountRow::Password;
    // The id row never opens. The phone row opens without the clock check, while the e-mail and
    // password rows need it to pass.
    if (row != account::AccountRow::Id && (!tested || account::clockAllowsChanges(*this))) {
        // Clears m_from whenever a change screen opens.
        m_from = 0;
        account::openChangeScreen(*this, row, m_details);
    }
    tableView.deselectRowAtIndexPath(indexPath, false);
}

void AccountControllerEx::willDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex)
{
    // Index 0 is the cancel button; the only other button, 1, confirms.
    if (buttonIndex != 1)
        return;
    // Any tag other than the create tag leads to the login.
    if (alertView.tag() == kCreateAlertTag) {
        if (auto navigation = navigationController())
            navigation->pushViewController(
                ZolTableViewController::controllerInstance<SecEmailViewController>(), true);
    } else {
        pushLoginView();
    }
}

void AccountControllerEx::pushLoginView()
{
    auto login = std::make_shared<LoginViewController>(std::string(kFromLoginScreen));
    login->setupBackBarButtonItem();
    // Tells the login screen it was opened from this account screen.
    login->setStatus(LoginViewController::kFromAccount);
    if (auto navigation = navigationController())
        navigation->pushViewController(login, true);
}

// Logging out.

void AccountControllerEx::onLogoutClicked()
{
    // The weak capture keeps the alert's block from holding the screen alive. If the screen is
    // gone, nothing is logged out.
    std::weak_ptr<AccountControllerEx> weak = self();
    if (m_currentStatus == kRegisteredStatus) {
        // The question names the account's e-mail, or nothing when the e-mail is unknown.
        AlertWithBlock::alertWithTitle(
            "", ns::format(zol::localize("确定登出账号%@吗？"), m_details.email.value_or("")),
            zol::localize("取消"), zol::localize("确定登出"), nullptr, [weak] {
                if (auto screen = weak.lock()) {
                    // Both alerts end the same way; only their texts differ.
                    screen->logout();
                    screen->activate();
                }
            });
        return;
    }
    AlertWithBlock::alertWithTitle("", zol::localize("确定要清除所有数据、回到初始状态吗？"),
                                   zol::localize("取消"), zol::localize("重置"), nullptr, [weak] {
                                       if (auto screen = weak.lock()) {
                                           screen->logout();
                                           screen->activate();
                                       }
                                   });
}

void AccountControllerEx::logout()
{
    // Only the stored login and the local e-mail and phone are cleared. The status and the table
    // stay as they are until something reloads them.
    account::forgetLogin();
    m_details.email = std::string();
    m_details.phone = std::string();
}

void AccountControllerEx::activate()
{
    // With no current AppDelegateServices, nothing is reactivated.
    if (auto services = AppDelegateServices::current())
        services->applicationDidBecomeActive(*ui::Application::sharedApplication());
}

void AccountControllerEx::logoutToRoot()
{
    logout();
    // logoutToRoot and logoutToLogin differ only in which root the services show.
    if (auto services = AppDelegateServices::current())
        services->showLoginAsRoot();
}

void AccountControllerEx::logoutToLogin()
{
    logout();
    if (auto services = AppDelegateServices::current())
        services->showRealLoginAsRoot();
}

void AccountControllerEx::removeAlert()
{
    if (m_registerAlert)
        m_registerAlert->removeFromSuperview();
    m_registerAlert.reset();
    // The pop-up's view is detached only if it has been loaded; both holders are released either
    // way.
    if (m_currentPopup && m_currentPopup->isViewLoaded())
        m_currentPopup->view()->removeFromSuperview();
    m_currentPopup.reset();
}
