/*
 * Builds each account Request as a path, its own fields and a transport, and send() posts it
 * through the shared HTTP client. Form screens pass typed values to the builders.
 * addUserFromDefaults and modifyUserInfo instead read what the registration flow stored in the
 * user defaults, along with the stored birthday and gender. send() adds the fields to the client's
 * parameters and unwraps the client's callbacks, so callers see only the body or the error.
 */
#include "account/AccountRequests.h"

#include <utility>

#include "account/AccountDefaults.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Format.h"

namespace account {

namespace {

constexpr const char* kEmailField = "email";
constexpr const char* kPhoneField = "phone";
constexpr const char* kPasswordField = "password";

Request timed(std::string path, ns::Dictionary fields)
{
    // Every request but the login uses the timed transport.
    return Request{std::move(path), std::move(fields), Transport::Timed};
}

void setIfAny(ns::Dictionary& fields, const char* name, const std::optional<std::string>& value)
{
    // A none value leaves the field out entirely, unlike an empty text, which is sent.
    if (value)
        fields.set(name, *value);
}

// The stored birthday split into calendar fields, and the stored gender; what is not stored is
// not sent.
void addBirthdayAndGender(ns::Dictionary& fields)
{
    const ns::Value birthday = BirthdaySave::getFromSystem().value();
    // Only a stored date is split; "%d" adds no padding, so month 3 is sent as "3", not "03".
    if (const ns::Date* date = birthday.ifDate()) {
        fields.set("birthyear", ns::format("%d", zol::yearValue(*date)));
        fields.set("birthmonth", ns::format("%d", zol::monthValue(*date)));
        fields.set("birthday", ns::format("%d", zol::dayValue(*date)));
    }
    setIfAny(fields, "gender", GenderSave::getFromSystem().value());
}

// What the registration service sends of the account itself. "new_password" already holds the
// digest, so it is sent as stored: hashing it again would send the MD5 of the MD5.
void addStoredAccount(ns::Dictionary& fields)
{
    // Missing stored values are sent as empty texts, so these three fields are always present.
    fields.set(kEmailField, storedText(kNewEmailKey).value_or(""));
    fields.set(kPasswordField, storedText(kNewPasswordKey).value_or(""));
    fields.set(kPhoneField, storedText(kNewPhoneKey).value_or(""));
}

} // namespace

Request login(std::string_view account, std::string_view password)
{
    // The only request on the default time-out.
    return Request{
        kLoginPath,
        ns::Dictionary{{kEmailField, std::string(account)}, {kPasswordField, zol::toMD5(password)}},
        Transport::DefaultTimeout};
}

Request checkEmail(std::string_view email)
{
    return timed(kCheckEmailPath, ns::Dictionary{{kEmailField, zol::trim(email)}});
}

Request checkPhone(std::string_view phone)
{
    return timed(kCheckPhonePath, ns::Dictionary{{kPhoneField, zol::trim(phone)}});
}

Request checkEmailOrPhone(std::string_view email, std::string_view phone)
{
    // An empty phone selects the e-mail check. Example: email "a" with phone "5" posts "5" in both
    // fields to check_phone, while phone "" posts "a" in both to check_email. Unlike checkEmail
    // and checkPhone, the value is not trimmed.
    const std::string value(phone.empty() ? email : phone);
    return timed(phone.empty() ? kCheckEmailPath : kCheckPhonePath,
                 ns::Dictionary{{kEmailField, value}, {kPhoneField, value}});
}

Request addUser(const NewAccount& account)
{
    // Built field by field so that optional members left as none are not sent; password_tips and
    // email_tips are always sent, even when empty.
    ns::Dictionary fields;
    if (account.email)
        fields.set(kEmailField, zol::trim(*account.email));
    if (account.password)
        fields.set(kPasswordField, zol::toMD5(*account.password));
    addBirthdayAndGender(fields);
    setIfAny(fields, "user_local", account.userLocal);
    fields.set("password_tips", account.passwordTips);
    fields.set("email_tips", account.emailTips);
    if (account.phone)
        fields.set(kPhoneField, zol::trim(*account.phone));
    setIfAny(fields, "area_code", account.areaCode);
    return timed(kAddUserPath, std::move(fields));
}

Request addUserFromDefaults()
{
    ns::Dictionary fields;
    addStoredAccount(fields);
    addBirthdayAndGender(fields);
    // These four keys are sent empty here, not read from the defaults as modifyUserInfo does.
    for (const char* name : {kUserLocalKey, kPasswordTipsKey, kEmailTipsKey, kAreaCodeKey})
        fields.set(name, "");
    return timed(kAddUserPath, std::move(fields));
}

Request modifyUserInfo()
{
    ns::Dictionary fields;
    addStoredAccount(fields);
    // Each stored value goes under its own key, so only the keys with a stored text appear.
    for (const char* name : {kUserLocalKey, kAreaCodeKey, kPasswordTipsKey, kEmailTipsKey})
        setIfAny(fields, name, storedText(name));
    return timed(kModifyUserInfoPath, std::move(fields));
}

Request forgetPwd(std::string_view email)
{
    return timed(kForgetPwdPath, ns::Dictionary{{kEmailField, zol::trim(email)}});
}

Request getUserInfo()
{
    return timed(kGetUserInfoPath, ns::Dictionary());
}

Request modifyEmail(std::string_view email)
{
    return timed(kModifyEmailPath, ns::Dictionary{{kEmailField, zol::trim(email)}});
}

Request modifyEmailClean(std::string_view email)
{
    // Unlike modifyEmail, the address is not trimmed.
    return timed(kModifyEmailCleanPath, ns::Dictionary{{kEmailField, std::string(email)}});
}

Request modifyPassword(std::string_view oldPassword, std::string_view newPassword)
{
    return timed(kModifyPasswordPath, ns::Dictionary{{"old_password", zol::toMD5(oldPassword)},
                                                     {"new_password", zol::toMD5(newPassword)}});
}

Request modifyPhone(std::string_view phone)
{
    // Sent as typed, not trimmed, unlike checkPhone and addUser.
    return timed(kModifyPhonePath, ns::Dictionary{{kPhoneField, std::string(phone)}});
}

void send(const Request& request, ReplyBlock reply, FailureBlock failure)
{
    // The fields are copied into the closure, so it does not rely on the caller's Request still
    // existing when the client builds its parameters.
    auto append = [fields = request.fields](ns::Dictionary& parameters) {
        for (const auto& [name, value] : fields)
            parameters.set(name, value);
    };
    auto onReply = [reply = std::move(reply)](const std::shared_ptr<NKHTTPRequestOperation>&,
                                              const ns::Value& body) {
        // Empty blocks are allowed: a null reply or failure block makes that outcome do nothing.
        if (reply)
            reply(body);
    };
    auto onFailure = [failure = std::move(failure)](const std::shared_ptr<NKHTTPRequestOperation>&,
                                                    const ns::Error& error) {
        if (failure)
            failure(error);
    };
    auto client = ZolHTTPClient::instance();
    // Timed goes through postPath; DefaultTimeout, used only by the login, goes through
    // postPathWithoutTimeout.
    if (request.transport == Transport::Timed)
        client->postPath(request.path, append, std::move(onReply), std::move(onFailure));
    else
        client->postPathWithoutTimeout(request.path, append, std::move(onReply),
                                       std::move(onFailure));
}

} // namespace account
