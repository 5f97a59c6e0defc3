#pragma once

// devserver::AccountServer answers the makers' account paths ("/user_register/...") on a
// devserver::Server, keeping the accounts in SQLite (the demo gives it the cycle server's file),
// so that tests and the demo can log in, register, check and change an account end to end. An
// account created here gets a token that the cycle server knows. Its rules are simple and its
// own: the app must never depend on them.
//
// Every path takes a form-encoded POST; the account is named by the field "token". Passwords are
// kept exactly as sent (the app sends the MD5 of the typed text), and compared as texts.
//
//   login             "email" is an account's e-mail or phone, "password" its password:
//                     {"status":"success","token":T}; unknown {"status":"non_exist"}; another
//                     password {"status":"failed"}
//   check_email       plain text "yes" while no account has that "email" (an empty one is never
//   check_phone       free), else "no"; the same for "phone"
//   add_user          {"status":"duplicate"} when a non-empty "email" or "phone" is taken, else a
//                     new account from "email", "phone", "password", "user_local", "area_code",
//                     "email_tips", "password_tips": {"status":"success","token":T}
//   modify_userinfo   sets the account's e-mail, phone and password when sent non-empty, and the
//                     country and hints when sent: {"status":0}; an e-mail or phone of another
//                     account {"status":20001} or {"status":20003}
//   forget_pwd        {"status":"success"} and a reset mail logged for a known "email";
//                     {"status":"non_exist"} for an unknown one; {} without "email"
//   get_user_info     {"status":0,"email":"…","phone":"…"|null,"mvid":"…",
//                     "uncertificate_email":"…"|null}
//   modify_email      {"status":20002} for an address that does not read as one, 20001 for one
//                     another account has; else it waits for verification (a mail is logged):
//                     {"status":0}; verifyPendingEmail() plays the owner following the mail
//   modify_email_clean  the same checks; the address becomes the account's at once
//   modify_password   {"status":20005} unless "old_password" is the password; else "new_password"
//                     becomes it: {"status":0}
//   modify_phone      {"status":20003} for another account's number, else it is set: {"status":0}
//
// The paths that name an account answer {"status":1} for an unknown or missing token, and a
// field they need that is missing {"status":10001,"message":"<field> is missing"}.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class CycleServer;
class Server;

inline constexpr std::string_view kLoginPath = "/user_register/login/";
inline constexpr std::string_view kCheckEmailPath = "/user_register/check_email/";
inline constexpr std::string_view kCheckPhonePath = "/user_register/check_phone/";
inline constexpr std::string_view kAddUserPath = "/user_register/add_user/";
inline constexpr std::string_view kModifyUserInfoPath = "/user_register/modify_userinfo/";
inline constexpr std::string_view kForgetPwdPath = "/user_register/forget_pwd/";
inline constexpr std::string_view kGetUserInfoPath = "/user_register/get_user_info/";
inline constexpr std::string_view kModifyEmailPath = "/user_register/modify_email/";
inline constexpr std::string_view kModifyEmailCleanPath = "/user_register/modify_email_clean/";
inline constexpr std::string_view kModifyPasswordPath = "/user_register/modify_password/";
inline constexpr std::string_view kModifyPhonePath = "/user_register/modify_phone/";

inline constexpr int kAccountStatusEmailTaken = 20001;
inline constexpr int kAccountStatusBadEmail = 20002;
inline constexpr int kAccountStatusPhoneTaken = 20003;
inline constexpr int kAccountStatusWrongPassword = 20005;

/// The demo account every account server has: the cycle server's demo user (kDemoToken).
inline constexpr std::string_view kDemoEmail = "demo@pelloquin.com";
inline constexpr std::string_view kDemoPhone = "13800138000";
/// The password to type; the account keeps its MD5, as the app sends it.
inline constexpr std::string_view kDemoPassword = "demo1234";
inline constexpr std::string_view kDemoPasswordDigest = "6e9bece1914809fb8493146417e722f6";

/// An account as the server keeps it; what was never given is absent.
struct StoredAccount {
    std::string token;
    std::string email;
    std::optional<std::string> phone;
    std::string password;
    std::string mvid;
    std::optional<std::string> userLocal;
    std::optional<std::string> areaCode;
    std::optional<std::string> emailTips;
    std::optional<std::string> passwordTips;
    /// The address waiting for verification.
    std::optional<std::string> pendingEmail;

    bool operator==(const StoredAccount&) const = default;
};

/// A mail the server would have sent.
struct SentMail {
    enum class Kind { PasswordReset, Verification };
    Kind kind;
    std::string address;

    bool operator==(const SentMail&) const = default;
};

class AccountServer {
public:
    /// Opens (or creates) the accounts' tables in the database at `databasePath` (":memory:"
    /// for one of its own), adds the demo account, answers the account paths on `server` and
    /// makes each new account's token a user of `cycles`. Throws std::runtime_error naming the
    /// path when the database cannot be opened or set up.
    AccountServer(Server& server, CycleServer& cycles, const std::string& databasePath);
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    /// The account of that token, or none.
    std::optional<StoredAccount> account(std::string_view token) const;
    /// Adds an account (the token stays unknown to the cycle server unless it knows it).
    void addAccount(const StoredAccount& account);
    /// Every mail sent so far, oldest first.
    std::vector<SentMail> mails() const;
    /// The account of the token follows its verification mail: the address waiting becomes its
    /// e-mail. False when the token is unknown or no address waits.
    bool verifyPendingEmail(std::string_view token);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
