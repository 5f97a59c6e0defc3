/*
 * Checks the account request builders and the stored password digest against the local server that
 * accounttest::AccountFixture provides as pointed. sendAndLog sends one request, spins the main
 * loop until either callback fires, and then returns the last request the server logged for that
 * path. The table pairs each builder with its expected path and form fields; a nullopt value means
 * the field must not be sent at all. Settings and user defaults are seeded before the table is
 * built because addUserFromDefaults and modifyUserInfo read them, and every request must carry the
 * token stored in BrimolaToken.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account/AccountDefaults.h"
#include "account/AccountRequests.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Date.h"
#include "support/AccountTesting.h"
#include "testmain/Testing.h"

using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// What a field of a logged request must be: sent with this value, or not sent at all.
struct Field {
    // The form field's name as the server logged it.
    const char* name;
    // nullopt asserts that the field is absent. An empty string asserts that it was sent, empty.
    std::optional<std::string> value;
};

class AccountRequestsTest : public accounttest::AccountFixture {
protected:
    // Sends the request and answers it as the stand-in logged it.
    devserver::LoggedRequest sendAndLog(const account::Request& request)
    {
        // Either callback sets this, so the loop ends on an error as well as on success. The error
        // callback records a test failure instead of leaving the wait to run out.
        bool answered = false;
        account::send(
            request, [&](const ns::Value&) { answered = true; },
            [&](const ns::Error& error) {
                ADD_FAILURE() << error.localizedDescription();
                answered = true;
            });
        // If the loop stops without an answer, the expectation fails and the last logged request
        // is still returned for the field checks.
        EXPECT_TRUE(runMainLoopUntil([&] { return answered; }));
        return lastRequest(pointed.server(), request.path);
    }
};

// The digest that storeNewPassword("secret") must leave in defaults, and that the requests built
// from defaults must send as the password.
const std::string kSecretDigest = zol::toMD5("secret");

} // namespace

TEST_F(AccountRequestsTest, each_request_sends_its_fields_encoded_and_leaves_out_what_is_absent)
{
    // The token is sent with every request. A birthday of 1990-02-03 must be sent as birthyear
    // "1990", birthmonth "2" and birthday "3", without leading zeros.
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    auto birthday = BirthdaySave::getFromSystem();
    birthday.setValue(*zol::toDateWithFormat("1990-02-03", "yyyy-MM-dd"));
    birthday.saveToSystem();
    GenderSave::getFromSystem().setValueAndSave("女");
    // What a registration screen left: no "new_email", no "user_local", a password digest.
    Utility::setUD(account::kNewPhoneKey, "13912345678");
    account::storeNewPassword("secret");
    Utility::setUD(account::kAreaCodeKey, "86");
    Utility::setUD(account::kEmailTipsKey, "");

    // The e-mail and phone have surrounding spaces: addUser must trim them and must send the
    // password only as its MD5 digest.
    const account::NewAccount form{" new@pelloquin.com ", "pw", " 13900000001 ", "CN", "86", "",
                                   "与Gmail相同"};
    // The questionnaire gives no e-mail, password or phone, so addUser must leave those fields out
    // entirely rather than send them empty.
    const account::NewAccount questionnaire{
        std::nullopt, std::nullopt, std::nullopt, "CN", "86", "", ""};
    // The builders differ in trimming. checkEmail, checkPhone, forgetPwd, modifyEmail and addUser
    // trim; login, modifyEmailClean and modifyPhone send the text as given. checkEmailOrPhone
    // picks the phone check whenever the phone is non-empty and puts the chosen value in both the
    // email and the phone field. addUserFromDefaults sends an empty area_code although
    // kAreaCodeKey holds "86". modifyUserInfo sends "86" and omits user_local, password_tips and
    // birthyear.
    struct Case {
        const char* what;
        account::Request request;
        const char* path;
        std::vector<Field> fields;
    } cases[] = {
        {"login",
         account::login(" demo@pelloquin.com", "demo1234"),
         "/user_register/login/",
         {{"email", " demo@pelloquin.com"}, {"password", zol::toMD5("demo1234")}}},
        {"check_email",
         account::checkEmail(" a@b.cn\n"),
         "/user_register/check_email/",
         {{"email", "a@b.cn"}, {"phone", std::nullopt}}},
        {"check_phone",
         account::checkPhone(" 139 "),
         "/user_register/check_phone/",
         {{"phone", "139"}, {"email", std::nullopt}}},
        {"one check, e-mail",
         account::checkEmailOrPhone("a@b.cn", ""),
         "/user_register/check_email/",
         {{"email", "a@b.cn"}, {"phone", "a@b.cn"}}},
        {"one check, phone",
         account::checkEmailOrPhone("a@b.cn", "139"),
         "/user_register/check_phone/",
         {{"email", "139"}, {"phone", "139"}}},
        {"add_user from the form",
         account::addUser(form),
         "/user_register/add_user/",
         {{"email", "new@pelloquin.com"},
          {"password", zol::toMD5("pw")},
          {"phone", "13900000001"},
          {"birthyear", "1990"},
          {"birthmonth", "2"},
          {"birthday", "3"},
          {"gender", "女"},
          {"user_local", "CN"},
          {"area_code", "86"},
          {"password_tips", ""},
          {"email_tips", "与Gmail相同"}}},
        {"add_user from the questionnaire",
         account::addUser(questionnaire),
         "/user_register/add_user/",
         {{"email", std::nullopt},
          {"password", std::nullopt},
          {"phone", std::nullopt},
          {"user_local", "CN"}}},
        {"add_user from the defaults",
         account::addUserFromDefaults(),
         "/user_register/add_user/",
         {{"email", ""},
          {"password", kSecretDigest},
          {"phone", "13912345678"},
          {"birthyear", "1990"},
          {"gender", "女"},
          {"user_local", ""},
          {"area_code", ""},
          {"password_tips", ""},
          {"email_tips", ""}}},
        {"modify_userinfo",
         account::modifyUserInfo(),
         "/user_register/modify_userinfo/",
         {{"email", ""},
          {"password", kSecretDigest},
          {"phone", "13912345678"},
          {"user_local", std::nullopt},
          {"area_code", "86"},
          {"email_tips", ""},
          {"password_tips", std::nullopt},
          {"birthyear", std::nullopt}}},
        {"forget_pwd",
         account::forgetPwd(" demo@pelloquin.com "),
         "/user_register/forget_pwd/",
         {{"email", "demo@pelloquin.com"}}},
        {"get_user_info",
         account::getUserInfo(),
         "/user_register/get_user_info/",
         {{"email", std::nullopt}}},
        {"modify_email",
         account::modifyEmail(" b@pelloquin.com "),
         "/user_register/modify_email/",
         {{"email", "b@pelloquin.com"}}},
        {"modify_email_clean",
         account::modifyEmailClean(" c@pelloquin.com"),
         "/user_register/modify_email_clean/",
         {{"email", " c@pelloquin.com"}}},
        {"modify_password",
         account::modifyPassword("demo1234", "new"),
         "/user_register/modify_password/",
         {{"old_password", zol::toMD5("demo1234")}, {"new_password", zol::toMD5("new")}}},
        {"modify_phone",
         account::modifyPhone(" 137"),
         "/user_register/modify_phone/",
         {{"phone", " 137"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.request.path, c.path);
        // Only login uses the default timeout; every other builder must use the timed transport.
        EXPECT_EQ(c.request.transport, std::string(c.what) == "login"
                                           ? account::Transport::DefaultTimeout
                                           : account::Transport::Timed);
        const devserver::LoggedRequest logged = sendAndLog(c.request);
        EXPECT_EQ(logged.method, "POST");
        // Both sides are optionals, so a nullopt expectation fails if the field was sent, even
        // empty.
        for (const Field& field : c.fields)
            EXPECT_EQ(logged.formField(field.name), field.value) << field.name;
        // Every request carries the common parameters, the account's token among them.
        EXPECT_EQ(logged.formField("token"), std::string(devserver::kDemoToken));
        // Only the presence of these parameters is checked, since their values depend on the
        // device.
        for (const char* common : {"open_udid", "app_type", "version", "language", "time_zone"})
            EXPECT_TRUE(logged.formField(common)) << common;
    }
}

TEST_F(AccountRequestsTest, a_password_is_stored_for_the_service_only_as_its_digest)
{
    // An empty typed password is still stored as a digest string, not skipped. Only nullopt leaves
    // no value.
    struct Case {
        std::optional<std::string_view> typed;
        ns::Value stored;
    } cases[] = {
        {"secret", ns::Value(kSecretDigest)},
        {"", ns::Value("d41d8cd98f00b204e9800998ecf8427e")},
        {std::nullopt, ns::Value()},
    };
    for (const Case& c : cases) {
        // The cases share one key and run in order, so the nullopt case shows that the call
        // removes the digest stored by the case before it.
        account::storeNewPassword(c.typed);
        EXPECT_EQ(Utility::getUD(account::kNewPasswordKey), c.stored);
    }
}
