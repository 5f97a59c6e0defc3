/*
 * Checks that ServerCheckTime posts exactly one of its two notifications per check, chosen from
 * the server reply and the environment, and that its request carries the current time. The check
 * helper points the test server at the given environment and scripts the reply for the one path.
 * It then listens for both notifications, calls ServerCheckTime::check and runs the main loop
 * until one of them posts. In the cases shown, only a status of 10004, as a number or as a string,
 * in production gives "wrong". Every other reply, an HTTP error and an unreachable server all give
 * "correct".
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ServerCheckTime.h"
#include "support/ServerTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"

using core_testing::Environment;
using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::NotificationSpy;
using ns::testing::runMainLoopUntil;

namespace {

constexpr const char* kPath = ServerCheckTime::kPath;

// Runs one check against the reply; answers the notification it posted.
std::string check(PointedServer& pointed, Reply reply, Environment environment)
{
    // The server is re-pointed on every call, so one PointedServer can serve cases with different
    // environments.
    pointed.pointAt(pointed.server().baseURL(), environment);
    pointed.server().reply(kPath, std::move(reply));
    NotificationSpy correct(ServerCheckTime::kLocalTimeIsCorrectNotification);
    NotificationSpy wrong(ServerCheckTime::kLocalTimeIsWrongNotification);
    ServerCheckTime::check();
    // runMainLoopUntil stops at the first posting, and the drain after it lets a second, late
    // posting land so the count below can catch it.
    runMainLoopUntil([&] { return correct.count() + wrong.count() > 0; });
    ns::testing::drainMainLoop();
    // Zero or two postings come back as text, so a failing expectation shows the count instead of
    // a bare mismatch.
    if (correct.count() + wrong.count() != 1)
        return "posted " + std::to_string(correct.count() + wrong.count()) + " times";
    return correct.count() ? "correct" : "wrong";
}

} // namespace

TEST(ServerCheckTime, sends_the_present_whole_second_in_milliseconds)
{
    // With the clock at 1433116800.75 seconds, the expected field is 1433116800 × 1000 =
    // "1433116800000": the fraction is dropped before scaling to milliseconds, not kept as 750.
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(1433116800.75));
    PointedServer pointed;
    check(pointed, Reply::json(R"({"status":0})"), Environment::Test);
    EXPECT_EQ(core_testing::lastRequest(pointed.server(), kPath).formField("time_stamp"),
              "1433116800000");
}

TEST(ServerCheckTime, only_a_wrong_clock_in_production_is_wrong)
{
    PointedServer pointed;
    struct Case {
        Reply reply;
        Environment environment;
        const char* posted;
    } cases[] = {
        {Reply::json(R"({"status":10004})"), Environment::Production, "wrong"},
        {Reply::json(R"({"status":"10004"})"), Environment::Production, "wrong"},
        {Reply::json(R"({"status":10004})"), Environment::Test, "correct"},
        {Reply::json(R"({"status":0})"), Environment::Production, "correct"},
        {Reply::json(R"({"status":1})"), Environment::Production, "correct"},
        {Reply::json(R"({})"), Environment::Production, "correct"},
        {Reply::text("10004"), Environment::Production, "correct"},
        {Reply::text("down", 500), Environment::Production, "correct"},
    };
    for (Case& c : cases) {
        // The body is copied before the Reply is moved into check, so a failing case can still be
        // labelled with it.
        std::string body = c.reply.body;
        EXPECT_EQ(check(pointed, std::move(c.reply), c.environment), c.posted)
            << body << (c.environment == Environment::Production ? " in production" : "");
    }

    // No server at all: correct as well.
    pointed.pointAt("http://127.0.0.1:1", Environment::Production);
    // Nothing answers on port 1 of the loopback address, so the request cannot reach a server. The
    // wait's result is asserted, so a check that never posts fails instead of passing.
    NotificationSpy correct(ServerCheckTime::kLocalTimeIsCorrectNotification);
    ServerCheckTime::check();
    EXPECT_TRUE(runMainLoopUntil([&] { return correct.count() == 1; }));
}
