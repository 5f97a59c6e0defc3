// The log entry an envelope carries: what the records become (sessions, instant messages grouped
// by session, game events), what the defence levels leave out, the send-control policy, the
// activation mark, and the size limits with what a refused or failed entry does to the records.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/Thrift/TYTActivateMsg.h"
#include "analytics/Thrift/TYTActiveUser.h"
#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTControlPolicy.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTError.h"
#include "analytics/Thrift/TYTEvent.h"
#include "analytics/Thrift/TYTInstantMsg.h"
#include "analytics/Thrift/TYTLatent.h"
#include "analytics/Thrift/TYTLocation.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTPropertyValue.h"
#include "analytics/Thrift/TYTSession.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleThrift.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

namespace {

// Seconds since 1970. The entry carries times in milliseconds, so kNow * 1000 is what the tests
// expect back.
constexpr double kNow = 1432080000; // 2015-05-20 00:00:00 UTC

// The shared record store that the next entry is built from. Tests push events, errors, attribute
// events and session ends straight into its lists.
TrackleInternal& store()
{
    return *TrackleInternal::sharedInstance();
}

// The entry as the next envelope would carry it, read back from its bytes.
std::shared_ptr<TYTUALogEntry> builtEntry()
{
    // toData serializes the entry the shared builder makes now. An empty optional means the entry
    // could not be written.
    std::optional<ns::Data> bytes = TrackleThrift::sharedInstance()->toData();
    EXPECT_TRUE(bytes);
    // Decoding the bytes again checks the entry as it is sent, not the builder's objects. On
    // failure the caller gets null after the EXPECT above has already failed.
    return bytes ? TrackleThrift::fromData(*bytes) : nullptr;
}

template <class Message> std::shared_ptr<Message> at(const std::optional<ns::Array>& list, size_t i)
{
    // An absent list gives null, so a test that asserts on the result fails instead of
    // dereferencing an empty optional.
    return list ? list->at(i).asObjectOf<Message>() : nullptr;
}

std::shared_ptr<TYANEvent> event(const char* session, const char* name, double ts,
                                 std::optional<std::string> label = std::nullopt)
{
    // acc is fixed at 1 so tests can check that it passes through. The label is optional and stays
    // absent unless given.
    auto record = TYANEvent::make();
    record->setSession_id(session);
    record->setEvent_id(name);
    record->setLabel(std::move(label));
    record->setAcc(1);
    record->setTs(ts);
    return record;
}

std::shared_ptr<TYANEkv> ekv(const char* session, const char* name, bool game,
                             ns::Dictionary values = ns::Dictionary{{"k", "v"}})
{
    // The record is built with an empty value and an empty dictionary, and its values are then
    // overwritten below.
    auto record = TYANEkv::initWithId(name, ns::Value(), ns::Dictionary(), game);
    // As a record restored from the cache file may hold them, whatever the checks of a new one.
    record->setValues(std::move(values));
    record->setSession_id(session);
    return record;
}

std::shared_ptr<TYANError> error(const char* session, const char* context)
{
    auto record = TYANError::make();
    record->setSession_id(session);
    record->setContext(context);
    return record;
}

std::shared_ptr<TYANTerminate> sessionEnd(const char* session, double ts, double duration)
{
    // ts is the moment the session ended and duration is in seconds. The entry derives the
    // session's start from the two.
    auto record = TYANTerminate::initWithDuration(duration);
    record->setSession_id(session);
    record->setTs(ts);
    return record;
}

std::vector<std::string> eventNames(const std::optional<ns::Array>& events)
{
    std::vector<std::string> names;
    // An absent list gives an empty vector, and an event without a name shows as an empty string.
    for (const ns::Value& item : events.value_or(ns::Array()))
        names.push_back(item.asObjectOf<TYTEvent>()->name().value_or(""));
    return names;
}

TEST(TrackleLogEntry, an_entry_without_records_carries_the_descriptions_and_empty_lists)
{
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(kNow));
    TrackleApp::sharedInstance()->setAppid("KEY");
    // These two stored counters are read from the configuration into client_stats.
    TrackleConfig::setConfigure(3, TrackleConfig::kSuccessfulRequestsKey);
    TrackleConfig::setConfigure(250, TrackleConfig::kLastRequestSpentKey);
    auto entry = builtEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->app_info()->key(), "KEY");
    EXPECT_EQ(entry->app_info()->sdk_version(), "3.6.4");
    EXPECT_EQ(entry->app_info()->sdk_type(), 1);
    EXPECT_EQ(entry->device_info()->os(), "iOS");
    EXPECT_EQ(entry->device_info()->mac_address(), "02:00:00:00:00:00");
    EXPECT_TRUE(entry->device_info()->resolution());
    EXPECT_TRUE(entry->misc_info()->language());
    EXPECT_EQ(entry->client_stats()->successful_requests(), 3);
    EXPECT_EQ(entry->client_stats()->last_request_spent_ms(), 250);
    // With no records the two lists are present and empty, not unset.
    EXPECT_EQ(entry->sessions(), ns::Array());
    EXPECT_EQ(entry->instant_msgs(), ns::Array());
    EXPECT_TRUE(entry->id_tracking());
    EXPECT_FALSE(entry->control_policyIsSet());
    EXPECT_FALSE(entry->active_userIsSet());
    ASSERT_TRUE(entry->activate_msg()) << "the first process marks its activation";
    // The activation time comes from the manual clock: 1432080000 s becomes 1432080000000 ms.
    EXPECT_EQ(entry->activate_msg()->ts(), int64_t(kNow * 1000));
}

TEST(TrackleLogEntry, a_session_gives_its_times_pages_and_position_in_milliseconds)
{
    auto record = sessionEnd("S1", kNow + 0.5, 12.25);
    // The middle page view has no time, so it cannot be converted and is dropped. The other two
    // keep their order.
    record->setPageViews(
        ns::Array{ns::Array{"Home", 12.9}, ns::Array{"Broken"}, ns::Array{"B", 3}});
    record->setLatitude(31.2);
    record->setLongitude(121.5);
    // The position and its time are set together, so the session carries one location.
    record->setGps_time(int64_t(kNow * 1000));
    store().terminates().push_back(record);
    store().terminates().push_back(sessionEnd("S2", kNow, 60));

    ns::testing::LogCapture log;
    auto entry = builtEntry();
    ASSERT_EQ(entry->sessions()->size(), 2u);
    auto session = at<TYTSession>(entry->sessions(), 0);
    EXPECT_EQ(session->id(), "S1");
    // The end is ts in milliseconds: (1432080000 + 0.5) * 1000 = 1432080000500.
    EXPECT_EQ(session->end_time(), 1432080000500);
    // The start is the end minus the duration: 1432080000500 - 12250 = 1432079988250.
    EXPECT_EQ(session->start_time(), 1432079988250);
    EXPECT_EQ(session->duration(), 12250);
    ASSERT_EQ(session->pages()->size(), 2u) << "the page view without a time is skipped";
    // 12.9 s is cut to 12 before scaling, which gives 12000, not 12900.
    EXPECT_EQ(at<TYTPage>(session->pages(), 0)->duration(), 12000) << "whole seconds";
    EXPECT_EQ(at<TYTPage>(session->pages(), 1)->page_name(), "B");
    auto location = at<TYTLocation>(session->locations(), 0);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->lat(), 31.2);
    EXPECT_EQ(location->ts(), int64_t(kNow * 1000));
    auto lines = log.lines();
    // Skipping the broken page view logs an exception line instead of failing the whole entry.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Exception occurred: ");
    }));
    auto plain = at<TYTSession>(entry->sessions(), 1);
    // A session without page views or a position leaves both lists unset, not empty.
    EXPECT_FALSE(plain->pagesIsSet());
    EXPECT_FALSE(plain->locationsIsSet());
}

TEST(TrackleLogEntry, events_errors_and_attribute_events_are_grouped_by_session)
{
    // The label goes into the event's properties, keyed by the event name.
    store().events().push_back(event("S1", "a", kNow, "label"));
    store().events().push_back(event("S1", "b", kNow + 1));
    store().ekv().push_back(ekv("S1", "c", false, ns::Dictionary{{"text", "x"}, {"count", 7}}));
    auto entry = builtEntry();
    ASSERT_EQ(entry->instant_msgs()->size(), 1u);
    auto message = at<TYTInstantMsg>(entry->instant_msgs(), 0);
    EXPECT_EQ(message->id(), "S1");
    // A session's attribute events follow its plain events in the same message.
    EXPECT_EQ(eventNames(message->events()), (std::vector<std::string>{"a", "b", "c"}));
    auto labelled = at<TYTEvent>(message->events(), 0);
    EXPECT_EQ(labelled->ts(), int64_t(kNow * 1000));
    EXPECT_EQ(labelled->acc(), 1);
    EXPECT_EQ(labelled->properties()->get("a").asObjectOf<TYTPropertyValue>()->string_value(),
              "label");
    auto unlabelled = at<TYTEvent>(message->events(), 1);
    // Without a label the property is still there, with an empty string.
    EXPECT_EQ(unlabelled->properties()->get("b").asObjectOf<TYTPropertyValue>()->string_value(),
              "");
    auto attributes = at<TYTEvent>(message->events(), 2);
    // Attribute events carry no acc, unlike the plain events built here with acc 1.
    EXPECT_FALSE(attributes->accIsSet());
    EXPECT_EQ(attributes->properties()->get("text").asObjectOf<TYTPropertyValue>()->string_value(),
              "x");
    // A number among the values comes out as long_value, and text comes out as string_value.
    EXPECT_EQ(attributes->properties()->get("count").asObjectOf<TYTPropertyValue>()->long_value(),
              7);

    // An error of the session: the events go first, the error into a message of its own, and
    // the attribute event joins the last message of the session.
    store().errors().push_back(error("S1", "crash"));
    // Building an entry did not empty the store. It still holds the three records from above plus
    // the error, so the entry is rebuilt from all four.
    entry = builtEntry();
    ASSERT_EQ(entry->instant_msgs()->size(), 2u);
    EXPECT_EQ(eventNames(at<TYTInstantMsg>(entry->instant_msgs(), 0)->events()),
              (std::vector<std::string>{"a", "b"}));
    auto second = at<TYTInstantMsg>(entry->instant_msgs(), 1);
    EXPECT_EQ(second->id(), "S1");
    EXPECT_EQ(at<TYTError>(second->errors(), 0)->context(), "crash");
    EXPECT_EQ(eventNames(second->events()), (std::vector<std::string>{"c"}));
}

TEST(TrackleLogEntry, a_record_joins_the_last_message_of_its_session_whatever_came_between)
{
    store().events().push_back(event("S1", "a", kNow));
    store().events().push_back(event("S2", "b", kNow));
    store().events().push_back(event("S1", "c", kNow));
    store().errors().push_back(error("S2", "crash"));
    store().ekv().push_back(ekv("S1", "d", false));
    store().ekv().push_back(ekv("S2", "e", false));
    // Six records of two sessions, interleaved. S1's events a and c merge into one message even
    // though S2's b came between them.
    auto entry = builtEntry();
    // Each message as its session and its events' names.
    using Message = std::pair<std::string, std::vector<std::string>>;
    std::vector<Message> messages;
    for (const ns::Value& item : entry->instant_msgs().value_or(ns::Array())) {
        auto message = item.asObjectOf<TYTInstantMsg>();
        messages.emplace_back(message->id().value_or(""), eventNames(message->events()));
    }
    // S2's attribute event goes to the message of its error, the last of that session.
    EXPECT_EQ(messages,
              (std::vector<Message>{{"S1", {"a", "c", "d"}}, {"S2", {"b"}}, {"S2", {"e"}}}));
}

TEST(TrackleLogEntry, a_message_kept_from_an_entry_outlives_the_next_entries)
{
    // The label gives the event a property, so the check below reaches into nested objects of the
    // first entry.
    store().events().push_back(event("S1", "first", kNow, "kept"));
    auto builder = TrackleThrift::sharedInstance();
    // logEntry() is read from the builder after toData, not decoded, so kept points at objects the
    // builder itself made.
    ASSERT_TRUE(builder->toData());
    auto kept =
        at<TYTEvent>(at<TYTInstantMsg>(builder->logEntry()->instant_msgs(), 0)->events(), 0);
    ASSERT_TRUE(kept);
    // Entries made while the event is held, and after its records are gone, of other sizes.
    for (int count : {3, 300, 0}) {
        // Each round starts from an empty store, so the last round builds an entry with no events
        // at all.
        store().removeCacheData();
        for (int i = 0; i < count; ++i)
            store().events().push_back(event("S2", "later", kNow, "other"));
        ASSERT_TRUE(builder->toData());
    }
    // The held event keeps its name and its property after the same builder has built three later
    // entries.
    EXPECT_EQ(kept->name(), "first");
    EXPECT_EQ(kept->properties()->get("first").asObjectOf<TYTPropertyValue>()->string_value(),
              "kept");
}

TEST(TrackleLogEntry, game_events_go_in_their_own_list_of_the_sessions_message)
{
    // The third argument marks these as game events. Their values stay as given.
    store().ekv().push_back(ekv("G1", "level", true, ns::Dictionary{{"level", "1-1"}, {"du", 5}}));
    store().events().push_back(event("G2", "e", kNow));
    store().ekv().push_back(ekv("G2", "pay", true, ns::Dictionary{{"cash", 600}}));
    auto entry = builtEntry();
    // G2 has a plain event, so its message comes first. G1 has only a game event and gets its
    // message after that.
    ASSERT_EQ(entry->instant_msgs()->size(), 2u);
    auto gameOnly = at<TYTInstantMsg>(entry->instant_msgs(), 1);
    EXPECT_EQ(gameOnly->id(), "G1");
    // A message made only for game events still sends its plain list, empty.
    EXPECT_EQ(gameOnly->events(), ns::Array()) << "no plain events: an empty list";
    EXPECT_EQ(eventNames(gameOnly->game_events()), (std::vector<std::string>{"level"}));
    auto mixed = at<TYTInstantMsg>(entry->instant_msgs(), 0);
    EXPECT_EQ(eventNames(mixed->events()), (std::vector<std::string>{"e"}));
    auto pay = at<TYTEvent>(mixed->game_events(), 0);
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->properties()->get("cash").asObjectOf<TYTPropertyValue>()->long_value(), 600);
}

TEST(TrackleLogEntry, defence_levels_leave_out_instant_messages_and_sessions)
{
    struct Case {
        int32_t defcon;
        bool instantMessagesSent;
        std::vector<double> sessionDurations;
    };
    // The first entries of the process are under a defence level: their instant messages are
    // absent, not empty.
    const Case cases[] = {{3, false, {}}, {2, false, {60}}, {1, false, {30}}, {0, true, {30}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defcon);
        // Clearing first gives each level the same three records of session S1.
        store().removeCacheData();
        store().events().push_back(event("S1", "a", kNow));
        store().errors().push_back(error("S1", "crash"));
        store().terminates().push_back(sessionEnd("S1", kNow, 30));
        TrackleJob::sharedInstance()->setDefcon(c.defcon);
        auto entry = builtEntry();
        // Under a defence level the field is unset. This differs from the empty list sent when
        // there are simply no records.
        EXPECT_EQ(entry->instant_msgsIsSet(), c.instantMessagesSent);
        std::vector<double> durations;
        for (const ns::Value& item : entry->sessions().value_or(ns::Array()))
            durations.push_back(double(item.asObjectOf<TYTSession>()->duration()) / 1000);
        EXPECT_EQ(durations, c.sessionDurations);
        // Under any nonzero level the events are also removed from the store, so they are not sent
        // later either.
        EXPECT_EQ(store().events().empty(), c.defcon != 0) << "dropped from the store too";
    }
    // Once an entry of the process had instant messages, the later ones send an empty list.
    TrackleJob::sharedInstance()->setDefcon(1);
    EXPECT_EQ(builtEntry()->instant_msgs(), ns::Array());
}

TEST(TrackleLogEntry, a_latent_send_carries_its_control_policy)
{
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(kNow));
    auto job = TrackleJob::sharedInstance();
    // Nothing is set yet: latency 0 and no disguise gives no policy.
    EXPECT_FALSE(builtEntry()->control_policyIsSet()) << "latency 0 and not disguised";

    // The stored last-post time is 90.5 s before now, so the interval is 90.5 * 1000 = 90500 ms.
    TrackleConfig::setConfigure(kNow - 90.5, TrackleConfig::kLastPostIntervalKey);
    job->setLatency(5);
    auto latent = builtEntry()->control_policy()->latent();
    EXPECT_EQ(latent->latency(), 5);
    EXPECT_EQ(latent->interval(), 90500);

    job->setLatency(0);
    // A disguised latency sends a policy even when the latency is 0.
    job->setBDisguisedLatency(true);
    EXPECT_EQ(builtEntry()->control_policy()->latent()->latency(), 0);
    // A defence level overrides both latency and disguise.
    job->setDefcon(1);
    EXPECT_FALSE(builtEntry()->control_policyIsSet()) << "never under a defence level";
}

TEST(TrackleLogEntry, the_signed_in_user_and_the_experiment_groups_go_along)
{
    TrackleConfig::setConfigure("u1", TrackleConfig::kProfilePUIDKey);
    // The group dictionary is copied into group_info as it is stored.
    TrackleConfig::setConfigure(ns::Dictionary{{"RPT", 2}}, TrackleConfig::kExperimentGroupInfoKey);
    auto entry = builtEntry();
    EXPECT_EQ(entry->active_user()->puid(), "u1");
    // provider stays unset when only the user id is stored.
    EXPECT_FALSE(entry->active_user()->provider()) << "no provider stored";
    EXPECT_EQ(entry->group_info(), (ns::Dictionary{{"RPT", 2}}));

    TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfilePUIDKey);
    // This reader reports "1" for integrated_test and nothing for any other key.
    TrackleApp::setImprintReader([](const std::string& key) {
        return key == "integrated_test" ? ns::Value("1") : ns::Value();
    });
    entry = builtEntry();
    EXPECT_FALSE(entry->active_userIsSet());
    // With that reader in place group_info is unset, although the group dictionary is still
    // stored.
    EXPECT_FALSE(entry->group_infoIsSet()) << "not in the integrated-test mode";
    // Resetting the reader keeps it out of later tests.
    TrackleApp::setImprintReader(nullptr);
}

TEST(TrackleLogEntry, the_activation_mark_goes_until_an_envelope_file_is_written)
{
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(kNow));
    auto builder = TrackleThrift::sharedInstance();
    ASSERT_TRUE(builtEntry()->activate_msg());
    // Building an entry does not clear the mark by itself, so a second build still carries it.
    ASSERT_TRUE(builtEntry()->activate_msg()) << "every entry until then";
    // This stores the activation time, kNow in milliseconds, under kActivateMessageKey. From then
    // on entries leave the mark out.
    builder->setActivateMsgFlag();
    EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kActivateMessageKey).integerValue(),
              int64_t(kNow * 1000));
    EXPECT_FALSE(builtEntry()->activate_msgIsSet());
}

TEST(TrackleLogEntry, a_later_process_sends_no_activation_mark)
{
    // A mark that is already stored means activation was recorded earlier, so no entry of this
    // process carries one.
    TrackleConfig::setConfigure(int64_t(1432080000000), TrackleConfig::kActivateMessageKey);
    EXPECT_FALSE(builtEntry()->activate_msgIsSet());
}

TEST(TrackleLogEntry, the_size_limits_are_exclusive)
{
    struct Case {
        size_t bytes;
        bool encodedAccepted;
        bool deflatedAccepted;
    };
    // Both limits are strict: the encoded size must be below 4194304 bytes (4 MiB) and the
    // deflated size below 209920 bytes (205 KiB). Each pair of cases sits one byte either side of
    // a limit.
    const Case cases[] = {{209919, true, true},
                          {209920, true, false},
                          {4194303, true, false},
                          {4194304, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(TrackleThrift::encodedSizeAccepted(c.bytes), c.encodedAccepted) << c.bytes;
        EXPECT_EQ(TrackleThrift::deflatedSizeAccepted(c.bytes), c.deflatedAccepted) << c.bytes;
    }
}

// Text that deflates to about half its size.
std::string randomHex(size_t length)
{
    // A fixed seed makes the text the same on every run.
    std::mt19937 generator(7);
    std::string text(length, '0');
    for (char& c : text)
        c = "0123456789abcdef"[generator() % 16];
    return text;
}

TEST(TrackleLogEntry, an_entry_too_large_to_send_drops_every_record)
{
    struct Case {
        const char* what;
        size_t labelBytes;
    };
    // 4 << 20 is 4194304 characters, which alone takes the encoded entry past its limit. 600000
    // digits deflate to about 300000 bytes, which is over 209920.
    const Case cases[] = {{"encoded past 4 MiB", 4 << 20}, {"deflated past 205 KiB", 600000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().events().push_back(event("S1", "big", kNow, randomHex(c.labelBytes)));
        store().terminates().push_back(sessionEnd("S1", kNow, 30));
        // A refused entry yields no data. Afterwards the store reports no records, so the session
        // end is dropped along with the event.
        EXPECT_FALSE(TrackleThrift::sharedInstance()->entityData());
        EXPECT_FALSE(store().hasJob());
    }
    // 100000 digits deflate to about 50000 bytes, which is under the deflated limit and far under
    // the encoded one.
    store().events().push_back(event("S1", "small", kNow, randomHex(100000)));
    // This entry fits both limits, so entityData returns data.
    auto deflated = TrackleThrift::sharedInstance()->entityData();
    ASSERT_TRUE(deflated);
    EXPECT_TRUE(store().hasJob()) << "the store clears its records only once they are packed";
    EXPECT_GT(TrackleEnvelope::sharedInstance()->length(), 100000);
}

TEST(TrackleLogEntry, an_entry_that_does_not_encode_keeps_the_records)
{
    // A group number stored as text cannot be written.
    TrackleConfig::setConfigure(ns::Dictionary{{"RPT", "two"}},
                                TrackleConfig::kExperimentGroupInfoKey);
    store().events().push_back(event("S1", "a", kNow));
    ns::testing::LogCapture log;
    // The failure happens while writing the entry, so toData gives nothing, and neither does the
    // envelope built on it.
    EXPECT_FALSE(TrackleThrift::sharedInstance()->toData());
    EXPECT_FALSE(TrackleEnvelope::sharedInstance()->makeEnvelopeData());
    // With no envelope data no file is written, and the event stays in the store.
    store().generateEnvelopeFile();
    EXPECT_EQ(store().events().size(), 1u);
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
    auto lines = log.lines();
    // The write failure is reported as an exception line in the log.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Exception occurred: ");
    }));
}

} // namespace
