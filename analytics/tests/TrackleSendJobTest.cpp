// The client's files and the send job: the envelope files it keeps in its own directory, the
// check that drops bad or old ones, packing a new envelope only when none waits, and keeping the
// 10 newest for the upload.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analytics/TYANEkv.h"
#include "analytics/TYANEvent.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Notification.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

TrackleInternal& store()
{
    return *TrackleInternal::sharedInstance();
}

std::string envelopeFile(const std::string& timeStamp, size_t bytes)
{
    std::string path = TrackleUtility::generateEnvelopeFileNameWithTS(timeStamp);
    EXPECT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
        path, ns::Data(std::vector<uint8_t>(bytes, 0x5A))));
    return path;
}

std::vector<std::string> names(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(ns::path::lastPathComponent(path));
    return names;
}

TEST(TrackleSendJob, the_client_directory_lists_only_its_envelope_files)
{
    std::string directory = TrackleUtility::trackleDirectory();
    EXPECT_EQ(directory, TrackleUtility::cacheDirectory() + "/.trackle");
    bool isDirectory = false;
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(directory, &isDirectory));
    EXPECT_TRUE(isDirectory);

    envelopeFile("1433116800000", 20);
    TrackleUtility::saveData(ns::Data::fromString("{}"), TrackleUtility::exchangeIdentityPath());
    TrackleUtility::saveData(ns::Data::fromString("x"), directory + "/.hidden_envelope.log");
    EXPECT_EQ(names(TrackleUtility::envelopeFiles()),
              (std::vector<std::string>{"1433116800000_envelope.log"}));
    EXPECT_EQ(names(TrackleUtility::itemsInAbsDir(directory)),
              (std::vector<std::string>{"1433116800000_envelope.log", "exchangeIdentity.json"}));
    EXPECT_TRUE(TrackleUtility::itemsInAbsDir(directory + "/missing").empty());

    // Saving never overwrites.
    TrackleUtility::saveData(ns::Data::fromString("new"), TrackleUtility::exchangeIdentityPath());
    EXPECT_EQ(
        ns::FileManager::defaultManager().contentsAtPath(TrackleUtility::exchangeIdentityPath()),
        ns::Data::fromString("{}"));
}

TEST(TrackleSendJob, envelope_files_are_kept_only_between_10_and_262144_bytes)
{
    struct Case {
        size_t bytes;
        bool kept;
    };
    const Case cases[] = {{10, false}, {11, true}, {262143, true}, {262144, false}};
    for (const Case& c : cases) {
        std::string path = envelopeFile(std::to_string(c.bytes), c.bytes);
        std::vector<std::string> paths = {path, path + ".gone"};
        store().validateEnvelopeFiles(paths);
        EXPECT_EQ(paths.size(), c.kept ? 1u : 0u) << c.bytes;
        EXPECT_EQ(TrackleUtility::isExistAtPath(path), c.kept) << c.bytes;
    }
}

TEST(TrackleSendJob, envelope_files_older_than_14_days_are_deleted)
{
    std::string path = envelopeFile("1", 100);
    auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    ns::Date created = attributes->get(ns::kFileCreationDate).asDate();
    for (double age : {14 * 86400.0, 14 * 86400.0 + 0.9, 14 * 86400.0 + 1}) {
        ns::testing::ManualClock clock(created.addingTimeInterval(age));
        std::vector<std::string> paths = {path};
        store().validateEnvelopeFiles(paths);
        EXPECT_EQ(paths.size(), age < 14 * 86400.0 + 1 ? 1u : 0u) << age;
    }
    EXPECT_FALSE(TrackleUtility::isExistAtPath(path));
}

TEST(TrackleSendJob, the_upload_gets_the_10_newest_files_oldest_first)
{
    TrackleApp::setSharedLogEnabled(true);
    std::vector<std::string> uploaded;
    store().setUploadStarter([&](std::vector<std::string> paths) { uploaded = std::move(paths); });
    bool packed = false;
    store().setEnvelopeMaker([&] { return packed = true; });
    std::vector<std::string> made;
    // Made one after the other: their names and their ages are in the same order.
    for (int i = 10; i < 22; ++i)
        made.push_back(envelopeFile("14331168000" + std::to_string(i), 100));
    ns::testing::LogCapture capture;
    store().beginPerformJob();
    EXPECT_FALSE(packed) << "files wait: nothing new is packed";
    EXPECT_EQ(uploaded, std::vector<std::string>(made.begin() + 2, made.end()));
    EXPECT_FALSE(TrackleUtility::isExistAtPath(made[0]));
    EXPECT_FALSE(TrackleUtility::isExistAtPath(made[1]));
    auto lines = capture.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TYLOG: prepare to post log data"),
              lines.end());
}

TEST(TrackleSendJob, an_envelope_is_packed_when_none_waits_and_something_is_due)
{
    struct Case {
        const char* what;
        bool recordsHeld;
        bool activationSent;
        bool packed;
    };
    const Case cases[] = {{"nothing due", false, true, false},
                          {"records held", true, true, true},
                          {"the activation message is due", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().removeCacheData();
        if (c.recordsHeld)
            store().events().push_back(TYANEvent::make());
        if (c.activationSent)
            TrackleConfig::setConfigure(int64_t(1433116800000), TrackleConfig::kActivateMessageKey);
        else
            TrackleConfig::removeConfigureWithKey(TrackleConfig::kActivateMessageKey);
        int packings = 0;
        std::vector<std::string> uploaded;
        store().setEnvelopeMaker([&] {
            ++packings;
            envelopeFile("1433116800000", 100);
            return true;
        });
        store().setUploadStarter(
            [&](std::vector<std::string> paths) { uploaded = std::move(paths); });
        store().beginPerformJob();
        EXPECT_EQ(packings, c.packed ? 1 : 0);
        EXPECT_EQ(uploaded.size(), c.packed ? 1u : 0u);
        TrackleUtility::removeFile(TrackleUtility::generateEnvelopeFileNameWithTS("1433116800000"));
    }
}

TEST(TrackleSendJob, a_packed_envelope_counts_its_events_and_empties_the_lists)
{
    TrackleConfig::setConfigure(4990, TrackleConfig::kPeriodEventCountKey);
    store().events().push_back(TYANEvent::make());
    store().events().push_back(TYANEvent::make());
    store().ekv().push_back(
        TYANEkv::initWithId("k", ns::Value(), ns::Dictionary{{"a", "b"}}, false));
    store().setEnvelopeMaker([] { return false; });
    store().generateEnvelopeFile();
    EXPECT_EQ(store().events().size(), 2u) << "kept for the next attempt";
    EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kPeriodEventCountKey).integerValue(),
              4990);

    store().setEnvelopeMaker([] { return true; });
    store().generateEnvelopeFile();
    EXPECT_FALSE(store().hasJob());
    EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kPeriodEventCountKey).integerValue(),
              4993);
}

TEST(TrackleSendJob, an_account_change_packs_the_old_accounts_records)
{
    TrackleSession::sharedInstance()->appActivate(
        ns::Notification(ui::kApplicationDidBecomeActiveNotification));
    ns::testing::drainMainLoop();
    size_t sessionEndsPacked = 0;
    store().setEnvelopeMaker([&] {
        sessionEndsPacked = store().terminates().size();
        return true;
    });
    TrackleSession::profileSignInPUID("u1");
    ns::testing::drainMainLoop();
    EXPECT_EQ(sessionEndsPacked, 1u) << "the old session's end goes with its records";
    EXPECT_FALSE(store().hasJob());
}

} // namespace
