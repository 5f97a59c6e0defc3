/*
 * Checks the codec against the format the apps share. It covers the slot and key names, the binary
 * keyed archive with its root held by reference, and decoding both its own archives and an XML
 * archive of an immutable dictionary from the platform's archiver. It also checks that anything
 * else reads as an empty record, that slots are keyed by kPasteboardType, and how the local record
 * and its text accessors behave. fullRecord gives a record with all five entries, and the tests
 * compare against it by value.
 */
#include <gtest/gtest.h>

#include "Libs/SharedUDID/SharedUDIDRecordCodec.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/UserDefaults.h"
#include "uikit/Pasteboard.h"

using Codec = SharedUDIDRecordCodec;
using ns::Data;
using ns::Date;
using ns::Dictionary;
using ns::Value;

namespace {

// A fixed creation date lets round-tripped records compare equal. The opt-out time in fullRecord
// is sixty seconds later, so the two dates differ.
const Date kCreated = Date::fromTimeIntervalSinceReferenceDate(455000000);

Dictionary fullRecord()
{
    // makeRecord gives three entries and the slot name and opt-out time are added after, so the
    // record ends with all five keys in the order names_of_the_store expects.
    Dictionary record = Codec::makeRecord("900150983cd24fb0d6963f7d28e17f7200c0ffee",
                                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", kCreated);
    record.set(Codec::kSlotKey, Codec::slotName(7));
    record.set(Codec::kOptOutKey, kCreated.addingTimeInterval(60));
    return record;
}

// A record as another app on the device archives it: an XML archive of an immutable dictionary,
// written by the platform's own archiver rather than ours.
constexpr const char* kForeignArchive = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$version</key><integer>100000</integer>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$objects</key>
  <array>
    <string>$null</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>7</integer></dict>
      <key>NS.keys</key><array>
        <dict><key>CF$UID</key><integer>2</integer></dict>
        <dict><key>CF$UID</key><integer>3</integer></dict>
      </array>
      <key>NS.objects</key><array>
        <dict><key>CF$UID</key><integer>4</integer></dict>
        <dict><key>CF$UID</key><integer>5</integer></dict>
      </array>
    </dict>
    <string>SharedUDID</string>
    <string>SharedUDID_createdTS</string>
    <string>0123456789abcdef0123456789abcdef01234567</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>6</integer></dict>
      <key>NS.time</key><real>455000000</real>
    </dict>
    <dict>
      <key>$classes</key><array><string>NSDate</string><string>NSObject</string></array>
      <key>$classname</key><string>NSDate</string>
    </dict>
    <dict>
      <key>$classes</key><array><string>NSDictionary</string><string>NSObject</string></array>
      <key>$classname</key><string>NSDictionary</string>
    </dict>
  </array>
</dict>
</plist>
)";

} // namespace

TEST(SharedUDIDRecordCodec, names_of_the_store)
{
    EXPECT_EQ(Codec::slotName(0), "org.SharedUDID.slot.0");
    EXPECT_EQ(Codec::slotName(99), "org.SharedUDID.slot.99");
    // keys() is compared to an ordered vector, so this fixes the insertion order: the three
    // makeRecord entries, then slot, then opt-out.
    EXPECT_EQ(fullRecord().keys(),
              (std::vector<std::string>{"SharedUDID", "SharedUDID_appUID", "SharedUDID_createdTS",
                                        "SharedUDID_slot", "SharedUDID_optOutTS"}));
}

TEST(SharedUDIDRecordCodec, a_record_round_trips_through_a_keyed_archive_in_the_platform_layout)
{
    Data archive = Codec::archivedRecord(fullRecord());
    ns::PropertyListFormat format{};
    // The archive is parsed as a plain property list to inspect its outer layout, and format
    // reports whether it is binary or XML.
    auto plist = ns::PropertyListSerialization::propertyListWithData(archive, nullptr, &format);
    ASSERT_TRUE(plist && plist->isDictionary());
    EXPECT_EQ(format, ns::PropertyListFormat::Binary);
    EXPECT_EQ((*plist)["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_TRUE((*plist)["$top"]["root"].isObject()) << "the root is referenced by UID";

    Dictionary decoded = Codec::recordFromArchive(archive);
    EXPECT_EQ(decoded, fullRecord());
    EXPECT_EQ(decoded.get(Codec::kCreatedKey), Value(kCreated)) << "dates stay dates";

    // The foreign archive holds only the identifier and the creation date, so decoding must not
    // need the other entries.
    Dictionary foreign = Codec::recordFromArchive(Data::fromString(kForeignArchive));
    EXPECT_EQ(foreign, (Dictionary{{"SharedUDID", "0123456789abcdef0123456789abcdef01234567"},
                                   {"SharedUDID_createdTS", kCreated}}));
    // What comes back is the caller's own, mutable copy.
    foreign.set(Codec::kSlotKey, Codec::slotName(1));
    // Adding one entry to the two decoded ones gives three, which shows the returned copy accepts
    // changes even though the archive's root was immutable.
    EXPECT_EQ(foreign.size(), 3u);
}

TEST(SharedUDIDRecordCodec, anything_but_the_archive_of_a_dictionary_reads_as_an_empty_record)
{
    // Each case must decode to an empty record. The cases are no bytes, plain text, an archive cut
    // to its first 40 bytes, keyed archives whose root is an array or a text, and a plain binary
    // property list of a record that is not a keyed archive.
    const Data cases[] = {
        Data(),
        Data::fromString("not an archive"),
        Codec::archivedRecord(fullRecord()).subdata(0, 40),
        ns::KeyedArchiver::archivedDataWithRootObject(ns::Array{"SharedUDID", "x"}),
        ns::KeyedArchiver::archivedDataWithRootObject(Value("SharedUDID")),
        *ns::PropertyListSerialization::dataWithPropertyList(fullRecord(),
                                                             ns::PropertyListFormat::Binary),
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(Codec::recordFromArchive(cases[i]).empty()) << "case " << i;
}

TEST(SharedUDIDRecordCodec, slots_hold_the_archive_under_their_type)
{
    auto slot = ui::Pasteboard::pasteboardWithName(Codec::slotName(3), true);
    // A new slot holds no data, and text under another type is not read, so both count as empty.
    EXPECT_TRUE(Codec::recordFromPasteboard(*slot).empty());
    slot->setValue("a text", "public.text");
    EXPECT_TRUE(Codec::recordFromPasteboard(*slot).empty()) << "another type";

    Codec::writeRecord(fullRecord(), *slot);
    // The stored bytes equal a fresh archive of the same record, so archiving equal records gives
    // equal bytes.
    EXPECT_EQ(slot->dataForPasteboardType(Codec::kPasteboardType),
              Codec::archivedRecord(fullRecord()));
    EXPECT_EQ(Codec::recordFromPasteboard(*slot), fullRecord());
}

TEST(SharedUDIDRecordCodec, the_local_record_and_its_entries)
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // With nothing stored under the key, there is no record.
    EXPECT_FALSE(Codec::localRecord(*defaults));
    defaults->setObject("not a record", Codec::kLocalRecordKey);
    EXPECT_FALSE(Codec::localRecord(*defaults));

    Codec::storeLocalRecord(fullRecord(), *defaults);
    auto stored = Codec::localRecord(*defaults);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, fullRecord());
    EXPECT_EQ(Codec::identifierOf(*stored), "900150983cd24fb0d6963f7d28e17f7200c0ffee");
    EXPECT_EQ(Codec::appUIDOf(*stored), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Codec::slotOf(*stored), "org.SharedUDID.slot.7");

    // Entries of the wrong kind, or empty, are no entries.
    Dictionary odd{
        {Codec::kIdentifierKey, 42}, {Codec::kAppUIDKey, ""}, {Codec::kSlotKey, ns::null}};
    // 42, "" and null each stand for one way an entry fails: wrong kind, empty text, and null.
    EXPECT_FALSE(Codec::identifierOf(odd));
    EXPECT_FALSE(Codec::appUIDOf(odd));
    EXPECT_FALSE(Codec::slotOf(odd));
}
