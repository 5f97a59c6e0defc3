/*
 * Tests DownloadMenstruationService, which fetches the user's cycle from kPath and acts on the
 * reply's status. Depending on the status, it stores the record and preferences, reports that
 * there is no data, asks the application delegate to show the login root, or reports an error.
 * download() sets the reply, runs one request on a fresh service and waits on the main loop until
 * DownloadRecorder hears something. storedRecord reads the persisted record through
 * MenstruationService. storePreferences and storedPreferences write and read goal, regularity and
 * pregnancy in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/AppDelegateServices.h"
#include "core/BrimolaSetting.h"
#include "core/DownloadMenstruationService.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/TimeZone.h"
#include "support/ServerTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"

using core_testing::DownloadRecorder;
using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

constexpr const char* kPath = DownloadMenstruationService::kPath;

// Status 21002 with a full record and preferences 1, 2 and -1. Its current_index (40), picker and
// cycle values differ from the seeded record, so the test can tell which fields are kept.
constexpr const char* kCycleReply = R"({"status":21002,
    "menstruation":{"start_date":"2014-03-01","period_length":5,"cycle_length":28,"state":0,
                    "cycle_end_date":"2014-03-29","expect_cycle_end_date":"2014-03-29",
                    "expect_period_end_date":"2014-03-06"},
    "current_index":40,"picker":["2014-03-01","2014-04-10"],"cycle":[5,4,10,9],
    "preference":{"target":1,"regularity":2,"pregnancy":-1}})";

std::shared_ptr<MenstruationObject> storedRecord()
{
    return MenstruationService::sharedMenstruationService()->getSystemMenEx();
}

// Formats a date as yyyy-MM-dd for comparison, and passes nullopt through.
std::optional<std::string> text(const std::optional<ns::Date>& date)
{
    return date ? std::optional(zol::formatTo(*date, "yyyy-MM-dd")) : std::nullopt;
}

// Each setting is read, changed and saved on its own, in the order storedPreferences reads them.
void storePreferences(int64_t goal, int64_t regularity, int64_t pregnancy)
{
    auto goalSave = UserGoal::getFromSystem();
    goalSave.setValue(goal);
    goalSave.saveToSystem();
    auto regularitySave = MenstruationGuiLv::getFromSystem();
    regularitySave.setValue(regularity);
    regularitySave.saveToSystem();
    auto pregnancySave = UserPregnancy::getFromSystem();
    pregnancySave.setValue(pregnancy);
    pregnancySave.saveToSystem();
}

std::vector<int64_t> storedPreferences()
{
    return {UserGoal::getFromSystem().value(), MenstruationGuiLv::getFromSystem().value(),
            UserPregnancy::getFromSystem().value()};
}

// Runs one download against the reply; answers what the delegate heard.
std::shared_ptr<DownloadRecorder> download(PointedServer& pointed, Reply reply)
{
    pointed.server().reply(kPath, std::move(reply));
    auto recorder = std::make_shared<DownloadRecorder>();
    // The service is not kept by the caller. The last test shows the request keeps it alive until
    // it answers.
    std::make_shared<DownloadMenstruationService>(recorder)->request();
    runMainLoopUntil([&] { return !recorder->calls.empty(); });
    return recorder;
}

// Counts showLoginAsRoot calls. The other overrides do nothing.
class LoginRootRequests : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override { ++requests; }
    void testMockData() override {}
    void testMockData1() override {}
    void switchTab() override {}
    int requests = 0;
};

} // namespace

TEST(DownloadMenstruationService, an_overdue_reply_stores_preferences_and_the_record)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    PointedServer pointed;
    // The seeded record has index 7, picker begin 2014-01-01 and clock 4, 7, 10, 9. After an
    // overdue reply, the stored record takes its start date, cycle and status from the reply but
    // keeps these three fields.
    auto previous = std::make_shared<MenstruationObject>();
    previous->setStartDate(zol::dateWithYear(2014, 1, 1));
    previous->setCurrentIndex(7);
    previous->setPickerAvailableBegin(zol::dateWithYear(2014, 1, 1));
    previous->setClockData(ns::Array{4, 7, 10, 9});
    previous->persistence();
    storePreferences(0, 0, 0);

    auto recorder = download(pointed, Reply::json(kCycleReply));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"get"});
    EXPECT_EQ(storedPreferences(), (std::vector<int64_t>{1, 2, -1}));
    auto record = storedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(text(record->startDate()), "2014-03-01");
    EXPECT_EQ(record->cycle(), 28);
    EXPECT_EQ(record->status(), 21002);
    EXPECT_EQ(record->currentIndex(), 7) << "an overdue reply keeps index, picker and clock";
    EXPECT_EQ(text(record->pickerAvailableBegin()), "2014-01-01");
    EXPECT_EQ(record->clockData(), (ns::Array{4, 7, 10, 9}));

    // The download sends the common parameters and nothing of its own.
    auto request = core_testing::lastRequest(pointed.server(), kPath);
    std::vector<std::string> sent;
    for (const auto& [name, value] : request.formFields)
        sent.push_back(name);
    // The form field names must equal the default parameter keys, in the same order.
    EXPECT_EQ(sent, Utility::defaultParameter().keys());
}

TEST(DownloadMenstruationService, an_empty_or_null_preference_changes_no_preference)
{
    PointedServer pointed;
    // Both a JSON null and an empty object leave the stored 1, 1, 1 untouched. The record is still
    // stored, with status 21000.
    for (const char* preference : {"null", "{}"}) {
        storePreferences(1, 1, 1);
        std::string json = R"({"status":21000,"menstruation":{"start_date":"2014-03-01"},
                               "preference":)" +
                           std::string(preference) + "}";
        auto recorder = download(pointed, Reply::json(json));
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"get"}) << preference;
        EXPECT_EQ(storedPreferences(), (std::vector<int64_t>{1, 1, 1})) << preference;
        ASSERT_TRUE(storedRecord());
        EXPECT_EQ(storedRecord()->status(), 21000);
    }
}

TEST(DownloadMenstruationService, no_data_stores_nothing_and_the_reply_is_logged)
{
    PointedServer pointed;
    // The parsed reply reaches the log whatever the settings' log switch says.
    auto params = BrimolaSetting::sharedSetting()->params()->copy();
    params.set("enableLog", false);
    BrimolaSetting::sharedSetting()->setParams(params);
    ns::testing::LogCapture log;
    // Status 10002 reports "none" and stores no record. The reply's text must still reach the log
    // with enableLog off.
    auto recorder = download(pointed, Reply::json(R"({"status":10002,"note":"logged-reply"})"));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"none"});
    EXPECT_TRUE(Utility::getUD(MenstruationObject::kUserDefaultsKey).isAbsent());
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("logged-reply") != std::string::npos;
    }));
}

TEST(DownloadMenstruationService, a_lost_login_asks_the_application_for_the_welcome_screen)
{
    PointedServer pointed;
    auto application = std::make_shared<LoginRootRequests>();
    ui::Application::sharedApplication()->setDelegate(application);
    pointed.server().reply(kPath, Reply::json(R"({"status":1})"));
    auto recorder = std::make_shared<DownloadRecorder>();
    std::make_shared<DownloadMenstruationService>(recorder)->request();

    // Status 1 asks the application once. Draining afterwards gives any second request a chance to
    // land before the count is checked.
    ASSERT_TRUE(runMainLoopUntil([&] { return application->requests > 0; }));
    ns::testing::drainMainLoop();
    EXPECT_EQ(application->requests, 1);
    EXPECT_TRUE(recorder->calls.empty()) << "the delegate hears nothing";
    EXPECT_TRUE(Utility::getUD(MenstruationObject::kUserDefaultsKey).isAbsent());
}

TEST(DownloadMenstruationService, every_other_outcome_is_reported_as_an_error)
{
    PointedServer pointed;
    struct Case {
        Reply reply;
        const char* domain;
        int64_t code;
        std::optional<int64_t> status;
    };
    // Status 0 is an error here, with code 0. A status sent as text "10001" is read as the number
    // 10001. Without a readable status, the code is kUnreadableReplyCode and userInfo has no
    // status.
    const Case cases[] = {
        {Reply::json(R"({"status":0})"), DownloadMenstruationService::kErrorDomain, 0, 0},
        {Reply::json(R"({"status":20001})"), DownloadMenstruationService::kErrorDomain, 20001,
         20001},
        {Reply::json(R"({"status":"10001","message":"bad date"})"),
         DownloadMenstruationService::kErrorDomain, 10001, 10001},
        {Reply::json(R"({"message":"no status"})"), DownloadMenstruationService::kErrorDomain,
         DownloadMenstruationService::kUnreadableReplyCode, std::nullopt},
        {Reply::text("<html>busy</html>"), DownloadMenstruationService::kErrorDomain,
         DownloadMenstruationService::kUnreadableReplyCode, std::nullopt},
        {Reply::text("down", 500), "NetKitErrorDomain", -1011, std::nullopt},
    };
    for (const Case& c : cases) {
        auto recorder = download(pointed, c.reply);
        ASSERT_EQ(recorder->calls, std::vector<std::string>{"error"}) << c.reply.body;
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain(), c.domain) << c.reply.body;
        EXPECT_EQ(recorder->error->code(), c.code) << c.reply.body;
        ns::Value status =
            recorder->error->userInfo().get(DownloadMenstruationService::kStatusErrorKey);
        // Maps an absent status to nullopt so it compares against the case's optional.
        EXPECT_EQ(status.isAbsent() ? std::nullopt : std::optional(status.integerValue()), c.status)
            << c.reply.body;
        EXPECT_FALSE(recorder->error->localizedDescription().empty());
    }
    EXPECT_TRUE(Utility::getUD(MenstruationObject::kUserDefaultsKey).isAbsent());
}

// The service and delegate are both released right after the request. The record must still be
// stored, and the service must then expire, so the request held the last reference.
TEST(DownloadMenstruationService, a_reply_after_the_screen_is_gone_is_still_stored)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json(kCycleReply));
    auto recorder = std::make_shared<DownloadRecorder>();
    auto service = std::make_shared<DownloadMenstruationService>(recorder);
    service->request();
    std::weak_ptr<DownloadMenstruationService> watched = service;
    service.reset();
    recorder.reset();

    ASSERT_TRUE(runMainLoopUntil([] { return storedRecord() != nullptr; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return watched.expired(); }))
        << "the request lets the service go once it has answered";
}
