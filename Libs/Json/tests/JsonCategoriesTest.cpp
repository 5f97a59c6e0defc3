// The app's entry points: JSONValue on text and on data, JSONRepresentation, and their logging.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "Libs/Json/NSObject+NSObject_JsonWriting.h"
#include "Libs/Json/NSString+NSString_JsonParsing.h"
#include "foundation/Data.h"
#include "support/JsonTestSupport.h"

namespace {

using jsontest::identical;
using jsontest::LogCapture;

TEST(JsonCategories, JSONValue_reads_text_and_data)
{
    LogCapture log;
    ns::Dictionary expected{{"status", 0}, {"text", "\xE5\xA5\xBD"}};
    const char* reply = R"({"status":0,"text":"\u597d"})";
    EXPECT_TRUE(identical(expected, nsstring_jsonparsing::JSONValue(reply)));
    EXPECT_TRUE(identical(expected, nsdata_jsonparsing::JSONValue(ns::Data::fromString(reply))));
    // A successful read logs nothing.
    EXPECT_TRUE(log.lines().empty());
}

TEST(JsonCategories, JSONValue_failure_is_logged_and_absent)
{
    LogCapture log;
    // 's' starts no JSON token, and empty data ends before any token; each failure adds exactly
    // one log line.
    EXPECT_TRUE(nsstring_jsonparsing::JSONValue("success").isAbsent());
    EXPECT_TRUE(nsdata_jsonparsing::JSONValue(ns::Data()).isAbsent());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "-JSONValue failed. Error is: Illegal start of token [s]",
                               "-JSONValue failed. Error is: Unexpected end of input",
                           }));
}

TEST(JsonCategories, JSONRepresentation_writes_or_logs)
{
    LogCapture log;
    ns::Dictionary legacy{
        {"menstruation_dict", ns::Array{ns::Dictionary{{"start", "2014-01-02"}}}}};
    EXPECT_EQ(nsobject_jsonwriting::JSONRepresentation(legacy),
              R"({"menstruation_dict":[{"start":"2014-01-02"}]})");
    EXPECT_TRUE(log.lines().empty());

    // The NaN sits inside an array, so the stream writer refuses it; the bare string is neither a
    // container nor a proxy, so write refuses it before anything is written.
    EXPECT_FALSE(nsobject_jsonwriting::JSONRepresentation(ns::Array{std::nan("")}).has_value());
    EXPECT_FALSE(nsobject_jsonwriting::JSONRepresentation("plain").has_value());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "-JSONRepresentation failed. Error is: NaN is not a valid number "
                               "in JSON",
                               "-JSONRepresentation failed. Error is: Not valid type for JSON",
                           }));
}

// Replies are read on any thread: the shared state objects must stand concurrent first use.
TEST(JsonCategories, reads_and_writes_on_many_threads)
{
    const std::string document =
        R"({"a":[1,2.5,"x",true,null,{"b":-0.0}],"c":"\ud83d\ude00","d":12345678901234567890})";
    // The expected value and text are made once on this thread, before any worker starts.
    ns::Value expected = nsstring_jsonparsing::JSONValue(document);
    std::string expectedText = *nsobject_jsonwriting::JSONRepresentation(expected);

    std::vector<std::thread> threads;
    // One counter for each of the four threads, and each thread runs 200 rounds.
    std::vector<int> failures(4, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        // Each worker counts only into its own slot of failures, so the vector needs no lock;
        // every thread is joined before the vector is read.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                ns::Value value = nsstring_jsonparsing::JSONValue(document);
                // Each round both reads and writes, and compares against the results made on one
                // thread.
                if (!identical(expected, value) ||
                    nsobject_jsonwriting::JSONRepresentation(value) != expectedText)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // All four counters are zero only if no round on any thread differed.
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
