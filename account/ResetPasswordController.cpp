/*
 * Runs the password-reset screen. A registered builder makes its views and wires the table and the
 * three buttons to the controller, and viewDidLoad then dresses and places them. send posts the
 * forget_pwd request, and requestSucceed branches on the judged reply. A successful send matches
 * the typed address against the provider list, and the saved index m_selectedSP picks both the
 * web-mail button's title and the page goToEmailServer opens. m_notRegistered, set from the reply,
 * decides whether the alert's second button pops to the stack's root.
 */
#include "account/ResetPasswordController.h"

#include "account/AccountNotifications.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/SectionHeaderView.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolTrace.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "home/HomeAnalytics.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"
#include "uikit/Screen.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace {

constexpr double kScreenWidth = 320;
constexpr double kSmallViewHeight = 480;
constexpr double kSmallTableHeight = 242;
// The built table height, kept on screens taller than 480 points; shorter screens get 242 in
// viewDidLoad.
constexpr double kTableHeight = 158;
// The field sits on the table's row: 42 points down the table, 22 more to the row's middle.
constexpr double kFieldMiddleInTable = 42 + 22;
constexpr double kFieldFontSize = 22;
constexpr double kButtonFontSize = 17;
// Headers taller than this grow the table and lower the field in viewDidLoad.
constexpr double kTallHeaderLimit = 50;
constexpr double kTableGrowthBeforeVersion7 = 20;
constexpr double kTableGrowth = 5;
constexpr double kFieldDropForTallHeader = 18;
const ui::Rect kHeaderLabelFrame(20, 0, 280, 44);

// Where the interface file puts its views before the screen places them.
const ui::Rect kFieldFrame(20, 0, 280, 30);
const ui::Rect kSendFrame(9, 180, 302, 44);
const ui::Rect kWebMailFrame(9, 234, 302, 44);
const ui::Rect kBackFrame(9, 288, 302, 44);

constexpr const char* kNetworkFailure = "联网失败，可能有网络原因";
constexpr const char* kCellIdentifier = "MyCell";
// indexOfSPs returns the first name, in this order, whose "<name>.com" occurs in the address. The
// same index also picks the name shown in the web-mail button's title.
constexpr const char* kProviders[] = {"OUTLOOK", "GMAIL", "126", "QQ",     "MSN",
                                      "YAHOO",   "163",   "AOL", "BRIMOLA"};

// The interface file: the table under the field and the three buttons, connected to the owner.
ui::Nib::Objects buildResetScreen(const std::shared_ptr<ns::Object>& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, kScreenWidth, Utility::viewHeight()));
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    auto table = std::make_shared<UITableViewEx>(ui::Rect(0, 0, kScreenWidth, kTableHeight),
                                                 ui::TableViewStyle::Grouped);
    auto field = std::make_shared<ui::TextField>(kFieldFrame);
    field->setKeyboardType(ui::KeyboardType::EmailAddress);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setPlaceholder(zol::localize("邮箱"));
    auto send = std::make_shared<ui::Button>(kSendFrame, ui::ButtonType::Custom);
    auto webMail = std::make_shared<ui::Button>(kWebMailFrame, ui::ButtonType::Custom);
    auto back = std::make_shared<ui::Button>(kBackFrame, ui::ButtonType::Custom);
    for (const ui::ViewRef& part : {ui::ViewRef(table), ui::ViewRef(field), ui::ViewRef(send),
                                    ui::ViewRef(webMail), ui::ViewRef(back)})
        view->addSubview(part);
    // Only an owner that is a ResetPasswordController gets the outlets and actions connected; any
    // other owner receives the views unconnected.
    if (auto screen = std::dynamic_pointer_cast<ResetPasswordController>(owner)) {
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
        send->addTarget(screen, &ResetPasswordController::send, ui::kControlEventTouchUpInside);
        webMail->addTarget(screen, &ResetPasswordController::goToEmailServer,
                           ui::kControlEventTouchUpInside);
        back->addTarget(screen, &ResetPasswordController::back, ui::kControlEventTouchUpInside);
        screen->setTv(table);
        screen->setTextField(field);
        screen->setSendButton(send);
        screen->setGoToEmailServerButton(webMail);
        screen->setReturnBack(back);
        screen->setView(view);
    }
    return ui::Nib::Objects{view};
}

// Registration runs during static initialisation, so the builder is in place before any screen
// loads the interface file by name.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(ResetPasswordController::kNibName, buildResetScreen), true);

void dressButton(ui::Button& button, const char* normal, const char* highlighted,
                 const std::string& title)
{
    button.setBackgroundImage(ui::Image::named(normal), ui::kControlStateNormal);
    button.setBackgroundImage(ui::Image::named(highlighted), ui::kControlStateHighlighted);
    button.titleLabel()->setFont(ui::Font::systemFont(kButtonFontSize));
    button.titleLabel()->setShadowOffset(ui::Size{0, -1});
    button.setTitle(title, ui::kControlStateNormal);
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again; for example, "gmail" becomes "google". An empty pattern returns the text
// unchanged, which keeps the loop from running forever.
std::string replacingAll(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

ResetPasswordController::ResetPasswordController() : ResetPasswordController(std::string(kNibName))
{}

ResetPasswordController::ResetPasswordController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{
    // The names are localized once here, and indexOfSPs and webMailAddress lowercase them on each
    // use.
    for (const char* provider : kProviders)
        m_emailSP.push_back(zol::localize(provider));
}

std::shared_ptr<ResetPasswordController> ResetPasswordController::self() const
{
    return std::static_pointer_cast<ResetPasswordController>(sharedController());
}

void ResetPasswordController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // Either view may be null if the interface file did not connect it, so each step below checks
    // the one it uses.
    const auto field = textField();
    const auto table = tv();
    // The bar holds the screen only weakly, and its OK lands in toolbarOK.
    if (field)
        field->setInputAccessoryView(ZolToolbarHeader::singleButtonToolbarByTarget(
            std::weak_ptr<ZolToolbarHeader::Target>(self())));
    if (const auto color = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*color);
    setupBackBarButtonItem();
    setNavigationTitle(zol::localize("重置密码"));
    if (auto send = sendButton())
        dressButton(*send, "login_green_button_off", "login_green_button_on",
                    zol::localize("发送"));
    if (auto webMail = goToEmailServerButton()) {
        dressButton(*webMail, "login_gray_button_off", "login_gray_button_on", std::string());
        // It stays hidden until a successful send gives it a provider title and shows it.
        webMail->setHidden(true);
    }
    if (auto back = returnBack())
        dressButton(*back, "login_gray_button_off", "login_gray_button_of",
                    zol::localize("返回登录"));

    if (table)
        rz::setHeight(*table,
                      Utility::viewHeight() <= kSmallViewHeight ? kSmallTableHeight : kTableHeight);
    if (field && table) {
        // Centres the field on the table's row. With the table's top at 0 and a field 30 points
        // high, the top is 0 + 64 − 15 = 49.
        rz::setTop(*field, rz::top(*table) + kFieldMiddleInTable - rz::height(*field) / 2);
        field->setFont(ui::Font::systemFont(kFieldFontSize));
        view()->bringSubviewToFront(field.get());
    }
    if (table) {
        table->reloadData();
        // The header is built here at the latest. One taller than 50 points grows the table by 20
        // before system version 7 and by 5 from then on, and lowers the field by 18 so it stays on
        // the row.
        if (rz::height(*headerView()) > kTallHeaderLimit) {
            rz::setHeight(*table, rz::height(*table) + (Utility::systemMajorVersion() < 7
                                                            ? kTableGrowthBeforeVersion7
                                                            : kTableGrowth));
            if (field)
                rz::setTop(*field, rz::top(*field) + kFieldDropForTallHeader);
        }
    }
    ns::log("screenshot -once ResetPasswordController.png");
}

void ResetPasswordController::viewDidUnload()
{
    // Only the interface file's references are dropped; the cached header view is kept.
    m_textField.reset();
    m_sendButton.reset();
    m_goToEmailServerButton.reset();
    m_returnBack.reset();
    m_tv.reset();
    ZolViewController::viewDidUnload();
}

std::string ResetPasswordController::typedAddress() const
{
    const auto field = textField();
    return field ? field->text() : std::string();
}

void ResetPasswordController::send()
{
    homeEvent(kSendEvent);
    const std::string address = typedAddress();
    // A blank address gets an alert and stops before the keyboard is dismissed or the spinner is
    // shown.
    if (!zol::present(address)) {
        alertWithMsg(zol::localize("请填写邮箱"));
        return;
    }
    if (auto field = textField())
        field->resignFirstResponder();
    showMessageWithSpinner(std::string());
    // Both callbacks hold the screen weakly, so a reply that comes after the screen is gone is
    // dropped.
    std::weak_ptr<ResetPasswordController> weak = self();
    account::send(
        account::forgetPwd(address),
        [weak](const ns::Value& body) {
            if (auto screen = weak.lock()) {
                screen->dismissHud();
                screen->requestSucceed(account::parseReply(body));
            }
        },
        [weak](const ns::Error&) {
            // The user learns that nothing was sent, rather than waiting for a mail.
            if (auto screen = weak.lock()) {
                screen->dismissHud();
                screen->alertWithMsg(zol::localize(kNetworkFailure));
            }
        });
}

void ResetPasswordController::requestSucceed(const ns::Value& reply)
{
    switch (account::judgeForgetPwd(reply)) {
    case account::ForgetPwdResult::NetworkFailure:
        alertWithMsg(zol::localize(kNetworkFailure));
        return;
    case account::ForgetPwdResult::Sent: {
        // The flag is cleared so that a later alert's button 1 cannot pop the stack after a
        // successful send.
        m_notRegistered = false;
        Utility::MessageBox(zol::localize("发送成功，请检查邮箱"),
                            std::weak_ptr<ui::AlertViewDelegate>());
        m_selectedSP = indexOfSPs(ns::text::lowercase(typedAddress()));
        if (auto send = sendButton())
            send->setTitle(zol::localize("再发送一次"), ui::kControlStateNormal);
        if (auto webMail = goToEmailServerButton()) {
            webMail->setTitle(m_selectedSP >= 0
                                  ? ns::format(zol::localize("去%@邮箱"),
                                               m_emailSP[static_cast<size_t>(m_selectedSP)])
                                  : zol::localize("前往浏览器，登录邮箱"),
                              ui::kControlStateNormal);
            webMail->setHidden(false);
        }
        return;
    }
    case account::ForgetPwdResult::NoSuchAccount: {
        // willDismissWithButtonIndex reads this flag when the alert below closes.
        m_notRegistered = true;
        auto alert = std::make_shared<ui::AlertView>(
            zol::localize("注意"), zol::localize("此邮箱未注册"),
            std::weak_ptr<ui::AlertViewDelegate>(self()), zol::localize("重新输入"),
            std::vector<std::string>{zol::localize("注册新账号")});
        alert->show();
        return;
    }
    // An ignored reply leaves the flag, the buttons and the saved provider as they were.
    case account::ForgetPwdResult::Ignored: return;
    }
}

void ResetPasswordController::willDismissWithButtonIndex(ui::AlertView&, int buttonIndex)
{
    // Only button 1, "注册新账号", after a not-registered reply pops to the root; the cancel button
    // "重新输入" at index 0 leaves the user here.
    if (buttonIndex != 1 || !m_notRegistered)
        return;
    if (auto navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

int32_t ResetPasswordController::indexOfSPs(std::string_view address) const
{
    for (size_t index = 0; index < m_emailSP.size(); ++index) {
        // "GMAIL" gives "gmail.com". The name is matched as a substring anywhere in the address.
        const std::string target = ns::format("%@.com", ns::text::lowercase(m_emailSP[index]));
        ZOL_TRACE("target:%@", target);
        if (address.find(target) != std::string_view::npos)
            return static_cast<int32_t>(index);
    }
    return -1;
}

std::string ResetPasswordController::webMailAddress(int32_t provider) const
{
    // -1 and any other out-of-range index give the search page.
    if (provider < 0 || provider >= static_cast<int32_t>(m_emailSP.size()))
        return kSearchPage;
    const std::string name =
        replacingAll(ns::text::lowercase(m_emailSP[static_cast<size_t>(provider)]),
                     zol::localize("gmail"), zol::localize("google"));
    return ns::format("https://mail.%@.com/", name);
}

void ResetPasswordController::goToEmailServer()
{
    homeEvent(kGoToEmailEvent);
    // This opens the provider saved at the last successful send, not one matched against the
    // field's current text.
    ui::Application::sharedApplication()->openURL(webMailAddress(m_selectedSP));
}

void ResetPasswordController::back()
{
    // The screen posts the address, trimmed and under the localized key, rather than popping the
    // stack itself.
    ns::NotificationCenter::defaultCenter().post(
        account::kResetPasswordGoLoginNotification, self(),
        ns::Dictionary{
            {zol::localize(account::kResetPasswordEmailKey), zol::trim(typedAddress())}});
}

void ResetPasswordController::backToPreScreen()
{
    homeEvent(kBackEvent);
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ResetPasswordController::toolbarOK()
{
    if (auto field = textField())
        field->resignFirstResponder();
}

void ResetPasswordController::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    // A touch anywhere on the screen dismisses the keyboard before the base class handles it.
    toolbarOK();
    ZolViewController::touchesBegan(touches, event);
}

int ResetPasswordController::numberOfRowsInSection(ui::TableView&, int)
{
    // Each section shows one row, and the text field is laid over it.
    return 1;
}

std::shared_ptr<ui::TableViewCell>
ResetPasswordController::cellForRowAtIndexPath(ui::TableView& tableView,
                                               const ui::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

ui::ViewRef ResetPasswordController::headerView()
{
    // The header is built once and cached. It takes the table's header colour, or gray when there
    // is no table, and the same view and its height serve every section.
    if (!m_headerView) {
        const auto table = tv();
        m_headerView = account::sectionLabelView(
            zol::localize("把密码重置链接发到邮箱"),
            account::headerLook(kHeaderLabelFrame,
                                table ? table->headerColor() : ui::Color::grayColor()));
    }
    return m_headerView;
}

ui::ViewRef ResetPasswordController::viewForHeaderInSection(ui::TableView&, int)
{
    return headerView();
}

std::optional<double> ResetPasswordController::heightForHeaderInSection(ui::TableView&, int)
{
    return rz::height(*headerView());
}
