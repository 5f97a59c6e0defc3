#include "devserver/AccountServer.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "devserver/CycleServer.h"
#include "devserver/Database.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

// The label passed with every statement, transaction and database open.
constexpr std::string_view kWho = "account server";

// token is unique and identifies an account. email defaults to '' while phone may be NULL.
// pending_email holds an address until verifyPendingEmail moves it into email. account_mails
// records mails in place of sending them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    token TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    phone TEXT,
    password TEXT NOT NULL DEFAULT '',
    mvid TEXT NOT NULL DEFAULT '',
    user_local TEXT,
    area_code TEXT,
    email_tips TEXT,
    password_tips TEXT,
    pending_email TEXT
);
CREATE TABLE IF NOT EXISTS account_mails (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    address TEXT NOT NULL
);
)sql";

// Must match the column indices 0 to 9 in readAccount and the ten placeholders in insert; change
// all three together.
constexpr const char* kAccountColumns = "token, email, phone, password, mvid, user_local, "
                                        "area_code, email_tips, password_tips, pending_email";
// Account ids ("mvid") count from here, so that they never look like a status.
constexpr long long kFirstMvid = 10001;

// Stored in account_mails.kind; mails() maps "reset" to PasswordReset and any other kind to
// Verification.
constexpr const char* kResetMail = "reset";
constexpr const char* kVerificationMail = "verification";

// Login, CheckEmail, CheckPhone, AddUser and ForgetPwd are answered without a token; every other
// path needs one.
enum class AccountPath {
    Login,
    CheckEmail,
    CheckPhone,
    AddUser,
    ModifyUserInfo,
    ForgetPwd,
    GetUserInfo,
    ModifyEmail,
    ModifyEmailClean,
    ModifyPassword,
    ModifyPhone,
};

// An answer that stops a request early.
struct Refusal {
    // Refusal does not derive from std::exception, so answer's first catch takes it before the 500
    // handler.
    nlohmann::json reply;
};

Refusal statusRefusal(int status)
{
    return Refusal{{{"status", status}}};
}

Refusal missing(std::string_view field)
{
    // For example: {"status": kCycleStatusBadField, "message": "email is missing"}.
    return Refusal{
        {{"status", kCycleStatusBadField}, {"message", std::string(field) + " is missing"}}};
}

std::string requiredField(const LoggedRequest& request, std::string_view name)
{
    // A missing field throws; a field that is present but empty comes back as "".
    auto value = request.formField(name);
    if (!value)
        throw missing(name);
    return *value;
}

// Reads like an address: no blanks, something, one "@", then a domain with a dot inside it.
bool looksLikeEmail(const std::string& text)
{
    // Rejects a leading '@', a missing or second '@', and any blank or line break.
    const size_t at = text.find('@');
    if (at == 0 || at == std::string::npos || text.find('@', at + 1) != std::string::npos ||
        text.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    const size_t dot = text.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < text.size();
}

std::string newToken()
{
    static std::mutex mutex;
    // One generator for all threads, seeded once and guarded by its own mutex.
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[40];
    // "acct-", then 16 and 8 hex digits: 29 characters, which fits the 40-byte buffer.
    std::snprintf(text, sizeof text, "acct-%016llx%08llx",
                  static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator() & 0xffffffffu));
    return text;
}

nlohmann::json textOrNull(const std::optional<std::string>& text)
{
    // An absent value is sent as JSON null, not as an empty string.
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

StoredAccount readAccount(const Statement& query)
{
    // Indices follow kAccountColumns.
    return StoredAccount{query.text(0),         query.text(1),         query.optionalText(2),
                         query.text(3),         query.text(4),         query.optionalText(5),
                         query.optionalText(6), query.optionalText(7), query.optionalText(8),
                         query.optionalText(9)};
}

} // namespace

struct AccountServer::State {
    // The server's handlers run on its threads; one connection, used under this lock.
    std::mutex mutex;
    DatabaseHandle database;
    CycleServer* cycles = nullptr;

    sqlite3* db() const { return database.get(); }

    // The condition is spliced into the SQL while the value is bound as ?1, so login can use ?1
    // twice; LIMIT 1 takes the first match.
    std::optional<StoredAccount> accountWhere(const char* condition, std::string_view value)
    {
        Statement query(db(),
                        std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE " +
                            condition + " LIMIT 1",
                        kWho);
        query.bind(1, value);
        if (!query.step())
            return std::nullopt;
        return readAccount(query);
    }

    std::optional<StoredAccount> byToken(std::string_view token)
    {
        return accountWhere("token = ?1", token);
    }

    // Whether another account than `token` has the value in the column ("email", "phone"); an
    // empty value is never free.
    bool taken(const char* column, const std::string& value, std::string_view token = {})
    {
        // Because an empty value counts as taken, a check route with the field missing or empty
        // answers "no".
        if (value.empty())
            return true;
        Statement query(
            db(), std::string("SELECT 1 FROM accounts WHERE ") + column + " = ?1 AND token <> ?2",
            kWho);
        // With the default empty token, "token <> ''" matches every account, so the check routes
        // test against all accounts.
        query.bind(1, value).bind(2, token);
        return query.step();
    }

    void insert(const StoredAccount& account)
    {
        Statement write(db(),
                        std::string("INSERT INTO accounts (") + kAccountColumns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        kWho);
        write.bind(1, account.token)
            .bind(2, account.email)
            .bindText(3, account.phone)
            .bind(4, account.password)
            .bind(5, account.mvid)
            .bindText(6, account.userLocal)
            .bindText(7, account.areaCode)
            .bindText(8, account.emailTips)
            .bindText(9, account.passwordTips)
            .bindText(10, account.pendingEmail)
            .step();
        // An empty mvid is numbered from the row id: id 1 gives 'M' || (1 + 10000), that is
        // "M10001".
        if (account.mvid.empty()) {
            Statement number(db(), "UPDATE accounts SET mvid = 'M' || (id + ?1) WHERE token = ?2",
                             kWho);
            number.bind(1, kFirstMvid - 1).bind(2, account.token).step();
        }
    }

    void set(std::string_view token, const char* column, const std::optional<std::string>& value)
    {
        Statement update(
            db(), std::string("UPDATE accounts SET ") + column + " = ? WHERE token = ?", kWho);
        // verifyPendingEmail passes nullopt here to clear pending_email.
        update.bindText(1, value).bind(2, token).step();
    }

    void logMail(const char* kind, const std::string& address)
    {
        Statement write(db(), "INSERT INTO account_mails (kind, address) VALUES (?, ?)", kWho);
        write.bind(1, kind).bind(2, address).step();
    }

    std::vector<SentMail> mails()
    {
        // Ordered by id, oldest mail first.
        Statement query(db(), "SELECT kind, address FROM account_mails ORDER BY id", kWho);
        std::vector<SentMail> found;
        while (query.step()) {
            found.push_back(SentMail{query.text(0) == kResetMail ? SentMail::Kind::PasswordReset
                                                                 : SentMail::Kind::Verification,
                                     query.text(1)});
        }
        return found;
    }

    Reply answer(const LoggedRequest& request, AccountPath path)
    {
        try {
            std::optional<std::string> newUser;
            Reply reply;
            {
                std::lock_guard lock(mutex);
                // newUser is set only when AddUser succeeds.
                reply = answerLocked(request, path, newUser);
            }
            // The cycle server takes its own lock; a new account's token becomes its user.
            if (newUser)
                cycles->addUser(*newUser);
            return reply;
        } catch (const Refusal& refusal) {
            return Reply::json(refusal.reply.dump());
        } catch (const std::exception& error) {
            return Reply::text(std::string(error.what()) + "\n", 500);
        }
    }

    Reply answerLocked(const LoggedRequest& request, AccountPath path,
                       std::optional<std::string>& newUser)
    {
        switch (path) {
        case AccountPath::Login: return Reply::json(login(request).dump());
        case AccountPath::CheckEmail:
            // "no" when taken and "yes" when free.
            return Reply::text(taken("email", request.formField("email").value_or("")) ? "no"
                                                                                       : "yes");
        case AccountPath::CheckPhone:
            return Reply::text(taken("phone", request.formField("phone").value_or("")) ? "no"
                                                                                       : "yes");
        case AccountPath::AddUser: return Reply::json(addUser(request, newUser).dump());
        case AccountPath::ForgetPwd: return Reply::json(forgetPwd(request).dump());
        default: break;
        }
        // A missing or unknown token answers kCycleStatusNotLoggedIn and changes nothing.
        auto token = request.formField("token");
        std::optional<StoredAccount> account = token ? byToken(*token) : std::nullopt;
        if (!account)
            return Reply::json(nlohmann::json{{"status", kCycleStatusNotLoggedIn}}.dump());
        return Reply::json(changeAccount(request, path, *account).dump());
    }

    nlohmann::json login(const LoggedRequest& request)
    {
        // The "email" field is required, and it also carries a phone number, since the lookup
        // matches either column.
        const std::string name = requiredField(request, "email");
        const std::string password = request.formField("password").value_or("");
        // An empty name is not looked up, because accounts keep email '' by default and would
        // match it.
        auto account = name.empty() ? std::nullopt : accountWhere("email = ?1 OR phone = ?1", name);
        if (!account)
            return {{"status", "non_exist"}};
        // Compared as stored, with no transformation.
        if (account->password != password)
            return {{"status", "failed"}};
        return {{"status", "success"}, {"token", account->token}};
    }

    nlohmann::json addUser(const LoggedRequest& request, std::optional<std::string>& newUser)
    {
        StoredAccount account;
        account.email = request.formField("email").value_or("");
        std::string phone = request.formField("phone").value_or("");
        // Empty fields skip the check, because taken would report them as taken.
        if ((!account.email.empty() && taken("email", account.email)) ||
            (!phone.empty() && taken("phone", phone)))
            return {{"status", "duplicate"}};
        // The insert and the mvid numbering commit together.
        Transaction transaction(db(), kWho);
        account.token = newToken();
        // An empty phone stays absent, so the column is left NULL rather than ''.
        if (!phone.empty())
            account.phone = phone;
        account.password = request.formField("password").value_or("");
        account.userLocal = request.formField("user_local");
        account.areaCode = request.formField("area_code");
        account.emailTips = request.formField("email_tips");
        account.passwordTips = request.formField("password_tips");
        insert(account);
        transaction.commit();
        // Set after the commit, so only a stored account reaches the cycle server.
        newUser = account.token;
        return {{"status", "success"}, {"token", account.token}};
    }

    nlohmann::json forgetPwd(const LoggedRequest& request)
    {
        auto email = request.formField("email");
        // With no email field the reply is an empty object with no status; an empty or unknown
        // address gets non_exist.
        if (!email)
            return nlohmann::json::object();
        if (email->empty() || !accountWhere("email = ?1", *email))
            return {{"status", "non_exist"}};
        // Logged in place of being sent; tests read it through mails().
        logMail(kResetMail, *email);
        return {{"status", "success"}};
    }

    nlohmann::json changeAccount(const LoggedRequest& request, AccountPath path,
                                 const StoredAccount& account)
    {
        const std::string& token = account.token;
        const nlohmann::json done{{"status", kStatusSuccess}};
        switch (path) {
        case AccountPath::GetUserInfo:
            // A phone or pending address that is absent comes out as null.
            return {{"status", kStatusSuccess},
                    {"email", account.email},
                    {"phone", textOrNull(account.phone)},
                    {"mvid", account.mvid},
                    {"uncertificate_email", textOrNull(account.pendingEmail)}};
        case AccountPath::ModifyUserInfo: return modifyUserInfo(request, token);
        case AccountPath::ModifyEmail:
        // ModifyEmailClean writes the address at once. ModifyEmail stores it as pending and logs a
        // verification mail, so email changes only after verifyPendingEmail.
        case AccountPath::ModifyEmailClean: {
            const std::string email = requiredField(request, "email");
            if (!looksLikeEmail(email))
                throw statusRefusal(kAccountStatusBadEmail);
            // Passing the token excludes the caller's own account, so submitting their current
            // address passes.
            if (taken("email", email, token))
                throw statusRefusal(kAccountStatusEmailTaken);
            if (path == AccountPath::ModifyEmailClean) {
                set(token, "email", email);
            } else {
                set(token, "pending_email", email);
                logMail(kVerificationMail, email);
            }
            return done;
        }
        case AccountPath::ModifyPassword:
            // old_password is checked before new_password is read, so a wrong old password refuses
            // even when the new one is missing.
            if (requiredField(request, "old_password") != account.password)
                throw statusRefusal(kAccountStatusWrongPassword);
            set(token, "password", requiredField(request, "new_password"));
            return done;
        case AccountPath::ModifyPhone: {
            const std::string phone = requiredField(request, "phone");
            if (taken("phone", phone, token))
                throw statusRefusal(kAccountStatusPhoneTaken);
            set(token, "phone", phone);
            return done;
        }
        default: break;
        }
        // Reached only for a path that has no case above.
        throw std::logic_error("account server: no handler for the path");
    }

    nlohmann::json modifyUserInfo(const LoggedRequest& request, const std::string& token)
    {
        const std::string email = request.formField("email").value_or("");
        const std::string phone = request.formField("phone").value_or("");
        // Both checks run before the transaction, so a refusal writes nothing.
        if (!email.empty() && taken("email", email, token))
            throw statusRefusal(kAccountStatusEmailTaken);
        if (!phone.empty() && taken("phone", phone, token))
            throw statusRefusal(kAccountStatusPhoneTaken);
        Transaction transaction(db(), kWho);
        // Empty values are skipped for these three columns; for the four below, a value that is
        // present but empty is written as "".
        for (const char* column : {"email", "phone", "password"}) {
            auto value = request.formField(column);
            if (value && !value->empty())
                set(token, column, value);
        }
        for (const char* column : {"user_local", "area_code", "email_tips", "password_tips"}) {
            if (auto value = request.formField(column))
                set(token, column, value);
        }
        transaction.commit();
        return {{"status", kStatusSuccess}};
    }
};

AccountServer::AccountServer(Server& server, CycleServer& cycles, const std::string& databasePath)
    : m_state(std::make_shared<State>())
{
    m_state->database = openDatabase(databasePath, kSchema, kWho);
    m_state->cycles = &cycles;
    // Added only when missing, so reopening an existing database file keeps a single demo account;
    // its empty mvid gets numbered on insert.
    if (!account(kDemoToken)) {
        addAccount(StoredAccount{std::string(kDemoToken), std::string(kDemoEmail),
                                 std::string(kDemoPhone), std::string(kDemoPasswordDigest), "",
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt});
    }

    // Routes hold a weak reference, so they never keep the state alive after the AccountServer is
    // destroyed.
    std::weak_ptr<State> weakState = m_state;
    for (auto [routePath, kind] : {std::pair{kLoginPath, AccountPath::Login},
                                   std::pair{kCheckEmailPath, AccountPath::CheckEmail},
                                   std::pair{kCheckPhonePath, AccountPath::CheckPhone},
                                   std::pair{kAddUserPath, AccountPath::AddUser},
                                   std::pair{kModifyUserInfoPath, AccountPath::ModifyUserInfo},
                                   std::pair{kForgetPwdPath, AccountPath::ForgetPwd},
                                   std::pair{kGetUserInfoPath, AccountPath::GetUserInfo},
                                   std::pair{kModifyEmailPath, AccountPath::ModifyEmail},
                                   std::pair{kModifyEmailCleanPath, AccountPath::ModifyEmailClean},
                                   std::pair{kModifyPasswordPath, AccountPath::ModifyPassword},
                                   std::pair{kModifyPhonePath, AccountPath::ModifyPhone}}) {
        server.handle(std::string(routePath),
                      [weakState, kind = kind](const LoggedRequest& request) {
                          auto state = weakState.lock();
                          if (!state)
                              return Reply::text("The account server has stopped.\n", 503);
                          return state->answer(request, kind);
                      });
    }
}

AccountServer::~AccountServer() = default;

std::optional<StoredAccount> AccountServer::account(std::string_view token) const
{
    // Public methods take the same mutex as the request handlers.
    std::lock_guard lock(m_state->mutex);
    return m_state->byToken(token);
}

void AccountServer::addAccount(const StoredAccount& account)
{
    std::lock_guard lock(m_state->mutex);
    m_state->insert(account);
}

bool AccountServer::verifyPendingEmail(std::string_view token)
{
    std::lock_guard lock(m_state->mutex);
    auto found = m_state->byToken(token);
    // Answers false for an unknown token or when no address is pending.
    if (!found || !found->pendingEmail)
        return false;
    Transaction transaction(m_state->db(), kWho);
    // Moving the address and clearing pending_email commit as one transaction.
    m_state->set(token, "email", found->pendingEmail);
    m_state->set(token, "pending_email", std::nullopt);
    transaction.commit();
    return true;
}

std::vector<SentMail> AccountServer::mails() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->mails();
}

} // namespace devserver
