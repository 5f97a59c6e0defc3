#pragma once

// How the replies to the account requests (AccountRequests.h) are judged, as pure functions of
// the reply. There are three kinds of answer: a JSON object whose "status" is a text compared
// literally with fixed words (login, add_user, forget_pwd); a JSON object judged by its numeric
// "status" (every other JSON request: 0 or 21000 and up is a success, a failure may carry a code
// of its own); and the bare text "yes" of the two availability checks. A transport failure never
// reaches these rules.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace account {

/// Codes of failed numeric replies, for the requests that name them.
inline constexpr int64_t kStatusEmailTaken = 20001;    // modify_email, modify_email_clean
inline constexpr int64_t kStatusBadEmail = 20002;      // modify_email, modify_email_clean
inline constexpr int64_t kStatusPhoneTaken = 20003;    // modify_phone
inline constexpr int64_t kStatusWrongPassword = 20005; // modify_password

/// The JSON value of a reply body (bytes or text); absent when it is not JSON, which every rule
/// below takes for a reply without status that has not succeeded.
ns::Value parseReply(const ns::Value& body);

/// Text status: the reply's "status" when it is text; none for a number, a missing status or a
/// reply that is not an object, so that it matches none of the words.
std::optional<std::string> textStatus(const ns::Value& reply);

/// Numeric status: whether the reply succeeded (its "status" is 0 or at least 21000), and the
/// status read as an integer when it has one.
struct NumericVerdict {
    bool succeeded = false;
    std::optional<int64_t> status;
};
NumericVerdict numericStatus(const ns::Value& reply);

/// Plain answer: the body (bytes or text) is exactly "yes", so the address or number is still
/// free. No trimming: "yes\n", "Yes", "" or a JSON body mean it is taken.
bool isFree(const ns::Value& body);

/// The login: "failed" is a wrong password, "non_exist" an unknown account. Any other reply is a
/// login only when it carries a usable token (a non-blank text); one without (an empty object,
/// an HTML error page) is an unreadable answer, which the screen reports as a network failure
/// rather than log the user in without a token.
struct LoginVerdict {
    enum class Result { LoggedIn, WrongPassword, NoSuchAccount, Unreadable };
    Result result = Result::Unreadable;
    /// The token of a login.
    std::string token;
};
LoginVerdict judgeLogin(const ns::Value& reply);

/// add_user: only "success" creates the account (with the reply's "token" when it has a text
/// one); "duplicate" means the e-mail or the phone number is taken; anything else fails, a
/// numeric status 0 included.
struct AddUserVerdict {
    enum class Result { Created, Duplicate, Failed };
    Result result = Result::Failed;
    std::optional<std::string> token;
};
AddUserVerdict judgeAddUser(const ns::Value& reply);

/// forget_pwd: a reply with no keys (an unreadable body included) is a network failure; then
/// "success" (the mail went out) and "non_exist" (no such address); anything else is ignored.
enum class ForgetPwdResult { NetworkFailure, Sent, NoSuchAccount, Ignored };
ForgetPwdResult judgeForgetPwd(const ns::Value& reply);

} // namespace account
