// The identifier is shared by the apps of a device. The tests that show it across processes run
// this program again as the other app (the disabled SharedUDIDPeer tests, picked by a filter),
// handing it the test's pasteboard directory and what it must find.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Libs/SharedUDID/SharedUDID.h"
#include "Libs/SharedUDID/SharedUDIDRecordCodec.h"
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

// These environment variables are passed to a peer process: the peer marker, the identifier and
// status code it must report, and, for restarts, the sandbox home it reuses.
constexpr const char* kPeerVariable = "QUORVANE_SHAREDUDID_PEER";
constexpr const char* kExpectedIdVariable = "QUORVANE_SHAREDUDID_EXPECTED_ID";
constexpr const char* kExpectedCodeVariable = "QUORVANE_SHAREDUDID_EXPECTED_CODE";
constexpr const char* kSandboxVariable = "QUORVANE_SHAREDUDID_SANDBOX";
constexpr const char* kPeerBundleIdentifier = "com.quorvane.peer";

// Fixed 40-character identifiers shaped like real ones keep slot contents easy to tell apart in
// failures.
const std::string kIdA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kIdB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kIdC = "cccccccccccccccccccccccccccccccccccccccc";
// This is what the identifier reads as while the app is opted out.
const std::string kOptedOutValue(40, '0');

bool isIdentifier(const std::string& text)
{
    // An identifier is forty lower-case hex digits: 32 from the digest and 8 from the random
    // number. Upper-case letters fail the check.
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::shared_ptr<Pasteboard> slot(int number)
{
    // Passing false looks a slot up without making it, so a null result shows the slot was never
    // written.
    return Pasteboard::pasteboardWithName(Codec::slotName(number), false);
}

// Another app's record in a slot, as that app writes it.
void writeSlot(int number, const Dictionary& record)
{
    auto pasteboard = Pasteboard::pasteboardWithName(Codec::slotName(number), true);
    // Persistent, like a slot another app leaves behind; the first-run test checks that the
    // computation's own slot is persistent too.
    pasteboard->setPersistent(true);
    Codec::writeRecord(record, *pasteboard);
}

Dictionary otherApp(const std::string& identifier, int number)
{
    // A fresh UUID as the app id makes each call a distinct app, so its slot is never taken for
    // this app's.
    Dictionary record = Codec::makeRecord(identifier, ns::UUID().UUIDString(), Date::now());
    record.set(Codec::kSlotKey, Codec::slotName(number));
    return record;
}

Dictionary slotRecord(int number)
{
    auto pasteboard = slot(number);
    // A slot that does not exist reads as an empty record, the same as an unreadable one.
    return pasteboard ? Codec::recordFromPasteboard(*pasteboard) : Dictionary();
}

Dictionary localRecord()
{
    // An empty dictionary stands for no local record, so tests can call get and contains without
    // checking first.
    return Codec::localRecord(*ns::UserDefaults::standardUserDefaults()).value_or(Dictionary());
}

struct Status {
    std::string value;
    // -1 marks that no error came back, which keeps it apart from the codes 0, 1 and 2.
    int64_t code = -1;
    std::string description;
};

Status valueWithStatus()
{
    std::optional<ns::Error> error;
    Status status;
    status.value = SharedUDID::valueWithError(&error);
    // Every call must report a status, including a success with code 0.
    EXPECT_TRUE(error);
    if (error) {
        EXPECT_EQ(error->domain(), "org.SharedUDID");
        status.code = error->code();
        status.description = error->userInfo().get("description").stringValue();
    }
    return status;
}

// Runs the peer test `test` in a new process of this program and answers its exit status.
int runPeer(const std::string& test, const std::vector<std::string>& variables)
{
    // The peer gets this process's pasteboard directory, so it sees the same slots, plus the peer
    // marker and the caller's own variables.
    std::vector<std::string> environment = {std::string(Pasteboard::kDirectoryVariable) + "=" +
                                                Pasteboard::directory(),
                                            std::string(kPeerVariable) + "=1"};
    environment.insert(environment.end(), variables.begin(), variables.end());
    // The result is the peer's exit status, and the callers require it to be 0.
    return ns::testing::waitForTestProcess(
        ns::testing::spawnTestProcess("SharedUDIDPeer." + test, environment));
}

// In a peer: joins the parent's pasteboards; false when not run as a peer.
bool joinAsPeer()
{
    const char* directory = std::getenv(Pasteboard::kDirectoryVariable);
    // Both the marker and the directory are needed. A normal run that picks a peer test skips it
    // instead of computing against its own store.
    if (!std::getenv(kPeerVariable) || !directory)
        return false;
    Pasteboard::setDirectory(directory);
    return true;
}

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

TEST(SharedUDID, a_first_run_makes_a_fresh_identifier_and_writes_slot_0)
{
    // ManualClock fixes the time, so the record's creation date can be compared with clock.now().
    ns::testing::ManualClock clock;
    Status first = valueWithStatus();
    EXPECT_TRUE(isIdentifier(first.value)) << first.value;
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.description, "SharedUDID succesfully retrieved");

    Dictionary record = localRecord();
    // A first run has no opt-out entry, so exactly these four keys appear, in this order.
    EXPECT_EQ(record.keys(), (std::vector<std::string>{"SharedUDID", "SharedUDID_appUID",
                                                       "SharedUDID_createdTS", "SharedUDID_slot"}));
    EXPECT_EQ(record.get("SharedUDID"), Value(first.value));
    EXPECT_TRUE(ns::UUID::fromString(record.get("SharedUDID_appUID").stringValue()));
    EXPECT_EQ(record.get("SharedUDID_createdTS"), Value(clock.now()));
    // No slot was taken before, so the first free one, slot 0, is used.
    EXPECT_EQ(record.get("SharedUDID_slot"), Value("org.SharedUDID.slot.0"));

    ASSERT_TRUE(slot(0));
    EXPECT_TRUE(slot(0)->isPersistent());
    EXPECT_EQ(slotRecord(0), record);
    // Only one slot is written.
    EXPECT_FALSE(slot(1));

    // The second call answers from the cache without looking at the stores.
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey(Codec::kLocalRecordKey);
    Status second = valueWithStatus();
    EXPECT_EQ(second.value, first.value);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.description, "SharedUDID in cache from first call");
    EXPECT_EQ(SharedUDID::value(), first.value);
    // The cached answer left the removed record unwritten.
    EXPECT_TRUE(localRecord().empty());
}

TEST(SharedUDID, fresh_identifiers_are_40_lower_case_hex_digits_and_never_repeat)
{
    std::set<std::string> seen;
    // Parts of different lengths can never collide in the set, so reaching 600 needs 200 distinct
    // digests and 200 distinct random parts.
    for (int i = 0; i < 200; ++i) {
        std::string identifier = SharedUDID::_generateFreshSharedUDID();
        ASSERT_TRUE(isIdentifier(identifier)) << identifier;
        seen.insert(identifier);
        seen.insert(identifier.substr(0, 32));
        seen.insert(identifier.substr(32));
    }
    EXPECT_EQ(seen.size(), 600u) << "neither the digest nor the random part repeats";
}

// A slot's content in the cases below: an identifier, "" for a record without one, "-" for data
// that is no archive, "missing" for no slot.
struct AdoptionCase {
    const char* name;
    std::vector<std::string> slots;
    // The identifier the app must end up with.
    std::string expected;
    // The slot the app must take, or none when every slot is taken and the record gets no slot
    // name.
    std::optional<int> written;
};

class SharedUDIDAdoption : public ::testing::TestWithParam<AdoptionCase> {};

TEST_P(SharedUDIDAdoption, an_app_without_an_identifier_adopts_the_one_most_slots_carry)
{
    const AdoptionCase& c = GetParam();
    // Slot i gets content i. Unwritten and unreadable slots are left for the app to take.
    for (int i = 0; i < static_cast<int>(c.slots.size()); ++i) {
        const std::string& content = c.slots[i];
        if (content == "missing")
            continue;
        if (content == "-") {
            auto pasteboard = Pasteboard::pasteboardWithName(Codec::slotName(i), true);
            pasteboard->setPersistent(true);
            pasteboard->setData(Data::fromString("garbage"), Codec::kPasteboardType);
        } else {
            Dictionary record = otherApp(content, i);
            if (content.empty())
                record.remove(Codec::kIdentifierKey);
            writeSlot(i, record);
        }
    }
    Status status = valueWithStatus();
    EXPECT_EQ(status.value, c.expected);
    EXPECT_EQ(status.code, 0);

    Dictionary record = localRecord();
    EXPECT_EQ(record.get("SharedUDID"), Value(c.expected));
    if (c.written) {
        EXPECT_EQ(record.get("SharedUDID_slot"), Value(Codec::slotName(*c.written)));
        EXPECT_EQ(slotRecord(*c.written), record);
    } else {
        // With every slot taken, the record has no slot name at all.
        EXPECT_FALSE(record.contains("SharedUDID_slot"));
    }
    for (int i = 0; i < static_cast<int>(c.slots.size()); ++i) {
        // When no slot is written, an empty optional never equals i, so every slot is checked.
        // None may carry this app's id except the one it wrote.
        if (c.slots[i] != "missing" && i != c.written) {
            EXPECT_NE(Codec::appUIDOf(slotRecord(i)), Codec::appUIDOf(record)) << "slot " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SharedUDID, SharedUDIDAdoption,
    ::testing::Values(
        AdoptionCase{"majority", {kIdA, "-", kIdA, kIdB, "", kIdA}, kIdA, 1},
        AdoptionCase{"missing_slot_is_free", {kIdB, kIdB, "missing", kIdA, ""}, kIdB, 2},
        AdoptionCase{"tie_goes_to_the_first_met", {kIdB, kIdA, kIdA, kIdB}, kIdB, 4},
        AdoptionCase{"every_slot_taken", std::vector<std::string>(100, kIdC), kIdC, std::nullopt}),
    [](const ::testing::TestParamInfo<AdoptionCase>& info) { return info.param.name; });

TEST(SharedUDID, a_local_identifier_that_differs_from_the_majority_stands_with_status_2)
{
    // The local record holds B while the slots carry A twice and B once. The local B is kept and
    // reported with code 2.
    Dictionary mine = Codec::makeRecord(kIdB, ns::UUID().UUIDString(), Date::now());
    Codec::storeLocalRecord(mine, *ns::UserDefaults::standardUserDefaults());
    writeSlot(0, otherApp(kIdA, 0));
    writeSlot(1, otherApp(kIdA, 1));
    writeSlot(2, otherApp(kIdB, 2));

    Status status = valueWithStatus();
    EXPECT_EQ(status.value, kIdB);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(status.description,
              "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; one "
              "of the apps on the device is most likely corrupting the SharedUDID protocol");
    // The app still takes its slot, and the record keeps its own identifier.
    EXPECT_EQ(slotRecord(3).get("SharedUDID"), Value(kIdB));
    EXPECT_EQ(localRecord().get("SharedUDID_slot"), Value("org.SharedUDID.slot.3"));
    EXPECT_EQ(localRecord().get("SharedUDID"), Value(kIdB));
}

TEST(SharedUDID, the_apps_own_slot_is_found_by_the_id_its_record_was_made_with)
{
    // A record without a slot name (made when every slot was taken, or by an older writer)
    // whose app already owns slot 5: nothing new is written, so one app never counts twice.
    const std::string appUID = ns::UUID().UUIDString();
    Dictionary mine = Codec::makeRecord(kIdA, appUID, Date::now());
    Codec::storeLocalRecord(mine, *ns::UserDefaults::standardUserDefaults());
    Dictionary inSlot = mine.copy();
    inSlot.set(Codec::kSlotKey, Codec::slotName(5));
    writeSlot(5, inSlot);

    Status status = valueWithStatus();
    EXPECT_EQ(status.value, kIdA);
    EXPECT_EQ(status.code, 0);
    // Slot 0 is free but stays unwritten, because the app recognised slot 5 by its app id.
    EXPECT_FALSE(slot(0)) << "no second slot for the same app";
    EXPECT_EQ(localRecord(), mine) << "the record is left as it was";
}

TEST(SharedUDID, a_top_level_app_id_wins_over_the_records)
{
    // The top-level key holds an app id that differs from the local record's, and only slot 2
    // carries it. No new slot is written, which shows this was the id used to find the app's slot.
    ns::UserDefaults::standardUserDefaults()->setObject("APP-ID", "SharedUDID_appUID");
    Dictionary inSlot = Codec::makeRecord(kIdA, "APP-ID", Date::now());
    inSlot.set(Codec::kSlotKey, Codec::slotName(2));
    writeSlot(2, inSlot);
    Codec::storeLocalRecord(Codec::makeRecord(kIdA, "RECORD-ID", Date::now()),
                            *ns::UserDefaults::standardUserDefaults());

    EXPECT_EQ(SharedUDID::value(), kIdA);
    EXPECT_FALSE(slot(0)) << "slot 2 is this app's";
}

TEST(SharedUDID, opting_out_reports_forty_zeros_and_opting_in_restores_the_identifier)
{
    ns::testing::ManualClock clock;
    const std::string identifier = SharedUDID::value();
    // The app id that the opt-out description must name.
    const std::string appUID = localRecord().get("SharedUDID_appUID").stringValue();

    // Moving the clock an hour on keeps the opt-out time apart from the creation time.
    clock.advance(3600);
    SharedUDID::setOptOut(true);
    EXPECT_EQ(localRecord().get("SharedUDID_optOutTS"), Value(clock.now()));
    Status optedOut = valueWithStatus();
    EXPECT_EQ(optedOut.value, kOptedOutValue);
    EXPECT_EQ(optedOut.code, 1);
    // The description joins the app id with the opt-out time as formatted from the date value.
    EXPECT_EQ(optedOut.description,
              ns::format("Application with unique id %@ is opted-out from SharedUDID as of %@",
                         appUID, Value(clock.now())));
    EXPECT_EQ(SharedUDID::value(), kOptedOutValue) << "cached";
    // Slot 0, written by the first call, still carries this app's id, so the opt-out is copied
    // there.
    EXPECT_EQ(slotRecord(0), localRecord()) << "the app's own slot carries the opt-out";

    SharedUDID::setOptOut(false);
    // Opting in removes the entry rather than clearing it.
    EXPECT_FALSE(localRecord().contains("SharedUDID_optOutTS"));
    Status optedIn = valueWithStatus();
    // The cached forty zeros are not reused: the call recomputes and finds the original identifier
    // with the normal success text.
    EXPECT_EQ(optedIn.value, identifier);
    EXPECT_EQ(optedIn.code, 0);
    EXPECT_EQ(optedIn.description, "SharedUDID succesfully retrieved");
    EXPECT_EQ(slotRecord(0), localRecord());
    // Recomputing after the opt-in reuses slot 0 rather than taking a new slot.
    EXPECT_FALSE(slot(1));
}

TEST(SharedUDID, opting_out_leaves_a_slot_of_another_app_alone)
{
    // The record names slot 0, but another app has taken it over.
    SharedUDID::value();
    // The slot keeps the name in the local record but now carries another app's id, so the opt-out
    // must leave it as it is.
    Dictionary intruder = otherApp(kIdC, 0);
    writeSlot(0, intruder);
    SharedUDID::setOptOut(true);
    EXPECT_EQ(slotRecord(0), intruder);
    EXPECT_EQ(SharedUDID::value(), kOptedOutValue);
}

TEST(SharedUDID, the_apps_slot_without_an_opt_out_time_ends_an_opt_out)
{
    const std::string appUID = ns::UUID().UUIDString();
    Dictionary mine = Codec::makeRecord(kIdA, appUID, Date::now());
    mine.set(Codec::kSlotKey, Codec::slotName(0));
    writeSlot(0, mine);
    mine.set(Codec::kOptOutKey, Date::now());
    Codec::storeLocalRecord(mine, *ns::UserDefaults::standardUserDefaults());

    Status status = valueWithStatus();
    EXPECT_EQ(status.value, kIdA);
    EXPECT_EQ(status.code, 0);
}

TEST(SharedUDID, a_local_value_that_is_no_record_is_replaced_by_a_new_record)
{
    // A text, not a dictionary, sits under the record key.
    ns::UserDefaults::standardUserDefaults()->setObject("garbage", Codec::kLocalRecordKey);
    std::string identifier = SharedUDID::value();
    EXPECT_TRUE(isIdentifier(identifier));
    EXPECT_EQ(localRecord().get("SharedUDID"), Value(identifier));
    EXPECT_EQ(slotRecord(0), localRecord());
}

TEST(SharedUDID, a_second_application_adopts_the_identifier_most_slots_carry)
{
    const std::string mine = SharedUDID::value();
    const std::string myAppUID = localRecord().get("SharedUDID_appUID").stringValue();
    // Two other apps already agree on another identifier; slot 3 holds something unreadable.
    writeSlot(1, otherApp(kIdA, 1));
    writeSlot(2, otherApp(kIdA, 2));
    // Unreadable data makes slot 3 the first free slot after slots 0 to 2.
    auto broken = Pasteboard::pasteboardWithName(Codec::slotName(3), true);
    broken->setPersistent(true);
    broken->setData(Data::fromString("garbage"), Codec::kPasteboardType);

    // As another app, the peer must adopt A, which is in two slots against our one, report code 0
    // and take slot 3.
    ASSERT_EQ(runPeer("DISABLED_second_application", {std::string(kExpectedIdVariable) + "=" + kIdA,
                                                      std::string(kExpectedCodeVariable) + "=0"}),
              0);

    Dictionary peerRecord = slotRecord(3);
    EXPECT_EQ(peerRecord.get("SharedUDID"), Value(kIdA));
    EXPECT_EQ(peerRecord.get("SharedUDID_slot"), Value("org.SharedUDID.slot.3"));
    EXPECT_TRUE(ns::UUID::fromString(peerRecord.get("SharedUDID_appUID").stringValue()));
    // The peer has user defaults of its own, so it makes an app id of its own.
    EXPECT_NE(peerRecord.get("SharedUDID_appUID"), Value(myAppUID));
    EXPECT_TRUE(slot(3)->isPersistent()) << "outlives the peer";
    EXPECT_EQ(slotRecord(0), localRecord()) << "our slot untouched";
    // The peer changed neither our cache nor our identifier.
    EXPECT_EQ(SharedUDID::value(), mine);
}

TEST(SharedUDID, a_restart_finds_the_same_identifier_and_keeps_an_opt_out)
{
    const std::string identifier = SharedUDID::value();
    const Dictionary slotBefore = slotRecord(0);
    // The user defaults reach the disk when the main loop next runs.
    ns::testing::drainMainLoop();
    // The restarted app reuses this sandbox and reads the same local record, so it must find the
    // same identifier without taking a new slot.
    ASSERT_EQ(runPeer("DISABLED_restart",
                      {std::string(kSandboxVariable) + "=" + ns::Sandbox::homeDirectory(),
                       std::string(kExpectedIdVariable) + "=" + identifier,
                       std::string(kExpectedCodeVariable) + "=0"}),
              0);
    EXPECT_EQ(slotRecord(0), slotBefore);
    EXPECT_FALSE(slot(1)) << "the restarted app wrote no second slot";

    // After the opt-out is flushed, the restarted app must report forty zeros with code 1 from the
    // stored record.
    SharedUDID::setOptOut(true);
    ns::testing::drainMainLoop();
    ASSERT_EQ(runPeer("DISABLED_restart",
                      {std::string(kSandboxVariable) + "=" + ns::Sandbox::homeDirectory(),
                       std::string(kExpectedIdVariable) + "=" + kOptedOutValue,
                       std::string(kExpectedCodeVariable) + "=1"}),
              0);
    EXPECT_FALSE(slot(1));
}

TEST(SharedUDID, a_record_without_an_identifier_keeps_the_one_worked_out_across_restarts)
{
    // A record an older writer left without the identifier, on a device without slots.
    const std::string appUID = ns::UUID().UUIDString();
    // The record has the app id and creation time but no identifier and no slot name.
    Dictionary partial{{Codec::kAppUIDKey, appUID}, {Codec::kCreatedKey, Date::now()}};
    Codec::storeLocalRecord(partial, *ns::UserDefaults::standardUserDefaults());

    // No slot carries an identifier, so a fresh one is made and stored in the existing record,
    // which keeps its app id.
    const std::string identifier = SharedUDID::value();
    EXPECT_TRUE(isIdentifier(identifier));
    EXPECT_EQ(localRecord().get("SharedUDID"), Value(identifier));
    EXPECT_EQ(localRecord().get("SharedUDID_appUID"), Value(appUID));
    EXPECT_EQ(slotRecord(0).get("SharedUDID"), Value(identifier));

    ns::testing::drainMainLoop();
    ASSERT_EQ(runPeer("DISABLED_restart",
                      {std::string(kSandboxVariable) + "=" + ns::Sandbox::homeDirectory(),
                       std::string(kExpectedIdVariable) + "=" + identifier,
                       std::string(kExpectedCodeVariable) + "=0"}),
              0);
}

TEST(SharedUDIDPeer, DISABLED_second_application)
{
    if (!joinAsPeer())
        GTEST_SKIP() << "runs only as the peer of another test";
    // Another app: a bundle of its own (and so user defaults of its own) in a fresh sandbox.
    std::string bundle = ns::Sandbox::temporaryDirectory() + "/Peer.app";
    ASSERT_EQ(::mkdir(bundle.c_str(), 0700), 0);
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        Dictionary{{"CFBundleIdentifier", kPeerBundleIdentifier}, {"CFBundleVersion", "1.0"}},
        bundle + "/Info.plist", ns::PropertyListFormat::XML));
    // The standard user defaults are reset after the main bundle moves, so they follow the new
    // bundle identifier. The asserts check both changes before computing.
    ns::Bundle::setMainBundlePath(bundle);
    ns::UserDefaults::resetStandardUserDefaults();
    ASSERT_EQ(ns::Bundle::mainBundle()->bundleIdentifier(), kPeerBundleIdentifier);
    ASSERT_NE(ns::UserDefaults::standardUserDefaults()->path().find(kPeerBundleIdentifier),
              std::string::npos);

    Status status = valueWithStatus();
    EXPECT_EQ(status.value, variable(kExpectedIdVariable));
    EXPECT_EQ(std::to_string(status.code), variable(kExpectedCodeVariable));
    // The parent took slot 0, other apps hold slots 1 and 2, and slot 3 holds garbage, so slot 3
    // is the peer's.
    EXPECT_EQ(localRecord().get("SharedUDID_slot"), Value("org.SharedUDID.slot.3"));
}

TEST(SharedUDIDPeer, DISABLED_restart)
{
    if (!joinAsPeer())
        GTEST_SKIP() << "runs only as the peer of another test";
    // The same app started again: its data directory and its main bundle.
    ASSERT_TRUE(ns::Sandbox::setUp(variable(kSandboxVariable)));
    Status status = valueWithStatus();
    EXPECT_EQ(status.value, variable(kExpectedIdVariable));
    // The codes are compared as text because the expected code arrives through the environment.
    EXPECT_EQ(std::to_string(status.code), variable(kExpectedCodeVariable));
}
