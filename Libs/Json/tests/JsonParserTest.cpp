// What the reader makes of each kind of input: the value, or the exact error text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libs/Json/JsonParser.h"
#include "foundation/Data.h"
#include "foundation/Decimal.h"
#include "foundation/Error.h"
#include "support/JsonTestSupport.h"

namespace {

using jsontest::identical;

// Builds a decimal from an integer mantissa and a power-of-ten exponent: decimal(365, -1) is 36.5.
ns::Value decimal(uint64_t mantissa, int exponent, bool negative = false)
{
    return ns::Decimal::fromMantissa(mantissa, exponent, negative);
}

// Used for values too long for a 64-bit mantissa; the parsed optional is dereferenced without a
// check, so the text must be a valid decimal.
ns::Value decimalText(const char* text)
{
    return *ns::Decimal::parse(text);
}

// One element inside an array: most scalars can only be read inside a container.
ns::Value one(ns::Value element)
{
    return ns::Array{std::move(element)};
}

// Writes levels openings followed by as many closings: nested(2, "[", "]") gives [[]].
std::string nested(int levels, const char* open, const char* close)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

struct ReadCase {
    std::string input;
    ns::Value expected; // absent when the read fails
    // Checked only when expected is absent; successful cases pass an empty string that is ignored.
    std::string error;
};

void expectReads(const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        // Puts the input into any failure message, so a failing case in a long list can be found.
        SCOPED_TRACE("input: " + c.input);
        JsonParser parser;
        ns::Value value = parser.objectWithString(c.input);
        if (c.expected.isAbsent()) {
            EXPECT_TRUE(value.isAbsent()) << value.description();
            EXPECT_EQ(parser.error(), c.error);
        } else {
            // On a wrong value the reader's error is printed too, which tells a refused read from
            // a misread one.
            EXPECT_TRUE(identical(c.expected, value)) << "error: " << parser.error();
        }
    }
}

TEST(JsonParser, literals_and_structure)
{
    // A number with a fraction comes back as a decimal, so 36.5 is mantissa 365 with exponent -1,
    // while 0 stays an integer.
    ns::Dictionary reply{{"status", 0}, {"msg", "ok"}, {"temp", decimal(365, -1)}};
    // Duplicate keys keep the later value. Whitespace before and after the document is allowed,
    // but a byte-order mark is not. In [truex] 'true' is read in full and then 'x' starts no
    // token, while [trux] fails inside the literal. A scalar at the top level is refused before
    // any outer-most container, and any token after that container is refused too. Running out of
    // bytes, even inside a literal such as [tru, gives 'Unexpected end of input'.
    expectReads({
        {R"({"status":0,"msg":"ok","temp":36.5})", reply, ""},
        {" \t\r\n[true,false,null] \n", ns::Array{true, false, ns::null}, ""},
        {"{}", ns::Dictionary{}, ""},
        {"[]", ns::Array{}, ""},
        {R"({"a":[{"b":{}}],"c":[[]]})",
         ns::Dictionary{{"a", ns::Array{ns::Dictionary{{"b", ns::Dictionary{}}}}},
                        {"c", ns::Array{ns::Array{}}}},
         ""},
        {R"({"a":1,"a":2})", ns::Dictionary{{"a", 2}}, ""},
        {"", {}, "Unexpected end of input"},
        {"  \n\t ", {}, "Unexpected end of input"},
        {R"({"a":1)", {}, "Unexpected end of input"},
        {"[1,2", {}, "Unexpected end of input"},
        {"[tru", {}, "Unexpected end of input"},
        {"success", {}, "Illegal start of token [s]"},
        {"[truex]", {}, "Illegal start of token [x]"},
        {"[trux]", {}, "Expected 'true' after initial 't'"},
        {"[fals]", {}, "Expected 'false' after initial 'f'"},
        {"[nil]", {}, "Expected 'null' after initial 'n'"},
        {"[NaN]", {}, "Illegal start of token [N]"},
        {"[Infinity]", {}, "Illegal start of token [I]"},
        {"[-Infinity]", {}, "No digits after initial minus"},
        // A byte-order mark; the byte is shown as its Latin-1 character.
        {"\xEF\xBB\xBF[]", {}, "Illegal start of token [\xC3\xAF]"},
        {"[1] ", one(1), ""},
        {"1 ", {}, "Token 'number' not expected before outer-most array or object"},
        {R"("a")", {}, "Token 'string' not expected before outer-most array or object"},
        {"true", {}, "Token 'boolean' not expected before outer-most array or object"},
        {"null", {}, "Token 'null' not expected before outer-most array or object"},
        {"]", {}, "Token 'end of array' not expected before outer-most array or object"},
        {"[][]", {}, "Token 'start of array' not expected after outer-most array or object"},
        {"{} {}", {}, "Token 'start of object' not expected after outer-most array or object"},
        {"[1,]", {}, "Token 'end of array' not expected as array value"},
        {"[,1]", {}, "Token 'value separator' not expected at array start"},
        {"[:]", {}, "Token 'key-value separator' not expected at array start"},
        {"[}", {}, "Token 'end of object' not expected at array start"},
        {"[1 2]", {}, "Token 'number' not expected after array value"},
        {R"({"a":1,})", {}, "Token 'end of object' not expected in place of object key"},
        {"{1:2}", {}, "Token 'number' not expected at beginning of object"},
        {R"({"a" 1})", {}, "Token 'number' not expected after object key"},
        {R"({"a":})", {}, "Token 'end of object' not expected as object value"},
        {R"({"a":1 "b":2})", {}, "Token 'string' not expected after object value"},
        {R"({"a":1])", {}, "Token 'end of array' not expected after object value"},
    });
}

// The default limit is 32 levels, and arrays and objects count against the same limit.
TEST(JsonParser, depth_limit_counts_arrays_and_objects)
{
    // Thirty-one {"k": wrappers around an inner {} give exactly 32 nested objects, closed by 31
    // braces.
    std::string objects32;
    for (int i = 0; i < 31; ++i)
        objects32 += R"({"k":)";
    objects32 += "{}";
    for (int i = 0; i < 31; ++i)
        objects32 += "}";

    JsonParser parser;
    // Exactly 32 levels reads, and one more level fails.
    EXPECT_TRUE(parser.objectWithString(nested(32, "[", "]")).isArray());
    EXPECT_TRUE(parser.objectWithString(objects32).isDictionary());
    EXPECT_TRUE(parser.objectWithString(nested(33, "[", "]")).isAbsent());
    EXPECT_EQ(parser.error(), "Input depth exceeds max depth of 32");
    // An array around the 32 objects makes 33 levels of mixed containers, which also fails.
    EXPECT_TRUE(parser.objectWithString("[" + objects32 + "]").isAbsent());
    EXPECT_EQ(parser.error(), "Input depth exceeds max depth of 32");

    // Deep input stops at the limit; it never grows a stack of its own size.
    EXPECT_TRUE(parser.objectWithString(nested(1000000, "[", "]")).isAbsent());
    // The message names the configured limit, not the depth the input reaches.
    EXPECT_EQ(parser.error(), "Input depth exceeds max depth of 32");

    // The limit set on this reader carries over to the reads that follow: [[1]] has two levels and
    // reads, while [[[1]]] has three and fails with the new number in its message.
    parser.setMaxDepth(2);
    EXPECT_TRUE(parser.objectWithString("[[1]]").isArray());
    EXPECT_TRUE(parser.objectWithString("[[[1]]]").isAbsent());
    EXPECT_EQ(parser.error(), "Input depth exceeds max depth of 2");
}

TEST(JsonParser, numbers_by_class_and_limit)
{
    // Thirty-eight digits, the most a decimal read accepts; adding a 39th digit gives 'Precision
    // is too high'.
    const std::string digits38 = "12345678901234567890123456789012345678";
    // Integers within the signed 64-bit range stay integers, and -0 becomes 0. From
    // 9223372036854775808 up to nineteen 9s, the digits become a decimal mantissa with exponent 0;
    // longer numbers need decimalText. The exponent is kept as written and the mantissa is not
    // normalised, so 10e127 reads, but 0.5e-128 (mantissa 5, exponent -129) is out of the range
    // 127 to -128. Zero with a fraction or an exponent becomes a float zero that keeps its sign.
    // Leading zeros, a leading plus, and a missing digit after a minus, a point or an e each fail
    // with their own text.
    expectReads({
        {"[0]", one(0), ""},
        {"[-0]", one(0), ""},
        {"[42,-7]", ns::Array{42, -7}, ""},
        {"[9223372036854775807]", one(INT64_MAX), ""},
        {"[-9223372036854775808]", one(INT64_MIN), ""},
        // Nineteen digits past the signed range are kept exactly rather than wrapped.
        {"[9223372036854775808]", one(decimal(9223372036854775808ULL, 0)), ""},
        {"[9999999999999999999]", one(decimal(9999999999999999999ULL, 0)), ""},
        {"[-9223372036854775809]", one(decimal(9223372036854775809ULL, 0, true)), ""},
        {"[12345678901234567890]", one(decimalText("12345678901234567890")), ""},
        {"[-" + digits38 + "]", one(decimalText(("-" + digits38).c_str())), ""},
        {"[" + digits38 + "9]", {}, "Precision is too high"},
        {"[0.00000000000000000000000000000000000001]", {}, "Precision is too high"},
        {"[1.0]", one(decimal(10, -1)), ""},
        {"[1.25]", one(decimal(125, -2)), ""},
        {"[-36.5]", one(decimal(365, -1, true)), ""},
        {"[0.05]", one(decimal(5, -2)), ""},
        {"[2.5E-3]", one(decimal(25, -4)), ""},
        {"[1e2,1E+2]", ns::Array{decimal(1, 2), decimal(1, 2)}, ""},
        {"[12345678901234567.5]", one(decimal(123456789012345675, -1)), ""},
        {"[1234567890123456789.05]", one(decimalText("1234567890123456789.05")), ""},
        {"[1e127]", one(decimal(1, 127)), ""},
        {"[1e-128]", one(decimal(1, -128)), ""},
        {"[1e128]", {}, "Exponent out of range"},
        {"[1e-129]", {}, "Exponent out of range"},
        {"[0.5e-128]", {}, "Exponent out of range"},
        {"[10e127]", one(decimal(10, 127)), ""},
        // A written exponent saturates: 65537 must not wrap to 1 in sixteen bits.
        {"[1e65537]", {}, "Exponent out of range"},
        {"[1e-65537]", {}, "Exponent out of range"},
        {"[1e99999999999999999999999]", {}, "Exponent out of range"},
        {"[1e0000000000000000000002]", one(decimal(1, 2)), ""},
        // Zero with a fraction or an exponent: a float zero with the sign that was written.
        {"[0.0]", one(0.0f), ""},
        {"[0e3]", one(0.0f), ""},
        {"[-0.0]", one(-0.0f), ""},
        {"[-0E-2]", one(-0.0f), ""},
        {"[01]", {}, "Leading zero is illegal in number"},
        {"[-01]", {}, "Leading zero is illegal in number"},
        {"[-]", {}, "No digits after initial minus"},
        {"[1.]", {}, "No digits after decimal point"},
        {"[1.e5]", {}, "No digits after decimal point"},
        {"[1e]", {}, "No digits in exponent"},
        {"[1e+]", {}, "No digits in exponent"},
        {"[+1]", {}, "Leading + is illegal in number"},
        {"[.5]", {}, "Illegal start of token [.]"},
        {"[1", {}, "Unexpected end of input"},
        {"[1.5", {}, "Unexpected end of input"},
        {"[1e5", {}, "Unexpected end of input"},
    });
}

TEST(JsonParser, strings_escapes_and_encoding)
{
    expectReads({
        {R"(["a\"b\\c\/d\b\f\n\r\t"])", one("a\"b\\c/d\b\f\n\r\t"), ""},
        {R"(["caf\u00e9", "\u00C9"])", ns::Array{"caf\xC3\xA9", "\xC3\x89"}, ""},
        {R"(["\u4e2d\u6587 中文"])", one("\xE4\xB8\xAD\xE6\x96\x87 中文"), ""},
        {R"(["\ud83d\ude00"])", one("\xF0\x9F\x98\x80"), ""},
        {R"(["\u0000"])", one(std::string(1, '\0')), ""},
        {R"({"k\u00e9y":"v"})", ns::Dictionary{{"k\xC3\xA9y", "v"}}, ""},
        {"[\"del \x7F ok\"]", one("del \x7F ok"), ""},
        // Longer than a word, so the fast scan meets its stops away from the start.
        {R"(["0123456789abcdef\"0123456789abcdef\\x"])",
         one("0123456789abcdef\"0123456789abcdef\\x"), ""},
        {R"(["\udc00"])", {}, "Invalid high character in surrogate pair"},
        {R"(["\ud800abcdef"])", {}, "Missing low character in surrogate pair"},
        {R"(["\ud800\uzzzz"])", {}, "Missing low character in surrogate pair"},
        {R"(["\ud800\u0041"])", {}, "Invalid low character in surrogate pair"},
        // A high surrogate needs six more bytes before it is judged.
        {R"(["\ud800"])", {}, "Unexpected end of input"},
        {R"(["\u12"])", {}, "Invalid hex quad"},
        {R"(["\u12g4"])", {}, "Invalid hex quad"},
        {R"(["\x"])", {}, "Illegal escape character"},
        {"[\"a\nb\"]", {}, "Unescaped control character [0x0A]"},
        {"[\"a\tb\"]", {}, "Unescaped control character [0x09]"},
        {"[\"0123456789abcdef\x1F\"]", {}, "Unescaped control character [0x1F]"},
        {"[\"\xFF\"]", {}, "Broken Unicode encoding"},
        {"[\"\xC0\xAF\"]", {}, "Broken Unicode encoding"},         // overlong '/'
        {"[\"\xED\xA0\x80\"]", {}, "Broken Unicode encoding"},     // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", {}, "Broken Unicode encoding"}, // past U+10FFFF
        {"[\"\xE6\x97\"]", {}, "Broken Unicode encoding"},         // cut short by the quote
        {"[\"\xE6\x97\\n\"]", {}, "Broken Unicode encoding"},      // cut short by an escape
        {R"(["abc)", {}, "Unexpected end of input"},
        {R"(["abc\)", {}, "Unexpected end of input"},
        {R"(["\u00)", {}, "Unexpected end of input"},
    });
}

TEST(JsonParser, nil_data_and_error_out_parameter)
{
    JsonParser parser;
    // A null data pointer is refused with its own message instead of being read as empty.
    EXPECT_TRUE(parser.objectWithData(nullptr).isAbsent());
    EXPECT_EQ(parser.error(), "Input was 'nil'");

    ns::Data data = ns::Data::fromString(R"({"a":[1]})");
    // The pointer and reference overloads of objectWithData read the same bytes to the same value.
    EXPECT_TRUE(identical(ns::Dictionary{{"a", ns::Array{1}}}, parser.objectWithData(&data)));
    EXPECT_TRUE(identical(ns::Dictionary{{"a", ns::Array{1}}}, parser.objectWithData(data)));

    // On failure the out-parameter receives an error in kJsonParserErrorDomain, with code 0 and
    // the reader's message as its description.
    std::optional<ns::Error> error;
    EXPECT_TRUE(parser.objectWithString("[1,]", &error).isAbsent());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), kJsonParserErrorDomain);
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "Token 'end of array' not expected as array value");

    // On success the out-parameter is left as it was, here empty.
    std::optional<ns::Error> untouched;
    EXPECT_TRUE(parser.objectWithString("[1]", &untouched).isArray());
    EXPECT_FALSE(untouched.has_value());
}

TEST(JsonParser, objects_keep_document_order_and_the_later_value_of_a_repeated_key)
{
    // Twenty members, so the dictionary is indexed; a nested object sits between a key and the
    // next, and one key is escaped.
    std::string text = "{";
    std::vector<std::string> expectedKeys;
    // Members k0 to k19, each with its index as value and each followed by a comma, so the text
    // can continue.
    for (int i = 0; i < 20; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expectedKeys.push_back("k" + std::to_string(i));
    }
    text += R"("nested":{"b":[1,{"c":2}],"a":"x"},"k\u0031":"again","k19":[]})";
    expectedKeys.push_back("nested");

    JsonParser parser;
    ns::Value value = parser.objectWithString(text);
    ASSERT_TRUE(value.isDictionary()) << parser.error();
    std::vector<std::string> keys;
    // Iteration follows document order, not sorted order.
    for (const auto& [key, member] : value.asDictionary())
        keys.push_back(key);
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_TRUE(identical("again", value["k1"]));
    EXPECT_TRUE(identical(ns::Array{}, value["k19"]));
    EXPECT_TRUE(identical(7, value["k7"]));
    std::vector<std::string> nestedKeys;
    const ns::Value nested = value["nested"];
    for (const auto& [key, member] : nested.asDictionary())
        nestedKeys.push_back(key);
    // Inside the nested object too, b stays before a, as written.
    EXPECT_EQ(nestedKeys, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(identical(ns::Array{1, ns::Dictionary{{"c", 2}}}, value["nested"]["b"]));
}

TEST(JsonParser, containers_are_mutable_and_independent)
{
    JsonParser parser;
    ns::Value value = parser.objectWithString(R"({"list":[1],"list2":[1]})");
    // The test expects copies of ns::Array to share storage: pushing onto list grows
    // value["list"], while list2, though equal in content, is a separate container.
    ns::Array list = value["list"].asArray();
    list.push_back(2);
    EXPECT_EQ(value["list"].asArray().size(), 2u);
    EXPECT_EQ(value["list2"].asArray().size(), 1u);

    // A member kept after the tree and the reader are gone stays whole and changeable.
    ns::Dictionary kept;
    {
        JsonParser reader;
        // Only the first element's dictionary is kept; the reader and the tree around it end with
        // the block.
        kept = reader.objectWithString(R"([{"text":"a text longer than a short one","n":[1]}])")[0]
                   .asDictionary();
    }
    // Replacing n with a string after the reader is gone must not disturb text.
    kept.set("n", "changed");
    EXPECT_EQ(kept["text"].asString(), "a text longer than a short one");
    EXPECT_EQ(kept["n"].asString(), "changed");
}

} // namespace
