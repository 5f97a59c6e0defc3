/*
 * Helpers shared by both account screens. They read the details from the get_user_info reply, fill
 * a table row, check the server's clock flag, and request the details tied weakly to a screen.
 * They also pop back to the root and push the change screen for a row. Replies are delivered to
 * the screen's callback only while that screen is alive and only on a successful status.
 */
#include "account/AccountDetails.h"

#include "account/AccountDefaults.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/ModifyEmailController.h"
#include "account/ModifyPasswordController.h"
#include "account/ModifyPhoneControllerViewController.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolTableViewController.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/TableViewCell.h"

namespace account {

namespace {

constexpr const char* kTimeCorrectKey = "is_time_correct";
constexpr const char* kWrongClock =
    "本地时间与服务器存储记录不匹配，无法下载最近数据，因此无法修改数据";
constexpr double kWrongClockSeconds = 3;
constexpr int32_t kWrongClockFontSize = 15;
constexpr const char* kReplyLabel = "get user info";
constexpr double kFailureSeconds = 2;

// An absent key gives none, a null value gives empty text, and anything else gives its text;
// {"email": null} yields "".
std::optional<std::string> textOf(const ns::Value& reply, const char* key)
{
    const ns::Value member = reply[key];
    if (member.isAbsent())
        return std::nullopt;
    return member.isNil() ? std::string() : member.stringValue();
}

bool registeredOk()
{
    // Only exactly 1 counts; an absent key or 0 does not.
    return Utility::getUD(kRegisterOkKey).integerValue() == 1;
}

} // namespace

bool AccountDetails::registered() const
{
    return email != "" || phone != "";
}

AccountDetails readAccountDetails(const ns::Value& reply)
{
    AccountDetails details;
    details.email = textOf(reply, "email");
    details.phone = textOf(reply, "phone");
    details.mervoId = textOf(reply, "mvid");
    details.uncertifiedEmail = textOf(reply, "uncertificate_email");
    return details;
}

void fillAccountRow(ui::TableViewCell& cell, AccountRow row, const AccountDetails& details,
                    bool disclosure)
{
    std::string label;
    std::string detail;
    switch (row) {
    case AccountRow::Id:
        label = "ID";
        // The id shows only when it is present and "register_ok" is 1; otherwise the detail stays
        // blank.
        if (zol::present(details.mervoId) && registeredOk())
            detail = ns::format(zol::localize("%@ (不能修改)"), *details.mervoId);
        break;
    case AccountRow::Email:
        label = zol::localize("邮箱");
        detail = details.email.value_or(std::string());
        break;
    case AccountRow::Phone:
        label = zol::localize("手机");
        detail = details.phone.value_or(std::string());
        break;
    case AccountRow::Password:
        label = zol::localize("密码");
        // The mask has a fixed length and says nothing about the real password.
        if (registeredOk())
            detail = "******";
        break;
    }
    cell.textLabel()->setText(label);
    if (const auto& detailLabel = cell.detailTextLabel()) {
        detailLabel->setText(detail);
        // The id row keeps whatever detail colour the cell already has.
        if (row != AccountRow::Id)
            detailLabel->setTextColor(ui::Color::blackColor());
    }
    cell.setAccessoryType(disclosure ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                     : ui::TableViewCellAccessoryType::None);
}

bool clockAllowsChanges(ZolViewController& screen)
{
    const ns::Value marked = Utility::getUD(kTimeCorrectKey);
    // Only an explicit 0 under "is_time_correct" blocks; a missing key or any other number allows
    // changes. When blocked, a 3-second message at size 15 explains why.
    if (marked.isAbsent() || marked.integerValue() != 0)
        return true;
    screen.showMessage(zol::localize(kWrongClock), kWrongClockSeconds, screen.view().get(),
                       kWrongClockFontSize);
    return false;
}

void requestDetails(const std::shared_ptr<ZolViewController>& screen,
                    std::function<void(ZolViewController& screen, const AccountDetails&)> received)
{
    // Holding the screen weakly means a reply after it closes is dropped, with no HUD dismissal
    // and no callback.
    std::weak_ptr<ZolViewController> weak = screen;
    send(
        getUserInfo(),
        [weak, received = std::move(received)](const ns::Value& body) {
            auto shown = weak.lock();
            if (!shown)
                return;
            shown->dismissHud();
            Utility::printResponse(body, kReplyLabel);
            const ns::Value reply = parseReply(body);
            // On a failed status, the HUD is dismissed and nothing else happens.
            if (numericStatus(reply).succeeded)
                received(*shown, readAccountDetails(reply));
        },
        [weak](const ns::Error&) {
            // A network failure shows a 2-second message, but only while the screen exists.
            if (auto shown = weak.lock()) {
                shown->dismissHud();
                shown->showLongMessage(zol::localize("网络出错、联网失败，无法修改数据"),
                                       kFailureSeconds);
            }
        });
}

void backToRoot(ZolViewController& screen)
{
    auto navigation = screen.navigationController();
    if (!navigation)
        return;
    // The tab bar comes back only when the navigation is a TabbarNavigationController.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    navigation->popToRootViewControllerAnimated(true);
}

void openChangeScreen(ZolViewController& screen, AccountRow row, const AccountDetails& details)
{
    std::shared_ptr<ui::ViewController> change;
    switch (row) {
    case AccountRow::Email: {
        auto email = ZolTableViewController::controllerInstance<ModifyEmailController>();
        email->setEmail(details.email.value_or(std::string()));
        email->setUncertifiedEmail(details.uncertifiedEmail);
        change = email;
        break;
    }
    case AccountRow::Password:
        change = ZolTableViewController::controllerInstance<ModifyPasswordController>();
        break;
    case AccountRow::Phone: {
        auto phone =
            ZolTableViewController::controllerInstance<ModifyPhoneControllerViewController>();
        phone->setOriginalPhone(details.phone.value_or(std::string()));
        change = phone;
        break;
    }
    // The id row returns here, so change is always set when the push below runs.
    case AccountRow::Id: return;
    }
    if (auto navigation = screen.navigationController())
        navigation->pushViewController(change, true);
}

} // namespace account
