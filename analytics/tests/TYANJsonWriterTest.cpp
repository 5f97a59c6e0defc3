// Writing JSON with the analytics client's own writer: escapes, key order, the readable layout,
// Booleans against numbers, proxies, and what it refuses (with the error chain the reader's
// tests check the same way).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analytics/Json/TYANJsonParser.h"
#include "analytics/Json/TYANJsonWriter.h"
#include "foundation/Error.h"
#include "foundation/MapTable.h"
#include "runtime/ClassDefinition.h"

namespace {

// Collects the localized descriptions from an error trace in the order the trace holds them, so a
// test can compare the whole chain against an exact list. An absent trace gives an empty list. In
// the Date case the type error comes first and the error naming the key comes second.
std::vector<std::string> descriptions(const TYANJsonBase& base)
{
    std::vector<std::string> texts;
    ns::Value trace = base.errorTrace();
    if (!trace.isAbsent()) {
        for (const ns::Value& item : trace.asArray())
            texts.push_back(item.asObjectOf<ns::Error>()->localizedDescription());
    }
    return texts;
}

// An app object written as the value it answers to "proxyForJson".
class Proxying : public ns::Object {
public:
    // The value the object answers to "proxyForJson". The loop test sets it to the object itself.
    ns::Value proxy;
    std::string className() const override { return "TYANJsonProxying"; }
};

// Registers "proxyForJson" with the runtime under the same name that className returns, so the
// writer can look the method up by that name. This runs once, during static initialisation.
const bool kProxyingDescribed =
    rt::describe<Proxying>("TYANJsonProxying", [](rt::ClassBuilder<Proxying>& proxying) {
        proxying.method("proxyForJson", [](Proxying& self) { return self.proxy; });
    });

// Builds a Proxying that answers the given value. Naming kProxyingDescribed keeps the registration
// variable in use.
std::shared_ptr<Proxying> proxyFor(ns::Value proxy)
{
    (void)kProxyingDescribed;
    auto object = std::make_shared<Proxying>();
    object->proxy = std::move(proxy);
    return object;
}

// Each case pairs a value with its compact text. With key sorting off, dictionary keys keep
// insertion order (b, a, c). Booleans stay true/false, apart from the numbers 1 and 0. The largest
// uint64_t is written in full, and the Decimal 0.1 prints exactly. A proxy is written as the value
// it answers.
TEST(TYANJsonWriter, writes_each_kind_of_value)
{
    struct Case {
        ns::Value value;
        std::string json;
    };
    const Case cases[] = {
        {ns::Array{true, false, 1, 0, ns::null}, "[true,false,1,0,null]"},
        {ns::Array{int64_t{-7}, uint64_t{18446744073709551615u}, 2.5},
         "[-7,18446744073709551615,2.5]"},
        {ns::Array{*ns::Decimal::parse("0.1")}, "[0.1]"},
        {ns::Dictionary{{"b", 1}, {"a", ns::Array{}}, {"c", ns::Dictionary{}}},
         "{\"b\":1,\"a\":[],\"c\":{}}"},
        // The two-character escapes, \u%04x for other controls; the slash and non-ASCII stay.
        {ns::Array{"\"\\\n\x01/é\xF0\x9D\x84\x9E\b\f\r\t\x1f"},
         "[\"\\\"\\\\\\n\\u0001/é\xF0\x9D\x84\x9E\\b\\f\\r\\t\\u001f\"]"},
        {ns::Array{proxyFor(ns::Dictionary{{"k", "v"}})}, "[{\"k\":\"v\"}]"},
    };
    // One writer serves every case. After each success its error trace must be absent.
    auto writer = std::make_shared<TYANJsonWriter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(writer->stringWithObject(c.value), c.json);
        EXPECT_TRUE(writer->errorTrace().isAbsent());
    }
    // stringWithFragment accepts bare scalars at the top level. The refusal test shows that
    // stringWithObject turns them down.
    EXPECT_EQ(writer->stringWithFragment(true), "true");
    EXPECT_EQ(writer->stringWithFragment(1), "1");
    EXPECT_EQ(writer->stringWithFragment("a\"b"), "\"a\\\"b\"");
}

// Round trip in both layouts. The readable output must parse to an equal value, so its added
// whitespace may only sit between tokens.
TEST(TYANJsonWriter, what_it_writes_reads_back_the_same)
{
    ns::Value value = ns::Dictionary{
        {"text", "月经 \"quoted\" \\ \n\x02"},
        {"numbers", ns::Array{*ns::Decimal::parse("-12.5"), *ns::Decimal::parse("0.1"), 42}},
        {"flags", ns::Array{true, false, ns::null}},
        {"nested", ns::Dictionary{{"deeper", ns::Array{ns::Dictionary{}}}}}};
    auto writer = std::make_shared<TYANJsonWriter>();
    auto parser = std::make_shared<TYANJsonParser>();
    for (bool readable : {false, true}) {
        writer->setHumanReadable(readable);
        auto json = writer->stringWithObject(value);
        // Stops the loop before an empty result would be dereferenced.
        ASSERT_TRUE(json);
        EXPECT_EQ(parser->objectWithString(*json), value) << *json;
    }
}

// Sorting reaches nested dictionaries: x comes before y inside a. The readable layout indents two
// spaces per level, puts " : " between a key and its value, and keeps empty containers as [] or
// {}. It adds no trailing newline.
TEST(TYANJsonWriter, sorted_and_readable_layouts)
{
    ns::Value value =
        ns::Dictionary{{"b", 1}, {"a", ns::Dictionary{{"y", ns::Array{1, 2}}, {"x", ns::Array{}}}}};
    auto writer = std::make_shared<TYANJsonWriter>();
    writer->setSortKeys(true);
    EXPECT_EQ(writer->stringWithObject(value), "{\"a\":{\"x\":[],\"y\":[1,2]},\"b\":1}");

    writer->setHumanReadable(true);
    EXPECT_EQ(writer->stringWithObject(value), "{\n"
                                               "  \"a\" : {\n"
                                               "    \"x\" : [],\n"
                                               "    \"y\" : [\n"
                                               "      1,\n"
                                               "      2\n"
                                               "    ]\n"
                                               "  },\n"
                                               "  \"b\" : 1\n"
                                               "}");
    // An empty dictionary stays on one line in the readable layout too.
    EXPECT_EQ(writer->stringWithObject(ns::Dictionary()), "{}");

    // Keys sort as the platform compares texts: by UTF-16 units, so a character beyond the basic
    // plane (a surrogate pair) sorts before U+FF01.
    writer->setHumanReadable(false);
    EXPECT_EQ(
        writer->stringWithObject(ns::Dictionary{{"\xEF\xBC\x81", 1}, {"\xF0\x9F\x98\x80", 2}}),
        "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\x81\":1}");
}

// Each refusal returns nothing and replaces the writer's error trace. The descriptions checked are
// therefore those of the most recent call.
TEST(TYANJsonWriter, refusals_answer_nothing_with_their_errors)
{
    auto writer = std::make_shared<TYANJsonWriter>();

    ns::MapTable numberKeys(ns::PointerFunctions::kStrongMemory,
                            ns::PointerFunctions::kStrongMemory);
    // setObject takes the object first and the key second, so this table's key is the number 1.
    numberKeys.setObject("one", 1);
    EXPECT_FALSE(writer->stringWithObject(numberKeys));
    EXPECT_EQ(descriptions(*writer), (std::vector<std::string>{"JSON object key must be string"}));
    ns::MapTable textKeys(ns::PointerFunctions::kStrongMemory, ns::PointerFunctions::kStrongMemory);
    textKeys.setObject(1, "one");
    EXPECT_EQ(writer->stringWithObject(textKeys), "{\"one\":1}");

    // A Date has no JSON form. The trace holds the type error, then the context error naming the
    // key "when".
    EXPECT_FALSE(
        writer->stringWithObject(ns::Dictionary{{"when", ns::Date::fromTimeIntervalSince1970(0)}}));
    EXPECT_EQ(descriptions(*writer),
              (std::vector<std::string>{"JSON serialisation not supported for NSDate",
                                        "Unsupported value for key when in object"}));

    // Not-a-number and infinity have no JSON text.
    EXPECT_FALSE(writer->stringWithObject(ns::Array{std::nan("")}));
    // The check below reads the trace left by the infinity call: a single description, with no key
    // context because the value sits in an array.
    EXPECT_FALSE(writer->stringWithObject(ns::Array{std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(descriptions(*writer),
              (std::vector<std::string>{"JSON serialisation not supported for NSNumber"}));

    // Only an array or a dictionary is accepted at the top. A proxy that answers text is refused
    // too, while one that answers an array is written (next check). The top-level test therefore
    // applies after the proxy is resolved.
    for (const ns::Value& top : {ns::Value("text"), ns::Value(1), ns::Value(proxyFor("text"))}) {
        EXPECT_FALSE(writer->stringWithObject(top));
        EXPECT_EQ(descriptions(*writer), (std::vector<std::string>{"Not valid type for JSON"}));
    }
    EXPECT_EQ(writer->stringWithObject(proxyFor(ns::Array{1})), "[1]");

    // An object that answers itself as its proxy would write for ever.
    auto loop = std::make_shared<Proxying>();
    // The object answers itself. The writer refuses it and names the class.
    loop->proxy = loop;
    EXPECT_FALSE(writer->stringWithFragment(loop));
    EXPECT_EQ(descriptions(*writer),
              (std::vector<std::string>{"JSON serialisation not supported for TYANJsonProxying"}));
    // Clears the self-reference so the object no longer holds itself.
    loop->proxy = ns::Value();
}

// The writer's depth limit is 512, the same as the reader's.
TEST(TYANJsonWriter, refuses_the_depth_the_reader_refuses)
{
    // nested(n) gives n levels of arrays: nested(1) is [] and nested(2) is [[]].
    auto nested = [](int depth) {
        ns::Value value = ns::Array{};
        for (int i = 1; i < depth; ++i)
            value = ns::Array{value};
        return value;
    };
    auto writer = std::make_shared<TYANJsonWriter>();
    EXPECT_TRUE(writer->stringWithObject(nested(512)));
    EXPECT_FALSE(writer->stringWithObject(nested(513)));
    // The only error at depth 513 is the depth error.
    EXPECT_EQ(descriptions(*writer), (std::vector<std::string>{"Nested too deep"}));
}

} // namespace
