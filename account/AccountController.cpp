/*
 * Table screen that lists four account rows from details fetched each time it is about to appear.
 * When the reply has no usable phone, a pop-up explains why an account matters, and its only
 * button pushes SecEmailViewController; m_isClosingPop keeps the pop-up from coming back once
 * accepted. The e-mail and password rows open their change screens only when the clock check
 * passes. An m_from of 1 shows a creation message on each appearance.
 */
#include "account/AccountController.h"

#include "account/SecEmailViewController.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/ZolPopUpSubViewController.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace {

const ui::Rect kDialogFrame(10, 0, 300, 200);
constexpr double kMessageSeconds = 2;
constexpr const char* kAccountAdvice =
    "1. 有了连续的月经数据, 排卵期的预测才能越来越准。降低避孕风险、提高怀孕成效。\n\n2. "
    "月经数据也和妇科疾病紧密相连，必须尽最大努力保证数据的连续。\n\n3. "
    "您需要建立“Pelloquin”账户，以绑定和备份个人月经数据。这样才能保证月经数据的连续。\n\n4. "
    "为了您的健康, 建立“Pelloquin”账户。";

} // namespace

AccountController::AccountController() : AccountController(std::string(kNibName)) {}

AccountController::AccountController(std::optional<std::string> nibName)
    : ZolTableViewController(std::move(nibName))
{}

std::shared_ptr<AccountController> AccountController::self() const
{
    return std::static_pointer_cast<AccountController>(sharedController());
}

void AccountController::viewDidLoad()
{
    ZolTableViewController::viewDidLoad();
    setNavigationTitle(zol::localize("Pelloquin账号"));
    setupBackBarButtonItem();
    view()->setBackgroundColor(ui::Color::pattern(ui::Image::named("stripe_bg")));
    // A newly loaded view may show the pop-up again; only accepting it sets this flag.
    m_isClosingPop = false;
}

void AccountController::viewWillAppear(bool animated)
{
    // The reply arrives later through detailsReceived, which fills the rows and may raise the
    // pop-up.
    requestForInfo();
    ZolTableViewController::viewWillAppear(animated);
    ns::log("screenshot -once AccountController.png");
}

void AccountController::viewDidAppear(bool animated)
{
    ZolTableViewController::viewDidAppear(animated);
    // m_from stays 1 until a row opens a change screen and resets it to 0, so the message repeats
    // on every appearance until then.
    if (m_from == 1)
        showMessage(zol::localize("建立账号成功"), kMessageSeconds, view().get());
}

void AccountController::backToPreScreen()
{
    account::backToRoot(*this);
}

void AccountController::requestForInfo()
{
    account::requestDetails(self(), &AccountController::detailsReceived);
}

void AccountController::detailsReceived(const account::AccountDetails& details)
{
    m_details = details;
    // A phone that zol::present rejects becomes empty text, so its row shows blank. The pop-up
    // appears unless the user has already accepted it.
    if (!zol::present(m_details.phone)) {
        m_details.phone = std::string();
        if (!m_isClosingPop)
            showAlert();
    }
    // The table may not exist yet when the reply comes back.
    if (auto table = tv())
        table->reloadData();
}

void AccountController::showAlert()
{
    // One pop-up at a time: a second reply replaces the first one's.
    if (m_currentController && m_currentController->isViewLoaded())
        m_currentController->view()->removeFromSuperview();
    auto dialog = std::make_shared<AdaptiveShadowDialog>(kDialogFrame);
    dialog->confirmButton()->setTitle(zol::localize("好的"), ui::kControlStateNormal);
    dialog->confirmButton()->addTarget(self(), &AccountController::showRegister,
                                       ui::kControlEventTouchUpInside);
    // With the cancel button hidden, confirming is the only way to leave the pop-up.
    dialog->cancelButton()->setHidden(true);
    dialog->setAlertContent(zol::localize(kAccountAdvice), std::nullopt);
    m_currentController = std::make_shared<ZolPopUpSubViewController>(dialog);
    m_currentController->view()->setUserInteractionEnabled(true);
    view()->addSubview(m_currentController->view());
}

void AccountController::showRegister()
{
    // Set before pushing so that later replies, when the user comes back, do not raise the pop-up
    // again.
    m_isClosingPop = true;
    if (m_currentController && m_currentController->isViewLoaded())
        m_currentController->view()->removeFromSuperview();
    if (auto navigation = navigationController())
        navigation->pushViewController(
            ZolTableViewController::controllerInstance<SecEmailViewController>(), true);
}

int AccountController::numberOfRowsInSection(ui::TableView&, int)
{
    // indexPath.row is cast straight to account::AccountRow, so these four rows follow that enum's
    // order.
    return 4;
}

std::shared_ptr<ui::TableViewCell>
AccountController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    const auto row = static_cast<account::AccountRow>(indexPath.row);
    // Only the e-mail and password rows get a disclosure arrow, because only they react to a tap.
    account::fillAccountRow(*cell, row, m_details,
                            row == account::AccountRow::Email ||
                                row == account::AccountRow::Password);
    Utility::makeCommonPropertyCell(*cell, tableView, indexPath.row, indexPath.section);
    return cell;
}

void AccountController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                const ui::IndexPath& indexPath)
{
    const auto row = static_cast<account::AccountRow>(indexPath.row);
    // Taps on the id and phone rows only deselect. When the clock check fails, it shows its own
    // message.
    if ((row == account::AccountRow::Email || row == account::AccountRow::Password) &&
        account::clockAllowsChanges(*this)) {
        // Clears the creation flag so the success message does not show again on return.
        m_from = 0;
        account::openChangeScreen(*this, row, m_details);
    }
    tableView.deselectRowAtIndexPath(indexPath, false);
}
