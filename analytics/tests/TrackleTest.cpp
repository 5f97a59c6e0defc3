// The public face's own checks: the send interval's floor, the send delay's bound, the duration
// range of the labelled and attribute forms, the counter form, the retired ad address and the
// wrapper strings.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "analytics/TYANEkv.h"
#include "analytics/TYANEvent.h"
#include "analytics/Trackle.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

namespace {

// True when any captured line equals text exactly.
bool logged(const ns::testing::LogCapture& capture, const std::string& text)
{
    auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(Trackle, the_send_interval_is_at_least_90_seconds)
{
    // 89.9 sits just below the floor. NaN fails every comparison, yet it is refused too.
    for (double refused : {89.9, std::numeric_limits<double>::quiet_NaN()}) {
        ns::testing::LogCapture capture;
        Trackle::setLogSendInterval(refused);
        EXPECT_TRUE(logged(capture, "ERROR: can't less 90s for log send interval.")) << refused;
        // A refused interval stores nothing under umcReportInterval.
        EXPECT_TRUE(TrackleConfig::configureWithKey("umcReportInterval").isAbsent()) << refused;
    }
    // Exactly 90 is accepted: it is both stored and put in force.
    Trackle::setLogSendInterval(90);
    EXPECT_EQ(TrackleConfig::configureWithKey("umcReportInterval").doubleValue(), 90);
    EXPECT_EQ(TrackleApp::sharedInstance()->logSendInterval(), 90);
    // The interval in force wins over the one given.
    TrackleConfig::setConfigure(600, "trackle_report_interval");
    // 300 is stored under umcReportInterval, but the value set under trackle_report_interval keeps
    // the interval in force at 600.
    Trackle::setLogSendInterval(300);
    EXPECT_EQ(TrackleConfig::configureWithKey("umcReportInterval").doubleValue(), 300);
    EXPECT_EQ(TrackleApp::sharedInstance()->logSendInterval(), 600);
}

TEST(Trackle, the_send_delay_bound_is_capped)
{
    // 600 is kept as given, 5000 is capped to 1800, -1 also becomes 1800, and 0 is kept.
    for (auto [given, bound] : {std::pair{600, 600}, {5000, 1800}, {-1, 1800}, {0, 0}}) {
        Trackle::setLatency(given);
        EXPECT_EQ(TrackleJob::sharedInstance()->latency_sdk(), bound) << given;
    }
}

TEST(Trackle, labelled_and_attribute_durations_must_be_in_range)
{
    // A session is started first so the events are recorded into the TrackleInternal store.
    Trackle::startSession(ns::Value());
    auto store = TrackleInternal::sharedInstance();
    // Zero, negative values and 7200000 are refused, while 7199999 is kept; in these cases the
    // highest accepted duration is one below 7200000.
    for (auto [duration, recorded] :
         {std::pair{0, false}, {-5, false}, {7200000, false}, {7199999, true}}) {
        // Both stores are cleared each round, so the sizes count only this round's two calls.
        store->events().clear();
        store->ekv().clear();
        Trackle::eventDurations("e", "l", duration);
        Trackle::eventAttributes("e", ns::Dictionary{{"k", "v"}}, duration);
        // Recording goes through the main loop, so the stores are only checked after it is
        // drained.
        ns::testing::drainMainLoop();
        EXPECT_EQ(store->events().size(), recorded ? 1u : 0u) << duration;
        EXPECT_EQ(store->ekv().size(), recorded ? 1u : 0u) << duration;
    }
    // After the loop the stores hold the last round's entries, and the duration is kept as given.
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEvent>(store->events().at(0))->du(), 7199999);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEkv>(store->ekv().at(0))->du(), 7199999);
}

TEST(Trackle, the_counter_form_adds_the_counter_as_text)
{
    Trackle::startSession(ns::Value());
    ns::Dictionary given{{"k", "v"}};
    Trackle::eventAttributesCounter("e", given, 3);
    ns::testing::drainMainLoop();
    auto store = TrackleInternal::sharedInstance();
    ASSERT_EQ(store->ekv().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEkv>(store->ekv().at(0))->values(),
              (ns::Dictionary{{"k", "v"}, {"__ct__", "3"}}));
    // The counter is added to a copy, not to given.
    EXPECT_EQ(given.size(), 1u) << "the caller's dictionary is left alone";
}

TEST(Trackle, the_ad_address_is_always_none)
{
    // Checked twice to show that every call, not just the first, returns none and logs.
    for (int i = 0; i < 2; ++i) {
        ns::testing::LogCapture capture;
        EXPECT_EQ(Trackle::getAdURL(), std::nullopt);
        EXPECT_TRUE(
            logged(capture, "TYLOG: ERROR getAdURL method already invalid, please remove it."));
    }
}

TEST(Trackle, an_empty_or_missing_wrapper_string_keeps_the_stored_one)
{
    auto store = TrackleInternal::sharedInstance();
    Trackle::setWrapperType("Unity", "2.1");
    EXPECT_EQ(store->wrapperType(), "Unity");
    EXPECT_EQ(store->wrapperVersion(), "2.1");
    // An empty type and a nil version are both ignored, so the values already stored stay.
    Trackle::setWrapperType("", ns::Value());
    EXPECT_EQ(store->wrapperType(), "Unity");
    EXPECT_EQ(store->wrapperVersion(), "2.1");
    // A single space is not empty, so it replaces the stored type.
    Trackle::setWrapperType(" ");
    EXPECT_EQ(store->wrapperType(), " ") << "white space counts";
}

} // namespace
