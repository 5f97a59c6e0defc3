/*
 * Exercises LoginRegisterService against the fixture's fake server, with a Recorder as its
 * delegate. run() calls one service operation through a member pointer and spins the main loop
 * until the Recorder has logged at least one more outcome. Each operation therefore has to end in
 * a succeed or failed call, or the wait fails. Tests first store the token, device id, e-mail or
 * cycle record they need, then read back what the server received and what was stored. The
 * wrong-date case ends in an alert and leaves the Recorder untouched, so it waits on the alert
 * list instead of using run().
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountDefaults.h"
#include "account/LoginRegisterService.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/UploadMenstruationService.h"
#include "core/Utility.h"
#include "support/AccountTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"

using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// The password field expected when the stored password was typed empty: a value is still sent,
// unlike the never-typed case, which sends an empty field.
constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

// What the service told its screen ("succeed", "failed"), with the stored cycle status seen at
// the moment of success.
class Recorder : public LoginRegisterServiceDelegate {
public:
    void requestRegisterSucceed() override
    {
        calls.push_back("succeed");
        auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        // Takes the stored record at the moment of success, so a test can prove the server's reply
        // was saved before the delegate heard; with no record, the status is nullopt.
        statusAtSuccess = record ? record->status() : std::nullopt;
    }
    void requestFailed() override { calls.push_back("failed"); }

    std::vector<std::string> calls;
    MenstruationObject::Number statusAtSuccess;
};

class LoginRegisterServiceTest : public accounttest::AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Built after the base SetUp, with the fixture's recorder as its delegate.
        service = LoginRegisterService::initWithDelegate(recorder);
    }

    // Runs the operation and waits for its outcome.
    void run(void (LoginRegisterService::*operation)())
    {
        // Counting from the size before the call lets run() be used many times in one test; the
        // ASSERT fails if the loop gives up before a new outcome arrives.
        const size_t before = recorder->calls.size();
        ((*service).*operation)();
        ASSERT_TRUE(runMainLoopUntil([&] { return recorder->calls.size() > before; }));
    }

    std::string lastCall() const { return recorder->calls.back(); }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<LoginRegisterService> service;
};

void storeRecord(int64_t status)
{
    auto record = std::make_shared<MenstruationObject>();
    // Starts three days before today's midnight, with 5 days of bleeding in a 28-day cycle; the
    // upload test checks that the server's period keeps the 5 and the 28.
    record->setStartDate(zol::dateByAddingDay(zol::todayMidnight(), -3));
    record->setBloodDuration(5);
    record->setCycle(28);
    record->setState(0);
    record->setStatus(status);
    record->persistence();
}

} // namespace

TEST_F(LoginRegisterServiceTest, the_stored_password_digest_is_sent_as_it_is)
{
    // A stored token and device id 9001 let the modify call go ahead; the last check proves no
    // device id is then asked for.
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    DeviceServerId::getFromSystem().setValueAndSave("9001");
    // A typed "secret" must go out as toMD5("secret"), an empty typed password as kEmptyDigest,
    // and a password never stored (nullopt) as an empty field.
    struct Case {
        std::optional<std::string_view> typed;
        std::string sent;
    } cases[] = {
        {"secret", zol::toMD5("secret")},
        {"", kEmptyDigest},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        account::storeNewPassword(c.typed);
        run(&LoginRegisterService::requestModifyUserInfo);
        EXPECT_EQ(
            lastRequest(pointed.server(), devserver::kModifyUserInfoPath).formField("password"),
            c.sent);
        EXPECT_EQ(lastCall(), "succeed");

        Utility::setUD(account::kNewEmailKey, "new" + c.sent + "@pelloquin.com");
        run(&LoginRegisterService::requestRegisterUser);
        EXPECT_EQ(lastRequest(pointed.server(), devserver::kAddUserPath).formField("password"),
                  c.sent);
        EXPECT_EQ(lastCall(), "succeed");
        // The account is looked up by the token now stored, which proves the add-user reply's
        // token replaced the demo token.
        auto created = accounts.account(*BrimolaToken::getFromSystem().value());
        ASSERT_TRUE(created) << "the reply's token was stored";
        EXPECT_EQ(created->password, c.sent);
    }
    EXPECT_TRUE(pointed.server().requests(devserver::kGetDeviceIdPath).empty())
        << "a stored device id is not asked for again";
}

TEST_F(LoginRegisterServiceTest, a_new_account_asks_for_the_device_id_without_a_position)
{
    Utility::setUD(account::kNewEmailKey, "fresh@pelloquin.com");
    run(&LoginRegisterService::requestRegisterUser);
    EXPECT_EQ(lastCall(), "succeed");
    const auto request = lastRequest(pointed.server(), devserver::kGetDeviceIdPath);
    // With no position, zero latitude and longitude are sent, signed and with seven decimals.
    EXPECT_EQ(request.formField("latitude"), "+0.0000000");
    EXPECT_EQ(request.formField("longitude"), "+0.0000000");
    EXPECT_EQ(request.formField("token"), BrimolaToken::getFromSystem().value())
        << "the new token was stored before";
    EXPECT_TRUE(zol::present(DeviceServerId::getFromSystem().value()));

    // The same address again is taken: no new token.
    const auto token = BrimolaToken::getFromSystem().value();
    // A second registration with the same address must fail and leave the earlier token in place.
    run(&LoginRegisterService::requestRegisterUser);
    EXPECT_EQ(lastCall(), "failed");
    EXPECT_EQ(BrimolaToken::getFromSystem().value(), token);
}

TEST_F(LoginRegisterServiceTest, refusals_and_transport_failures_end_in_requestFailed)
{
    // Logged out, the account cannot be completed.
    run(&LoginRegisterService::requestModifyUserInfo);
    EXPECT_EQ(lastCall(), "failed");
    // A device id the server refuses ends the wait too.
    pointed.server().reply(std::string(devserver::kGetDeviceIdPath),
                           devserver::Reply::json(R"({"status":10001})"));
    // The account is created before the device-id request is refused, so the outcome is failed
    // while the new token stays stored.
    run(&LoginRegisterService::requestRegisterUser);
    EXPECT_EQ(lastCall(), "failed");
    EXPECT_TRUE(BrimolaToken::getFromSystem().value()) << "the new account's token stays";

    // Port 1 on the loopback address has no fake server behind it, so each operation goes down its
    // transport-failure path.
    pointed.pointAt("http://127.0.0.1:1");
    for (auto operation : {&LoginRegisterService::requestRegisterUser,
                           &LoginRegisterService::requestModifyUserInfo}) {
        run(operation);
        EXPECT_EQ(lastCall(), "failed");
    }
    // Without a stored record there is nothing to upload.
    run(&LoginRegisterService::uploadMenstruation);
    EXPECT_EQ(lastCall(), "failed");
}

TEST_F(LoginRegisterServiceTest, an_accepted_cycle_is_stored_before_the_screen_hears_of_it)
{
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    storeRecord(21000);
    run(&LoginRegisterService::uploadMenstruation);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"succeed"});
    // The record was sent with status 21000; the snapshot must hold 21006 from the server's reply.
    EXPECT_EQ(recorder->statusAtSuccess, 21006) << "the server's record, not the one sent";
    const auto periods = cycles.periods(devserver::kDemoToken);
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].periodLength, 5);
    EXPECT_EQ(periods[0].cycleLength, 28);
}

TEST_F(LoginRegisterServiceTest, a_wrong_phone_date_is_told_to_the_user_and_not_to_the_screen)
{
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    storeRecord(21000);
    pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                           devserver::Reply::json(R"({"status":4})"));
    // Called directly instead of through run(), because this outcome never reaches the delegate;
    // drainMainLoop lets any late delegate call land before calls is checked to be empty.
    service->uploadMenstruation();
    ASSERT_TRUE(runMainLoopUntil([] { return !ui::testing::shownAlerts().empty(); }));
    ns::testing::drainMainLoop();
    EXPECT_EQ(ui::testing::shownAlerts().back().message,
              UploadMenstruationService::kWrongDateMessage);
    EXPECT_TRUE(recorder->calls.empty());
}
