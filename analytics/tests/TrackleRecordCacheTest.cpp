// The record store across restarts: the cache file written at each session end, read back at
// the next session start and deleted once an envelope file holds its records, what a corrupt
// file gives back, the records that waited for a session, and what a terminating app keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analytics/TYANEkv.h"
#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Notification.h"
#include "foundation/PropertyListSerialization.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// Drives the shared record store through the save, load, pack and delete cycles of its cache file
// and checks what each step gives back. Before each test the fixture turns logging on and
// activates the session, so new records go straight into the store's lists. Helpers write a cache
// body directly as a property list whose "body" maps list names to keyed archives of records, and
// read it back the same way. Tests call loadCache, saveAndCleanCache, generateEnvelopeFile and
// archiveCacheToFile in the order the app would, with a replaced envelope maker deciding whether
// packing succeeds. Warning lines captured during a load show which entries or files were skipped
// or removed.
class TrackleRecordCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging must be on for the warning lines the tests count to reach the capture at all.
        TrackleApp::setSharedLogEnabled(true);
        // Activation comes first because records made while the session is inactive wait in the
        // store's temporary container instead of its lists, as the background test shows.
        activate();
    }

    // Only exact whole-line matches are counted, so a line with extra text around it is missed; a
    // line that never appeared gives 0.
    static size_t count(const ns::testing::LogCapture& capture, const std::string& line)
    {
        auto lines = capture.lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Every test reaches this one shared instance, so looped cases call removeCacheData first;
    // otherwise a previous case's records would add to the sizes checked.
    static TrackleInternal& store() { return *TrackleInternal::sharedInstance(); }

    static void activate()
    {
        TrackleSession::sharedInstance()->appActivate(
            ns::Notification(ui::kApplicationDidBecomeActiveNotification));
        // Draining lets whatever the activation queued on the main loop run before the test
        // continues, so the session is already running.
        ns::testing::drainMainLoop();
    }
    // Nothing is drained here, so the caller decides whether queued work runs before its next
    // step; the terminate test depends on that choice.
    static void inactivate(const char* name)
    {
        TrackleSession::sharedInstance()->appInactivate(ns::Notification(name));
    }

    static std::string cachePath() { return TrackleUtility::cacheFilePath(); }
    static bool cacheFileExists() { return TrackleUtility::isExistAtPath(cachePath()); }
    // The cache file's "body"; empty when there is no file.
    static ns::Dictionary cachedBody()
    {
        auto file = ns::PropertyListSerialization::propertyListWithContentsOfFile(cachePath());
        return file ? file->asDictionary().get("body").asDictionary() : ns::Dictionary();
    }
    // Writes the body in the layout loadCache reads, bypassing saveAndCleanCache, so tests can
    // plant content the store would never write itself. ASSERT_TRUE in a void helper returns only
    // from the helper, not from the calling test.
    static void writeCache(const ns::Dictionary& body)
    {
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
            ns::Dictionary{{"body", body}}, cachePath(), ns::PropertyListFormat::XML));
    }
    // All records go into one list as the archive's root object, one element per record, which is
    // how the cache stores each list.
    static ns::Data archiveOf(const std::vector<std::shared_ptr<TYANBaseEvent>>& records)
    {
        ns::Array list;
        for (const auto& record : records)
            list.push_back(ns::Value(record));
        return ns::KeyedArchiver::archivedDataWithRootObject(list);
    }

    static std::shared_ptr<TYANEvent> event(const std::string& id)
    {
        auto record = TYANEvent::make();
        // Restored records are told apart by this id in the checks below.
        record->setEvent_id(id);
        record->setAcc(1);
        return record;
    }
    static std::shared_ptr<TYANError> error(const std::string& context)
    {
        auto record = TYANError::make();
        record->setContext(context);
        return record;
    }
    // Exactly one record per list, so the saved body holds all four keys and each restored list
    // must have size 1.
    static void holdOneOfEach()
    {
        store().terminates().push_back(TYANTerminate::initWithDuration(12));
        store().events().push_back(event("e"));
        store().errors().push_back(error("crash"));
        store().ekv().push_back(
            TYANEkv::initWithId("k", ns::Value(), ns::Dictionary{{"a", "b"}}, false));
    }
};

TEST_F(TrackleRecordCacheTest, each_list_survives_the_file_which_goes_once_packed)
{
    EXPECT_EQ(ns::path::lastPathComponent(cachePath()), ".com.quorvane.app_trackleCache.plist");
    // Stored as the crashed version, the current version lets the error record come back on load;
    // the next test shows an error dropped when the versions differ.
    TrackleConfig::setConfigure(TYANUtil::appVersionString(), TrackleConfig::kCrashedAppVersionKey);
    holdOneOfEach();
    // The lists are written to the file and emptied, so the store holds no job afterwards.
    store().saveAndCleanCache();
    EXPECT_FALSE(store().hasJob());
    EXPECT_EQ(cachedBody().keys(),
              (std::vector<std::string>{"terminate", "event", "error", "ekv"}));

    // Loading restores every list from the file but leaves the file in place.
    store().loadCache();
    EXPECT_TRUE(cacheFileExists()) << "kept until an envelope file holds the records";
    ASSERT_EQ(store().terminates().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANTerminate>(store().terminates()[0])->duration(), 12);
    ASSERT_EQ(store().events().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEvent>(store().events()[0])->event_id(), "e");
    ASSERT_EQ(store().errors().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANError>(store().errors()[0])->context(), "crash");
    ASSERT_EQ(store().ekv().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEkv>(store().ekv()[0])->values(),
              (ns::Dictionary{{"a", "b"}}));
    store().loadCache();
    EXPECT_EQ(store().events().size(), 1u) << "a second start does not restore them again";

    bool packs = false;
    // The lambda reads packs by reference, so one maker serves both the failing attempt and the
    // succeeding one.
    store().setEnvelopeMaker([&packs] { return packs; });
    store().generateEnvelopeFile();
    EXPECT_TRUE(cacheFileExists()) << "a failed packing keeps it";
    packs = true;
    store().generateEnvelopeFile();
    EXPECT_FALSE(cacheFileExists()) << "packed: the file would send them twice";
    EXPECT_FALSE(store().hasJob());

    // Nothing to keep: a stale file is deleted rather than left to be read again.
    store().removeCacheData();
    writeCache(ns::Dictionary{{"event", archiveOf({event("stale")})}});
    store().archiveCacheToFile();
    EXPECT_FALSE(cacheFileExists());
}

TEST_F(TrackleRecordCacheTest, a_crash_report_comes_back_only_into_the_version_that_crashed)
{
    TrackleApp::setSharedAppVersion("3.2b");
    struct Case {
        const char* crashedVersion; // nullptr: none stored
        bool errorRestored;
    };
    // The version match ignores case ("3.2B" against "3.2b"); a different version or none stored
    // drops only the error list, and the terminate and event lists come back in every case.
    const Case cases[] = {{"3.2b", true}, {"3.2B", true}, {"3.3", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crashedVersion ? c.crashedVersion : "none");
        // Clears the previous case's restored records so the sizes below count only this load.
        store().removeCacheData();
        if (c.crashedVersion)
            TrackleConfig::setConfigure(c.crashedVersion, TrackleConfig::kCrashedAppVersionKey);
        else
            TrackleConfig::removeConfigureWithKey(TrackleConfig::kCrashedAppVersionKey);
        writeCache(ns::Dictionary{{"terminate", archiveOf({TYANTerminate::initWithDuration(5)})},
                                  {"event", archiveOf({event("e")})},
                                  {"error", archiveOf({error("crash")})}});
        store().loadCache();
        EXPECT_EQ(store().terminates().size(), 1u);
        EXPECT_EQ(store().events().size(), 1u);
        EXPECT_EQ(store().errors().size(), c.errorRestored ? 1u : 0u);
    }
}

TEST_F(TrackleRecordCacheTest, entries_that_do_not_read_are_lost_without_harm)
{
    struct Case {
        const char* what;
        ns::Value terminateEntry;
    };
    // Each entry holds something other than a readable archive of terminate records: short filler,
    // text, events, or a non-list root.
    const Case cases[] = {
        {"10 bytes", ns::Data(std::vector<uint8_t>(10, 'x'))},
        {"11 bytes of garbage", ns::Data(std::vector<uint8_t>(11, 'x'))},
        {"a text", "terminate"},
        {"records of another kind", archiveOf({event("not a session end")})},
        {"not a list", ns::KeyedArchiver::archivedDataWithRootObject(ns::Value("list"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().removeCacheData();
        writeCache(
            ns::Dictionary{{"terminate", c.terminateEntry}, {"event", archiveOf({event("e")})}});
        ns::testing::LogCapture capture;
        store().loadCache();
        EXPECT_TRUE(store().terminates().empty());
        EXPECT_EQ(store().events().size(), 1u) << "the other entries still come back";
        // One warning is expected in every case except the archive of events: that entry reads as
        // a list, so its records are dropped without the warning.
        EXPECT_EQ(count(capture, "TYLOG: WARNING: cache entry terminate unreadable, skipped") == 1u,
                  c.what != std::string("records of another kind"));
    }
}

TEST_F(TrackleRecordCacheTest, a_corrupt_file_is_removed_and_unsendable_times_are_skipped)
{
    struct FileCase {
        const char* what;
        std::string bytes;
    };
    std::string whole;
    {
        // A real cache file made by saveAndCleanCache, so the truncated case is half of a genuine
        // file rather than invented bytes.
        store().events().push_back(event("e"));
        store().saveAndCleanCache();
        whole = ns::FileManager::defaultManager().contentsAtPath(cachePath())->toString();
    }
    // None of these parses into a dictionary holding a "body" dictionary: a cut file, non-plist
    // bytes, and a well-formed plist whose body is a string.
    const FileCase files[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"garbage", std::string("\x00\xff\x13garbage", 10)},
        {"a text body",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>body</key>"
         "<string>records</string></dict></plist>"},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.what);
        store().removeCacheData();
        ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
            cachePath(), ns::Data::fromString(c.bytes)));
        ns::testing::LogCapture capture;
        store().loadCache();
        EXPECT_FALSE(store().hasJob());
        EXPECT_FALSE(cacheFileExists());
        // One warning per case, matching the removal checked just above.
        EXPECT_TRUE(count(capture, "TYLOG: WARNING: cache file unreadable, removed") == 1u);
    }

    // Times the log entry cannot carry: a record with one is skipped, its neighbours come back.
    const double kTooLate = 1e300;
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInfinity = std::numeric_limits<double>::infinity();
    auto at = [](double ts) {
        auto record = event("bad time");
        record->setTs(ts);
        return record;
    };
    auto session = [](double duration) {
        auto record = TYANTerminate::initWithDuration(duration);
        return record;
    };
    store().removeCacheData();
    // Good records sit between bad ones in each list, so skipping a record must not end the rest
    // of the list.
    writeCache(ns::Dictionary{
        {"event", archiveOf({at(kNaN), event("good"), at(kTooLate), at(-kInfinity)})},
        {"terminate", archiveOf({session(kNaN), session(5), session(kTooLate)})}});
    ns::testing::LogCapture capture;
    store().loadCache();
    ASSERT_EQ(store().events().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEvent>(store().events()[0])->event_id(), "good");
    ASSERT_EQ(store().terminates().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANTerminate>(store().terminates()[0])->duration(), 5);
    // Three bad event times give three warnings, one per skipped record rather than one per entry;
    // the two bad durations give two.
    EXPECT_EQ(count(capture, "TYLOG: WARNING: cache entry event unreadable, skipped"), 3u);
    EXPECT_EQ(count(capture, "TYLOG: WARNING: cache entry terminate unreadable, skipped"), 2u);

    // A file that gives nothing back is not read again at every start.
    store().removeCacheData();
    // The only record in this file is skipped, so the load restores nothing and the file is
    // deleted.
    writeCache(ns::Dictionary{{"event", archiveOf({at(kNaN)})}});
    store().loadCache();
    EXPECT_FALSE(cacheFileExists());
}

TEST_F(TrackleRecordCacheTest,
       records_made_in_the_background_wait_and_join_the_next_session_unchecked)
{
    ns::testing::ManualClock clock(ns::Date::now());
    // A resign without a following become-active leaves the session inactive, so the next event
    // waits in the temporary container.
    inactivate(ui::kApplicationWillResignActiveNotification);
    ns::testing::drainMainLoop();
    TrackleEvent::event("in the background");
    ns::testing::drainMainLoop();
    EXPECT_TRUE(store().events().empty());
    ASSERT_EQ(store().tmpContainer().size(), 1u);

    // The window fills up meanwhile; what waited joins all the same.
    TrackleConfig::setConfigure(clock.now().timeIntervalSince1970(),
                                TrackleConfig::kSeparatedTimeKey);
    // The count is set high and the separated time to now, yet activation still moves the waiting
    // event into the events list without checking either.
    TrackleConfig::setConfigure(5000, TrackleConfig::kPeriodEventCountKey);
    activate();
    EXPECT_TRUE(store().tmpContainer().empty());
    ASSERT_EQ(store().events().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYANEvent>(store().events()[0])->event_id(),
              "in the background");
}

TEST_F(TrackleRecordCacheTest, a_terminating_app_ends_its_session_once_and_keeps_its_records)
{
    struct Case {
        const char* what;
        bool resignFirst;
        bool turnBetween; // the resign's queued end ran before the terminate
    };
    // The cases differ only in whether a resign came first and whether its queued work ran before
    // the terminate notification.
    const Case cases[] = {{"terminate while active", false, false},
                          {"terminate right after a resign", true, false},
                          {"terminate after a resign's end ran", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        activate();
        // Removed first, so the body read below can only have come from this terminate.
        TrackleUtility::removeFile(cachePath());
        TrackleEvent::event("before the end");
        ns::testing::drainMainLoop();
        if (c.resignFirst)
            inactivate(ui::kApplicationWillResignActiveNotification);
        if (c.turnBetween)
            ns::testing::drainMainLoop();
        inactivate(ui::kApplicationWillTerminateNotification);
        // Written at once: no later turn is sure to come.
        ns::Dictionary body = cachedBody();
        ASSERT_TRUE(body.contains("terminate"));
        ASSERT_TRUE(body.contains("event"));
        // Deleting the file before draining shows whether any end still queued from the resign
        // would write a new file.
        TrackleUtility::removeFile(cachePath());
        ns::testing::drainMainLoop();
        EXPECT_FALSE(cacheFileExists()) << "the resign's queued end does nothing afterwards";

        // Loading the written body back shows one terminate record, so the resign and the
        // terminate did not each add an end.
        writeCache(body);
        store().loadCache();
        EXPECT_EQ(store().terminates().size(), 1u) << "one end for the session";
        EXPECT_EQ(store().events().size(), 1u);
        // Both lists and file are cleared so the next case starts empty; it also activates again
        // first.
        store().removeCacheData();
        TrackleUtility::removeFile(cachePath());
    }
}

TEST_F(TrackleRecordCacheTest, an_archive_with_a_header_describes_the_app_and_device)
{
    // An empty store gives an empty optional rather than a dictionary with only a header.
    EXPECT_FALSE(store().archiveObjectsWithHeader(true)) << "no records, no archive";
    TrackleApp::sharedInstance()->setAppid("K");
    store().setWrapperType("Cocos2d-x");
    store().events().push_back(event("e"));
    std::optional<ns::Dictionary> file = store().archiveObjectsWithHeader(true);
    ASSERT_TRUE(file);
    ns::Dictionary header = file->get("header").asDictionary();
    EXPECT_EQ(header.get("appkey"), ns::Value("K"));
    EXPECT_EQ(header.get("channel"), ns::Value("App Store"));
    EXPECT_EQ(header.get("sdk_version"), ns::Value("3.6.4"));
    EXPECT_EQ(header.get("package_name"), ns::Value("com.quorvane.app"));
    EXPECT_EQ(header.get("mc"), ns::Value("02:00:00:00:00:00"));
    EXPECT_EQ(header.get("device_id"), ns::Value(TYANUtil::sharedUDIDString()));
    EXPECT_FALSE(header.contains("idfa")) << "no advertising identifier on this device";
    EXPECT_EQ(header.get("wrapper_type"), ns::Value("Cocos2d-x"));
    EXPECT_FALSE(header.contains("wrapper_version"));
    // Passing false leaves out the header while the records stay.
    EXPECT_FALSE(store().archiveObjectsWithHeader(false)->contains("header"));
}

} // namespace
