// The client's files and the send job: the envelope files it keeps in its own directory, the
// check that drops bad, damaged or old ones, packing a new envelope only when none waits, and
// keeping the 10 newest for the upload.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analytics/TYANEkv.h"
#include "analytics/TYANEvent.h"
#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleCoding.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Notification.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// Checks where the client keeps its envelope files and how the send job filters, packs and hands
// them to the upload. Helpers build envelopes whose checksum matches their fields, write them
// under names derived from a timestamp, and reduce paths to names for comparison.
// validateEnvelopeFiles edits a path vector in place, dropping each rejected entry and deleting
// its file. beginPerformJob runs with a replaced envelope maker and upload starter, so a test sees
// whether it packs and which paths it would upload. One test also checks that the start call
// sweeps leftover temporary files.
TrackleInternal& store()
{
    return *TrackleInternal::sharedInstance();
}

// A sound envelope; its entity fills it up to `bytes` when that is more than the fields take.
std::unique_ptr<TYEnvelope> envelope(size_t bytes = 0)
{
    // Fixed 64-character signature and guid keep every envelope the same size apart from its
    // entity.
    const std::string signature(64, 'a');
    const std::string guid(64, 'b');
    // The checksum is computed from the same signature, serial, timestamp, count and guid passed
    // in, so the envelope validates; changing any of them afterwards, as the tampered case does,
    // breaks the match.
    auto made = std::make_unique<TYEnvelope>(
        "V1.0", "KEY", signature, 1, 1433116800, 5, ns::Data(), guid,
        TrackleEnvelope::checksumOf(signature, 1, 1433116800, 5, guid), 0);
    // bare is the encoded size with an empty entity, the smallest a sound envelope can be.
    size_t bare = trackle::encodeMessage(*made)->length();
    // The entity field adds framing of its own, so the encoded size can overshoot bytes;
    // envelopeFile checks the exact length.
    if (bytes > bare)
        made->setEntity(ns::Data(std::vector<uint8_t>(bytes - bare, 0x5A)));
    return made;
}

std::string fileWith(const std::string& timeStamp, const ns::Data& bytes)
{
    std::string path = TrackleUtility::generateEnvelopeFileNameWithTS(timeStamp);
    // EXPECT rather than ASSERT, so a failed write is reported and the path is still returned to
    // the caller.
    EXPECT_TRUE(ns::FileManager::defaultManager().createFileAtPath(path, bytes));
    return path;
}

// An envelope file of exactly `bytes` bytes: a sound envelope when it has room for one, filler
// otherwise.
std::string envelopeFile(const std::string& timeStamp, size_t bytes)
{
    ns::Data data = *trackle::encodeMessage(*envelope(bytes));
    // When the encoding misses the wanted size, filler of exactly that size is written instead.
    // For 10 bytes the bare envelope alone is longer than 10, so the file is ten filler bytes and
    // the size test gets its exact length.
    if (data.length() != bytes)
        data = ns::Data(std::vector<uint8_t>(bytes, 0x5A));
    return fileWith(timeStamp, data);
}

std::vector<std::string> names(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    // Order is kept, so comparisons see the order the listing returned.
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

    envelopeFile("1433116800000", 400);
    TrackleUtility::saveData(ns::Data::fromString("{}"), TrackleUtility::exchangeIdentityPath());
    TrackleUtility::saveData(ns::Data::fromString("x"), directory + "/.hidden_envelope.log");
    // Only the visible envelope name is listed; the hidden dot-file and the identity file are left
    // out even though they share the directory.
    EXPECT_EQ(names(TrackleUtility::envelopeFiles()),
              (std::vector<std::string>{"1433116800000_envelope.log"}));
    // itemsInAbsDir lists the directory's visible items of any kind but still skips the hidden
    // one.
    EXPECT_EQ(names(TrackleUtility::itemsInAbsDir(directory)),
              (std::vector<std::string>{"1433116800000_envelope.log", "exchangeIdentity.json"}));
    // A directory that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(TrackleUtility::itemsInAbsDir(directory + "/missing").empty());

    // Saving never overwrites.
    TrackleUtility::saveData(ns::Data::fromString("new"), TrackleUtility::exchangeIdentityPath());
    EXPECT_EQ(
        ns::FileManager::defaultManager().contentsAtPath(TrackleUtility::exchangeIdentityPath()),
        ns::Data::fromString("{}"));
}

TEST(TrackleSendJob, the_start_call_removes_what_killed_writes_left_and_only_that)
{
    std::string cacheFile = TrackleUtility::cacheFilePath();
    std::string caches = ns::path::deletingLastPathComponent(cacheFile);
    std::string directory = TrackleUtility::trackleDirectory();
    struct Case {
        std::string path;
        bool removed;
    };
    // Temporary files name the process that made them; no process has an id this high (Linux
    // keeps them below 2^22).
    const std::string ended = "4194304.0badf00d";
    // Removed: temporary files of the cache file, an envelope or the identity file carrying a
    // process id that is not running, with or without a suffix after it. Kept: this process's own
    // mark, another plist's temporary file, a name outside the pattern, and a real envelope file.
    const Case cases[] = {
        {caches + "/." + ns::path::lastPathComponent(cacheFile) + ".tmp-" + ended + "-a1B2c3",
         true},
        {directory + "/.1433116800000_envelope.log.tmp-" + ended + "-Zz9yX8", true},
        {directory + "/.exchangeIdentity.json.tmp-4194304-000000", true},
        {directory + "/.exchangeIdentity.json.tmp-" + ns::temporaryFileMark() + "-111111", false},
        {caches + "/.com.quorvane.app.plist.tmp-" + ended + "-a1B2c3", false},
        {directory + "/.notes.tmp-longer1", false},
        {envelopeFile("1433116800000", 400), false},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(c.path, ns::Data()));
    // The sweep happens inside the start call; nothing else runs between creating the files and
    // checking them.
    TrackleSession::startWithAppkey("KEY");
    for (const Case& c : cases)
        EXPECT_EQ(TrackleUtility::isExistAtPath(c.path), !c.removed) << c.path;
}

TEST(TrackleSendJob, envelope_files_are_kept_only_between_10_and_262144_bytes)
{
    struct Case {
        size_t bytes;
        bool kept;
    };
    // 262143 bytes is kept and 262144 is not, so the upper bound is exclusive; 10 bytes is filler
    // and is rejected.
    const Case cases[] = {{10, false}, {262143, true}, {262144, false}};
    for (const Case& c : cases) {
        std::string path = envelopeFile(std::to_string(c.bytes), c.bytes);
        // The ".gone" path has no file and is dropped from the vector in every case, kept or not.
        std::vector<std::string> paths = {path, path + ".gone"};
        store().validateEnvelopeFiles(paths);
        EXPECT_EQ(paths.size(), c.kept ? 1u : 0u) << c.bytes;
        EXPECT_EQ(TrackleUtility::isExistAtPath(path), c.kept) << c.bytes;
    }
}

TEST(TrackleSendJob, damaged_envelope_files_are_removed_with_their_reason)
{
    TrackleApp::setSharedLogEnabled(true);
    ns::Data sound = *trackle::encodeMessage(*envelope());
    auto withoutGuid = envelope();
    withoutGuid->unsetGuid();
    auto tampered = envelope();
    // serial_num is one of the checksummed fields, so this changes nothing but the checksum
    // check's result.
    tampered->setSerial_num(2);
    struct Case {
        const char* what;
        ns::Data bytes;
        const char* reason; // nullptr: kept
    };
    const Case cases[] = {
        {"garbage", ns::Data(std::vector<uint8_t>(64, 0xFF)), "does not decode as an envelope"},
        {"a cut envelope", ns::Data(sound.bytes(), sound.length() - 20),
         "does not decode as an envelope"},
        {"a required field missing", *trackle::encodeMessage(*withoutGuid),
         "Required field 'guid' is not set."},
        {"a field changed", *trackle::encodeMessage(*tampered), "checksum mismatch"},
        {"a sound envelope", sound, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = fileWith("1433116800000", c.bytes);
        std::vector<std::string> paths = {path};
        ns::testing::LogCapture capture;
        store().validateEnvelopeFiles(paths);
        EXPECT_EQ(paths.size(), c.reason ? 0u : 1u);
        EXPECT_EQ(TrackleUtility::isExistAtPath(path), !c.reason);
        auto lines = capture.lines();
        // The expected line carries the file name and the case's reason after a fixed prefix.
        bool logged = c.reason && std::find(lines.begin(), lines.end(),
                                            std::string("TYLOG: (Error   Applog) envelope "
                                                        "1433116800000_envelope.log removed: ") +
                                                c.reason) != lines.end();
        EXPECT_EQ(logged, c.reason != nullptr);
        // All cases share one file name, so each case removes its file before the next writes it.
        TrackleUtility::removeFile(path);
    }
}

TEST(TrackleSendJob, envelope_files_older_than_14_days_are_deleted)
{
    std::string path = envelopeFile("1", 400);
    auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    ns::Date created = attributes->get(ns::kFileCreationDate).asDate();
    // Ages of exactly 14 days and 0.9 s beyond are kept; one whole second beyond 14 days deletes
    // the file.
    for (double age : {14 * 86400.0, 14 * 86400.0 + 0.9, 14 * 86400.0 + 1}) {
        ns::testing::ManualClock clock(created.addingTimeInterval(age));
        std::vector<std::string> paths = {path};
        store().validateEnvelopeFiles(paths);
        EXPECT_EQ(paths.size(), age < 14 * 86400.0 + 1 ? 1u : 0u) << age;
    }
    // The last age removed the file itself, not only its vector entry.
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
        made.push_back(envelopeFile("14331168000" + std::to_string(i), 400));
    ns::testing::LogCapture capture;
    store().beginPerformJob();
    EXPECT_FALSE(packed) << "files wait: nothing new is packed";
    // made[2] through made[11] are the ten newest, passed oldest first.
    EXPECT_EQ(uploaded, std::vector<std::string>(made.begin() + 2, made.end()));
    // The two oldest are deleted rather than left for a later upload.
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
        // This maker also writes a file, so the upload that follows has one envelope to take.
        store().setEnvelopeMaker([&] {
            ++packings;
            envelopeFile("1433116800000", 400);
            return true;
        });
        store().setUploadStarter(
            [&](std::vector<std::string> paths) { uploaded = std::move(paths); });
        store().beginPerformJob();
        EXPECT_EQ(packings, c.packed ? 1 : 0);
        EXPECT_EQ(uploaded.size(), c.packed ? 1u : 0u);
        // Every case writes the same name, so it is removed before the next case.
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
    // A failing maker leaves both the lists and the stored count as they were.
    store().setEnvelopeMaker([] { return false; });
    store().generateEnvelopeFile();
    EXPECT_EQ(store().events().size(), 2u) << "kept for the next attempt";
    EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kPeriodEventCountKey).integerValue(),
              4990);

    store().setEnvelopeMaker([] { return true; });
    store().generateEnvelopeFile();
    EXPECT_FALSE(store().hasJob());
    // 4990 plus two events and one ekv record gives 4993, so ekv records are counted too.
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
        // Read at packing time, the terminates size shows whether the old session's end was
        // already recorded.
        sessionEndsPacked = store().terminates().size();
        return true;
    });
    // A sign-in under a new account queues the packing; the drain below runs it.
    TrackleSession::profileSignInPUID("u1");
    ns::testing::drainMainLoop();
    EXPECT_EQ(sessionEndsPacked, 1u) << "the old session's end goes with its records";
    EXPECT_FALSE(store().hasJob());
}

} // namespace
