/*
 * Checks how account reply bodies turn into verdicts. Each case feeds raw text through body, which
 * wraps it as bytes the way the HTTP client hands it over, and through reply, which runs
 * account::parseReply on those bytes. The parsed value then goes to one judge (judgeLogin,
 * judgeAddUser, judgeForgetPwd or numericStatus), and the test compares the verdict's fields.
 * isFree is fed the unparsed body, both as bytes and as a string, because it looks at the raw
 * text. Every expectation streams the body, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "account/AccountReplies.h"
#include "foundation/Data.h"

using Login = account::LoginVerdict::Result;
using AddUser = account::AddUserVerdict::Result;
using account::ForgetPwdResult;

namespace {

// A reply body as the HTTP client hands it over: bytes.
ns::Value body(std::string_view text)
{
    return ns::Value(ns::Data::fromString(text));
}

ns::Value reply(std::string_view text)
{
    // parseReply is given HTML, plain words and empty text too. The tables show such bodies ending
    // in an Unreadable, Failed or NetworkFailure result, not an error.
    return account::parseReply(body(text));
}

} // namespace

TEST(AccountReplies, the_login_needs_a_token_besides_a_status_that_is_no_refusal)
{
    // A login needs a token that is a non-blank string. With one, status "ok", "success" or no
    // status at all gives LoggedIn. "failed" gives WrongPassword and drops even a present token,
    // and "non_exist" gives NoSuchAccount. A missing, empty, blank or numeric token gives
    // Unreadable, as does an empty object or a non-JSON body.
    struct Case {
        const char* body;
        Login result;
        const char* token;
    } cases[] = {
        {R"({"status":"ok","token":"T"})", Login::LoggedIn, "T"},
        {R"({"status":"success","token":"T"})", Login::LoggedIn, "T"},
        {R"({"token":"T"})", Login::LoggedIn, "T"},
        {R"({"status":"failed","token":"T"})", Login::WrongPassword, ""},
        {R"({"status":"non_exist"})", Login::NoSuchAccount, ""},
        {R"({"status":"ok"})", Login::Unreadable, ""},
        {R"({"status":"ok","token":""})", Login::Unreadable, ""},
        {R"({"status":"ok","token":"  "})", Login::Unreadable, ""},
        {R"({"status":"ok","token":12})", Login::Unreadable, ""},
        {"{}", Login::Unreadable, ""},
        {"<html><body>502 Bad Gateway</body></html>", Login::Unreadable, ""},
        {"", Login::Unreadable, ""},
    };
    for (const Case& c : cases) {
        const account::LoginVerdict verdict = account::judgeLogin(reply(c.body));
        EXPECT_EQ(verdict.result, c.result) << c.body;
        EXPECT_EQ(verdict.token, c.token) << c.body;
    }
}

TEST(AccountReplies, statuses_in_words_are_compared_literally)
{
    // Only the exact word "success" creates, with or without a token; the token stays nullopt when
    // it is absent. "Success" and the number 0 both give Failed, so words are neither case-folded
    // nor mapped from numbers.
    struct AddUserCase {
        const char* body;
        AddUser result;
        std::optional<std::string> token;
    } addUser[] = {
        {R"({"status":"success","token":"T"})", AddUser::Created, "T"},
        {R"({"status":"success"})", AddUser::Created, std::nullopt},
        {R"({"status":"duplicate"})", AddUser::Duplicate, std::nullopt},
        {R"({"status":0,"token":"T"})", AddUser::Failed, std::nullopt},
        {R"({"status":"Success","token":"T"})", AddUser::Failed, std::nullopt},
        {"not json", AddUser::Failed, std::nullopt},
    };
    for (const AddUserCase& c : addUser) {
        const account::AddUserVerdict verdict = account::judgeAddUser(reply(c.body));
        EXPECT_EQ(verdict.result, c.result) << c.body;
        EXPECT_EQ(verdict.token, c.token) << c.body;
    }

    // An empty object and HTML both count as a network failure. An object that has other keys, or
    // a numeric status, is Ignored instead.
    struct ForgetCase {
        const char* body;
        ForgetPwdResult result;
    } forget[] = {
        {R"({"status":"success"})", ForgetPwdResult::Sent},
        {R"({"status":"non_exist"})", ForgetPwdResult::NoSuchAccount},
        {"{}", ForgetPwdResult::NetworkFailure},
        {"<html></html>", ForgetPwdResult::NetworkFailure},
        {R"({"status":0})", ForgetPwdResult::Ignored},
        {R"({"message":"later"})", ForgetPwdResult::Ignored},
    };
    for (const ForgetCase& c : forget)
        EXPECT_EQ(account::judgeForgetPwd(reply(c.body)), c.result) << c.body;
}

TEST(AccountReplies, numeric_statuses_succeed_at_zero_and_from_21000_and_keep_their_code)
{
    // Status 0 succeeds, and so do codes from 21000 up (21006 does). 20001 and 20005 fail but keep
    // their code, which equals kStatusEmailTaken and kStatusWrongPassword. The string "0" is read
    // as the number 0. A body without a status gives nullopt.
    struct Case {
        const char* body;
        bool succeeded;
        std::optional<int64_t> status;
    } cases[] = {
        {R"({"status":0})", true, 0},
        {R"({"status":21006})", true, 21006},
        {R"({"status":"0"})", true, 0},
        {R"({"status":20001})", false, account::kStatusEmailTaken},
        {R"({"status":20005})", false, account::kStatusWrongPassword},
        {R"({"status":1})", false, 1},
        {"{}", false, std::nullopt},
        {"yes", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const account::NumericVerdict verdict = account::numericStatus(reply(c.body));
        EXPECT_EQ(verdict.succeeded, c.succeeded) << c.body;
        EXPECT_EQ(verdict.status, c.status) << c.body;
    }
}

TEST(AccountReplies, only_a_bare_yes_means_free)
{
    // Only the exact three-letter body "yes" counts as free. A changed case, added whitespace or
    // newline, JSON quotes or a JSON wrapper all give false.
    struct Case {
        const char* body;
        bool free;
    } cases[] = {
        {"yes", true}, {"Yes", false}, {"yes\n", false},   {" yes", false},
        {"", false},   {"no", false},  {"\"yes\"", false}, {R"({"status":"yes"})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(account::isFree(body(c.body)), c.free) << c.body;
        EXPECT_EQ(account::isFree(ns::Value(std::string(c.body))), c.free) << c.body;
    }
    // An absent Value is not free either.
    EXPECT_FALSE(account::isFree(ns::Value()));
}
