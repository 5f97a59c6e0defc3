/*
 * Tests JSONSerialization in both directions. Reading turns bytes into Value trees with typed
 * numbers, ordered keys and shared containers, and malformed input is refused with a located
 * error. Other tests decide which Values may be written and check that compact and pretty output
 * has a stable layout and key order and reads back to the same value. read and write wrap the Data
 * conversions, so each case fits on one line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/JSONSerialization.h"
#include "foundation/StringEncoding.h"
#include "foundation/Value.h"

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::JSONReadingOptions;
using ns::JSONSerialization;
using ns::JSONWritingOptions;
using ns::Value;

namespace {

// Reads with MutableLeaves unless told otherwise. When error is given it receives the failure, and
// the result is then empty.
std::optional<Value> read(std::string_view text,
                          JSONReadingOptions options = JSONReadingOptions::MutableLeaves,
                          std::optional<ns::Error>* error = nullptr)
{
    return JSONSerialization::JSONObjectWithData(Data::fromString(text), options, error);
}

std::string write(const Value& value, JSONWritingOptions options = JSONWritingOptions::None)
{
    return JSONSerialization::dataWithJSONObject(value, options).toString();
}

} // namespace

TEST(JSONSerialization, reads_replies_into_values)
{
    // 18446744073709551615 does not fit a signed 64-bit integer, so it comes back as UInt. "\/"
    // reads as a plain slash, and -2.5e1 becomes the double -25.0.
    auto reply = read(R"({"status":0,"list":[{"id":12,"title":"\u6708\u7ecf","ok":true}],)"
                      R"("score":-2.5e1,"big":18446744073709551615,"none":null,"url":"a\/b"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"].kind(), Value::Kind::Int);
    EXPECT_EQ((*reply)["list"][0]["title"], Value("\u6708\u7ecf"));
    EXPECT_EQ((*reply)["list"][0]["ok"], Value(true));
    EXPECT_EQ((*reply)["score"], Value(-25.0));
    EXPECT_EQ((*reply)["big"].kind(), Value::Kind::UInt);
    EXPECT_TRUE((*reply)["none"].isNull());
    EXPECT_EQ((*reply)["url"], Value("a/b"));
    EXPECT_EQ(reply->asDictionary().keys(),
              (std::vector<std::string>{"status", "list", "score", "big", "none", "url"}));

    // The leaves are changeable texts and the containers shared, as with mutable leaves.
    Array list = (*reply)["list"].asArray();
    // list shares its storage with the parsed reply, so the array's size seen through reply goes
    // from 1 to 2.
    list.push_back(Value("added"));
    EXPECT_EQ((*reply)["list"].asArray().size(), 2u);

    // A surrogate pair, and UTF-16 text with its byte-order mark.
    EXPECT_EQ(*read(R"(["\ud83d\ude00"])"), Value(Array{"\U0001F600"}));
    auto utf16 = ns::text::encode(R"({"k":"\u6708"})", ns::kUnicodeStringEncoding);
    // No encoding is passed, so the reader has to tell UTF-16 from the data itself.
    EXPECT_EQ((*JSONSerialization::JSONObjectWithData(*utf16, JSONReadingOptions::None))["k"],
              Value("\u6708"));
}

TEST(JSONSerialization, refuses_malformed_text_with_a_located_error)
{
    struct Case {
        std::string text;
        std::string_view why;
    } cases[] = {
        {"", "empty"},
        {"\"text\"", "a top-level fragment without AllowFragments"},
        {"{\"a\":1,}", "trailing comma"},
        {"{\"a\" 1}", "no colon"},
        {"[01]", "leading zero"},
        {"[1.]", "no fraction digits"},
        {"[\"a\nb\"]", "raw control character"},
        {"[\"\\udc00\"]", "lone low surrogate"},
        {"[\"\\ud83d\"]", "high surrogate without its pair"},
        {"[1e999]", "out of range"},
        {"[true] x", "garbage after the value"},
        {"[\"\xC3(\"]", "not UTF-8"},
        {std::string(100000, '['), "nested too deep for the stack"},
    };
    // Each cause must give the same domain and code; they differ only in the debug description.
    for (const auto& c : cases) {
        std::optional<ns::Error> error;
        EXPECT_FALSE(read(c.text, JSONReadingOptions::None, &error)) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->domain(), ns::kCocoaErrorDomain);
        EXPECT_EQ(error->code(), 3840) << c.why;
    }
    std::optional<ns::Error> error;
    // Worked offset: counting from 0, the characters of {"a":tru} run {, ", a, ", :, so the bad
    // literal starts at character 5, which the debug description must name.
    read("{\"a\":tru}", JSONReadingOptions::None, &error);
    EXPECT_NE(error->userInfo().get("NSDebugDescription").stringValue().find("character 5"),
              std::string::npos)
        << error->userInfo().get("NSDebugDescription").stringValue();

    // AllowFragments lets a lone string or number stand at the top, with whitespace around it.
    EXPECT_EQ(*read("\"text\"", JSONReadingOptions::AllowFragments), Value("text"));
    EXPECT_EQ(*read(" 42 ", JSONReadingOptions::AllowFragments), Value(42));
}

TEST(JSONSerialization, validity_of_objects_to_write)
{
    // A dictionary or array of texts, numbers and null passes, and so does an empty array.
    EXPECT_TRUE(JSONSerialization::isValidJSONObject(Dictionary{{"a", Array{1, "b", ns::null}}}));
    EXPECT_TRUE(JSONSerialization::isValidJSONObject(Array{}));
    struct Case {
        Value value;
        std::string_view why;
    } invalid[] = {
        {Value("text"), "a top-level string"},
        {Value(3), "a top-level number"},
        {Array{std::numeric_limits<double>::quiet_NaN()}, "NaN"},
        {Array{std::numeric_limits<double>::infinity()}, "infinity"},
        {Dictionary{{"d", ns::Date()}}, "a date"},
        {Dictionary{{"d", Data::fromString("x")}}, "data"},
    };
    // isValidJSONObject and dataWithJSONObject agree: each refused value also throws when written.
    for (const auto& c : invalid) {
        EXPECT_FALSE(JSONSerialization::isValidJSONObject(c.value)) << c.why;
        EXPECT_THROW(JSONSerialization::dataWithJSONObject(c.value), ns::Exception) << c.why;
    }
    Array loop;
    // Array copies share storage, so pushing loop into itself makes it hold itself.
    loop.push_back(loop);
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(loop)) << "a container holding itself";
    loop.clear(); // break the cycle so the array can go
}

TEST(JSONSerialization, writes_compact_and_stable_pretty_text)
{
    Dictionary card{{"id0", "card/1"},
                    {"ext0", ""},
                    {"n", Array{1, 2.5, true}},
                    {"e", Dictionary{}},
                    {"q", "say \"hi\"\n\u6708"}};
    // Compact form: no spaces and keys in insertion order. / is escaped as \/, quotes and newlines
    // are escaped, and non-ASCII is written as raw UTF-8.
    EXPECT_EQ(write(card), R"({"id0":"card\/1","ext0":"","n":[1,2.5,true],"e":{},)"
                           R"("q":"say \"hi\"\n)"
                           "\u6708"
                           R"("})");
    std::string pretty = write(card, JSONWritingOptions::PrettyPrinted);
    // Pretty form indents two spaces per level, separates key and value with " : ", and writes an
    // empty dictionary as {}.
    EXPECT_EQ(pretty, "{\n"
                      "  \"id0\" : \"card\\/1\",\n"
                      "  \"ext0\" : \"\",\n"
                      "  \"n\" : [\n"
                      "    1,\n"
                      "    2.5,\n"
                      "    true\n"
                      "  ],\n"
                      "  \"e\" : {},\n"
                      "  \"q\" : \"say \\\"hi\\\"\\n\u6708\"\n"
                      "}");
    EXPECT_EQ(write(card.copy(), JSONWritingOptions::PrettyPrinted), pretty)
        << "same value, same text";
    // What is written reads back as the same value.
    EXPECT_EQ(*read(pretty), Value(card));
    // Doubles use the shortest text that reads back. 0.1 stays 0.1, 1e21 switches to exponent
    // form, negative zero keeps its sign, and the largest uint64 is written exactly.
    EXPECT_EQ(write(Array{0.1, 1e21, -0.0, uint64_t(18446744073709551615u)}),
              "[0.1,1e+21,-0,18446744073709551615]");
}
