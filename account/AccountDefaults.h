#pragma once

// The user-defaults keys of the account screens, and the two ways they are read. The registration
// screens leave what the user typed here ("new_email", "new_phone", "new_password", the hints and
// the country) for LoginRegisterService to send; a login and the account-info request keep the
// account's e-mail and phone and "register_ok" (1 once the account has an e-mail or a phone). The
// keys are used as they stand: the string tables do not translate them. Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace account {

inline constexpr const char* kNewEmailKey = "new_email";
inline constexpr const char* kNewPhoneKey = "new_phone";
/// Holds the lower-case hexadecimal MD5 of the typed password, never the password itself: write
/// it with storeNewPassword.
inline constexpr const char* kNewPasswordKey = "new_password";
inline constexpr const char* kEmailTipsKey = "email_tips";
inline constexpr const char* kPasswordTipsKey = "password_tips";
/// The country code chosen from the legacy country table, and its telephone code.
inline constexpr const char* kUserLocalKey = "user_local";
inline constexpr const char* kAreaCodeKey = "area_code";
/// 1 while the account has an e-mail or a phone number (or has just logged in), else 0 or none.
inline constexpr const char* kRegisterOkKey = "register_ok";

/// Stores the MD5 of the typed password under "new_password" (the digest of "" for an empty
/// text); none removes the key.
void storeNewPassword(std::optional<std::string_view> typed);
/// Forgets the login as logging out does: the token, the replies kept for it, and
/// "register_ok" (0).
void forgetLogin();
/// The text stored under the key: a text as it is, a number as its decimal text; none for
/// anything else or nothing.
std::optional<std::string> storedText(std::string_view key);

} // namespace account
