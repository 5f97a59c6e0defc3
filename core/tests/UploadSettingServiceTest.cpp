/*
 * Checks UploadSettingService, which posts the stored goal, pregnancy and regularity as target,
 * pregnancy and regularity and reports success or an ns::Error to its delegate. The upload helper
 * scripts one reply, runs one service and returns what a Recorder heard. The flow tests run
 * against a CycleServer as the demo user with one uploaded period. They show that accepted
 * preferences come back in the next download, and that preferences not yet accepted stay pending
 * and are sent again before the next download.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/BrimolaSetting.h"
#include "core/BrimolaToken.h"
#include "core/DownloadMenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/UploadMenstruationService.h"
#include "core/UploadSettingService.h"
#include "devserver/CycleServer.h"
#include "support/ServerTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

constexpr const char* kPath = UploadSettingService::kPath;

// Records each callback as a string and keeps the failure, so tests can check its domain, code and
// userInfo.
class Recorder : public UploadSettingDelegate {
public:
    void uploadService(UploadSettingService* service, const ns::Error& failure) override
    {
        calls.push_back(service ? "error with a service" : "error");
        error = failure;
    }
    void uploadSettingSucceed() override { calls.push_back("succeed"); }

    std::vector<std::string> calls;
    std::optional<ns::Error> error;
};

// A delegate that answers only to failures.
class FailuresOnly : public UploadSettingDelegate {
public:
    // Overrides only the failure callback, so a success must reach this delegate without counting
    // as a failure.
    void uploadService(UploadSettingService*, const ns::Error&) override { ++failures; }
    int failures = 0;
};

void storePreferences(int64_t goal, int64_t pregnancy, int64_t regularity)
{
    auto goalSave = UserGoal::getFromSystem();
    goalSave.setValue(goal);
    goalSave.saveToSystem();
    auto pregnancySave = UserPregnancy::getFromSystem();
    pregnancySave.setValue(pregnancy);
    pregnancySave.saveToSystem();
    auto regularitySave = MenstruationGuiLv::getFromSystem();
    regularitySave.setValue(regularity);
    regularitySave.saveToSystem();
}

std::vector<int64_t> storedPreferences()
{
    return {UserGoal::getFromSystem().value(), UserPregnancy::getFromSystem().value(),
            MenstruationGuiLv::getFromSystem().value()};
}

// Runs one upload against the reply; answers what the delegate heard.
std::shared_ptr<Recorder> upload(PointedServer& pointed, Reply reply)
{
    pointed.server().reply(kPath, std::move(reply));
    auto recorder = std::make_shared<Recorder>();
    // Nothing here keeps the service; the test relies on the request still running and reaching
    // the recorder.
    std::make_shared<UploadSettingService>(recorder)->upload();
    runMainLoopUntil([&] { return !recorder->calls.empty(); });
    // Draining after the first callback lets a second callback, if any, be recorded too.
    ns::testing::drainMainLoop();
    return recorder;
}

// The demo user with one period on the cycle server, sent with the preferences (0, 1, 0): a
// cycle reply needs a period.
void uploadFirstPeriod()
{
    // Uses the demo token the cycle server knows, and preferences (0, 1, 0), so the period upload
    // succeeds.
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    storePreferences(0, 1, 0);
    auto periods = std::make_shared<core_testing::UploadRecorder>();
    std::make_shared<UploadMenstruationService>(periods)->newWithStartDate(
        zol::dateByAddingDay(ns::Date::now(), -3), 5, 28);
    ASSERT_TRUE(runMainLoopUntil([&] { return periods->answered(); }));
    ASSERT_EQ(periods->calls, std::vector<std::string>{"succeed"});
}

} // namespace

TEST(UploadSettingService, sends_the_three_stored_preferences)
{
    PointedServer pointed;
    storePreferences(1, 0, 2);
    auto recorder = upload(pointed, Reply::json(R"({"status":0})"));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"succeed"});
    auto request = core_testing::lastRequest(pointed.server(), kPath);
    EXPECT_EQ(request.formField("target"), "1");
    EXPECT_EQ(request.formField("pregnancy"), "0");
    EXPECT_EQ(request.formField("regularity"), "2");
    EXPECT_TRUE(request.formField("open_udid")) << "with the common parameters";

    // A negative value is sent as "-1".
    storePreferences(0, -1, 0);
    upload(pointed, Reply::json(R"({"status":0})"));
    request = core_testing::lastRequest(pointed.server(), kPath);
    EXPECT_EQ(request.formField("target"), "0");
    EXPECT_EQ(request.formField("pregnancy"), "-1");
    EXPECT_EQ(request.formField("regularity"), "0");
}

TEST(UploadSettingService, a_refusing_reply_is_a_failure_as_is_a_lost_request)
{
    PointedServer pointed;
    struct Case {
        Reply reply;
        const char* domain;
        int64_t code;
    } cases[] = {
        {Reply::json(R"({"status":1})"), UploadSettingService::kErrorDomain, 1},
        {Reply::json(R"({"status":10001,"message":"bad"})"), UploadSettingService::kErrorDomain,
         10001},
        {Reply::json(R"({"message":"no status"})"), UploadSettingService::kErrorDomain,
         UploadSettingService::kUnreadableReplyCode},
        {Reply::text("<html>busy</html>"), UploadSettingService::kErrorDomain,
         UploadSettingService::kUnreadableReplyCode},
        {Reply::text("down", 500), "NetKitErrorDomain", -1011},
    };
    ns::testing::LogCapture log;
    for (Case& c : cases) {
        std::string body = c.reply.body;
        auto recorder = upload(pointed, std::move(c.reply));
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"error"}) << body;
        ASSERT_TRUE(recorder->error) << body;
        EXPECT_EQ(recorder->error->domain(), c.domain) << body;
        EXPECT_EQ(recorder->error->code(), c.code) << body;
    }
    auto recorder = upload(pointed, Reply::json(R"({"status":1})"));
    // A refusing status is also kept in userInfo under kStatusErrorKey, here 1.
    EXPECT_EQ(recorder->error->userInfo().get(UploadSettingService::kStatusErrorKey), ns::Value(1));
    auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("upload setting failed") != std::string::npos;
    }));
}

TEST(UploadSettingService, delegates_that_do_not_listen_or_have_gone_hear_nothing)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json(R"({"status":0})"));
    auto quiet = std::make_shared<FailuresOnly>();
    std::make_shared<UploadSettingService>(quiet)->upload();
    runMainLoopUntil([&] { return pointed.server().requests(kPath).size() == 1; });
    ns::testing::drainMainLoop();
    EXPECT_EQ(quiet->failures, 0) << "a success is not a failure";

    // The screen goes before the reply comes; the request still ends.
    pointed.server().reply(kPath, Reply::json(R"({"status":1})"));
    auto gone = std::make_shared<Recorder>();
    auto service = std::make_shared<UploadSettingService>(gone);
    // The weak pointer shows whether the service is freed once its request ends, after every owner
    // has let it go.
    std::weak_ptr<UploadSettingService> serviceAfter = service;
    service->upload();
    service.reset();
    gone.reset();
    // The loop ends only when the service expires, and the second request was still sent.
    runMainLoopUntil([&] { return serviceAfter.expired(); });
    EXPECT_EQ(pointed.server().requests(kPath).size(), 2u);
}

TEST(UploadSettingServiceFlow, an_uploaded_preference_comes_back_in_the_next_cycle_reply)
{
    PointedServer pointed;
    devserver::CycleServer cycles(pointed.server(), ":memory:");
    uploadFirstPeriod();

    storePreferences(1, 0, 2);
    auto recorder = std::make_shared<Recorder>();
    std::make_shared<UploadSettingService>(recorder)->upload();
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"succeed"});
    // The server keeps its own field order, so the upload of (1, 0, 2) reads back as {1, 2, 0}.
    EXPECT_EQ(cycles.preference(devserver::kDemoToken), (devserver::StoredPreference{1, 2, 0}));

    // The download brings them back over what this device held.
    storePreferences(0, 1, 0);
    auto download = std::make_shared<core_testing::DownloadRecorder>();
    std::make_shared<DownloadMenstruationService>(download)->request();
    ASSERT_TRUE(runMainLoopUntil([&] { return !download->calls.empty(); }));
    EXPECT_EQ(download->calls, std::vector<std::string>{"get"});
    // The download replaced the local (0, 1, 0) with the server's (1, 0, 2).
    EXPECT_EQ(storedPreferences(), (std::vector<int64_t>{1, 0, 2}));
}

TEST(UploadSettingServiceFlow, preferences_not_yet_accepted_go_before_the_next_download_and_stay)
{
    PointedServer pointed;
    devserver::CycleServer cycles(pointed.server(), ":memory:");
    uploadFirstPeriod();
    auto download = [&] {
        pointed.server().clearLog();
        auto recorder = std::make_shared<core_testing::DownloadRecorder>();
        std::make_shared<DownloadMenstruationService>(recorder)->request();
        EXPECT_TRUE(runMainLoopUntil([&] { return !recorder->calls.empty(); }));
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"get"});
        std::vector<std::string> paths;
        for (const auto& request : pointed.server().requests())
            paths.push_back(request.path);
        return paths;
    };
    const std::vector<std::string> resentFirst{kPath,
                                               std::string(DownloadMenstruationService::kPath)};

    // Pregnant, told to the server while it cannot be reached.
    storePreferences(0, 0, 0);
    // No server listens there, so the upload fails and stays pending.
    pointed.pointAt("http://127.0.0.1:1");
    auto offline = std::make_shared<Recorder>();
    std::make_shared<UploadSettingService>(offline)->upload();
    ASSERT_TRUE(runMainLoopUntil([&] { return !offline->calls.empty(); }));
    EXPECT_TRUE(UploadSettingService::uploadPending());

    // Back online, the download sends the preferences first and finds them on the server.
    pointed.pointAt(pointed.server().baseURL());
    // The pending upload goes first, then the download, and afterwards nothing is pending.
    EXPECT_EQ(download(), resentFirst);
    EXPECT_FALSE(UploadSettingService::uploadPending());
    EXPECT_EQ(cycles.preference(devserver::kDemoToken), (devserver::StoredPreference{0, 0, 0}));
    EXPECT_EQ(storedPreferences(), (std::vector<int64_t>{0, 0, 0}));

    // Refused, the new choice stays on this device over the server's older one, still pending.
    storePreferences(1, 1, 2);
    // A refused upload keeps the flag set. The next download sends it again, and the local (1, 1,
    // 2) survives over the server's older (0, 0, 0).
    EXPECT_EQ(upload(pointed, Reply::json(R"({"status":10001})"))->calls,
              std::vector<std::string>{"error"});
    EXPECT_EQ(download(), resentFirst);
    EXPECT_TRUE(UploadSettingService::uploadPending());
    EXPECT_EQ(storedPreferences(), (std::vector<int64_t>{1, 1, 2}));
}
