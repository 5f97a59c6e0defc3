// The analytics client's device identifier over the store it shares with the app's own
// SharedUDID: first run, adoption, disagreement, opt-out, the cache, unreadable slots, another
// app in another process, and the two readers agreeing whichever asks first. The cross-process
// test runs this program again as the other app (the disabled TYANSharedUDIDPeer test).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "Libs/SharedUDID/SharedUDID.h"
#include "Libs/SharedUDID/SharedUDIDRecordCodec.h"
#include "analytics/TYANSharedUDID.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UUID.h"
#include "foundation/UserDefaults.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/Pasteboard.h"

using Codec = SharedUDIDRecordCodec;
using ns::Data;
using ns::Date;
using ns::Dictionary;
using ns::Value;
using ui::Pasteboard;

namespace {

// Environment variables for the spawned peer. kPeerVariable marks the process as the peer, and
// kExpectedIdVariable carries the identifier the peer must end up with.
constexpr const char* kPeerVariable = "QUORVANE_TYAN_UDID_PEER";
constexpr const char* kExpectedIdVariable = "QUORVANE_TYAN_UDID_EXPECTED_ID";
// The peer's own bundle identifier. It gives the peer a separate user-defaults store, which the
// peer test checks through the defaults path.
constexpr const char* kPeerBundleIdentifier = "com.quorvane.analytics.peer";

// Two distinct well-formed identifiers. kOptedOut, 40 zeros, is the value reported while opted
// out.
const std::string kIdA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kIdB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kOptedOut(40, '0');

// Exactly 40 lowercase hexadecimal characters; an uppercase digit fails.
bool isIdentifier(const std::string& text)
{
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Opens a slot without creating it (false), so a null result means no one has taken that slot.
std::shared_ptr<Pasteboard> slot(int number)
{
    return Pasteboard::pasteboardWithName(Codec::slotName(number), false);
}

// Gives an empty dictionary for a slot that does not exist.
Dictionary slotRecord(int number)
{
    auto pasteboard = slot(number);
    return pasteboard ? TYANSharedUDID::_getDictFromPasteboard(*pasteboard) : Dictionary();
}

// Another app's record in a slot, as that app writes it.
void writeOtherApp(int number, const std::string& identifier)
{
    // A record with a fresh app UID and the current time, plus the slot key naming the slot it
    // sits in, as another app would write it.
    Dictionary record = Codec::makeRecord(identifier, ns::UUID().UUIDString(), Date::now());
    record.set(Codec::kSlotKey, Codec::slotName(number));
    // Created if missing (true) and made persistent so that other readers find it.
    auto pasteboard = Pasteboard::pasteboardWithName(Codec::slotName(number), true);
    pasteboard->setPersistent(true);
    TYANSharedUDID::_setDict(record, *pasteboard);
}

// The app's own record from the standard user defaults, or an empty dictionary.
Dictionary localRecord()
{
    return Codec::localRecord(*ns::UserDefaults::standardUserDefaults()).value_or(Dictionary());
}

struct Status {
    std::string value;
    // Stays -1 when no error object comes back.
    int64_t code = -1;
    std::string description;
};

// Every call is expected to return an error object, even on success, where the code is 0. The code
// and the "description" entry tell success, cache, opt-out and disagreement apart.
Status statusOf()
{
    std::optional<ns::Error> error;
    Status status;
    status.value = TYANSharedUDID::valueWithError(&error);
    EXPECT_TRUE(error);
    if (error) {
        EXPECT_EQ(error->domain(), "org.SharedUDID");
        status.code = error->code();
        status.description = error->userInfo().get("description").stringValue();
    }
    return status;
}

// The manual clock makes the creation time equal clock.now(). On a first run the record has
// exactly four keys, and slot 0 holds a persistent copy equal to the local record.
TEST(TYANSharedUDID, a_first_run_makes_a_fresh_identifier_in_slot_0_then_answers_from_the_cache)
{
    ns::testing::ManualClock clock;
    Status first = statusOf();
    EXPECT_TRUE(isIdentifier(first.value)) << first.value;
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.description, "SharedUDID succesfully retrieved");

    Dictionary record = localRecord();
    EXPECT_EQ(record.keys(), (std::vector<std::string>{"SharedUDID", "SharedUDID_appUID",
                                                       "SharedUDID_createdTS", "SharedUDID_slot"}));
    EXPECT_EQ(record.get("SharedUDID"), Value(first.value));
    EXPECT_EQ(record.get("SharedUDID_createdTS"), Value(clock.now()));
    EXPECT_EQ(record.get("SharedUDID_slot"), Value("org.SharedUDID.slot.0"));
    ASSERT_TRUE(slot(0));
    EXPECT_TRUE(slot(0)->isPersistent());
    EXPECT_EQ(slotRecord(0), record);

    // The second call does not look at the store.
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey(Codec::kLocalRecordKey);
    // The local record has just been removed, yet the same identifier comes back with the cache
    // message.
    Status second = statusOf();
    EXPECT_EQ(second.value, first.value);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.description, "SharedUDID in cache from first call");
}

// Slots 0-2 carry kIdA, slot 3 is missing and slot 4 holds bytes that are not a record. The app
// adopts kIdA and writes its record into slot 3, the lowest free slot, while slot 4's bytes stay
// as they were.
TEST(TYANSharedUDID, adopts_what_the_slots_carry_and_takes_the_first_free_slot)
{
    for (int i = 0; i < 3; ++i)
        writeOtherApp(i, kIdA);
    // Slot 4 holds something that is no record: free, but after the missing slot 3.
    auto broken = Pasteboard::pasteboardWithName(Codec::slotName(4), true);
    broken->setData(Data::fromString("not an archive"), Codec::kPasteboardType);

    EXPECT_EQ(TYANSharedUDID::value(), kIdA);
    EXPECT_EQ(slotRecord(3), localRecord());
    EXPECT_EQ(localRecord().get("SharedUDID_slot"), Value("org.SharedUDID.slot.3"));
    EXPECT_EQ(broken->dataForPasteboardType(Codec::kPasteboardType),
              Data::fromString("not an archive"));
}

// An unreadable slot 0 counts as free. The app overwrites it with its own record and adopts kIdB
// from slot 1.
TEST(TYANSharedUDID, an_unreadable_slot_is_free_and_may_be_overwritten)
{
    auto broken = Pasteboard::pasteboardWithName(Codec::slotName(0), true);
    broken->setData(Data::fromString("not an archive"), Codec::kPasteboardType);
    writeOtherApp(1, kIdB);

    EXPECT_EQ(TYANSharedUDID::value(), kIdB);
    EXPECT_EQ(slotRecord(0), localRecord());
    EXPECT_EQ(slotRecord(0).get("SharedUDID"), Value(kIdB));
}

// The local record says kIdB while the slots favour kIdA two to one. The local identifier wins,
// and the call reports code 2 with the discrepancy message.
TEST(TYANSharedUDID, a_local_identifier_stands_against_the_majority_with_code_2)
{
    Codec::storeLocalRecord(Codec::makeRecord(kIdB, ns::UUID().UUIDString(), Date::now()),
                            *ns::UserDefaults::standardUserDefaults());
    writeOtherApp(0, kIdA);
    writeOtherApp(1, kIdA);
    writeOtherApp(2, kIdB);

    Status status = statusOf();
    EXPECT_EQ(status.value, kIdB);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(status.description,
              "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; one "
              "of the apps on the device is most likely corrupting the SharedUDID protocol");
}

// While opted out, the value is all zeros with code 1. The description names the app UID and the
// opt-out time, which differs from the creation time because the clock moved on 60 seconds. The
// app's slot mirrors the local record. Withdrawing the opt-out restores the earlier identifier
// with code 0 and drops SharedUDID_optOutTS from the slot.
TEST(TYANSharedUDID, opting_out_reports_zeros_until_the_opt_out_is_withdrawn)
{
    ns::testing::ManualClock clock;
    const std::string identifier = TYANSharedUDID::value();
    const std::string appUID = localRecord().get("SharedUDID_appUID").stringValue();

    clock.advance(60);
    TYANSharedUDID::setOptOut(true);
    Status optedOut = statusOf();
    EXPECT_EQ(optedOut.value, kOptedOut);
    EXPECT_EQ(optedOut.code, 1);
    EXPECT_EQ(optedOut.description,
              ns::format("Application with unique id %@ is opted-out from SharedUDID as of %@",
                         appUID, Value(clock.now())));
    EXPECT_EQ(slotRecord(0), localRecord()) << "the app's own slot carries the opt-out";

    TYANSharedUDID::setOptOut(false);
    Status optedIn = statusOf();
    EXPECT_EQ(optedIn.value, identifier);
    EXPECT_EQ(optedIn.code, 0);
    EXPECT_FALSE(slotRecord(0).contains("SharedUDID_optOutTS"));
}

// A local record with an app UID but no identifier keeps "MY-APP" and takes kIdA from slot 0.
// Because slot 0 belongs to the other app, it writes itself to slot 1.
TEST(TYANSharedUDID, a_record_without_an_identifier_gets_the_one_worked_out)
{
    writeOtherApp(0, kIdA);
    Dictionary partial{{Codec::kAppUIDKey, "MY-APP"}, {Codec::kCreatedKey, Date::now()}};
    Codec::storeLocalRecord(partial, *ns::UserDefaults::standardUserDefaults());

    EXPECT_EQ(TYANSharedUDID::value(), kIdA);
    EXPECT_EQ(localRecord().get("SharedUDID"), Value(kIdA));
    EXPECT_EQ(localRecord().get("SharedUDID_appUID"), Value("MY-APP"));
    EXPECT_EQ(slotRecord(1), localRecord());
}

// TYANSharedUDID and SharedUDID read one store. The second reader reuses slot 0 instead of taking
// slot 1.
TEST(TYANSharedUDID, both_readers_of_the_store_give_one_identifier_whichever_asks_first)
{
    const std::string analyticsFirst = TYANSharedUDID::value();
    EXPECT_EQ(SharedUDID::value(), analyticsFirst);
    EXPECT_FALSE(slot(1)) << "one app, one slot";

    // An opt-out made through one reader holds for the other's next computation.
    SharedUDID::setOptOut(true);
    EXPECT_EQ(SharedUDID::value(), kOptedOut);
    TYANSharedUDID::setOptOut(false);
    EXPECT_EQ(TYANSharedUDID::value(), analyticsFirst);
    SharedUDID::setOptOut(false);
    EXPECT_EQ(SharedUDID::value(), analyticsFirst);
}

// Two first calls on separate threads on an empty device must give one identifier and use slot 0
// alone.
TEST(TYANSharedUDID, first_calls_racing_on_an_empty_device_agree)
{
    std::string fromAnalytics;
    std::string fromApp;
    std::thread analytics([&fromAnalytics] { fromAnalytics = TYANSharedUDID::value(); });
    std::thread app([&fromApp] { fromApp = SharedUDID::value(); });
    analytics.join();
    app.join();
    EXPECT_TRUE(isIdentifier(fromAnalytics));
    EXPECT_EQ(fromApp, fromAnalytics);
    EXPECT_FALSE(slot(1));
}

// The spawned peer gets the pasteboard directory so that it sees these same slots. An exit status
// of 0 means the peer's own expectations held. Afterwards slot 1 carries our identifier under the
// peer's different app UID, and slot 0 is unchanged.
TEST(TYANSharedUDID, another_app_in_another_process_adopts_the_same_identifier)
{
    const std::string mine = TYANSharedUDID::value();
    std::vector<std::string> environment = {
        std::string(Pasteboard::kDirectoryVariable) + "=" + Pasteboard::directory(),
        std::string(kPeerVariable) + "=1", std::string(kExpectedIdVariable) + "=" + mine};
    ASSERT_EQ(ns::testing::waitForTestProcess(ns::testing::spawnTestProcess(
                  "TYANSharedUDIDPeer.DISABLED_another_application", environment)),
              0);

    Dictionary peer = slotRecord(1);
    EXPECT_EQ(peer.get("SharedUDID"), Value(mine));
    EXPECT_EQ(peer.get("SharedUDID_slot"), Value("org.SharedUDID.slot.1"));
    EXPECT_NE(peer.get("SharedUDID_appUID"), localRecord().get("SharedUDID_appUID"));
    EXPECT_EQ(slotRecord(0), localRecord()) << "our slot untouched";
}

// Skips unless it was spawned with the peer variable and a pasteboard directory.
TEST(TYANSharedUDIDPeer, DISABLED_another_application)
{
    const char* directory = std::getenv(Pasteboard::kDirectoryVariable);
    if (!std::getenv(kPeerVariable) || !directory)
        GTEST_SKIP() << "runs only as the peer of another test";
    // Points the pasteboard at the parent's directory before any slot is read.
    Pasteboard::setDirectory(std::string(directory));
    // Another app: a bundle of its own, and so user defaults of its own.
    std::string bundle = ns::Sandbox::temporaryDirectory() + "/Peer.app";
    // Fails if the bundle directory already exists.
    ASSERT_EQ(::mkdir(bundle.c_str(), 0700), 0);
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        Dictionary{{"CFBundleIdentifier", kPeerBundleIdentifier}, {"CFBundleVersion", "1.0"}},
        bundle + "/Info.plist", ns::PropertyListFormat::XML));
    // Switches the main bundle and then reopens the user defaults, so the defaults come from the
    // peer's bundle identifier. The assertion below confirms the switch.
    ns::Bundle::setMainBundlePath(bundle);
    ns::UserDefaults::resetStandardUserDefaults();
    ASSERT_NE(ns::UserDefaults::standardUserDefaults()->path().find(kPeerBundleIdentifier),
              std::string::npos);

    // The peer must adopt the parent's identifier (code 0) rather than make a new one, and
    // SharedUDID must answer the same.
    Status status = statusOf();
    EXPECT_EQ(status.value, std::getenv(kExpectedIdVariable));
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(SharedUDID::value(), status.value) << "the app's own reader agrees";
}

} // namespace
