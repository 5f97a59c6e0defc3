/*
 * Builds and runs the short account-creation form: a three-row table of input cells, a create
 * button and a tappable agreement line under it. A tap on the button checks the typed values on
 * the device, asks the server whether the e-mail is free, then stores the pair in user defaults.
 * It then either registers a new user or completes the logged-in account through the registration
 * service. The service answers through requestRegisterSucceed or requestFailed, which lead to the
 * questionnaire, the saved-registration notification or an alert. The text fields are held weakly
 * and read only when the button is tapped.
 */
#include "account/UserRegisterViewController.h"

#include "account/AccountDefaults.h"
#include "account/AccountNotifications.h"
#include "account/AccountRequests.h"
#include "account/AvailabilityCheck.h"
#include "account/LoginRegisterService.h"
#include "account/MianZeController.h"
#include "account/RegBasicInfoController.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/NotificationCenter.h"
#include "framework/InfoInputCell.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/UnderLineLabel.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/Layer.h"
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"

namespace {

// The table's fixed height. The create button sits kButtonGap below the table's bottom, so with
// the table at y 0 the button starts at y 200.
constexpr double kTableHeight = 170;
constexpr double kButtonGap = 30;
constexpr double kButtonInset = 15;
constexpr double kButtonMadeHeight = 45;
// The size and left edge the button ends up with after it is first made from kButtonInset and
// kButtonMadeHeight: 302 by 44 points at x 9.
const ui::Rect kButtonSize(9, 0, 302, 44);
constexpr double kButtonCornerRadius = 10;
// The agreement line copies the button's frame, 10 points shorter, and starts 5 points below the
// button's bottom.
constexpr double kAgreementShrink = 10;
constexpr double kAgreementGap = 5;
constexpr double kAgreementFontSize = 14;
// Compared with the status of the system menstruation record after registering. A match pushes the
// questionnaire instead of posting the notification.
constexpr int64_t kDefaultRecordStatus = 21000;

// Every alert on this screen goes through here, localized and with an empty delegate, so no code
// answers its buttons.
void messageBox(const char* text)
{
    Utility::MessageBox(zol::localize(text), std::weak_ptr<ui::AlertViewDelegate>());
}

} // namespace

// Titles and placeholders indexed by row (kEmailRow, kPasswordRow, kRepeatRow), read by
// cellForRowAtIndexPath.
UserRegisterViewController::UserRegisterViewController()
    : m_titleStr{zol::localize("邮箱"), zol::localize("密码"), zol::localize("确认密码")},
      m_placeHolderStr{zol::localize("请输入邮箱"), zol::localize("请输入密码"),
                       zol::localize("请重新输入密码")}
{}

UserRegisterViewController::~UserRegisterViewController() = default;

std::shared_ptr<UserRegisterViewController> UserRegisterViewController::self() const
{
    // Relies on sharedController returning this controller. The table, the button targets and the
    // service all get this shared pointer, and onRegClicked takes a weak copy of it.
    return std::static_pointer_cast<UserRegisterViewController>(sharedController());
}

void UserRegisterViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    designer();
    // Made after the views, with this screen as delegate, so the service's replies arrive at
    // requestRegisterSucceed and requestFailed.
    m_loginRegisterService = LoginRegisterService::initWithDelegate(
        std::static_pointer_cast<LoginRegisterServiceDelegate>(self()));
}

void UserRegisterViewController::designer()
{
    // Can run again: the previous table and the three views kept in m_agreementViews, the create
    // button among them, are removed first, so a second call does not stack duplicates.
    if (m_regTable)
        m_regTable->removeFromSuperview();
    for (const auto& part : m_agreementViews)
        part->removeFromSuperview();
    m_agreementViews.clear();

    // The table spans the view's width. Scrolling is off, so the three rows and their fields stay
    // in place.
    const double width = rz::width(*view());
    m_regTable = std::make_shared<UITableViewEx>(ui::Rect(0, 0, width, kTableHeight),
                                                 ui::TableViewStyle::Grouped);
    const auto screen = self();
    m_regTable->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    m_regTable->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    m_regTable->setScrollEnabled(false);
    // When the skin gives no colour, both keep their default backgrounds.
    if (const auto color = UITableViewEx::skinBackgroundColor()) {
        m_regTable->setBackgroundColor(*color);
        view()->setBackgroundColor(*color);
    }
    view()->addSubview(m_regTable);
    setupBackBarButtonItem();

    const double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
    // This frame is only a starting point: the next calls reset the width, height and left edge to
    // kButtonSize and keep the vertical position under the table.
    m_loginButton =
        std::make_shared<ui::Button>(ui::Rect(kButtonInset, rz::bottom(*m_regTable) + kButtonGap,
                                              screenWidth - 2 * kButtonInset, kButtonMadeHeight),
                                     ui::ButtonType::Custom);
    rz::setWidth(*m_loginButton, kButtonSize.size.width);
    rz::setHeight(*m_loginButton, kButtonSize.size.height);
    m_loginButton->layer()->setCornerRadius(kButtonCornerRadius);
    rz::setLeft(*m_loginButton, kButtonSize.origin.x);
    m_loginButton->setBackgroundImage(ui::Image::named("login_button_off"),
                                      ui::kControlStateNormal);
    m_loginButton->setBackgroundImage(ui::Image::named("login_button_on"),
                                      ui::kControlStateHighlighted);
    m_loginButton->setTitle(zol::localize("创建账号"), ui::kControlStateNormal);
    m_loginButton->addTarget(screen, &UserRegisterViewController::onRegClicked,
                             ui::kControlEventTouchUpInside);

    // Worked example: with the button at y 200 and 44 high, the agreement frame starts at y 249
    // and is 34 high, with the button's x and width.
    ui::Rect agreementFrame = m_loginButton->frame();
    agreementFrame.size.height -= kAgreementShrink;
    agreementFrame.origin.y = rz::bottom(*m_loginButton) + kAgreementGap;
    auto agreement = std::make_shared<ui::Button>(agreementFrame, ui::ButtonType::Custom);
    agreement->setBackgroundColor(ui::Color::clearColor());
    agreement->addTarget(screen, &UserRegisterViewController::showMianZe,
                         ui::kControlEventTouchUpInside);
    auto label = std::make_shared<UnderLineLabel>(agreementFrame);
    label->setShouldUnderline(false);
    label->setFont(ui::Font::systemFont(kAgreementFontSize));
    label->setTextColor(ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(zol::localize("注册即同意《Pelloquin用户使用协议》"));
    // The label is fitted to its text within the frame's width, then centred on the screen's
    // width.
    Utility::makeLabelAdaptiveSize(label.get(), static_cast<int32_t>(agreementFrame.size.width));
    rz::setLeft(*label, (screenWidth - rz::width(*label)) / 2);

    // Added in this order, so the clear button lies above the label and takes the taps that open
    // the agreement page. Keeping the list lets the next designer call remove these views.
    m_agreementViews = {label, agreement, m_loginButton};
    for (const auto& part : m_agreementViews)
        view()->addSubview(part);
    setNavigationTitle(zol::localize("创建账号"));
}

int UserRegisterViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int UserRegisterViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return 3;
}

std::shared_ptr<ui::TableViewCell>
UserRegisterViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath)
{
    // Reuses a queued InfoInputCell when one exists, otherwise makes a new one.
    auto cell = std::dynamic_pointer_cast<InfoInputCell>(
        tableView.dequeueReusableCellWithIdentifier(InfoInputCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<InfoInputCell>();
    // Clamped so the row always indexes the three-element arrays. The third argument is true for
    // both password rows and false for the e-mail row.
    const auto row = static_cast<size_t>(std::clamp(indexPath.row, 0, kRepeatRow));
    cell->setLayoutWith(m_titleStr[row], m_placeHolderStr[row], row != kEmailRow);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    // Binds a reference to the member for this row, so the assignment below records that row's
    // field. The field is held weakly and stays owned by its cell.
    std::weak_ptr<ui::TextField>& field =
        row == kEmailRow ? m_emailField : (row == kPasswordRow ? m_passField1 : m_passField2);
    field = cell->contentField();
    return cell;
}

void UserRegisterViewController::onRegClicked()
{
    // A field whose cell is gone reads as an empty string, which then fails the e-mail check or
    // the password check.
    auto text = [](const std::weak_ptr<ui::TextField>& weak) {
        const auto field = weak.lock();
        return field ? field->text() : std::string();
    };
    const std::string email = text(m_emailField);
    const std::string password = text(m_passField1);
    const std::string repeated = text(m_passField2);
    // Nothing here is trimmed: a space typed is part of the password.
    if (!zol::validateEmail(email)) {
        messageBox("请输入正确的邮箱");
        return;
    }
    // The login refuses a password of white space only: it could never be typed back.
    if (!zol::present(password)) {
        messageBox("请输入密码");
        return;
    }
    // Compared byte for byte: "new pass" against "new pass " with a trailing space shows the
    // mismatch alert.
    if (password != repeated) {
        messageBox("两次输入密码不一致");
        return;
    }
    // Taken weakly, so a screen closed before the answer arrives stores and registers nothing.
    std::weak_ptr<UserRegisterViewController> weak = self();
    // An empty phone makes the check ask about the e-mail alone.
    checkPORMUniqueWithPhone(
        std::string(), email,
        [weak, email, password] {
            if (auto screen = weak.lock())
                screen->storeAndRegister(email, password);
        },
        [] { messageBox("手机号或邮箱已经被占用，请重新输入"); });
}

void UserRegisterViewController::storeAndRegister(const std::string& email,
                                                  const std::string& password)
{
    // The e-mail, an emptied phone and the password are all stored before either request starts.
    Utility::setUD(account::kNewEmailKey, email);
    Utility::setUD(account::kNewPhoneKey, std::string());
    account::storeNewPassword(password);
    // A present login token means a logged-in account that lacks an e-mail. Its tip entries are
    // cleared, and its user info is modified rather than a new user being registered.
    if (zol::present(BrimolaToken::getFromSystem().value())) {
        Utility::setUD(account::kEmailTipsKey, std::string());
        Utility::setUD(account::kPasswordTipsKey, std::string());
        m_loginRegisterService->requestModifyUserInfo();
    } else {
        m_loginRegisterService->requestRegisterUser();
    }
}

void UserRegisterViewController::checkPORMUniqueWithPhone(const std::string& phone,
                                                          const std::string& email,
                                                          std::function<void()> success,
                                                          std::function<void()> failure)
{
    account::checkAvailability(self(), account::checkEmailOrPhone(email, phone),
                               [success = std::move(success),
                                failure = std::move(failure)](ZolViewController&, bool free) {
                                   // The answer's flag decides which block runs. A missing block
                                   // is skipped rather than called.
                                   if (free && success)
                                       success();
                                   else if (!free && failure)
                                       failure();
                               });
}

void UserRegisterViewController::requestRegisterSucceed()
{
    // Set before either branch, so the flag holds whether the questionnaire follows or the
    // notification is posted.
    Utility::setUD(account::kRegisterOkKey, 1);
    const auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // A null record takes the notification path, like any other status.
    if (record && record->status() == kDefaultRecordStatus) {
        // No cycle entered yet: the questionnaire asks for one and hands over itself.
        if (auto navigation = navigationController())
            navigation->pushViewController(std::make_shared<RegBasicInfoController>(), true);
        return;
    }
    ns::NotificationCenter::defaultCenter().post(account::kRegisterInfoSavedNotification, self());
}

void UserRegisterViewController::requestFailed()
{
    // The one alert for every failure the service reports.
    messageBox("注册失败，请检查网络设置");
}

void UserRegisterViewController::showMianZe()
{
    if (auto navigation = navigationController())
        navigation->pushViewController(controllerInstance<MianZeController>(), true);
}

void UserRegisterViewController::backToPreScreen()
{
    auto navigation = navigationController();
    // Without a navigation controller nothing is popped and the tab bar is left alone.
    if (!navigation)
        return;
    navigation->popViewControllerAnimated(false);
    // The reference taken before popping is used here. The tab bar is shown again only when the
    // stack is a TabbarNavigationController.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
}
