// The send scheduler: when a trigger starts a send (policy, time since the last upload, defence
// level, network, a running or delayed send, the background), when a send becomes latent, the
// random delay it draws, and the delayed send itself under a manual clock.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analytics/TYANEvent.h"
#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleCoding.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Value.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"

namespace {

namespace wire = devserver::analytics_log;

// A fixed time in seconds since 1970; the manual clock starts at it and lastUploadAgo subtracts
// from it, so every "seconds ago" in the cases is measured against the same clock.
constexpr double kNow = 1432080000;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

TrackleInternal& store()
{
    return *TrackleInternal::sharedInstance();
}

// The bytes of an envelope the send job's check keeps: every field set, the checksum right.
ns::Data soundEnvelope()
{
    // The checksumOf arguments repeat the constructor's own (signature, 1, the timestamp, 5,
    // guid); changing one without the other makes the checksum wrong, and the send job's check
    // then drops the envelope.
    const std::string signature(64, 'a');
    const std::string guid(64, 'b');
    TYEnvelope envelope("V1.0", "KEY", signature, 1, 1433116800, 5, ns::Data::fromString("entry"),
                        guid, TrackleEnvelope::checksumOf(signature, 1, 1433116800, 5, guid), 0);
    return *trackle::encodeMessage(envelope);
}

// A running session in the foreground with a network, records to send, and the send job's
// packing and upload watched instead of done.
class TrackleJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A phone, whose network is its interfaces' (a simulator's is always Wi-Fi).
        ui::Device::currentDevice()->setMachine("iPhone7,2");
        ui::Device::currentDevice()->setIPv4InterfaceNames(std::vector<std::string>{"en0"});
        // A running session is one of the conditions a trigger needs; the first test resets to it
        // before each case because one case sets kNeverStarted.
        TrackleSession::sharedInstance()->setSessionStatus(TrackleSession::kRunning);
        // Stands in for packing: it counts packings, notes the job's latency at that moment (the
        // delayed-send test checks it is still the drawn delay), and writes an envelope file named
        // by the packing count, so each packing leaves a distinct file.
        store().setEnvelopeMaker([this] {
            ++m_packings;
            m_latencyWhenPacked = TrackleJob::sharedInstance()->latency();
            ns::FileManager::defaultManager().createFileAtPath(
                TrackleUtility::generateEnvelopeFileNameWithTS(std::to_string(m_packings)),
                soundEnvelope());
            return true;
        });
        // Stands in for the upload: it counts uploads and deletes the files it is given, so no
        // envelope file waits afterwards, which would otherwise stop checkLatentCondition from
        // holding.
        store().setUploadStarter([this](std::vector<std::string> paths) {
            ++m_uploads;
            for (const std::string& path : paths)
                TrackleUtility::removeFile(path);
        });
        // With an empty imprint, report_policy, latent and latent_hours are all absent unless a
        // test sets them.
        useImprint({});
    }

    // The service's imprint values.
    static void useImprint(ns::Dictionary values)
    {
        // The dictionary is captured by copy; each key the code asks for is answered by
        // values.get(key), and a later call replaces the whole reader.
        TrackleApp::setImprintReader([values](const std::string& key) { return values.get(key); });
    }

    // Stores kNow minus the given seconds as the last upload time, e.g. 16 * kDay stores kNow -
    // 1382400; nullopt removes the key, which the cases treat as never having uploaded.
    static void lastUploadAgo(std::optional<double> seconds)
    {
        if (seconds)
            TrackleConfig::setConfigure(kNow - *seconds, TrackleConfig::kLastPostIntervalKey);
        else
            TrackleConfig::removeConfigureWithKey(TrackleConfig::kLastPostIntervalKey);
    }

    // Scripted draws, in order; each call's range is kept.
    void scriptDraws(std::vector<int32_t> draws)
    {
        // Draws come from the front of m_draws; once it is empty each call returns its lower bound
        // `from`. Every call appends its (from, to) to m_ranges, which is never cleared here, so
        // tests clear it before comparing.
        m_draws = std::move(draws);
        TrackleJob::setRandomSource([this](int32_t from, int32_t to) {
            m_ranges.emplace_back(from, to);
            int32_t draw = m_draws.empty() ? from : m_draws.front();
            if (!m_draws.empty())
                m_draws.erase(m_draws.begin());
            return draw;
        });
    }

    // A session start 16 days after the last upload, under the batch policy: a send delayed by
    // a drawn 5 seconds.
    void startDelayedSend()
    {
        // The first draw, in 1 to 1000, is 500 rather than the 1 that picks the seeded band in the
        // delay test, and the second, 5, becomes the delay; 16 days is past the 15 days from which
        // the send is delayed.
        useImprint({{"report_policy", "1"}});
        lastUploadAgo(16 * kDay);
        store().events().push_back(TYANEvent::make());
        scriptDraws({500, 5});
        TrackleJob::preparePerformJob(TrackleJob::kTriggerSessionStart);
    }

    // Starts at kNow; the delayed-send tests advance it and drain the main loop, which runs
    // whatever has come due.
    ns::testing::ManualClock m_clock{ns::Date::fromTimeIntervalSince1970(kNow)};
    int m_packings = 0;
    int m_uploads = 0;
    // Stays -1 until a packing runs.
    int32_t m_latencyWhenPacked = -1;
    std::vector<int32_t> m_draws;
    std::vector<std::pair<int32_t, int32_t>> m_ranges;
};

TEST_F(TrackleJobTest, a_trigger_sends_when_every_condition_holds)
{
    struct Case {
        const char* what;
        const char* policy;
        int32_t trigger;
        std::optional<double> lastUpload;
        bool sent;
        // Runs after the reset of all conditions, to break one of them; the default changes
        // nothing.
        std::function<void()> change = [] {};
    };
    auto background = [] { TrackleSession::sharedInstance()->setAppInBackGround(true); };
    auto noBackgroundTasks = [] { TrackleApp::sharedInstance()->setBackgroundTaskEnabled(false); };
    // The pairs mark the bounds: under real time 15 s does not send and 16 s does, under interval
    // 90 s does not and 91 s does, and under smart 3 h does not and 3 h 1 s does without
    // background tasks, while with them 35 h does not and 37 h does. Defcon 3 needs 24 h, and
    // defcon 1 sends at 4 h.
    const Case cases[] = {
        {"batch, session start, fresh install", "1", 0, std::nullopt, true},
        {"batch, new record", "1", 1, 10, false},
        {"real time, fresh install", "0", 1, std::nullopt, true},
        {"real time, 15 s", "0", 1, 15, false},
        {"real time, 16 s", "0", 1, 16, true},
        {"interval, 90 s", "6", 1, 90, false},
        {"interval, 91 s", "6", 1, 91, true},
        {"smart, 3 h without background tasks", "8", 1, 3 * kHour, false, noBackgroundTasks},
        {"smart, 3 h 1 s without background tasks", "8", 1, 3 * kHour + 1, true, noBackgroundTasks},
        {"smart, 35 h with background tasks", "8", 1, 35 * kHour, false},
        {"smart, 37 h with background tasks", "8", 1, 37 * kHour, true},
        {"smart, background with background tasks", "8", 1, 10, true, background},
        {"smart, background without background tasks", "8", 1, 10, false,
         [=] {
             background();
             noBackgroundTasks();
         }},
        {"defcon 3, 23 h", "1", 0, 23 * kHour, false,
         [] { TrackleJob::sharedInstance()->setDefcon(3); }},
        {"defcon 3, 24 h", "1", 0, 24 * kHour, true,
         [] { TrackleJob::sharedInstance()->setDefcon(3); }},
        {"defcon 1, 4 h", "1", 0, 4 * kHour, true,
         [] { TrackleJob::sharedInstance()->setDefcon(1); }},
        {"no network", "1", 0, 10, false,
         [] { ui::Device::currentDevice()->setIPv4InterfaceNames(std::vector<std::string>{}); }},
        {"a delayed send pending", "1", 0, 10, false,
         [] { TrackleJob::sharedInstance()->setBLatencyJob(true); }},
        {"an upload running", "1", 0, 10, false,
         [] { TrackleJob::sharedInstance()->setJobRunning(true); }},
        {"no session yet", "1", 0, 10, false,
         [] { TrackleSession::sharedInstance()->setSessionStatus(TrackleSession::kNeverStarted); }},
        {"the app is being killed", "1", 0, 10, false,
         [] { TrackleSession::sharedInstance()->setAppBeKilling(true); }},
    };
    // The singletons keep every flag from the previous case, so each condition a case may change
    // is set back first, and an event is added so there is always something to send.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = TrackleJob::sharedInstance();
        auto session = TrackleSession::sharedInstance();
        job->setDefcon(0);
        job->setJobRunning(false);
        job->setBLatencyJob(false);
        session->setSessionStatus(TrackleSession::kRunning);
        session->setAppInBackGround(false);
        session->setAppBeKilling(false);
        TrackleApp::sharedInstance()->setBackgroundTaskEnabled(true);
        ui::Device::currentDevice()->setIPv4InterfaceNames(std::vector<std::string>{"en0"});
        useImprint({{"report_policy", c.policy}, {"integrated_test", "1"}});
        lastUploadAgo(c.lastUpload);
        store().events().push_back(TYANEvent::make());
        c.change();
        // Zeroed after change() so that only the trigger's own upload is counted.
        m_uploads = 0;
        TrackleJob::preparePerformJob(c.trigger);
        EXPECT_EQ(m_uploads, c.sent ? 1 : 0);
    }
}

TEST_F(TrackleJobTest, a_long_silence_makes_the_send_latent)
{
    struct Case {
        const char* what;
        std::optional<double> lastUpload;
        std::optional<const char*> latentHours;
        bool latent;
        bool delayed;
    };
    // More than 36 h makes the send latent. Below 15 days it is disguised (latent, not delayed),
    // and from 15 days it is delayed. Set to 47 or 48, latent_hours decides whether 48 h is
    // delayed.
    const Case cases[] = {
        {"never uploaded", std::nullopt, std::nullopt, false, false},
        {"36 h", 36 * kHour, std::nullopt, false, false},
        {"36 h 1 s", 36 * kHour + 1, std::nullopt, true, false},
        {"15 days less a second", 15 * kDay - 1, std::nullopt, true, false},
        {"15 days", 15 * kDay, std::nullopt, true, true},
        {"48 h with latent_hours 47", 48 * kHour, "47", true, false},
        {"48 h with latent_hours 48", 48 * kHour, "48", true, true},
    };
    auto job = TrackleJob::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // checkLatentCondition sets this flag and the previous case may have left it set.
        job->setBLatencyJob(false);
        lastUploadAgo(c.lastUpload);
        useImprint(c.latentHours ? ns::Dictionary{{"latent_hours", *c.latentHours}}
                                 : ns::Dictionary());
        EXPECT_EQ(TrackleJob::checkLatentCondition(), c.latent);
        EXPECT_EQ(job->bLatencyJob(), c.delayed);
        // Disguised exactly when latent and not delayed.
        EXPECT_EQ(job->bDisguisedLatency(), c.latent && !c.delayed);
    }
    // Twenty days would be delayed; each of the next two checks fails on one condition alone.
    lastUploadAgo(20 * kDay);
    job->setDefcon(1);
    EXPECT_FALSE(TrackleJob::checkLatentCondition()) << "not under a defence level";
    job->setDefcon(0);
    store().generateEnvelopeFile();
    EXPECT_FALSE(TrackleJob::checkLatentCondition()) << "not while envelope files wait";
}

TEST_F(TrackleJobTest, the_delay_is_drawn_below_its_bound_and_avoids_the_seeded_band)
{
    struct Case {
        const char* what;
        std::optional<const char*> latent;
        std::vector<int32_t> draws;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        int32_t delay;
    };
    // The first draw is in 1 to 1000, and 1 picks the band 128 to 255. Otherwise the delay is
    // drawn from 0 to the bound less one: the bound is 10 when unset, capped at 1800, 1800 when
    // negative, and with 0 there is no second draw. For "300" the draw 200 lies in 128 to 255, so
    // 127 is returned.
    const Case cases[] = {
        {"no bound from the service or the app", std::nullopt, {500, 9}, {{1, 1000}, {0, 9}}, 9},
        {"the service's bound is capped", "5000", {500, 1799}, {{1, 1000}, {0, 1799}}, 1799},
        {"a negative bound counts as large", "-1", {500, 3}, {{1, 1000}, {0, 1799}}, 3},
        {"the band 128 to 255 becomes 127", "300", {500, 200}, {{1, 1000}, {0, 299}}, 127},
        {"no delay", "0", {500}, {{1, 1000}}, 0},
        {"one draw in a thousand lies in the band", "5000", {1, 200}, {{1, 1000}, {128, 255}}, 200},
    };
    auto job = TrackleJob::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useImprint(c.latent ? ns::Dictionary{{"latent", *c.latent}} : ns::Dictionary());
        m_ranges.clear();
        scriptDraws(c.draws);
        // calculateLatency returns the delay and also stores it, which latency() reads back;
        // m_ranges checks the exact sequence of draws.
        EXPECT_EQ(job->calculateLatency(), c.delay);
        EXPECT_EQ(job->latency(), c.delay);
        EXPECT_EQ(m_ranges, c.ranges);
    }
    EXPECT_EQ(job->latency_sdk(), 10) << "the first draw without a bound sets the app's";

    // With an install signature the band's top is its seed: the low digit of byte 4 and the
    // high digit of byte 5, with the top bit set.
    std::vector<uint8_t> signature(32, 0);
    signature[4] = 0x3A;
    signature[5] = 0x47;
    TrackleEnvelope::sharedInstance()->setSignature(ns::Data(signature.data(), signature.size()));
    // The low digit of 0x3A is A and the high digit of 0x47 is 4, giving 0xA4, whose top bit is
    // already set.
    EXPECT_EQ(job->latencySeed(), 0xA4);
    m_ranges.clear();
    scriptDraws({1, 130});
    EXPECT_EQ(job->calculateLatency(), 130);
    // The band is now 128 to 0xA4 instead of 128 to 255, and the draw 130 lies inside it, so it is
    // returned as it is.
    EXPECT_EQ(m_ranges.back(), std::make_pair(128, 0xA4));
}

TEST_F(TrackleJobTest, a_delayed_send_packs_at_once_and_sends_when_its_time_comes)
{
    startDelayedSend();
    // Packing happens when the trigger fires, while the delay is still 5; latency then goes back
    // to 0 and the upload waits.
    EXPECT_EQ(m_packings, 1);
    EXPECT_EQ(m_latencyWhenPacked, 5) << "the entry tells the service the delay";
    EXPECT_EQ(TrackleJob::sharedInstance()->latency(), 0);
    EXPECT_EQ(m_uploads, 0);

    // Meanwhile nothing starts a send.
    store().events().push_back(TYANEvent::make());
    // A pending delayed send blocks both triggers, as the "a delayed send pending" case shows.
    TrackleJob::preparePerformJob(TrackleJob::kTriggerSessionStart);
    TrackleJob::preparePerformJob(TrackleJob::kTriggerRecord);
    // After 4.9 s nothing has run; the extra 0.1 s brings it to exactly the drawn 5 s, when the
    // send goes.
    m_clock.advance(4.9);
    ns::testing::drainMainLoop();
    EXPECT_EQ(m_uploads, 0);
    EXPECT_EQ(m_packings, 1);

    m_clock.advance(0.1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(m_uploads, 1);
    // The pending flag clears once the delayed send has run.
    EXPECT_FALSE(TrackleJob::sharedInstance()->bLatencyJob());
}

TEST_F(TrackleJobTest, a_delayed_send_that_comes_due_in_the_background_waits)
{
    startDelayedSend();
    TrackleSession::sharedInstance()->setAppInBackGround(true);
    // It comes due while the app is in the background: it neither uploads nor stays pending.
    m_clock.advance(5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(m_uploads, 0);
    EXPECT_FALSE(TrackleJob::sharedInstance()->bLatencyJob()) << "the next trigger decides";
}

TEST_F(TrackleJobTest, a_disguised_send_goes_at_once_and_says_it_was_latent)
{
    // The real packing: the entry is read back with the stand-in's classes.
    store().setEnvelopeMaker(
        [] { return TrackleEnvelope::sharedInstance()->makeEnvelopeData().has_value(); });
    std::vector<std::string> uploaded;
    store().setUploadStarter([&](std::vector<std::string> paths) { uploaded = std::move(paths); });
    useImprint({{"report_policy", "1"}});
    // 40 h is past 36 h and under 15 days, so the send is disguised: it goes at once instead of
    // being delayed.
    lastUploadAgo(40 * kHour);
    store().events().push_back(TYANEvent::make());
    TrackleJob::preparePerformJob(TrackleJob::kTriggerSessionStart);
    ASSERT_EQ(uploaded.size(), 1u);
    auto bytes = ns::FileManager::defaultManager().contentsAtPath(uploaded[0]);
    ASSERT_TRUE(bytes);
    // The envelope is decoded first, then its gzipped entity; if decompression fails, value_or("")
    // hands the entry decoder an empty string.
    auto envelope = devserver::decodeThrift<wire::TYEnvelope>(std::string(bytes->view()));
    auto entry = devserver::decodeThrift<wire::UALogEntry>(
        devserver::gzipDecompress(envelope.entity).value_or(""));
    ASSERT_TRUE(entry.__isset.control_policy);
    EXPECT_EQ(entry.control_policy.latent.latency, 0);
    // The interval is in milliseconds: 40 * 3600 * 1000 = 144000000.
    EXPECT_EQ(entry.control_policy.latent.interval, int64_t(40 * kHour * 1000));
    // The disguised flag is cleared once the send has gone.
    EXPECT_FALSE(TrackleJob::sharedInstance()->bDisguisedLatency());
}

} // namespace
