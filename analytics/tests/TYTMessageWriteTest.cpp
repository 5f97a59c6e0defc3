// Writing messages on Thrift's binary protocol: the bytes of the schema's examples, fields left
// out while unset or null, maps in insertion order, and the log entry's own cases.

#include <gtest/gtest.h>

#include <memory>

#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTResolution.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTSession.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "foundation/Exception.h"
#include "support/ThriftTestSupport.h"

using tyt::testing::encodeHex;
using tyt::testing::readHex;

namespace {

// Default-constructs T and applies the setters in fill. Cases that set single fields use this
// instead of a constructor.
template <class T, class Fill> std::shared_ptr<T> made(Fill fill)
{
    auto message = std::make_shared<T>();
    fill(*message);
    return message;
}

} // namespace

TEST(TYTMessageWrite, writes_the_bytes_of_the_schema_examples)
{
    struct Case {
        const char* what;
        std::shared_ptr<TYTMessage> message;
        const char* bytes;
    };
    // Each field is written as a type byte (08 i32, 04 double, 02 bool), a two-byte id and the
    // value, and the message ends with stop byte 00. For example, 480 is 00 00 01 E0, 320 is 00 00
    // 01 40, and 0.5 is 3F E0 00 00 00 00 00 00.
    const Case cases[] = {
        {"response with code 1", made<TYTResponse>([](auto& m) { m.setResp_code(1); }),
         "08 00 01 00 00 00 01 00"},
        {"resolution 480 x 320", std::make_shared<TYTResolution>(480, 320),
         "08 00 01 00 00 01 E0 08 00 02 00 00 01 40 00"},
        {"new client stats", std::make_shared<TYTClientStats>(),
         "08 00 01 00 00 00 00 08 00 02 00 00 00 00 00"},
        {"latitude 0.5", made<TYTMiscInfo>([](auto& m) { m.setLatitude(0.5); }),
         "04 00 04 3F E0 00 00 00 00 00 00 00"},
        {"jailbroken", made<TYTDeviceInfo>([](auto& m) { m.setIs_jailbroken(true); }),
         "02 00 0A 01 00"},
        {"not jailbroken", made<TYTDeviceInfo>([](auto& m) { m.setIs_jailbroken(false); }),
         "02 00 0A 00 00"},
        {"access type 0 is still written", made<TYTMiscInfo>([](auto& m) { m.setAccess_type(0); }),
         "08 00 09 00 00 00 00 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeHex(*c.message), c.bytes) << c.what;
}

// Fresh TYTClientStats instances are skipped because their counters start set and write as 0, as
// in the previous test.
TEST(TYTMessageWrite, a_new_message_of_any_other_class_is_the_stop_byte)
{
    for (const auto& filled : tyt::testing::everyClassFilled()) {
        std::shared_ptr<TYTMessage> fresh = filled->schema().make();
        EXPECT_EQ(fresh->className(), filled->className());
        if (fresh->className() != "TYTClientStats") {
            EXPECT_EQ(encodeHex(*fresh), "00") << fresh->className();
        }
    }
}

TEST(TYTMessageWrite, a_field_set_to_null_is_set_and_valid_but_absent_and_comes_back_unset)
{
    // A kind seen for the first time: no old value.
    TYTIdJournal journal("mc", std::nullopt, "AA", 5);
    // The nullopt old_id counts as set and passes validation.
    EXPECT_TRUE(journal.old_idIsSet());
    EXPECT_NO_THROW(journal.validate());
    // The bytes hold ids 1, 3 and 4 only: the null field with id 2 is omitted, so it comes back
    // unset after reading.
    EXPECT_EQ(encodeHex(journal),
              "0B 00 01 00 00 00 02 6D 63 0B 00 03 00 00 00 02 41 41 0A 00 04 00 00 00 00 00 00 "
              "00 05 00");
    TYTIdJournal received;
    readHex(received, encodeHex(journal));
    EXPECT_FALSE(received.old_idIsSet());
    EXPECT_TRUE(received.domainIsSet() && received.new_idIsSet() && received.tsIsSet());

    // Nested messages and containers alike.
    TYTResponse response(1, std::nullopt, nullptr);
    // A null nested message is left out the same way, so only resp_code is written.
    EXPECT_EQ(encodeHex(response), "08 00 01 00 00 00 01 00");
    // All three fields are nullopt, so they are set and valid but none is written, and only the
    // stop byte remains.
    TYTIdTracking tracking(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(tracking.snapshotsIsSet());
    EXPECT_NO_THROW(tracking.validate());
    EXPECT_EQ(encodeHex(tracking), "00");
}

TEST(TYTMessageWrite, unset_leaves_a_field_out_and_drops_objects_but_keeps_numbers)
{
    // Unsetting a number keeps its value: the getter and description() still show 480, but the
    // field is left out of the bytes.
    TYTResolution resolution(480, 320);
    resolution.unsetHeight();
    EXPECT_FALSE(resolution.heightIsSet());
    EXPECT_EQ(resolution.height(), 480);
    EXPECT_EQ(resolution.description(), "Resolution(height:480,width:320)");
    EXPECT_EQ(encodeHex(resolution), "08 00 02 00 00 01 40 00");

    TYTPage page("Home", 3000);
    // Unsetting an object field also clears its value. Only duration is written, with 3000 as 00
    // 00 0B B8.
    page.unsetPage_name();
    EXPECT_FALSE(page.page_name().has_value());
    EXPECT_EQ(encodeHex(page), "0A 00 02 00 00 00 00 00 00 0B B8 00");
}

TEST(TYTMessageWrite, maps_keep_insertion_order)
{
    auto snapshot = std::make_shared<TYTIdSnapshot>();
    TYTIdTracking tracking;
    // "oid" is written before "mc" because entries follow insertion order, not sorted order.
    tracking.setSnapshots(ns::Dictionary{{"oid", snapshot}, {"mc", snapshot}});
    // The header reads: string keys (0B), struct values (0C), count 2. Each empty snapshot encodes
    // as just its stop byte 00.
    EXPECT_EQ(encodeHex(tracking), "0D 00 01 0B 0C 00 00 00 02 00 00 00 03 6F 69 64 00 "
                                   "00 00 00 02 6D 63 00 00");
}

TEST(TYTMessageWrite, a_log_entry_with_its_four_required_messages_writes_fields_1_to_4)
{
    TYTUALogEntry entry;
    entry.setClient_stats(std::make_shared<TYTClientStats>());
    entry.setApp_info(std::make_shared<TYTAppInfo>());
    entry.setDevice_info(std::make_shared<TYTDeviceInfo>());
    entry.setMisc_info(std::make_shared<TYTMiscInfo>());
    // Client stats writes its two zeroed counters. The empty app, device and misc messages each
    // write only 00, and a final 00 closes the entry.
    EXPECT_EQ(encodeHex(entry), "0C 00 01 08 00 01 00 00 00 00 08 00 02 00 00 00 00 00 "
                                "0C 00 02 00 0C 00 03 00 0C 00 04 00 00");
}

TEST(TYTMessageWrite, group_info_values_are_cut_to_their_low_32_bits)
{
    TYTUALogEntry entry;
    // Each value is written as an i32 (08 in the map header), so 0x100000007 becomes 00 00 00 07
    // and -2 becomes FF FF FF FE.
    entry.setGroup_info(ns::Dictionary{{"a", int64_t{0x100000007}}, {"b", int64_t{-2}}});
    EXPECT_EQ(encodeHex(entry), "0D 00 0C 0B 08 00 00 00 02 00 00 00 01 61 00 00 00 07 "
                                "00 00 00 01 62 FF FF FF FE 00");
}

TEST(TYTMessageWrite, a_container_element_of_another_kind_raises)
{
    TYTSession session;
    // A Resolution in 'pages', or a string in 'group_info', does not match the element kind those
    // fields write, and encoding throws ns::Exception.
    session.setPages(ns::Array{std::make_shared<TYTResolution>(1, 2)});
    EXPECT_THROW(encodeHex(session), ns::Exception);
    TYTUALogEntry entry;
    entry.setGroup_info(ns::Dictionary{{"a", "text"}});
    EXPECT_THROW(encodeHex(entry), ns::Exception);
}
