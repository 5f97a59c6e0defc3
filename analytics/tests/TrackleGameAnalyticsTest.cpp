// Game analytics under a manual clock: level play time (waits, pauses, restarts, switches and
// the application's inactive spells), the money and item events with their checks and number
// kinds, the player's level, the deprecated calls, and level records that are never archived.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analytics/TYANEkv.h"
#include "analytics/TYGameLevel.h"
#include "analytics/Trackle.h"
#include "analytics/TrackleGameAnalytics.h"
#include "analytics/TrackleInternal.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Testing.h"
#include "testmain/LogCapture.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

using Game = TrackleGameAnalytics;
using Recorded = std::vector<std::pair<std::string, ns::Dictionary>>;

// Each test starts a session so that game events are recorded.
class GameAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { Trackle::startSession(ns::Value()); }

    // The game events recorded since the last call, in order.
    Recorded recorded()
    {
        // Drains the loop, collects the gkv entries as (id, values), then clears the whole ekv
        // store, records of other types included, so each call sees only what came after the last
        // one.
        ns::testing::drainMainLoop();
        Recorded events;
        auto& store = TrackleInternal::sharedInstance()->ekv();
        for (const auto& record : store) {
            auto ekv = std::dynamic_pointer_cast<TYANEkv>(record);
            if (ekv && ekv->type() == "gkv")
                events.emplace_back(ekv->id().value_or(""), ekv->values());
        }
        store.clear();
        return events;
    }

    static void post(const char* name)
    {
        // Sends a lifecycle notification with the shared application as sender, which is how the
        // level timing learns of resign, terminate and active.
        ns::NotificationCenter::defaultCenter().post(name, ui::Application::sharedApplication());
    }

    ns::testing::ManualClock clock;
};

// One level event as (status, level, duration in ms or none).
using LevelEvent = std::tuple<std::string, std::string, std::optional<int64_t>>;

TEST_F(GameAnalyticsTest, a_level_counts_the_time_it_is_played_while_the_app_is_active)
{
    const std::string blank = " \t ";
    struct Case {
        const char* script;
        std::vector<LevelEvent> events;
    };
    // Steps are separated by ";" and written as verb and argument. "-" passes a nil level and "_"
    // a blank one. A start records status 0 with no duration, and finish or fail records 1 or -1
    // with the milliseconds played; 2.0009 s counts as 2000.
    const Case cases[] = {
        {"finish -", {}},
        {"start A; wait 2.5; finish A", {{"0", "A", {}}, {"1", "A", 2500}}},
        {"start A; wait 2.0009; fail A", {{"0", "A", {}}, {"-1", "A", 2000}}},
        {"start A; wait 1; resign; wait 5; active; wait 2; finish A",
         {{"0", "A", {}}, {"1", "A", 3000}}},
        // Time banked on resigning is not counted again by a finish before becoming active.
        {"start A; wait 1; resign; wait 5; finish A; active", {{"0", "A", {}}, {"1", "A", 1000}}},
        {"start A; wait 1; resign; wait 1; terminate; wait 1; active; wait 1; finish A",
         {{"0", "A", {}}, {"1", "A", 2000}}},
        {"start A; wait 1; pause A; wait 5; finish A", {{"0", "A", {}}, {"1", "A", 1000}}},
        {"start A; wait 1; pause A; start A; wait 3; finish A",
         {{"0", "A", {}}, {"0", "A", {}}, {"1", "A", 0}}},
        {"start A; wait 1; pause A; start A; resume A; wait 3; finish A",
         {{"0", "A", {}}, {"0", "A", {}}, {"1", "A", 3000}}},
        {"start A; wait 1.5; finish -", {{"0", "A", {}}, {"1", "A", 1500}}},
        {"finish B", {{"1", "B", 0}}},
        {"start A; wait 1; start B; wait 2; finish A; finish B",
         {{"0", "A", {}}, {"0", "B", {}}, {"1", "A", 1000}, {"1", "B", 2000}}},
        {"start A; wait 1; start B; wait 2; resume A; wait 4; finish B; finish A",
         {{"0", "A", {}}, {"0", "B", {}}, {"1", "B", 2000}, {"1", "A", 5000}}},
        {"start _; pause _; resume _; finish _; fail _", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream steps(c.script);
        std::string step;
        while (std::getline(steps, step, ';')) {
            std::istringstream words(step);
            std::string verb;
            std::string argument;
            // >> skips the space left after each ";" and leaves argument empty when the step has
            // only a verb.
            words >> verb >> argument;
            ns::Value level = argument == "-" ? ns::Value() : ns::Value(argument);
            if (argument == "_")
                level = blank;
            if (verb == "wait")
                clock.advance(std::stod(argument));
            else if (verb == "resign")
                post(ui::kApplicationWillResignActiveNotification);
            else if (verb == "terminate")
                post(ui::kApplicationWillTerminateNotification);
            else if (verb == "active")
                post(ui::kApplicationDidBecomeActiveNotification);
            else if (verb == "start")
                Game::startLevel(level);
            else if (verb == "finish")
                Game::finishLevel(level);
            else if (verb == "fail")
                Game::failLevel(level);
            else if (verb == "pause")
                Game::pauseLevel(level);
            else if (verb == "resume")
                Game::resumeLevel(level);
        }
        std::vector<LevelEvent> events;
        for (const auto& [id, values] : recorded()) {
            EXPECT_EQ(id, "level");
            std::optional<int64_t> duration;
            if (const ns::Value* value = values.find("duration")) {
                EXPECT_TRUE(value->isInteger());
                duration = value->integerValue();
            }
            events.emplace_back(values.get("status").stringValue(),
                                values.get("level").stringValue(), duration);
        }
        EXPECT_EQ(events, c.events);
        // Clears the game state so that levels do not carry over into the next case.
        Game::sharedInstance()->clean();
    }
}

TEST_F(GameAnalyticsTest, money_and_item_events_check_their_amounts_and_keep_their_kinds)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        Recorded events;
    };
    // Cash and bonus coins become whole cents, so 0.5 gives 50, 1.239 gives 123, and 0.009 is
    // below a cent and refused. Buy and use keep amount × price × 100 as a fraction, so 2 × 1.5
    // gives 300.0. Negative amounts, zero counts and blank item names record nothing.
    const Case cases[] = {
        {"pay 0.009", [] { Game::pay(0.009, 1, 0); }, {}},
        {"pay with a negative coin", [] { Game::pay(1, 1, -0.5); }, {}},
        {"pay 0.5",
         [] { Game::pay(0.5, 2, 0); },
         {{"pay", {{"cash", 50}, {"source", 2}, {"coin", 0}}}}},
        {"buy none", [] { Game::buy("sword", 0, 1); }, {}},
        {"buy at -1", [] { Game::buy("sword", 2, -1); }, {}},
        {"buy nameless", [] { Game::buy("  ", 2, 1); }, {}},
        {"buy 2 x 1.5",
         [] { Game::buy("sword", 2, 1.5); },
         {{"buy", {{"coin", 300.0}, {"item", "sword"}, {"amount", 2}}}}},
        {"use 1 x 2.25",
         [] { Game::use("potion", 1, 2.25); },
         {{"use", {{"coin", 225.0}, {"item", "potion"}, {"amount", 1}}}}},
        {"pay for an item",
         [] { Game::pay(1, 3, "gem", 2, 1.5); },
         {{"pay", {{"cash", 100}, {"source", 3}, {"coin", 300}}},
          {"buy", {{"coin", 300.0}, {"item", "gem"}, {"amount", 2}}}}},
        {"pay below a cent for an item", [] { Game::pay(0.001, 3, "gem", 2, 1.5); }, {}},
        {"bonus", [] { Game::bonus(1.239, 4); }, {{"bonus", {{"coin", 123}, {"bonus_source", 4}}}}},
        {"negative bonus", [] { Game::bonus(-1, 4); }, {}},
        {"bonus as an item",
         [] { Game::bonus("gem", 3, 0.337, 5); },
         {{"bonus", {{"coin", 101}, {"bonus_source", 5}}},
          {"buy", {{"coin", 3 * 0.337 * 100}, {"item", "gem"}, {"amount", 3}}}}},
        {"bonus of no items", [] { Game::bonus("gem", 0, 1, 5); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        Recorded events = recorded();
        EXPECT_EQ(events, c.events);
        for (const auto& [id, values] : events) {
            // Purchases and uses keep the coin's fraction; payments and bonuses count cents.
            EXPECT_EQ(values.get("coin").isFloatingPoint(), id == "buy" || id == "use") << id;
        }
    }
}

TEST_F(GameAnalyticsTest, the_player_and_the_running_level_go_with_every_later_event)
{
    // The player's level is kept as text, "7", and the blank level name given next leaves it as it
    // was.
    Game::setUserLevelId(7);
    Game::sharedInstance()->changeUserLevel("   ");
    Game::startLevel("A");
    Game::pay(1, 1, 0);
    // Every later event carries user_level, and events other than level ones also carry the level
    // that is running.
    EXPECT_EQ(
        recorded(),
        (Recorded{
            {"level", {{"level", "A"}, {"status", "0"}, {"user_level", "7"}}},
            {"pay",
             {{"cash", 100}, {"source", 1}, {"coin", 0}, {"user_level", "7"}, {"level", "A"}}}}));

    ns::testing::LogCapture log;
    Game::setUserLevel("9");
    Game::setUserID("u", 1, 30, "p");
    // The deprecated calls only log: the user level stays "7", no user info is kept, and nothing
    // is recorded.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "TYLOG: WARNING setUserLevel is deprecated, please use setUserLevelId: API",
                  "TYLOG: WARNING setUserID: is deprecated, please use active user relevant "
                  "APIs"}));
    EXPECT_EQ(Game::sharedInstance()->userLevel(), "7");
    EXPECT_EQ(Game::userInfo(), std::nullopt);
    EXPECT_TRUE(recorded().empty());
}

TEST(TYGameLevel, a_level_record_starts_running_now_and_is_never_archived)
{
    ns::testing::ManualClock clock;
    // A new level record starts running at the clock's current time with du 0; its archive
    // unarchives as nil.
    auto level = TYGameLevel::levelWithName("A");
    EXPECT_EQ(level->name(), "A");
    EXPECT_EQ(level->ts(), clock.now().timeIntervalSince1970());
    EXPECT_EQ(level->du(), 0);
    EXPECT_TRUE(level->running());
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(level));
    EXPECT_TRUE(ns::KeyedUnarchiver::unarchiveObjectWithData(archive).isNil());
}

} // namespace
