// The event front and the record store's handling of its records: id and label checks, timed
// events, attribute checks, page views, the window limit, and the records' archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Notification.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// Before each test the session is activated and the main loop drained, so the activation has
// finished and records go to the store with a session id instead of waiting in the temporary
// container.
class TrackleEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrackleSession::sharedInstance()->appActivate(
            ns::Notification(ui::kApplicationDidBecomeActiveNotification));
        ns::testing::drainMainLoop();
    }

    TrackleInternal& store() { return *TrackleInternal::sharedInstance(); }

    // at() throws when the index is past the end, and an entry of another type gives null.
    std::shared_ptr<TYANEvent> event(size_t index)
    {
        return std::dynamic_pointer_cast<TYANEvent>(store().events().at(index));
    }
    std::shared_ptr<TYANEkv> ekv(size_t index)
    {
        return std::dynamic_pointer_cast<TYANEkv>(store().ekv().at(index));
    }

    // True when any captured log line equals text exactly.
    static bool logged(const ns::testing::LogCapture& capture, const std::string& text)
    {
        auto lines = capture.lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Manual clock: durations are measured from the test's own advances.
    ns::testing::ManualClock clock;
};

TEST_F(TrackleEventTest, a_plain_event_is_recorded_on_the_next_turn_with_the_session_id)
{
    TrackleEvent::event("UpdateStartDate");
    // Event calls are queued on the main loop, so nothing reaches the store until the loop is
    // drained.
    EXPECT_TRUE(store().events().empty());
    ns::testing::drainMainLoop();
    ASSERT_EQ(store().events().size(), 1u);
    EXPECT_EQ(event(0)->event_id(), "UpdateStartDate");
    // A plain event has acc 1, du 0, no label and type "event".
    EXPECT_EQ(event(0)->acc(), 1);
    EXPECT_EQ(event(0)->du(), 0);
    EXPECT_EQ(event(0)->label(), std::nullopt);
    EXPECT_EQ(event(0)->type(), "event");
    EXPECT_EQ(event(0)->session_id(), store().sessionID());
}

TEST_F(TrackleEventTest, event_ids_are_checked)
{
    struct Case {
        std::string id;
        bool recorded;
        bool warned;
    };
    // The limit is 128 bytes: 128 is recorded, and 129 is dropped with the warning. An id of only
    // spaces, or an empty one, is dropped without that warning.
    const Case cases[] = {{std::string(128, 'a'), true, false},
                          {std::string(129, 'a'), false, true},
                          {"   ", false, false},
                          {"", false, false}};
    for (const Case& c : cases) {
        ns::testing::LogCapture capture;
        store().events().clear();
        TrackleEvent::event(c.id);
        ns::testing::drainMainLoop();
        EXPECT_EQ(store().events().size(), c.recorded ? 1u : 0u) << c.id.size();
        EXPECT_EQ(
            logged(capture, "TYLOG: (Warning) event_id (" + c.id + ") max bytes length > 128"),
            c.warned)
            << c.id.size();
    }
}

TEST_F(TrackleEventTest, durations_beyond_two_hours_are_dropped_and_negative_ones_are_kept)
{
    struct Case {
        int32_t duration;
        bool recorded;
        int64_t du;
    };
    // The limit is 7,200,000 ms, two hours: 7,199,999 is recorded and 7,200,000 is dropped. A
    // negative duration is recorded as given.
    const Case cases[] = {
        {0, true, 0}, {-5, true, -5}, {7199999, true, 7199999}, {7200000, false, 0}};
    for (const Case& c : cases) {
        store().events().clear();
        TrackleEvent::eventDurations("e", c.duration);
        ns::testing::drainMainLoop();
        ASSERT_EQ(store().events().size(), c.recorded ? 1u : 0u) << c.duration;
        if (c.recorded) {
            EXPECT_EQ(event(0)->du(), c.du) << c.duration;
        }
    }
}

TEST_F(TrackleEventTest, a_blank_label_is_kept_on_an_event_but_is_no_label_on_a_timed_one)
{
    TrackleEvent::event("e", " ");
    TrackleEvent::beginEvent("t", " ");
    // Two seconds on the clock give du 2000 in milliseconds for the timed event, which also has
    // acc 0.
    clock.advance(2);
    TrackleEvent::endEvent("t");
    ns::testing::drainMainLoop();
    ASSERT_EQ(store().events().size(), 2u);
    EXPECT_EQ(event(0)->label(), " ");
    EXPECT_EQ(event(1)->event_id(), "t");
    EXPECT_EQ(event(1)->label(), std::nullopt);
    EXPECT_EQ(event(1)->du(), 2000);
    EXPECT_EQ(event(1)->acc(), 0);
}

TEST_F(TrackleEventTest, each_end_closes_the_most_recent_open_begin)
{
    // The two begins of "t" act as a stack. The first end closes the second begin (5 s gives
    // 5000), the next end closes the first (12 s gives 12000), and the third end finds nothing
    // open and records nothing.
    TrackleEvent::beginEvent("t");
    ns::testing::drainMainLoop();
    clock.advance(5);
    TrackleEvent::beginEvent("t");
    ns::testing::drainMainLoop();
    clock.advance(5);
    TrackleEvent::endEvent("t");
    ns::testing::drainMainLoop();
    clock.advance(2);
    TrackleEvent::endEvent("t");
    TrackleEvent::endEvent("t");
    ns::testing::drainMainLoop();
    ASSERT_EQ(store().events().size(), 2u);
    EXPECT_EQ(event(0)->du(), 5000) << "the second begin";
    EXPECT_EQ(event(1)->du(), 12000) << "then the first";
}

TEST_F(TrackleEventTest, timed_events_are_keyed_on_the_id_and_label_pair)
{
    TrackleEvent::beginEvent("ab", "c");
    // Begins and ends are matched on id and label as separate parts: "ab" with "c" and "a" with
    // "bc" would give the same text if joined, yet this end closes nothing.
    TrackleEvent::endEvent("a", "bc");
    ns::testing::drainMainLoop();
    EXPECT_TRUE(store().events().empty());
    TrackleEvent::endEvent("ab", "c");
    ns::testing::drainMainLoop();
    EXPECT_EQ(store().events().size(), 1u);
}

TEST_F(TrackleEventTest, a_timed_event_of_two_hours_or_more_is_dropped_and_forgotten)
{
    TrackleEvent::beginEvent("t");
    TrackleEvent::beginEvent("t", "k", ns::Dictionary{{"a", "b"}});
    ns::testing::drainMainLoop();
    // Exactly 7200 s is two hours, so both timed ends are dropped.
    clock.advance(7200);
    TrackleEvent::endEvent("t");
    TrackleEvent::endEventPrimaryKey("t", "k");
    ns::testing::drainMainLoop();
    // These repeated ends record nothing, which shows that the dropped begins were removed and not
    // left open.
    TrackleEvent::endEvent("t");
    TrackleEvent::endEventPrimaryKey("t", "k");
    ns::testing::drainMainLoop();
    EXPECT_TRUE(store().events().empty());
    EXPECT_TRUE(store().ekv().empty());
}

TEST_F(TrackleEventTest, a_timed_attribute_event_keeps_its_begin_with_the_duration)
{
    // The attributes are given at the begin; the end by primary key records one ekv with them, the
    // key "k" and du 3000.
    TrackleEvent::beginEvent("t", "k", ns::Dictionary{{"a", "b"}});
    ns::testing::drainMainLoop();
    clock.advance(3);
    TrackleEvent::endEventPrimaryKey("t", "k");
    ns::testing::drainMainLoop();
    ASSERT_EQ(store().ekv().size(), 1u);
    EXPECT_EQ(ekv(0)->du(), 3000);
    EXPECT_EQ(ekv(0)->key(), "k");
    EXPECT_EQ(ekv(0)->values(), (ns::Dictionary{{"a", "b"}}));
}

// Makes count attributes with keys "k0", "k1" and so on, each with the value "v".
ns::Dictionary numbered(size_t count)
{
    ns::Dictionary attributes;
    for (size_t i = 0; i < count; ++i)
        attributes.set("k" + std::to_string(i), "v");
    return attributes;
}

TEST_F(TrackleEventTest, attributes_are_limited_checked_and_cut)
{
    ns::Dictionary withCounter = numbered(11);
    withCounter.set("__ct__", "3");
    ns::Dictionary longKey{{std::string(130, 'k'), std::string(300, 'v')}};
    struct Case {
        const char* name;
        ns::Dictionary attributes;
        bool game;
        size_t kept;
        const char* line;
    };
    // Ten attributes are kept, and the "__ct__" counter is kept on top of them, giving 11; game
    // events have the same cap of 10. An ekv drops a number value and logs the error, while a gkv
    // keeps it. A long key and value are cut to 128 and 256 bytes.
    const Case cases[] = {
        {"12 entries", numbered(12), false, 10, nullptr},
        {"12 with the counter", withCounter, false, 11, nullptr},
        {"12 game entries", numbered(12), true, 10, nullptr},
        {"an ekv number",
         {{"n", 5}, {"s", "x"}},
         false,
         1,
         "TYLOG: (ERROR) Trackle event's keys and values must be string ,key's max length 128 "
         "and value's max length 256"},
        {"a gkv number", {{"n", 5}, {"s", "x"}}, true, 2, nullptr},
        {"a long key", longKey, false, 1, nullptr},
    };
    for (const Case& c : cases) {
        ns::testing::LogCapture capture;
        store().ekv().clear();
        if (c.game)
            TrackleEvent::gameEvent("e", c.attributes);
        else
            TrackleEvent::eventAttributes("e", c.attributes);
        ns::testing::drainMainLoop();
        ASSERT_EQ(store().ekv().size(), 1u) << c.name;
        EXPECT_EQ(ekv(0)->values().size(), c.kept) << c.name;
        EXPECT_EQ(ekv(0)->type(), c.game ? "gkv" : "ekv") << c.name;
        if (c.line) {
            EXPECT_TRUE(logged(capture, c.line)) << c.name;
        }
    }
    // After the loop, ekv(0) is the record from the last case, the long key.
    EXPECT_EQ(ekv(0)->values(), (ns::Dictionary{{std::string(128, 'k'), std::string(256, 'v')}}));
}

TEST_F(TrackleEventTest, reserved_keys_refuse_the_record)
{
    ns::testing::LogCapture capture;
    // One reserved key, "ts", refuses the whole record, so the allowed "a" entry is lost as well.
    TrackleEvent::eventAttributes("e", ns::Dictionary{{"ts", "1"}, {"a", "b"}});
    ns::testing::drainMainLoop();
    EXPECT_TRUE(store().ekv().empty());
    EXPECT_TRUE(
        logged(capture, "TYLOG: (ERROR) 关键字id, ts, du是统计SDK保留字段，不能作为key使用。"));
}

TEST_F(TrackleEventTest, page_views_count_whole_seconds)
{
    // Home and Chart both begin at 10 s.
    clock.advance(10);
    TrackleEvent::beginLogPageView("Home");
    TrackleEvent::beginLogPageView("Chart");
    ns::testing::drainMainLoop();
    clock.advance(0.5);
    // Chart is ended after 0.5 s, which is 0 whole seconds, and it does not appear in the list.
    TrackleEvent::endLogPageView("Chart");
    ns::testing::drainMainLoop();
    clock.advance(2.4);
    TrackleEvent::endLogPageView("Home");
    // Home has run 2.9 s and counts 2. Its second end records nothing, and a logged view of 0
    // seconds adds nothing.
    TrackleEvent::endLogPageView("Home");
    TrackleEvent::logPageView("Settings", 4);
    TrackleEvent::logPageView("Settings", 0);
    ns::testing::drainMainLoop();
    EXPECT_EQ(store().pageItems(), (ns::Array{ns::Array{"Home", 2}, ns::Array{"Settings", 4}}));
    // The table of open page views is empty once every begin has been ended.
    EXPECT_TRUE(store().pageItemsHash().empty());
}

TEST_F(TrackleEventTest, the_window_holds_five_thousand_events)
{
    // The window count starts at 4999 and the window begins now: the first event makes 5000 and is
    // recorded, and the second goes past the limit and is dropped.
    TrackleConfig::setConfigure(4999, TrackleConfig::kPeriodEventCountKey);
    TrackleConfig::setConfigure(clock.now().timeIntervalSince1970(),
                                TrackleConfig::kSeparatedTimeKey);
    TrackleEvent::event("e");
    TrackleEvent::event("e");
    ns::testing::drainMainLoop();
    EXPECT_EQ(store().events().size(), 1u) << "4999 then 5000";
    // 28801 s later a new window has begun, so the event is recorded, and the stored count then
    // reads 0.
    clock.advance(28801);
    TrackleEvent::event("e");
    ns::testing::drainMainLoop();
    EXPECT_EQ(store().events().size(), 2u) << "a new window";
    EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kPeriodEventCountKey).integerValue(),
              0);
}

TEST_F(TrackleEventTest, records_made_without_a_session_wait_for_the_next)
{
    auto session = TrackleSession::sharedInstance();
    // While the session is inactive, both records wait in tmpContainer; activation moves them into
    // the event and ekv stores.
    session->appInactivate(ns::Notification(ui::kApplicationWillResignActiveNotification));
    TrackleEvent::event("e");
    TrackleEvent::eventAttributes("e", ns::Dictionary{{"a", "b"}});
    ns::testing::drainMainLoop();
    EXPECT_EQ(store().tmpContainer().size(), 2u);
    EXPECT_TRUE(store().events().empty());
    session->appActivate(ns::Notification(ui::kApplicationDidBecomeActiveNotification));
    ns::testing::drainMainLoop();
    EXPECT_TRUE(store().tmpContainer().empty());
    EXPECT_EQ(store().events().size(), 1u);
    EXPECT_EQ(store().ekv().size(), 1u);
}

TEST_F(TrackleEventTest, records_survive_the_keyed_archive)
{
    auto plain = TYANEvent::make();
    plain->setEvent_id("e");
    plain->setLabel("l");
    // acc 2^40 and du 2^33+7 do not fit in 32 bits, so the round trip shows that the full 64-bit
    // values survive.
    plain->setAcc(int64_t(1) << 40);
    plain->setDu((int64_t(1) << 33) + 7);
    plain->setSession_id("S");
    auto decoded = ns::KeyedUnarchiver::unarchiveObjectWithData(
                       ns::KeyedArchiver::archivedDataWithRootObject(plain))
                       .asObjectOf<TYANEvent>();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(*plain));
    EXPECT_EQ(decoded->acc(), plain->acc());
    EXPECT_EQ(decoded->du(), plain->du());
    EXPECT_EQ(decoded->label(), "l");
    EXPECT_EQ(decoded->date(), plain->date());
    EXPECT_EQ(decoded->session_id(), "S");

    auto attributes = TYANEkv::initWithId("e", "k", ns::Dictionary{{"a", "b"}}, true);
    attributes->setDu(1500);
    auto decodedEkv = ns::KeyedUnarchiver::unarchiveObjectWithData(
                          ns::KeyedArchiver::archivedDataWithRootObject(attributes))
                          .asObjectOf<TYANEkv>();
    ASSERT_TRUE(decodedEkv);
    EXPECT_EQ(decodedEkv->type(), "gkv");
    EXPECT_EQ(decodedEkv->key(), "k");
    EXPECT_EQ(decodedEkv->du(), 1500);
    EXPECT_EQ(decodedEkv->values(), (ns::Dictionary{{"a", "b"}}));

    auto error = TYANError::make();
    error->setContext("trace");
    auto decodedError = ns::KeyedUnarchiver::unarchiveObjectWithData(
                            ns::KeyedArchiver::archivedDataWithRootObject(error))
                            .asObjectOf<TYANError>();
    ASSERT_TRUE(decodedError);
    EXPECT_EQ(decodedError->context(), "trace");
    // isEqual answers false for records of different classes.
    EXPECT_FALSE(decodedError->isEqual(*plain)) << "another class";
}

TEST(TrackleRecordTime, milliseconds_saturate_and_not_a_number_is_zero)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        double seconds;
        int64_t milliseconds;
        bool fits;
    };
    // 1432080000.0125 s gives 1432080000012 ms here, dropping the part below a millisecond. NaN
    // gives 0, and values beyond the int64 range saturate at its ends. 9.3e15 s is 9.3e18 ms, just
    // past the int64 maximum. None of the three fit.
    const Case cases[] = {
        {1432080000.0125, 1432080000012, true},
        {-1.5, -1500, true},
        {std::numeric_limits<double>::quiet_NaN(), 0, false},
        {std::numeric_limits<double>::infinity(), kMax, false},
        {-std::numeric_limits<double>::infinity(), kMin, false},
        {1e300, kMax, false},
        {-1e300, kMin, false},
        {9.3e15, kMax, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TYANBaseEvent::milliseconds(c.seconds), c.milliseconds) << c.seconds;
        EXPECT_EQ(TYANBaseEvent::fitsInMilliseconds(c.seconds), c.fits) << c.seconds;
    }
}

} // namespace
