/*
 * Drives the cycle command against an in-process server. CycleFlow starts a LocalServer whose
 * database sits in the sandbox home, points the settings at it, and reloads BrimolaSetting when
 * the test ends. runCycle parses arguments on a fresh CycleCommand that writes to the fixture's
 * output stream: a parse error comes back with a prefix and nothing is sent, and otherwise
 * CommandRunner runs the command with a 30-second limit and returns nullopt or one error line. The
 * tests check the record stored afterwards, the printed report, failures from scripted replies and
 * from an unreachable server, and how flag errors are worded.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/CommandRunner.h"
#include "app/CycleCommand.h"
#include "app/LocalServer.h"
#include "app/Program.h"
#include "core/BrimolaSetting.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"

namespace {

// A missing date prints as "(none)", so it still shows readably in a failed comparison.
std::string day(const std::optional<ns::Date>& date)
{
    return date ? zol::formatTo(*date, "yyyy-MM-dd") : "(none)";
}

// The in-process stand-in server with the settings pointed at it, for one test.
class CycleFlow : public ::testing::Test {
protected:
    CycleFlow() : server(ns::Sandbox::homeDirectory() + "/" + LocalServer::kDatabaseFileName)
    {
        Program::pointSettingsAt(server.baseURL());
    }
    ~CycleFlow() override { BrimolaSetting::sharedSetting()->reload(); }

    std::optional<std::string> runCycle(std::vector<std::string> arguments)
    {
        auto command = std::make_shared<CycleCommand>(output);
        // A parse error returns before anything is sent to the server.
        if (auto error = command->parseArguments(arguments))
            return "bad arguments: " + *error;
        return CommandRunner::run(*command, std::chrono::seconds(30));
    }

    // Shanghai's 1 June 2015, eight in the morning.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    // The zone and the manual clock are declared before the server, so both are in place when it
    // is constructed, and they fix the today used by statuses and indexes.
    ns::testing::ManualClock clock;
    LocalServer server;
    std::ostringstream output;
};

} // namespace

TEST_F(CycleFlow, uploads_a_period_downloads_the_cycle_and_stores_the_record)
{
    // Covers both flag forms: a separate value and "--cycle=30".
    ASSERT_EQ(runCycle({"--start", "2015-05-20", "--period", "6", "--cycle=30"}), std::nullopt);

    auto periods = server.cycleServer().periods(devserver::kDemoToken);
    ASSERT_EQ(periods.size(), 1u) << "the upload reached the server as the demo user";
    EXPECT_EQ(BrimolaToken::getFromSystem().value(), std::string(devserver::kDemoToken));

    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(day(record->startDate()), "2015-05-20");
    EXPECT_EQ(record->bloodDuration(), 6);
    EXPECT_EQ(record->cycle(), 30);
    EXPECT_EQ(record->state(), 0);
    // Today is day 12; the period's end was never given and its expected end has passed.
    EXPECT_EQ(record->status(), 21004);
    // currentIndex counts the days from the start to the clock's today, 12 here. The expected
    // period end is the start plus 6 days, and the expected cycle end is the start plus 30 days.
    EXPECT_EQ(record->currentIndex(), 12);
    EXPECT_EQ(day(record->pickerAvailableBegin()), "2015-05-20");
    EXPECT_EQ(day(record->pickerAvailableEnd()), "2015-06-01");
    EXPECT_EQ(day(record->expectedPeriodEndDate()), "2015-05-26");
    EXPECT_EQ(day(record->expectedCycleEndDate()), "2015-06-19");
    EXPECT_EQ(record->clockData(), (ns::Array{6, 5, 10, 9}));

    std::string text = output.str();
    // Each line must appear in the printed report; a failure prints the whole text.
    for (const char* expected :
         {"startDate              2015-05-20",
          "status                 21004 (ask for the period "
          "end date)",
          "June 2015", "[ 1+]", "  1. 2015-06-19 to 2015-07-18: period 2015-06-19 to 2015-06-24",
          "  2. 2015-07-19 to 2015-08-17"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(CycleFlow, the_defaults_upload_today_with_five_and_twenty_eight_days)
{
    // With no arguments the period starts on the clock's today with 5 and 28 days, so currentIndex
    // is 0.
    ASSERT_EQ(runCycle({}), std::nullopt);
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(day(record->startDate()), "2015-06-01");
    EXPECT_EQ(record->bloodDuration(), 5);
    EXPECT_EQ(record->cycle(), 28);
    EXPECT_EQ(record->status(), 21006);
    EXPECT_EQ(record->currentIndex(), 0);
    EXPECT_EQ(record->clockData(), (ns::Array{5, 4, 10, 9}));
    EXPECT_NE(output.str().find("[ 1*]"), std::string::npos) << "today is a period day\n"
                                                             << output.str();
}

TEST_F(CycleFlow, failures_end_the_command_with_one_line)
{
    // Logged out on the server's side: the app would show the welcome screen.
    server.server().reply(std::string(devserver::kUploadNewCyclePath),
                          devserver::Reply::json(R"({"status":21006})"));
    server.server().reply(std::string(devserver::kGetCurrentCyclePath),
                          devserver::Reply::json(R"({"status":1})"));
    // The download's scripted status 1 reaches the error text.
    auto loggedOut = runCycle({});
    ASSERT_TRUE(loggedOut);
    EXPECT_NE(loggedOut->find("status 1"), std::string::npos) << *loggedOut;

    server.server().reply(std::string(devserver::kUploadNewCyclePath),
                          devserver::Reply::json(R"({"status":4})"));
    auto wrongDate = runCycle({});
    ASSERT_TRUE(wrongDate);
    EXPECT_NE(wrongDate->find(UploadMenstruationService::kWrongDateMessage), std::string::npos)
        << *wrongDate;

    // With nothing listening on that port, the upload itself fails.
    Program::pointSettingsAt("http://127.0.0.1:1");
    auto unreachable = runCycle({});
    ASSERT_TRUE(unreachable);
    EXPECT_NE(unreachable->find("the upload failed"), std::string::npos) << *unreachable;
    // The failure comes back as a single line.
    EXPECT_EQ(unreachable->find('\n'), std::string::npos);
    // output is shared by all three runs, and none of them printed anything.
    EXPECT_TRUE(output.str().empty()) << "nothing is reported when the flow fails";
}

// Each parse error names its flag: a malformed date, a non-number, out-of-range values such as 0
// and 400, a flag without a value, and an unknown argument.
TEST(CycleCommand, bad_flags_are_named)
{
    std::ostringstream output;
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"--start", "2015-13-40"}, "--start"},
        {{"--start", "1.6.2015"}, "--start"},
        {{"--period", "five"}, "--period"},
        {{"--period", "0"}, "--period"},
        {{"--cycle=400"}, "--cycle"},
        {{"--cycle"}, "--cycle: a value is missing"},
        {{"--today"}, "unknown argument \"--today\""},
    };
    for (const Case& c : cases) {
        CycleCommand command(output);
        auto error = command.parseArguments(c.arguments);
        ASSERT_TRUE(error) << c.arguments.front();
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
}
