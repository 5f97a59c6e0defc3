// Keyed coding of the message classes, and the round trip of every class through its bytes and
// through an archive.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "analytics/Thrift/TYTProtocolException.h"
#include "analytics/Thrift/TYTResolution.h"
#include "analytics/Thrift/TYTResponse.h"
#include "foundation/Coding.h"
#include "foundation/Error.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "support/ThriftTestSupport.h"

using tyt::testing::encodeHex;

namespace {

// Archives the message as the root object and unarchives it as T. On failure it reports the
// unarchiver's error and returns null, so callers ASSERT on the result before using it.
template <class T> std::shared_ptr<T> throughArchive(const std::shared_ptr<T>& message)
{
    // Classes are registered before each round trip, so the helper does not depend on the order in
    // which gtest runs the tests.
    TYTMessage::registerClassesForCoding();
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(message));
    std::optional<ns::Error> error;
    auto restored = ns::KeyedUnarchiver::unarchivedObjectOfClass<T>(archive, &error);
    EXPECT_TRUE(restored) << (error ? error->description() : std::string());
    return restored;
}

// An archive of a response written by some other hand: a text where a number belongs and a
// number where a message belongs.
class ForeignResponse : public ns::Object, public ns::Coding {
public:
    // This class reports its name as TYTResponse, so the archive is decoded as a real TYTResponse
    // reading these keys.
    std::string className() const override { return "TYTResponse"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        // 'resp_code' gets a value of the right kind, 'msg' gets a number and 'imprint' gets text.
        coder.encodeInt32(4, "resp_code");
        coder.encodeObject(5, "msg");
        coder.encodeObject("not a message", "imprint");
    }
    // The archive is only ever decoded as TYTResponse, so this decoder is left empty.
    void initWithCoder(ns::KeyedUnarchiver&) override {}
};

} // namespace

TEST(TYTMessageCoding, archives_only_the_set_fields)
{
    auto response = std::make_shared<TYTResponse>();
    response->setResp_code(3);
    // A field set to nullopt is archived as set and comes back set with no value, while the
    // never-set imprint comes back unset.
    response->setMsg(std::nullopt);
    auto restored = throughArchive(response);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->resp_codeIsSet());
    EXPECT_EQ(restored->resp_code(), 3);
    EXPECT_TRUE(restored->msgIsSet());
    EXPECT_FALSE(restored->msg().has_value());
    EXPECT_FALSE(restored->imprintIsSet());

    auto resolution = std::make_shared<TYTResolution>(480, 320);
    // An unset field is not archived, so the restored height is unset and holds the default 0, not
    // 480.
    resolution->unsetHeight();
    auto restoredResolution = throughArchive(resolution);
    ASSERT_TRUE(restoredResolution);
    EXPECT_FALSE(restoredResolution->heightIsSet());
    EXPECT_EQ(restoredResolution->height(), 0);
    EXPECT_EQ(restoredResolution->width(), 320);
}

TEST(TYTMessageCoding, client_stats_counters_come_back_only_from_their_keys)
{
    // A new ClientStats has both counters set, so they are archived, come back set, and the
    // restored object passes validation.
    auto fresh = throughArchive(std::make_shared<TYTClientStats>());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->successful_requestsIsSet() && fresh->failed_requestsIsSet());
    EXPECT_NO_THROW(fresh->validate());

    auto withoutCounters = std::make_shared<TYTClientStats>();
    // With both counters unset, neither key is written, so the restored counters stay unset and
    // validation names 'successful_requests'.
    withoutCounters->unsetSuccessful_requests();
    withoutCounters->unsetFailed_requests();
    auto restored = throughArchive(withoutCounters);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->successful_requestsIsSet() || restored->failed_requestsIsSet());
    try {
        restored->validate();
        // Reached only if validate() did not throw.
        ADD_FAILURE() << "validate passed";
    } catch (const TYTProtocolException& exception) {
        EXPECT_EQ(exception.reason(), "Required field 'successful_requests' is not set.");
    }
}

TEST(TYTMessageCoding, a_value_of_another_kind_leaves_its_field_unset)
{
    TYTMessage::registerClassesForCoding();
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(
        ns::Value(std::make_shared<ForeignResponse>()));
    std::optional<ns::Error> error;
    auto restored = ns::KeyedUnarchiver::unarchivedObjectOfClass<TYTResponse>(archive, &error);
    ASSERT_TRUE(restored) << (error ? error->description() : std::string());
    // The correctly typed 'resp_code' decodes to 4; 'msg' and 'imprint' hold values of the wrong
    // kind and are left unset instead of failing the whole unarchive.
    EXPECT_EQ(restored->resp_code(), 4);
    EXPECT_FALSE(restored->msgIsSet());
    EXPECT_FALSE(restored->imprintIsSet());
    // The encoding is i32 type 08, field id 00 01, value 00 00 00 04, then the stop byte 00, so
    // only resp_code is written.
    EXPECT_EQ(encodeHex(*restored), "08 00 01 00 00 00 04 00");
}

TEST(TYTMessageCoding, every_class_round_trips_through_its_bytes_and_an_archive)
{
    for (const auto& message : tyt::testing::everyClassFilled()) {
        // Tags every failure inside this loop with the class being checked.
        SCOPED_TRACE(message->className());
        std::string bytes = encodeHex(*message);

        // A default instance of the same class made from the schema reads the bytes. Re-encoding
        // it and comparing its description checks that no field was lost or changed.
        std::shared_ptr<TYTMessage> read = message->schema().make();
        tyt::testing::readHex(*read, bytes);
        EXPECT_EQ(encodeHex(*read), bytes);
        EXPECT_EQ(read->description(), message->description());

        auto restored = throughArchive(message);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->className(), message->className());
        EXPECT_EQ(encodeHex(*restored), bytes);
        EXPECT_EQ(restored->description(), message->description());
    }
}
