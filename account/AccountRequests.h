#pragma once

// The account requests. Every account operation is one form-encoded POST to a "/user_register/"
// path of the server, carrying the common parameters (Utility::defaultParameter: the login token
// names the account, "device_id" the device) and the request's own fields. Each function below
// is the one definition of a request: its path, its fields with their encodings (passwords only
// as the lower-case hexadecimal MD5 of the typed text; e-mails and phone numbers trimmed where
// the server expects it) and its transport; send() posts it. How each reply is judged is in
// AccountReplies.h. The device-id request ("/user_register/get_deviceid/") is DeviceIdService's
// own; the account paths send it without a position. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace account {

inline constexpr const char* kLoginPath = "/user_register/login/";
inline constexpr const char* kCheckEmailPath = "/user_register/check_email/";
inline constexpr const char* kCheckPhonePath = "/user_register/check_phone/";
inline constexpr const char* kAddUserPath = "/user_register/add_user/";
inline constexpr const char* kModifyUserInfoPath = "/user_register/modify_userinfo/";
inline constexpr const char* kForgetPwdPath = "/user_register/forget_pwd/";
inline constexpr const char* kGetUserInfoPath = "/user_register/get_user_info/";
inline constexpr const char* kModifyEmailPath = "/user_register/modify_email/";
inline constexpr const char* kModifyEmailCleanPath = "/user_register/modify_email_clean/";
inline constexpr const char* kModifyPasswordPath = "/user_register/modify_password/";
inline constexpr const char* kModifyPhonePath = "/user_register/modify_phone/";

/// How a request travels. Both post through the app's client with the common parameters.
enum class Transport {
    /// The server access layer's 30 s time-out.
    Timed,
    /// The platform's default time-out (the login, which the server may take long to answer).
    DefaultTimeout,
};

/// One account request: what send() posts besides the common parameters.
struct Request {
    std::string path;
    /// The request's own fields. A field that is not here is not sent at all; an empty text is
    /// sent as an empty value.
    ns::Dictionary fields;
    Transport transport = Transport::Timed;
};

/// "email": the account as typed (an e-mail address or a phone number, not trimmed);
/// "password": MD5 of the typed password.
Request login(std::string_view account, std::string_view password);
/// "email", trimmed. The reply is a bare "yes" while the address is free.
Request checkEmail(std::string_view email);
/// "phone", trimmed. The reply is a bare "yes" while the number is free.
Request checkPhone(std::string_view phone);
/// The registration screen's one check of one value: check_phone when `phone` is not empty,
/// else check_email; both fields carry the value tested, as given.
Request checkEmailOrPhone(std::string_view email, std::string_view phone);

/// What a creation form sends with add_user; a field that is none is not sent.
struct NewAccount {
    /// Trimmed when sent.
    std::optional<std::string> email;
    /// The typed password; sent as its MD5.
    std::optional<std::string> password;
    /// Trimmed when sent.
    std::optional<std::string> phone;
    /// A key of the legacy country table, and that row's telephone code without "+".
    std::optional<std::string> userLocal;
    std::optional<std::string> areaCode;
    /// The hints picked, "" for none.
    std::string passwordTips;
    std::string emailTips;
};
/// add_user from a creation form, with "birthyear", "birthmonth", "birthday" (BirthdaySave, "%d"
/// each; none when no birthday is stored) and "gender" (GenderSave, when stored).
Request addUser(const NewAccount& account);
/// add_user from the user defaults, as the registration service sends it: "email" and "phone"
/// from "new_email" and "new_phone" (or ""), "password" the digest stored under "new_password"
/// as it is (or ""), birthday and gender as addUser, and "user_local", "password_tips",
/// "email_tips" and "area_code" all "".
Request addUserFromDefaults();
/// modify_userinfo from the user defaults: "email", "password" and "phone" as
/// addUserFromDefaults; "user_local", "area_code", "password_tips" and "email_tips" the values
/// stored under those keys, not sent when none is stored.
Request modifyUserInfo();
/// "email", trimmed.
Request forgetPwd(std::string_view email);
/// The common parameters only.
Request getUserInfo();
/// "email", trimmed: a verification mail goes to the new address.
Request modifyEmail(std::string_view email);
/// "email" as typed: stored at once.
Request modifyEmailClean(std::string_view email);
/// "old_password" and "new_password": MD5 of each typed password.
Request modifyPassword(std::string_view oldPassword, std::string_view newPassword);
/// "phone" as typed.
Request modifyPhone(std::string_view phone);

/// Gets the raw reply body (bytes) of an HTTP success.
using ReplyBlock = std::function<void(const ns::Value& body)>;
/// Gets the transport's error (also for a server answer outside 200 to 299).
using FailureBlock = std::function<void(const ns::Error& error)>;

/// Posts the request; one of the blocks runs later on the main thread. The request runs to its
/// end without the caller keeping anything.
void send(const Request& request, ReplyBlock reply, FailureBlock failure);

} // namespace account
