/*
 * Checks UploadMenstruationService, which posts one period to one of two paths. The request
 * carries a state code, the stored preferences, end dates derived from the start date, a group id
 * and an edit time. The upload helper builds a service around a UploadRecorder delegate, lets a
 * lambda call one entry point and runs the main loop until the recorder answers. Tests cover the
 * field values and their order and the path and state of each entry point. They also cover how the
 * spinner calls wrap success, refusal and transport failure, the alert for one refusing status,
 * and the range of drawn group ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/UploadMenstruationService.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "support/ServerTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"

using core_testing::lastRequest;
using core_testing::PointedServer;
using core_testing::UploadRecorder;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

constexpr const char* kNewPath = UploadMenstruationService::kNewCyclePath;
constexpr const char* kCurrentPath = UploadMenstruationService::kCurrentCyclePath;

ns::Date march1st2014()
{
    // Dereferenced without a check, since the string is a fixed, valid date for its format.
    return *zol::toDateWithFormat("2014-03-01", "yyyy-MM-dd");
}

// The auto parameter makes this a template, so one helper serves each settings type; save is a
// copy that is set and then saved.
void storeInteger(auto save, int64_t value)
{
    save.setValue(value);
    save.saveToSystem();
}

// Makes a service for the recorder, lets `send` start a request, and waits for the result.
template <class Send> std::shared_ptr<UploadRecorder> upload(Send send, bool showHud = false)
{
    auto recorder = std::make_shared<UploadRecorder>();
    auto service = std::make_shared<UploadMenstruationService>(recorder);
    // The spinner is off unless a test asks for it.
    service->setShowHud(showHud);
    send(*service);
    runMainLoopUntil([&] { return recorder->answered(); });
    return recorder;
}

} // namespace

TEST(UploadMenstruationService, sends_the_period_with_its_end_dates_and_the_preferences)
{
    // Pins the default time zone, so edit_time prints the clock in Shanghai local time.
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    ns::testing::ManualClock clock; // 2015-06-01 08:00:00 in Shanghai
    PointedServer pointed;
    pointed.server().reply(kCurrentPath, Reply::json(R"({"status":21006})"));
    storeInteger(UserGoal::getFromSystem(), 1);
    storeInteger(UserPregnancy::getFromSystem(), 1);
    storeInteger(MenstruationGuiLv::getFromSystem(), 2);

    auto recorder = upload([](UploadMenstruationService& service) {
        service.updateStartDateWithStartDate(march1st2014(), 5, 28);
    });
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"succeed"});
    ASSERT_TRUE(recorder->reply);
    EXPECT_EQ(recorder->reply->get("status"), ns::Value(21006));

    auto request = lastRequest(pointed.server(), kCurrentPath);
    // The end dates come from start 2014-03-01: period 5 gives period_end 2014-03-06, and cycle 28
    // gives cycle_end 2014-03-29. The expected ones match here.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"target", "1"},
        {"pregnancy", "1"},
        {"regularity", "2"},
        {"start_date", "2014-03-01"},
        {"period_end_date", "2014-03-06"},
        {"cycle_end_date", "2014-03-29"},
        {"expect_period_end_date", "2014-03-06"},
        {"expect_cycle_end_date", "2014-03-29"},
        {"state", "70"},
    };
    // The upload's own fields follow the common ones, in this order.
    auto first = std::find_if(request.formFields.begin(), request.formFields.end(),
                              [](const auto& field) { return field.first == "target"; });
    ASSERT_NE(first, request.formFields.end());
    // Requires room for the expected fields plus group_id and edit_time, so the indexing of first
    // below stays in range.
    ASSERT_GE(static_cast<size_t>(request.formFields.end() - first), expected.size() + 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first)) << "fields in order";
    EXPECT_EQ(first[expected.size()].first, "group_id");
    EXPECT_EQ(first[expected.size() + 1].first, "edit_time");
    EXPECT_EQ(request.formField("edit_time"), "2015-06-01 08:00:00");
    // No token is stored, so the field is left out rather than sent empty.
    EXPECT_TRUE(request.formField("token") == std::nullopt) << "logged out";
    EXPECT_TRUE(request.formField("test_date"));

    // The group id must fall within the 100000 seconds up to the clock's present second.
    int64_t now = static_cast<int64_t>(clock.now().timeIntervalSince1970());
    int64_t groupId = std::stoll(request.formField("group_id").value_or("0"));
    EXPECT_LE(groupId, now);
    EXPECT_GT(groupId, now - 100000);
}

TEST(UploadMenstruationService, each_entry_point_sends_its_path_and_state)
{
    PointedServer pointed;
    pointed.server().reply(kNewPath, Reply::json(R"({"status":21006})"));
    pointed.server().reply(kCurrentPath, Reply::json(R"({"status":21006})"));
    using Send = void (*)(UploadMenstruationService&);
    struct Case {
        Send send;
        const char* path;
        const char* state;
    };
    // New-cycle path: newWithStartDate sends 0 by default or the given 20, restore sends 90 and
    // remainBeginWithNewURL sends 100. Current-cycle path: update sends the given 110, the
    // end-date update 20, the start-date update 70 and remainBegin 100.
    const Case cases[] = {
        {[](UploadMenstruationService& s) { s.newWithStartDate(march1st2014(), 5, 28); }, kNewPath,
         "0"},
        {[](UploadMenstruationService& s) { s.newWithStartDate(march1st2014(), 5, 28, 20); },
         kNewPath, "20"},
        {[](UploadMenstruationService& s) { s.restoreWithStartDate(march1st2014(), 5, 28); },
         kNewPath, "90"},
        {[](UploadMenstruationService& s) { s.remainBeginWithNewURL(march1st2014(), 5, 28); },
         kNewPath, "100"},
        {[](UploadMenstruationService& s) { s.updateWithStartDate(march1st2014(), 5, 28, 110); },
         kCurrentPath, "110"},
        {[](UploadMenstruationService& s) { s.updateEndDateWithStartDate(march1st2014(), 5, 28); },
         kCurrentPath, "20"},
        {[](UploadMenstruationService& s) {
             s.updateStartDateWithStartDate(march1st2014(), 5, 28);
         },
         kCurrentPath, "70"},
        {[](UploadMenstruationService& s) { s.remainBegin(march1st2014(), 5, 28); }, kCurrentPath,
         "100"},
    };
    for (const Case& c : cases) {
        pointed.server().clearLog();
        auto recorder = upload(c.send);
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"succeed"}) << c.path << c.state;
        auto requests = pointed.server().requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].formField("state"), c.state) << c.path;
    }
}

TEST(UploadMenstruationService, the_spinner_wraps_the_request_when_asked_for)
{
    PointedServer pointed;
    struct Case {
        Reply reply;
        bool showHud;
        std::vector<std::string> calls;
        bool transportError;
    };
    // spinner and dismiss appear only with showHud. Status 10001 and unreadable text end in
    // "error" without an error object, and HTTP 500 ends in "error" with one.
    const Case cases[] = {
        {Reply::json(R"({"status":0})"), true, {"spinner", "dismiss", "succeed"}, false},
        {Reply::json(R"({"status":10001})"), false, {"error"}, false},
        {Reply::json(R"({"status":10001})"), true, {"spinner", "dismiss", "error"}, false},
        {Reply::text("not json"), false, {"error"}, false},
        {Reply::text("down", 500), false, {"error"}, true},
        {Reply::text("down", 500), true, {"spinner", "dismiss", "error"}, true},
    };
    for (const Case& c : cases) {
        pointed.server().reply(kNewPath, c.reply);
        auto recorder = upload(
            [](UploadMenstruationService& service) {
                service.newWithStartDate(march1st2014(), 5, 28);
            },
            c.showHud);
        EXPECT_EQ(recorder->calls, c.calls) << c.reply.body;
        EXPECT_EQ(recorder->error.has_value(), c.transportError)
            << "a refused upload carries no error object: " << c.reply.body;
    }
}

TEST(UploadMenstruationService, a_wrong_phone_date_shows_the_message_and_dismisses_the_spinner)
{
    ns::testing::ManualClock clock;
    // An English table that would translate the message: the box still shows the fixed text,
    // under the translated title.
    const std::string bundle = ns::Sandbox::homeDirectory() + "/Bundle";
    // Builds a separate main bundle with an English table that maps both fixed strings. This shows
    // the title is translated while the message text is not.
    auto& files = ns::FileManager::defaultManager();
    ASSERT_TRUE(files.createDirectoryAtPath(bundle + "/en.lproj", true));
    ASSERT_TRUE(files.copyItemAtPath(ns::Bundle::mainBundle()->bundlePath() + "/Info.plist",
                                     bundle + "/Info.plist"));
    std::ofstream(bundle + "/en.lproj/Localizable.strings")
        << "\"注意\" = \"Notice\";\n"
        << "\"手机日期错误，无法提交数据。请前往设置，更改本地时间。\" = \"Wrong date\";\n";
    ns::Bundle::setMainBundlePath(bundle);
    zol::setCurrentLanguageProvider([] { return std::string("en"); });
    PointedServer pointed;
    // Status 4 takes the alert path: the recorder hears only dismiss, with neither succeed nor
    // error.
    pointed.server().reply(kNewPath, Reply::json(R"({"status":4})"));
    auto recorder = std::make_shared<UploadRecorder>();
    auto service = std::make_shared<UploadMenstruationService>(recorder);
    service->newWithStartDate(march1st2014(), 5, 28);

    // Waits for the first call, then drains, so any later result callback would also be recorded.
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder->calls.empty(); }));
    ns::testing::drainMainLoop();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"dismiss"})
        << "dismissHud even with showHud off, and no result";
    const auto& shown = ui::testing::shownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "手机日期错误，无法提交数据。请前往设置，更改本地时间。");
    EXPECT_EQ(shown[0].title, "Notice");
    // Button 0 closes the alert, and waiting for idle lets the UI settle before the next test.
    ASSERT_TRUE(ui::testing::chooseAlertButton(0));
    ui::testing::waitForIdle();
}

TEST(UploadMenstruationService, group_ids_are_fresh_and_just_below_the_present_second)
{
    ns::testing::ManualClock clock;
    const int64_t now = static_cast<int64_t>(clock.now().timeIntervalSince1970());
    std::set<int64_t> drawn;
    // Each of three draws must lie in [now - 99999, now], and at least two must differ, so the id
    // is not simply the present second.
    for (int draw = 0; draw < 3; ++draw) {
        int64_t groupId = UploadMenstruationService::drawGroupId();
        EXPECT_LE(groupId, now);
        EXPECT_GE(groupId, now - 99999);
        drawn.insert(groupId);
    }
    EXPECT_GT(drawn.size(), 1u) << "three draws in one second are not all the same";
}
