// What the writer makes of each kind of value: the text, or the exact error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Libs/Json/JsonParser.h"
#include "Libs/Json/JsonProxying.h"
#include "Libs/Json/JsonStreamWriter.h"
#include "Libs/Json/JsonStreamWriterAccumulator.h"
#include "Libs/Json/JsonWriter.h"
#include "foundation/Date.h"
#include "foundation/Decimal.h"
#include "foundation/Error.h"
#include "foundation/Object.h"

namespace {

// One row of a table test. The name labels failures through SCOPED_TRACE, and expected holds
// either the exact text or, when fails is set, the exact error message.
struct WriteCase {
    std::string name;
    ns::Value value;
    std::string expected; // the text, or the error when `fails`
    bool fails = false;
};

// The writer is taken by value, so each call works on its own copy carrying the caller's settings.
// That one copy is then reused for every case in turn.
void expectWrites(const std::vector<WriteCase>& cases, JsonWriter writer = JsonWriter())
{
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> text = writer.stringWithObject(c.value);
        if (c.fails) {
            // A gtest expectation's streamed message is evaluated only when the expectation fails.
            // Here that is exactly when text holds a value, so the dereference is reached only
            // then.
            EXPECT_FALSE(text.has_value()) << *text;
            EXPECT_EQ(writer.error(), c.expected);
        } else {
            ASSERT_TRUE(text.has_value()) << writer.error();
            EXPECT_EQ(*text, c.expected);
        }
    }
}

// levels counts the arrays: 1 gives [] and 3 gives [[[]]], since the loop wraps the empty array
// levels − 1 times.
ns::Value nestedArrays(int levels)
{
    ns::Value value = ns::Array{};
    for (int i = 1; i < levels; ++i)
        value = ns::Array{value};
    return value;
}

std::string printfG17(double value)
{
    char buffer[128];
    // %.17g prints 17 significant digits, which is enough to tell any two doubles apart; the
    // writer must produce the same text.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

class Proxy : public ns::Object, public JsonProxying {
public:
    explicit Proxy(ns::Value stand) : m_stand(std::move(stand)) {}
    ns::Value proxyForJson() const override { return m_stand; }

private:
    ns::Value m_stand;
};

// A proxy that answers itself: a chain with no end.
class SelfProxy : public ns::Object, public JsonProxying {
public:
    // Returns the object itself for as long as something still owns it. The const cast is needed
    // because the weak pointer holds a const object.
    ns::Value proxyForJson() const override
    {
        return std::const_pointer_cast<ns::Object>(m_self.lock());
    }
    std::weak_ptr<const ns::Object> m_self;
};

TEST(JsonWriter, containers_and_scalars)
{
    // Dictionary members keep insertion order. Doubles come out with 17 significant digits, and a
    // float is first widened to double, so 0.1f becomes 0.10000000149011612. A decimal is mantissa
    // × 10^exponent written exactly: (125, −2) gives 1.25 and (10, −1) gives 1, with no trailing
    // zero.
    expectWrites({
        {"empty dictionary", ns::Dictionary{}, "{}"},
        {"empty array", ns::Array{}, "[]"},
        {"one member", ns::Dictionary{{"a", 1}}, R"({"a":1})"},
        {"members in their own order", ns::Dictionary{{"b", ns::Array{true, ns::null}}, {"a", "x"}},
         R"({"b":[true,null],"a":"x"})"},
        {"Booleans and small integers",
         ns::Array{true, false, static_cast<int8_t>(1), static_cast<uint8_t>(0)},
         "[true,false,1,0]"},
        {"integer limits", ns::Array{INT64_MIN, INT64_MAX, UINT64_MAX},
         "[-9223372036854775808,9223372036854775807,18446744073709551615]"},
        {"double with 17 digits", ns::Array{0.1, -0.0, 1e300, 5e-324},
         "[0.10000000000000001,-0,1.0000000000000001e+300,4.9406564584124654e-324]"},
        {"float as its double", ns::Array{0.1f, -0.0f}, "[0.10000000149011612,-0]"},
        {"decimals as their exact text",
         ns::Array{ns::Decimal::fromMantissa(uint64_t{125}, -2, false),
                   ns::Decimal::fromMantissa(uint64_t{365}, -1, true),
                   ns::Decimal::fromMantissa(uint64_t{5}, -2, false),
                   ns::Decimal::fromMantissa(uint64_t{1200}, 0, false),
                   ns::Decimal::fromMantissa(uint64_t{10}, -1, false)},
         "[1.25,-36.5,0.05,1200,1]"},
        {"decimal at the exponent limits",
         ns::Array{ns::Decimal::fromMantissa(uint64_t{1}, 127, false),
                   ns::Decimal::fromMantissa(uint64_t{5}, -128, false)},
         "[1e127,5e-128]"},
        {"38-digit decimal",
         ns::Array{*ns::Decimal::parse("-1234567890123456789.0123456789012345678")},
         "[-1234567890123456789.0123456789012345678]"},
    });
}

TEST(JsonWriter, doubles_match_printf)
{
    JsonWriter writer;
    for (double value : {1.0, 0.5, 1e21, 1e-7, 123456789012345678.0, 2.0 / 3, -1.5e-300,
                         std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min(), 43.420273000000009}) {
        // The values cover large, tiny, subnormal and limit doubles, along with ones whose
        // shortest form needs an exponent.
        EXPECT_EQ(writer.stringWithObject(ns::Array{value}), "[" + printfG17(value) + "]");
    }
}

TEST(JsonWriter, integers_match_printf)
{
    std::vector<int64_t> values{0, INT64_MIN, INT64_MAX};
    std::vector<uint64_t> unsignedValues{0, UINT64_MAX};
    // For each power of ten from 1 to 10^18 the test adds power − 1, power and power + 1. Signed
    // values get both signs, and unsigned values are also taken times 9. The largest, 9 × (10^18 +
    // 1), is still below UINT64_MAX, and the next power, 10^19, ends the loop without overflowing.
    for (uint64_t power = 1; power <= 1000000000000000000ULL; power *= 10) {
        for (uint64_t value : {power - 1, power, power + 1}) {
            values.push_back(static_cast<int64_t>(value));
            values.push_back(-static_cast<int64_t>(value));
            unsignedValues.push_back(value);
            unsignedValues.push_back(value * 9);
        }
    }
    ns::Array array;
    std::string expected = "[";
    for (int64_t value : values) {
        array.push_back(value);
        expected += std::to_string(value) + ",";
    }
    for (uint64_t value : unsignedValues) {
        array.push_back(value);
        expected += std::to_string(value) + ",";
    }
    // Replaces the last comma with the closing bracket; the lists are never empty.
    expected.back() = ']';
    EXPECT_EQ(JsonWriter().stringWithObject(array), expected);
}

// The digits the reader counts in a decimal's plain text: its own, and a leading "0." zero.
size_t plainDigitCount(const std::string& text)
{
    // Every digit character counts, so "0.05" gives 3 and "1200" gives 4.
    size_t count = 0;
    for (char c : text)
        count += c >= '0' && c <= '9';
    return count;
}

TEST(JsonWriter, decimals_read_back_equal_and_keep_their_plain_text_where_it_fits)
{
    // Mantissas of every width (past 64 bits too), exponents over the whole range, both signs.
    std::mt19937_64 random(42);
    JsonParser parser;
    size_t exponentForms = 0;
    // The fixed seed makes the 5000 cases the same on every run.
    for (int i = 0; i < 5000; ++i) {
        // Each case gets 1 to 38 random digits, and one case in four then gets three more zeros.
        int digits = 1 + static_cast<int>(random() % 38);
        unsigned __int128 mantissa = 0;
        for (int d = 0; d < digits; ++d)
            mantissa = mantissa * 10 + random() % 10;
        if (random() % 4 == 0)
            mantissa *= 1000; // trailing zeros
        // Exponents run from −128 to 127, the range the decimal limit cases use.
        int exponent = static_cast<int>(random() % 256) - 128;
        ns::Decimal decimal = ns::Decimal::fromMantissa(mantissa, exponent, random() % 2 == 0);
        // Cases that fromMantissa turns into NaN are skipped, since writing NaN fails.
        if (decimal.isNaN())
            continue;
        std::optional<std::string> written = JsonWriter().stringWithObject(ns::Array{decimal});
        ASSERT_TRUE(written.has_value());
        const std::string plain = decimal.toString();
        // Up to 38 digits the written text must equal toString exactly. Longer cases are only
        // counted here and are checked by reading them back.
        if (plainDigitCount(plain) <= 38)
            EXPECT_EQ(*written, "[" + plain + "]");
        else
            ++exponentForms;
        ns::Value read = parser.objectWithString(*written);
        ASSERT_FALSE(read.isAbsent()) << *written << ": " << parser.error();
        EXPECT_EQ(read.asArray().at(0), ns::Value(decimal)) << *written;
    }
    // Guards that the random cases reached the exponent form at least once.
    EXPECT_GT(exponentForms, 0u);
}

TEST(JsonWriter, decimals_beyond_38_plain_digits_take_an_exponent)
{
    const std::string digits38 = "12345678901234567890123456789012345678";
    struct Case {
        std::string read;
        std::string written;
    } cases[] = {
        {"0.1", "0.1"},
        {"1e-128", "1e-128"},
        {"-1e-128", "-1e-128"},
        {"1e127", "1e127"},
        {"123e65", "1.23e67"},
        {"1.5e-100", "1.5e-100"},
        {digits38, digits38},
        {"1e37", "10000000000000000000000000000000000000"},
        {"1e-37", "0.0000000000000000000000000000000000001"},
        {"1e-38", "1e-38"},
        {"1e38", "1e38"},
    };
    // 1e37 is a 1 followed by 37 zeros, 38 digits, so it stays plain; 1e38 would need 39 and takes
    // an exponent. Likewise 1e-37 counts the leading zero, 36 more zeros and the 1, which is 38
    // digits, while 1e-38 would be 39. An exponent form puts one digit before the point, so 123e65
    // becomes 1.23e67.
    JsonParser parser;
    for (const Case& c : cases) {
        ns::Value first = parser.objectWithString("[" + c.read + "]");
        ASSERT_FALSE(first.isAbsent()) << c.read << ": " << parser.error();
        std::optional<std::string> written = JsonWriter().stringWithObject(first);
        ASSERT_TRUE(written.has_value()) << c.read;
        EXPECT_EQ(*written, "[" + c.written + "]") << c.read;
        ns::Value second = parser.objectWithString(*written);
        ASSERT_FALSE(second.isAbsent()) << *written << ": " << parser.error();
        // Writing and then reading must reproduce the value that was read first.
        EXPECT_EQ(first, second) << c.read;
    }

    // A mantissa whose trailing zeros lift its exponent past the range keeps enough of them.
    ns::Value tenTimes = ns::Decimal::fromMantissa(uint64_t{10}, 127, false);
    std::optional<std::string> written = JsonWriter().stringWithObject(ns::Array{tenTimes});
    ASSERT_TRUE(written.has_value());
    // Writing 1e128 would call for exponent 128, one past the largest accepted. 1.0e128 keeps a
    // digit of the mantissa 10, so the value can stay at exponent 127.
    EXPECT_EQ(*written, "[1.0e128]");
    ns::Value read = parser.objectWithString(*written);
    ASSERT_FALSE(read.isAbsent()) << parser.error();
    EXPECT_EQ(read.asArray().at(0), tenTimes);
}

TEST(JsonWriter, string_escapes)
{
    std::string controls;
    std::string controlsEscaped;
    const char* const kEscaped[] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
    };
    for (int byte = 0; byte < 0x20; ++byte) {
        controls += static_cast<char>(byte);
        controlsEscaped += kEscaped[byte];
    }
    // A slash, DEL and the bytes of multi-byte characters are written unchanged. Only the quote,
    // the backslash and bytes below 0x20 are escaped, in keys as well as values. The NUL case
    // needs a std::string of length 3, because a C string would end at the NUL.
    expectWrites({
        {"quote, backslash, line feed, slash", ns::Array{"\"\\\n/"}, R"(["\"\\\n/"])"},
        {"byte 0x1F", ns::Array{"\x1F"}, R"(["\u001f"])"},
        {"every control byte", ns::Array{controls}, "[\"" + controlsEscaped + "\"]"},
        {"DEL and Chinese as they are", ns::Array{"\x7F 中文 é"}, "[\"\x7F 中文 é\"]"},
        {"escapes past the first word",
         ns::Array{"0123456789abcdef\"0123456789abcdef\\0123456789\n"},
         R"(["0123456789abcdef\"0123456789abcdef\\0123456789\n"])"},
        {"keys escaped too", ns::Dictionary{{"a\"b", "c"}}, R"({"a\"b":"c"})"},
        {"NUL inside text", ns::Array{std::string("a\0b", 3)}, R"(["a\u0000b"])"},
    });
}

TEST(JsonWriter, failures)
{
    auto selfProxy = std::make_shared<SelfProxy>();
    // The weak pointer can only be set after make_shared has given the object an owner.
    selfProxy->m_self = selfProxy;
    ns::Array cyclic;
    cyclic.push_back(cyclic);
    // Each unsupported value names its type in the error, with an absent value shown as (null).
    // The outermost value must be an array or a dictionary. 33 levels exceed the default depth,
    // while 32 fit. The self proxy runs into the depth limit inside an array, but on its own it
    // fails the outermost type check first.
    expectWrites({
        {"+infinity", ns::Array{std::numeric_limits<double>::infinity()},
         "+Infinity is not a valid number in JSON", true},
        {"-infinity", ns::Dictionary{{"a", -std::numeric_limits<float>::infinity()}},
         "-Infinity is not a valid number in JSON", true},
        {"NaN", ns::Array{std::nan("")}, "NaN is not a valid number in JSON", true},
        {"decimal NaN", ns::Array{ns::Decimal::notANumber()}, "NaN is not a valid number in JSON",
         true},
        {"date", ns::Array{ns::Date()}, "JSON serialisation not supported for NSDate", true},
        {"data", ns::Array{ns::Data::fromString("x")},
         "JSON serialisation not supported for NSData", true},
        {"absent element", ns::Array{ns::Value()}, "JSON serialisation not supported for (null)",
         true},
        {"plain object", ns::Array{std::make_shared<ns::Object>()},
         "JSON serialisation not supported for NSObject", true},
        {"string outside", "text", "Not valid type for JSON", true},
        {"number outside", 1, "Not valid type for JSON", true},
        {"33 nested arrays", nestedArrays(33), "Nested too deep", true},
        {"a proxy answering itself", ns::Array{selfProxy}, "Nested too deep", true},
        {"a proxy answering itself outside", selfProxy, "Not valid type for JSON", true},
    });
    expectWrites(
        {{"32 nested arrays", nestedArrays(32), std::string(32, '[') + std::string(32, ']')}});

    // Without a limit a container holding itself still stops rather than exhausting the stack.
    JsonWriter unlimited;
    // A maximum depth of 0 removes the limit, so 100 levels are written.
    unlimited.setMaxDepth(0);
    EXPECT_TRUE(unlimited.stringWithObject(nestedArrays(100)).has_value());
    EXPECT_FALSE(unlimited.stringWithObject(cyclic).has_value());
    EXPECT_EQ(unlimited.error(), "Nested too deep");
    cyclic.clear(); // break the cycle so the array is freed
}

TEST(JsonWriter, proxies_are_written_as_their_value)
{
    auto proxy = std::make_shared<Proxy>(ns::Dictionary{{"a", 1}});
    expectWrites({
        {"proxy inside", ns::Array{proxy, 2}, R"([{"a":1},2])"},
        {"proxy outside", proxy, R"({"a":1})"},
    });
}

TEST(JsonWriter, sorted_keys_and_comparator)
{
    ns::Dictionary dict{{"bb", 1}, {"a", 2}, {"cc", 3}, {"d", 4}};
    JsonWriter writer;
    writer.setSortKeys(true);
    // Plain sorting compares keys byte by byte, giving a, bb, cc, d.
    EXPECT_EQ(writer.stringWithObject(dict), R"({"a":2,"bb":1,"cc":3,"d":4})");

    // The comparator's sort is stable: equal keys keep the dictionary's order.
    writer.setSortKeysComparator(
        [](std::string_view a, std::string_view b) { return a.size() <=> b.size(); });
    // By length, a and d tie and keep their dictionary order, ahead of bb and cc.
    EXPECT_EQ(writer.stringWithObject(dict), R"({"a":2,"d":4,"bb":1,"cc":3})");

    writer.setSortKeys(false);
    // Turning sorting off goes back to insertion order, even with a comparator set.
    EXPECT_EQ(writer.stringWithObject(dict), R"({"bb":1,"a":2,"cc":3,"d":4})");
}

TEST(JsonWriter, human_readable)
{
    JsonWriter writer;
    writer.setHumanReadable(true);
    ns::Dictionary value{{"a", 1}, {"b", ns::Array{true, ns::Dictionary{}}}};
    // Each level is indented two spaces, each colon is followed by a space, and an empty container
    // is opened and closed on separate lines at its own indent.
    EXPECT_EQ(writer.stringWithObject(value),
              "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    {\n    }\n  ]\n}");
    EXPECT_EQ(writer.stringWithObject(ns::Array{}), "[\n]");
}

TEST(JsonWriter, text_and_error_out_parameter)
{
    JsonWriter writer;
    // dataWithObject gives the UTF-8 bytes of the text.
    std::optional<ns::Data> data = writer.dataWithObject(ns::Array{"\xC3\xA9"});
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->toString(), "[\"\xC3\xA9\"]");

    // Bytes that are not UTF-8 are written as data but give no text.
    EXPECT_TRUE(writer.dataWithObject(ns::Array{"\xFF"}).has_value());
    // The text form also requires the bytes to be valid UTF-8.
    EXPECT_FALSE(writer.stringWithObject(ns::Array{"\xFF"}).has_value());
    EXPECT_EQ(writer.error(), "JSON text is not valid UTF-8");

    std::optional<ns::Error> error;
    // The optional out parameter receives the failure as an error in the writer's domain, with
    // code 0 and the message as its description.
    EXPECT_FALSE(writer.stringWithObject(ns::Array{INFINITY}, &error).has_value());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), kJsonWriterErrorDomain);
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "+Infinity is not a valid number in JSON");

    // A later success clears the error.
    EXPECT_TRUE(writer.stringWithObject(ns::Array{}).has_value());
    EXPECT_EQ(writer.error(), "");
}

class JsonStreamWriterTest : public ::testing::Test {
protected:
    // The accumulator collects every byte the writer hands its delegate, and text() reads all of
    // it so far.
    JsonStreamWriterTest() { writer.setDelegate(accumulator); }
    std::string text() const { return accumulator->data().toString(); }

    std::shared_ptr<JsonStreamWriterAccumulator> accumulator =
        std::make_shared<JsonStreamWriterAccumulator>();
    JsonStreamWriter writer;
};

TEST_F(JsonStreamWriterTest, state_machine_refuses_what_json_cannot_hold)
{
    // A failed call leaves the writer where it was: after three refusals the key string is still
    // accepted and the object completes.
    EXPECT_TRUE(writer.writeObjectOpen());
    EXPECT_FALSE(writer.writeNumber(1));
    EXPECT_EQ(writer.error(), "JSON object key must be string");
    EXPECT_FALSE(writer.writeArrayOpen());
    EXPECT_FALSE(writer.writeArrayClose());
    EXPECT_EQ(writer.error(), "JSON object key must be string");
    EXPECT_TRUE(writer.writeString("k"));
    EXPECT_TRUE(writer.writeNull());
    EXPECT_TRUE(writer.writeObjectClose());
    EXPECT_EQ(text(), R"({"k":null})");

    // Once the outermost value is closed, every further write fails and adds nothing.
    EXPECT_FALSE(writer.writeBool(true));
    EXPECT_EQ(writer.error(), "Stream is closed");
    EXPECT_FALSE(writer.writeArrayOpen());
    EXPECT_EQ(writer.error(), "Stream is closed");
    EXPECT_EQ(text(), R"({"k":null})");
}

TEST_F(JsonStreamWriterTest, closing_what_was_never_opened_fails)
{
    EXPECT_FALSE(writer.writeArrayClose());
    EXPECT_EQ(writer.error(), "No open array to close");
    EXPECT_FALSE(writer.writeObjectClose());
    EXPECT_EQ(writer.error(), "No open object to close");
}

TEST_F(JsonStreamWriterTest, each_call_delivers_its_bytes_and_strings_are_cached)
{
    // Each call's bytes reach the delegate before the call returns, as the checks after every call
    // show.
    EXPECT_TRUE(writer.writeArrayOpen());
    EXPECT_EQ(text(), "[");
    EXPECT_TRUE(writer.writeString("a\"b"));
    EXPECT_EQ(text(), R"(["a\"b")");
    EXPECT_TRUE(writer.writeString("a\"b"));
    // The cache maps a string to its escaped, quoted form, and writing the same string twice
    // leaves one entry.
    EXPECT_EQ(writer.cache().size(), 1u);
    EXPECT_EQ(writer.cache().at("a\"b"), R"("a\"b")");
    EXPECT_TRUE(writer.writeArrayClose());
    EXPECT_EQ(text(), R"(["a\"b","a\"b"])");

    // Output far larger than the writer's own buffer arrives whole and in order.
    JsonStreamWriter big;
    auto bigAccumulator = std::make_shared<JsonStreamWriterAccumulator>();
    big.setDelegate(bigAccumulator);
    ns::Array array;
    std::string expected = "[";
    for (int i = 0; i < 20000; ++i) {
        array.push_back(std::string(static_cast<size_t>(i % 50), 'x') + std::to_string(i));
        // Every element but the first is preceded by a comma.
        expected += (i ? ",\"" : "\"") + array.back().asString() + "\"";
    }
    // A single 100000-byte string follows the 20000 shorter ones.
    array.push_back(std::string(100000, 'y'));
    expected += ",\"" + std::string(100000, 'y') + "\"]";
    EXPECT_TRUE(big.writeArray(array));
    EXPECT_EQ(bigAccumulator->data().toString(), expected);
}

} // namespace
