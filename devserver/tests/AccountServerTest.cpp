#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <httplib.h>

#include "Libs/Json/JsonParser.h"
#include "devserver/AccountServer.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"

using devserver::AccountServer;
using devserver::SentMail;
using devserver::StoredAccount;

namespace {

// The demo account's token and password digest as std::string, so they can sit in Params and Case
// fields and be compared with answers.
const std::string kToken(devserver::kDemoToken);
const std::string kDigest(devserver::kDemoPasswordDigest);

class AccountServerTest : public ::testing::Test {
protected:
    // The body of the answer to a POST of the fields.
    std::string post(std::string_view path, const httplib::Params& fields)
    {
        // A new client per call. A failed connection is recorded as a test failure and yields "",
        // so the caller's comparison fails rather than dereferencing an empty result. A non-200
        // status is flagged, but its body is still returned for the caller's own check.
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post(std::string(path), fields);
        if (!result) {
            ADD_FAILURE() << "no answer from " << path;
            return "";
        }
        EXPECT_EQ(result->status, 200) << result->body;
        return result->body;
    }
    ns::Value json(std::string_view path, const httplib::Params& fields)
    {
        JsonParser parser;
        return parser.objectWithString(post(path, fields));
    }
    std::string status(std::string_view path, const httplib::Params& fields)
    {
        // description() renders the status as text, so numeric codes compare as "0" or "20001" and
        // string ones as "success".
        return json(path, fields)["status"].description();
    }

    devserver::Server server;
    devserver::CycleServer cycles{server, ":memory:"};
    AccountServer accounts{server, cycles, ":memory:"};
};

} // namespace

TEST_F(AccountServerTest, the_demo_account_logs_in_by_email_or_phone)
{
    // The "email" field carries either an address or a phone number, and the password goes as its
    // digest. A wrong digest ("failed") is told apart from an unknown account ("non_exist"), and
    // an empty account counts as unknown.
    struct Case {
        const char* account;
        std::string password;
        const char* expected;
    } cases[] = {
        {"demo@pelloquin.com", kDigest, "{\"status\":\"success\",\"token\":\"demo-token\"}"},
        {"13800138000", kDigest, "{\"status\":\"success\",\"token\":\"demo-token\"}"},
        {"demo@pelloquin.com", "0123456789abcdef0123456789abcdef", "{\"status\":\"failed\"}"},
        {"nobody@pelloquin.com", kDigest, "{\"status\":\"non_exist\"}"},
        {"", "", "{\"status\":\"non_exist\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post(devserver::kLoginPath, {{"email", c.account}, {"password", c.password}}),
                  c.expected)
            << c.account;
}

TEST_F(AccountServerTest, checks_answer_a_bare_yes_only_for_free_values)
{
    // The check paths answer bare text, not JSON, and an empty address counts as taken.
    EXPECT_EQ(post(devserver::kCheckEmailPath, {{"email", "new@pelloquin.com"}}), "yes");
    EXPECT_EQ(post(devserver::kCheckEmailPath, {{"email", "demo@pelloquin.com"}}), "no");
    EXPECT_EQ(post(devserver::kCheckEmailPath, {{"email", ""}}), "no");
    EXPECT_EQ(post(devserver::kCheckPhonePath, {{"phone", "13900000000"}}), "yes");
    EXPECT_EQ(post(devserver::kCheckPhonePath, {{"phone", "13800138000"}}), "no");
}

TEST_F(AccountServerTest, a_new_account_gets_a_token_the_cycle_server_knows_and_no_twin)
{
    // A new account clashes on either field: the demo e-mail alone, or a fresh e-mail with the
    // demo phone.
    EXPECT_EQ(post(devserver::kAddUserPath, {{"email", "demo@pelloquin.com"}}),
              "{\"status\":\"duplicate\"}");
    EXPECT_EQ(post(devserver::kAddUserPath, {{"email", "x@y.cn"}, {"phone", "13800138000"}}),
              "{\"status\":\"duplicate\"}");

    ns::Value created = json(devserver::kAddUserPath, {{"email", "new@pelloquin.com"},
                                                       {"password", "abc"},
                                                       {"phone", ""},
                                                       {"user_local", "CN"},
                                                       {"area_code", "86"},
                                                       {"email_tips", ""}});
    ASSERT_EQ(created["status"].stringValue(), "success");
    const std::string token = created["token"].stringValue();
    auto stored = accounts.account(token);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->email, "new@pelloquin.com");
    EXPECT_EQ(stored->phone, std::nullopt) << "an empty phone is no phone";
    EXPECT_EQ(stored->password, "abc");
    EXPECT_EQ(stored->userLocal, "CN");
    EXPECT_EQ(stored->emailTips, "");
    EXPECT_EQ(stored->passwordTips, std::nullopt);
    EXPECT_EQ(stored->mvid.substr(0, 1), "M");
    // The cycle server's 10002 shows that the token minted at registration is known there too.
    EXPECT_EQ(post(devserver::kGetCurrentCyclePath, {{"token", token}}), "{\"status\":10002}")
        << "a user of the cycle server, without a period yet";

    // Without e-mail and phone (the questionnaire's registration) there is nothing to clash.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(status(devserver::kAddUserPath, {{"user_local", "CN"}}), "success");
}

TEST_F(AccountServerTest, user_info_gives_null_for_what_is_not_set)
{
    // An unknown token and a missing token both answer status 1.
    EXPECT_EQ(post(devserver::kGetUserInfoPath, {{"token", "nobody"}}), "{\"status\":1}");
    EXPECT_EQ(post(devserver::kGetUserInfoPath, {}), "{\"status\":1}");
    // StoredAccount is given token, email, phone, password and mvid, then five empty fields.
    // "bare" has no phone, so "phone" comes out null.
    accounts.addAccount(StoredAccount{"bare", "", std::nullopt, "", "M7", {}, {}, {}, {}, {}});
    EXPECT_EQ(post(devserver::kGetUserInfoPath, {{"token", "bare"}}),
              "{\"email\":\"\",\"mvid\":\"M7\",\"phone\":null,\"status\":0,"
              "\"uncertificate_email\":null}");

    // Changing the e-mail answers "0" yet only parks the address in uncertificate_email until
    // verifyPendingEmail moves it over.
    EXPECT_EQ(
        status(devserver::kModifyEmailPath, {{"token", "bare"}, {"email", "b@pelloquin.com"}}),
        "0");
    ns::Value info = json(devserver::kGetUserInfoPath, {{"token", "bare"}});
    EXPECT_EQ(info["email"].stringValue(), "") << "the new address waits for its verification";
    EXPECT_EQ(info["uncertificate_email"].stringValue(), "b@pelloquin.com");

    // The owner follows the mail: the address becomes the account's, and nothing waits.
    EXPECT_TRUE(accounts.verifyPendingEmail("bare"));
    info = json(devserver::kGetUserInfoPath, {{"token", "bare"}});
    EXPECT_EQ(info["email"].stringValue(), "b@pelloquin.com");
    EXPECT_TRUE(info["uncertificate_email"].isNil());
    EXPECT_FALSE(accounts.verifyPendingEmail("bare")) << "nothing waits any more";
    EXPECT_FALSE(accounts.verifyPendingEmail("nobody"));
}

TEST_F(AccountServerTest, changes_answer_the_codes_of_their_failures)
{
    // A second account holding the e-mail and phone that the cases below try to take, which draws
    // 20001 and 20003.
    accounts.addAccount(
        StoredAccount{"other", "o@pelloquin.com", "13900000000", "pw", "M8", {}, {}, {}, {}, {}});
    const httplib::Params demo{{"token", kToken}};
    // Adds the demo token to a case's fields; Params is a multimap, so emplace sets it beside the
    // others.
    auto with = [&](httplib::Params fields) {
        fields.emplace("token", kToken);
        return fields;
    };
    // The cases run in order on the one demo account, so each success changes what later cases and
    // the final checks see. The address ends as d2@..., the phone as 13700000000, the password as
    // "n", and user_local as "JP". The last case sends the token alone and gets 10001.
    struct Case {
        std::string_view path;
        httplib::Params fields;
        const char* status;
    } cases[] = {
        {devserver::kModifyEmailPath, with({{"email", "not an address"}}), "20002"},
        {devserver::kModifyEmailPath, with({{"email", "o@pelloquin.com"}}), "20001"},
        {devserver::kModifyEmailCleanPath, with({{"email", "o@pelloquin.com"}}), "20001"},
        {devserver::kModifyEmailCleanPath, with({{"email", "bad@"}}), "20002"},
        {devserver::kModifyEmailCleanPath, with({{"email", "d2@pelloquin.com"}}), "0"},
        {devserver::kModifyPhonePath, with({{"phone", "13900000000"}}), "20003"},
        {devserver::kModifyPhonePath, with({{"phone", "13700000000"}}), "0"},
        {devserver::kModifyPasswordPath, with({{"old_password", "x"}, {"new_password", "n"}}),
         "20005"},
        {devserver::kModifyPasswordPath, with({{"old_password", kDigest}, {"new_password", "n"}}),
         "0"},
        {devserver::kModifyUserInfoPath, with({{"email", "o@pelloquin.com"}}), "20001"},
        {devserver::kModifyUserInfoPath, with({{"phone", "13900000000"}}), "20003"},
        {devserver::kModifyUserInfoPath, with({{"email", ""}, {"user_local", "JP"}}), "0"},
        {devserver::kModifyPhonePath, demo, "10001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(c.path, c.fields), c.status) << c.path;

    // These values are left by the successful cases; the empty e-mail of the last user-info change
    // did not clear the address.
    auto stored = accounts.account(kToken);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->email, "d2@pelloquin.com") << "an empty e-mail leaves it as it was";
    EXPECT_EQ(stored->phone, "13700000000");
    EXPECT_EQ(stored->password, "n");
    EXPECT_EQ(stored->userLocal, "JP");
}

TEST_F(AccountServerTest, a_reset_mail_goes_only_to_a_known_address)
{
    // Only the known address gets "success" and a mail. An unknown one gets non_exist, and a
    // request without the field gets an empty object; neither adds to mails().
    EXPECT_EQ(post(devserver::kForgetPwdPath, {{"email", "demo@pelloquin.com"}}),
              "{\"status\":\"success\"}");
    EXPECT_EQ(post(devserver::kForgetPwdPath, {{"email", "nobody@pelloquin.com"}}),
              "{\"status\":\"non_exist\"}");
    EXPECT_EQ(post(devserver::kForgetPwdPath, {}), "{}");
    EXPECT_EQ(accounts.mails(),
              (std::vector<SentMail>{{SentMail::Kind::PasswordReset, "demo@pelloquin.com"}}));
}
