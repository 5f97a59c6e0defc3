/*
 * Tests the push service against a local test server. A token turns into lower-case hex text, and
 * the stored push state plus the stored token decide whether saveTokenAndSendIfNeed or
 * sendPushNOKeyIfNeed sends anything. An upload posts the common parameters with push_id replaced
 * by the key, and the server's reply sets the stored state: plain success text gives push_id_sent
 * for a token and failed_id_sent for NO, while the other replies in the table leave an empty
 * state. store and storedState write and read the two stored settings. Further tests cover the
 * update check and the registration callbacks through the application delegate.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/BrimolaSetting.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "core/ZolPushService.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "support/ServerTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/RemoteNotifications.h"

using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// The upload path; the server's reply on it decides the stored push state.
constexpr const char* kPath = "/push/get_device_token/";

// The bytes of the test token; the table in the first test pairs them with kTokenText.
// kOtherTokenText is a different token stored beforehand.
const ns::Data kToken(std::vector<uint8_t>{0x0a, 0xbc, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xff, 0x00});
constexpr const char* kTokenText = "0abc123456789aff00";
constexpr const char* kOtherTokenText = "ffffffff";

// Returns nullopt when no state has been stored.
std::optional<std::string> storedState()
{
    return PushProcess::getFromSystem().value();
}

// Sets the state and the stored token together; nullopt removes a value.
void store(std::optional<std::string> state, std::optional<std::string> token)
{
    PushProcess::getFromSystem().setValueAndSave(std::move(state));
    PushIdSave::getFromSystem().setValueAndSave(std::move(token));
}

// tokenText drops the brackets and spaces of the description and keeps the hex digits; an empty
// buffer gives an empty string.
TEST(ZolPushService, token_text_is_the_bare_lower_case_digits)
{
    // The byte buffer's description groups four bytes between angle brackets.
    ASSERT_EQ(ns::format("%@", kToken), "<0abc1234 56789aff 00>");
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{0x0a, 0xbc, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xff, 0x00}, kTokenText},
        {{0xde, 0xad, 0xbe, 0xef}, "deadbeef"},
        {{0x01}, "01"},
        {{}, ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ZolPushService::tokenText(ns::Data(test.bytes)), test.text);
}

TEST(ZolPushService, state_follows_the_servers_reply)
{
    PointedServer pointed;
    devserver::Server& server = pointed.server();
    enum class Event { Token, Refusal };
    struct Case {
        const char* what;
        std::optional<std::string> state, storedToken;
        Event event;
        std::optional<Reply> reply; // none: nothing may be sent
        std::optional<std::string> sentKey, stateAfter, tokenAfter;
    };
    // Each case gives the stored starting values, the event, the server's reply (or none when
    // nothing may be sent), the push_id expected on the wire, and the state and token expected
    // afterwards.
    const Case cases[] = {
        {"first token accepted", std::nullopt, std::nullopt, Event::Token, Reply::text("success"),
         kTokenText, "push_id_sent", kTokenText},
        {"a line break after success", "failed_id_sent", std::nullopt, Event::Token,
         Reply::text("success\n"), kTokenText, "", kTokenText},
        {"a blank after success", "failed_id_sent", std::nullopt, Event::Token,
         Reply::text("success "), kTokenText, "", kTokenText},
        {"a JSON reply", "failed_id_sent", std::nullopt, Event::Token,
         Reply::json(R"({"status":0})"), kTokenText, "", kTokenText},
        {"a server error", "failed_id_sent", std::nullopt, Event::Token,
         Reply::text("success", 500), kTokenText, "", kTokenText},
        {"no answer", "failed_id_sent", std::nullopt, Event::Token, Reply::closeWithoutAnswer(),
         kTokenText, "", kTokenText},
        {"the accepted token again", "push_id_sent", kTokenText, Event::Token, std::nullopt,
         std::nullopt, "push_id_sent", kTokenText},
        // A new token must reach the server, or pushes keep going to the old one.
        {"a new token after one was accepted", "push_id_sent", kOtherTokenText, Event::Token,
         Reply::text("fail"), kTokenText, "", kTokenText},
        {"refused: NO accepted, earlier token kept", "push_id_sent", kOtherTokenText,
         Event::Refusal, Reply::text("success"), "NO", "failed_id_sent", kOtherTokenText},
        {"refused again after NO was accepted", "failed_id_sent", kOtherTokenText, Event::Refusal,
         std::nullopt, std::nullopt, "failed_id_sent", kOtherTokenText},
        {"refused, NO not accepted", "push_id_sent", std::nullopt, Event::Refusal,
         Reply::text("no"), "NO", "", std::nullopt},
    };
    // Each case that sends ends in another state than it began in, so that waiting for the
    // state waits for the reply.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        store(test.state, test.storedToken);
        size_t sentBefore = server.requests(kPath).size();
        // With no reply in the case, the server answers 500, so a stray send would neither succeed
        // nor go unnoticed by the request count.
        server.reply(kPath, test.reply.value_or(Reply::text("unexpected", 500)));

        // A fresh service for each case, so only the stored values carry over between cases.
        ZolPushService service;
        if (test.event == Event::Token)
            service.saveTokenAndSendIfNeed(kToken);
        else
            service.sendPushNOKeyIfNeed();
        // The token case stores the new token before any reply; a refusal leaves the stored token
        // as it was, absent included.
        EXPECT_EQ(PushIdSave::getFromSystem().value(), test.tokenAfter) << "stored at once";

        if (test.sentKey) {
            // Waiting on the state works because each sending case ends in a different state than
            // it began in.
            ASSERT_TRUE(runMainLoopUntil([&] { return storedState() == test.stateAfter; }));
            auto sent = server.requests(kPath);
            // The HTTP engine may send again once on a fresh connection when one closes unanswered.
            ASSERT_GT(sent.size(), sentBefore);
            // The last logged request is checked because the engine may send once more after an
            // unanswered close.
            EXPECT_EQ(sent.back().formField("push_id"), test.sentKey);
        } else {
            // Draining runs any queued work first, so a send that would happen later still shows
            // up in the count.
            ns::testing::drainMainLoop();
            EXPECT_EQ(server.requests(kPath).size(), sentBefore) << "nothing sent";
            EXPECT_EQ(storedState(), test.stateAfter);
        }
    }
}

TEST(ZolPushService, upload_carries_the_common_parameters_with_the_key_as_push_id)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::text("success"));
    store(std::nullopt, kOtherTokenText);
    ns::Dictionary common = Utility::defaultParameter();
    // The common parameters take push_id from the stored token; the field check below shows the
    // upload replaces it with the key.
    ASSERT_EQ(common.get("push_id"), ns::Value(kOtherTokenText));

    // The upload traces no request, even with the settings' log switch on.
    auto params = BrimolaSetting::sharedSetting()->params()->copy();
    params.set("enableLog", true);
    BrimolaSetting::sharedSetting()->setParams(params);
    ns::testing::LogCapture log;
    // NO is uploaded and the test waits for failIdSent, the state that plain success after NO
    // leads to.
    ZolPushService().sendPushKey("NO");
    ASSERT_TRUE(runMainLoopUntil([] { return PushProcess::getFromSystem().failIdSent(); }));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(kPath), std::string::npos) << line;

    auto request = core_testing::lastRequest(pointed.server(), kPath);
    EXPECT_EQ(request.method, "POST");
    // Same number of fields as the common parameters, so push_id is replaced, not added, and
    // nothing extra is sent.
    ASSERT_EQ(request.formFields.size(), common.size());
    for (const auto& [key, value] : request.formFields)
        EXPECT_EQ(value, key == "push_id" ? "NO" : common.get(key).stringValue()) << key;
}

// The update reply is parsed into a dictionary before it reaches the receiver, and the request
// carries as many fields as the common parameters.
TEST(ZolPushService, update_check_hands_the_parsed_reply_to_the_receiver)
{
    struct Receiver : ZolPushService::UpdateAlertReceiver {
        void onUpdateAlertReceived(const ns::Value& reply) override { replies.push_back(reply); }
        std::vector<ns::Value> replies;
    };
    PointedServer pointed;
    pointed.server().reply("/update_manager/request_update/",
                           Reply::json(R"({"status":"ok","url":"https://quorvane.example/u"})"));
    auto receiver = std::make_shared<Receiver>();

    ZolPushService().checkUpdate(receiver);
    ASSERT_TRUE(runMainLoopUntil([&] { return !receiver->replies.empty(); }));
    EXPECT_EQ(receiver->replies.front(),
              ns::Value(ns::Dictionary{{"status", "ok"}, {"url", "https://quorvane.example/u"}}));
    auto request = core_testing::lastRequest(pointed.server(), "/update_manager/request_update/");
    EXPECT_EQ(request.formFields.size(), Utility::defaultParameter().size());
}

// The registration callbacks reach the push service through the application delegate.
TEST(ZolPushService, registration_callbacks_drive_the_uploads)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::text("success"));
    auto delegate = std::make_shared<ZolAppDelegate>();
    const auto& application = ui::Application::sharedApplication();
    application->setDelegate(delegate);
    // Reset clears any token or registration error left by earlier tests.
    ui::RemoteNotifications::reset();

    // With a token set, registration succeeds; the delegate's push service stores the token text
    // and uploads it, reaching push_id_sent.
    ui::RemoteNotifications::setDeviceToken(kToken);
    delegate->registerRemoteNotificationWithOptions(ns::Dictionary());
    ASSERT_TRUE(runMainLoopUntil([] { return PushProcess::getFromSystem().idSent(); }));
    EXPECT_TRUE(application->isRegisteredForRemoteNotifications());
    ASSERT_TRUE(delegate->pushService());
    EXPECT_EQ(PushIdSave::getFromSystem().value(), kTokenText);
    auto service = delegate->pushService();

    // With a registration error set, the same call uploads NO instead and reaches failed_id_sent.
    ui::RemoteNotifications::setRegistrationError(ns::Error::withDescription("push", 3, "denied"));
    delegate->registerRemoteNotificationWithOptions(ns::Dictionary());
    ASSERT_TRUE(runMainLoopUntil([] { return PushProcess::getFromSystem().failIdSent(); }));
    EXPECT_EQ(core_testing::lastRequest(pointed.server(), kPath).formField("push_id"), "NO");
    EXPECT_EQ(delegate->pushService(), service) << "kept for the run";
    // Reset again so later tests do not start with the error.
    ui::RemoteNotifications::reset();
}

} // namespace
