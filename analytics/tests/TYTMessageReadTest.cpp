// Reading messages from Thrift's binary protocol: what is skipped, what is kept, how container
// counts are taken, and how short or hostile input fails.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "support/ThriftTestSupport.h"

using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using tyt::testing::encodeHex;
using tyt::testing::readHex;

TEST(TYTMessageRead, skips_unknown_ids_whole_whatever_their_kind)
{
    TYTResponse response;
    readHex(response,
            // id 9: a struct holding an i32 and a list of one empty struct
            "0C 00 09 08 00 01 00 00 00 05 0F 00 02 0C 00 00 00 01 00 00 "
            // id 10: a map of one string key to a struct
            "0D 00 0A 0B 0C 00 00 00 01 00 00 00 01 'k' 08 00 01 00 00 00 01 00 "
            // id 11: a list of two strings
            "0F 00 0B 0B 00 00 00 02 00 00 00 01 'a' 00 00 00 00 "
            // resp_code 1, then the stop byte
            "08 00 01 00 00 00 01 00");
    EXPECT_TRUE(response.resp_codeIsSet());
    EXPECT_EQ(response.resp_code(), 1);
    EXPECT_FALSE(response.msgIsSet());
    EXPECT_FALSE(response.imprintIsSet());
}

TEST(TYTMessageRead, a_known_id_with_another_type_is_skipped_and_the_field_kept)
{
    const char* respCodeAsText = "0B 00 01 00 00 00 01 '1' 00";
    TYTResponse fresh;
    readHex(fresh, respCodeAsText);
    EXPECT_FALSE(fresh.resp_codeIsSet());

    TYTResponse earlier(7, "kept", nullptr);
    readHex(earlier, respCodeAsText);
    EXPECT_TRUE(earlier.resp_codeIsSet());
    EXPECT_EQ(earlier.resp_code(), 7);
}

TEST(TYTMessageRead, the_later_of_two_values_wins_for_fields_and_map_keys)
{
    TYTResponse response;
    readHex(response, "08 00 01 00 00 00 01 08 00 01 00 00 00 02 00");
    EXPECT_EQ(response.resp_code(), 2);

    TYTImprint imprint;
    readHex(imprint, "0D 00 01 0B 0C 00 00 00 03 "
                     "00 00 00 01 'a' 0B 00 01 00 00 00 01 'x' 00 "
                     "00 00 00 01 'b' 00 "
                     "00 00 00 01 'a' 0B 00 01 00 00 00 01 'y' 00 00");
    ASSERT_TRUE(imprint.property().has_value());
    ns::Dictionary property = *imprint.property();
    EXPECT_EQ(property.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(property["a"].asObjectOf<TYTImprintValue>()->value(), "y");
}

TEST(TYTMessageRead, counts_of_zero_or_less_give_empty_set_containers)
{
    for (const char* count : {"00 00 00 00", "FF FF FF FF", "80 00 00 00"}) {
        TYTIdTracking tracking;
        readHex(tracking, std::string("0D 00 01 0B 0C ") + count + " 0F 00 02 0C " + count + " 00");
        ASSERT_TRUE(tracking.snapshotsIsSet() && tracking.journalsIsSet()) << count;
        EXPECT_TRUE(tracking.snapshots()->empty()) << count;
        EXPECT_TRUE(tracking.journals()->empty()) << count;
        EXPECT_EQ(encodeHex(tracking), "0D 00 01 0B 0C 00 00 00 00 0F 00 02 0C 00 00 00 00 00");
    }
}

TEST(TYTMessageRead, container_values_are_read_as_the_field_declares_whatever_the_header_says)
{
    // The header claims i32 keys and values; the entry is a string key and a snapshot.
    TYTIdTracking tracking;
    readHex(tracking, "0D 00 01 08 08 00 00 00 01 00 00 00 02 'mc' 0A 00 02 00 00 00 00 00 00 00 "
                      "09 00 00");
    auto snapshot = (*tracking.snapshots())["mc"].asObjectOf<TYTIdSnapshot>();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->ts(), 9);
}

TEST(TYTMessageRead, fields_the_input_lacks_are_kept)
{
    auto imprint = std::make_shared<TYTImprint>();
    TYTResponse response(5, "hello", imprint);
    readHex(response, "08 00 01 00 00 00 01 00");
    EXPECT_EQ(response.resp_code(), 1);
    EXPECT_EQ(response.msg(), "hello");
    EXPECT_EQ(response.imprint(), imprint);
}

TEST(TYTMessageRead, short_input_raises_and_keeps_what_was_stored_before)
{
    auto earlierImprint = std::make_shared<TYTImprint>();
    TYTResponse response(9, "earlier", earlierImprint);
    // resp_code 2 arrives whole; the imprint's map is cut inside its first value.
    EXPECT_THROW(readHex(response, "08 00 01 00 00 00 02 0C 00 03 0D 00 01 0B 0C 00 00 00 01 "
                                   "00 00 00 01 'a' 0B 00 01 00 00"),
                 TTransportException);
    EXPECT_EQ(response.resp_code(), 2);
    EXPECT_EQ(response.msg(), "earlier");
    EXPECT_EQ(response.imprint(), earlierImprint);
}

TEST(TYTMessageRead, every_cut_of_a_full_log_entry_raises_the_runtime_exception)
{
    auto filled = tyt::testing::everyClassFilled();
    std::shared_ptr<TYTMessage> entry;
    for (const auto& message : filled)
        if (message->className() == "TYTUALogEntry")
            entry = message;
    ASSERT_TRUE(entry);
    std::string whole = encodeHex(*entry);
    for (size_t length = 0; length + 3 <= whole.size(); length += 3) {
        TYTUALogEntry received;
        EXPECT_THROW(readHex(received, whole.substr(0, length)), apache::thrift::TException)
            << "cut after " << length / 3 << " bytes";
    }
    TYTUALogEntry received;
    readHex(received, whole);
    EXPECT_EQ(encodeHex(received), whole);
}

TEST(TYTMessageRead, a_huge_claimed_count_or_length_raises_before_room_is_made_for_it)
{
    // A reply that claims 2^31 - 1 entries or bytes but ends after a few: the count is not
    // taken as the room to reserve, so the input runs out (or the length is refused) first.
    TYTIdTracking tracking;
    EXPECT_THROW(readHex(tracking, "0D 00 01 0B 0C 7F FF FF FF 00 00 00 01 'a' 00"),
                 TTransportException);
    EXPECT_THROW(readHex(tracking, "0F 00 02 0C 7F FF FF FF 00 00 00"), TTransportException);
    EXPECT_FALSE(tracking.snapshotsIsSet() || tracking.journalsIsSet());

    TYTResponse response;
    EXPECT_THROW(readHex(response, "0B 00 02 7F FF FF FF 'ab' 00"), TProtocolException);
    EXPECT_THROW(readHex(response, "0B 00 09 7F FF FF FF 'ab' 00"), TProtocolException);
    EXPECT_FALSE(response.msgIsSet());
}

TEST(TYTMessageRead, skipping_refuses_unknown_type_codes_negative_counts_and_deep_nesting)
{
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "0C 00 09 ";
    const char* cases[] = {
        "3F 00 09 00",                   // a type code that no kind has
        "0D 00 09 3F 0B 00 00 00 01 00", // the same inside a skipped map
        "0F 00 09 0C FF FF FF FF 00",    // a skipped list with a negative count
        deep.c_str(),                    // structs nested past the runtime's limit
    };
    for (const char* input : cases) {
        TYTResponse response;
        EXPECT_THROW(readHex(response, input), TProtocolException) << input;
    }
}
