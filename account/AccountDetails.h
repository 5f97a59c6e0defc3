#pragma once

// What the account screens know of the account (its id, e-mail, phone and the address waiting
// for verification), read from the get_user_info reply, and what they share in showing it: the
// four account rows and the way into the change screens, which a wrong device clock blocks.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

class ZolViewController;

namespace ui {
class TableViewCell;
} // namespace ui

namespace account {

struct AccountDetails {
    /// "" for a JSON null; none for a missing key.
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> mervoId;
    /// "" for a JSON null; none for a missing key (the e-mail change then offers no resend).
    std::optional<std::string> uncertifiedEmail;

    /// Both the e-mail and the phone were sent empty: the account has no registered details.
    bool registered() const;
};

/// The details of a get_user_info reply judged successful.
AccountDetails readAccountDetails(const ns::Value& reply);

/// The rows of the account list.
enum class AccountRow { Id = 0, Email = 1, Phone = 2, Password = 3 };

/// Fills the row's cell (value-1 style): "ID" with "%@ (不能修改)" while an id is known and
/// "register_ok" is 1; "邮箱" and "手机" with the values in black; "密码" with "******" while
/// "register_ok" is 1. `disclosure` puts the indicator on the row.
void fillAccountRow(ui::TableViewCell& cell, AccountRow row, const AccountDetails& details,
                    bool disclosure);

/// False, after showing why for 3 s, while the device's clock is marked wrong ("is_time_correct"
/// 0): the details cannot be downloaded, so they cannot be changed.
bool clockAllowsChanges(ZolViewController& screen);

/// Asks the server for the account details. Every reply first closes the screen's spinner and is
/// logged as "get user info"; one judged successful reaches `received`, read; a failed request
/// closes the spinner and shows "网络出错、联网失败，无法修改数据" for 2 s. Nothing reaches a
/// screen that is gone.
void requestDetails(const std::shared_ptr<ZolViewController>& screen,
                    std::function<void(ZolViewController& screen, const AccountDetails&)> received);

template <class Screen>
void requestDetails(const std::shared_ptr<Screen>& screen,
                    void (Screen::*received)(const AccountDetails& details))
{
    requestDetails(std::static_pointer_cast<ZolViewController>(screen),
                   [received](ZolViewController& shown, const AccountDetails& details) {
                       (static_cast<Screen&>(shown).*received)(details);
                   });
}

/// Shows the tab bar again and pops to the root screen, animated.
void backToRoot(ZolViewController& screen);

/// Pushes the change screen of the e-mail, the password or the phone.
void openChangeScreen(ZolViewController& screen, AccountRow row, const AccountDetails& details);

} // namespace account
