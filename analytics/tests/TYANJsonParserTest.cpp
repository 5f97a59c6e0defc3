// Reading JSON with the analytics client's own reader: what each kind of bad text reports (the
// whole error chain, innermost first, each error pointing to the one before it), the nesting
// limit, numbers as exact decimals, and the trace as an observable property.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/Json/TYANJsonParser.h"
#include "foundation/Error.h"
#include "runtime/ClassDefinition.h"
#include "runtime/KeyValueObserving.h"
#include "runtime/Messaging.h"

namespace {

// One trace error, reduced to what the tests compare. The defaulted operator== lets whole vectors
// be compared with EXPECT_EQ, and operator<< makes gtest print a mismatch as: code "description".
struct TraceEntry {
    int64_t code;
    std::string description;
    bool operator==(const TraceEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TraceEntry& entry)
{
    return out << entry.code << " \"" << entry.description << "\"";
}

// The trace as (code, description) pairs, oldest first; checks on the way that every error is in
// the reader's domain and points to the one before it.
std::vector<TraceEntry> traceOf(const TYANJsonParser& parser)
{
    std::vector<TraceEntry> entries;
    ns::Value trace = parser.errorTrace();
    // After a successful read the trace is absent, which gives an empty vector rather than a
    // failure.
    if (trace.isAbsent())
        return entries;
    std::shared_ptr<ns::Error> previous;
    for (const ns::Value& item : trace.asArray()) {
        auto error = item.asObjectOf<ns::Error>();
        EXPECT_TRUE(error);
        // An item that is not an error fails the test, but the walk goes on so that the rest of
        // the chain is still compared.
        if (!error)
            continue;
        EXPECT_EQ(error->domain(), "com.trackle.JSON.ErrorDomain");
        ns::Value underlying = error->userInfo().get(ns::kUnderlyingErrorKey);
        // The first, innermost error must have no underlying error. Each later one must hold the
        // very previous object: the shared_ptr comparison is by identity, not by content.
        if (previous)
            EXPECT_EQ(underlying.asObjectOf<ns::Error>(), previous)
                << error->localizedDescription();
        else
            EXPECT_TRUE(underlying.isAbsent());
        entries.push_back({error->code(), error->localizedDescription()});
        previous = error;
    }
    return entries;
}

// Traces are listed innermost first. For "[,1]", the value reader fails on ',' with code 3
// "Unrecognised leading character", and the array reader then wraps that as "Expected value while
// parsing array", giving two entries.
struct FailureCase {
    const char* text;
    std::vector<TraceEntry> trace;
};

// Read as single values (fragmentWithString), so that numbers and literals stand alone.
const FailureCase kFailures[] = {
    {"[1,]", {{9, "Trailing comma disallowed in array"}}},
    {"[,1]", {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
    {"01", {{2, "Leading 0 disallowed in number"}}},
    {"-", {{2, "No digits after initial minus"}}},
    {"1.", {{2, "No digits after decimal point"}}},
    {"1e", {{2, "No digits after exponent"}}},
    {"1e+", {{2, "No digits after exponent"}}},
    {"+1", {{2, "Leading + disallowed in number"}}},
    {"1e999", {{2, "Failed creating decimal instance"}}},
    {"tru", {{3, "Expected 'true'"}}},
    {"fals", {{3, "Expected 'false'"}}},
    {"nul", {{3, "Expected 'null'"}}},
    {"x", {{3, "Unrecognised leading character"}}},
    {"", {{11, "Unexpected end of string"}}},
    {" \n ", {{11, "Unexpected end of string"}}},
    {"[1] x", {{10, "Garbage after JSON"}}},
    {"[", {{11, "End of input while parsing array"}}},
    {"[1", {{11, "End of input while parsing array"}}},
    {"{", {{11, "End of input while parsing object"}}},
    {"{\"a\":1", {{11, "End of input while parsing object"}}},
    {"{\"a\" 1}", {{3, "Expected ':' separating key and value"}}},
    {"{1:2}", {{3, "Object key string expected"}}},
    {"{\"a\":}", {{3, "Unrecognised leading character"}, {3, "Object value expected for key: a"}}},
    {"{\"a\":1,}", {{9, "Trailing comma disallowed in object"}}},
    {"{\"a\tb\":1}", {{5, "Unescaped control character '0x9'"}, {3, "Object key string expected"}}},
    {"\"abc", {{5, "Unescaped control character '0x0'"}}},
    {"\"abc\\n", {{11, "Unexpected EOF while parsing string"}}},
    {"\"a\tb\"", {{5, "Unescaped control character '0x9'"}}},
    {"\"\\x\"", {{8, "Illegal escape sequence '0x78'"}}},
    {"\"\\uDD1E\"",
     {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
    {"\"\\uD834x\"",
     {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"}}},
    {"\"\\uD834\\u0041\"", {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
    {"[\"\\u12G4\"]",
     {{6, "Missing hex digit in quad"},
      {6, "Missing hex quad"},
      {6, "Broken unicode character"},
      {3, "Expected value while parsing array"}}},
};

TEST(TYANJsonParser, bad_texts_answer_nothing_and_leave_the_whole_chain)
{
    auto parser = std::make_shared<TYANJsonParser>();
    // One parser serves every case in turn, so each check also shows that a failed read replaces
    // the previous trace rather than adding to it.
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.text);
        EXPECT_TRUE(parser->fragmentWithString(std::string_view(failure.text)).isAbsent());
        EXPECT_EQ(traceOf(*parser), failure.trace);
    }
    // Input of nullopt, unlike an empty string, gives its own code 12 instead of code 11.
    EXPECT_TRUE(parser->fragmentWithString(std::nullopt).isAbsent());
    EXPECT_EQ(traceOf(*parser), (std::vector<TraceEntry>{{12, "Input was 'nil'"}}));
}

TEST(TYANJsonParser, objects_and_arrays_only_at_the_top_unless_a_fragment_is_asked_for)
{
    auto parser = std::make_shared<TYANJsonParser>();
    // objectWithString takes only an array or an object at the top. A bare literal still parses,
    // but it is refused with code 4.
    EXPECT_TRUE(parser->objectWithString("true").isAbsent());
    EXPECT_EQ(traceOf(*parser), (std::vector<TraceEntry>{{4, "Valid fragment, but not JSON"}}));
    EXPECT_EQ(parser->fragmentWithString("true"), ns::Value(true));
    EXPECT_TRUE(parser->errorTrace().isAbsent()) << "a good read clears the last trace";
    EXPECT_EQ(parser->fragmentWithString("null"), ns::Value(ns::null));
    EXPECT_EQ(parser->objectWithString("{}"), ns::Value(ns::Dictionary()));
}

TEST(TYANJsonParser, reads_values_as_the_platform_holds_them)
{
    auto parser = std::make_shared<TYANJsonParser>();
    // Elements may stand without commas; vertical tab and form feed are white space.
    ns::Value array = parser->objectWithString("\v[1 2\f,\"x\"]\r\n");
    ASSERT_TRUE(array.isArray());
    EXPECT_EQ(array, ns::Value(ns::Array{1, 2, "x"}));
    // Integers come back as decimals too, not as a separate integer kind.
    EXPECT_TRUE(array.asArray()[0].isDecimal());

    // 0.1 is one tenth exactly, never a double close to it.
    ns::Value tenth = parser->fragmentWithString("0.1");
    ASSERT_TRUE(tenth.isDecimal());
    EXPECT_EQ(tenth.asDecimal().mantissa(), 1u);
    EXPECT_EQ(tenth.asDecimal().exponent(), -1);
    // -12.5E+2 is -12.5 × 100 = -1250, and the test expects it to equal the integer value -1250.
    EXPECT_EQ(parser->fragmentWithString("-12.5E+2"), ns::Value(-1250));

    ns::Value object =
        parser->objectWithString("{\"a\":1,\"b\":[true,false,null],\"a\":\"later\"}");
    // Key "a" appears twice, and the later value "later" replaces the first.
    EXPECT_EQ(object,
              ns::Value(ns::Dictionary{{"a", "later"}, {"b", ns::Array{true, false, ns::null}}}));
    EXPECT_TRUE(object.asDictionary().isMutable());

    struct StringCase {
        const char* json;
        std::string text;
    };
    const StringCase strings[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"}, {R"("\u00e9\u4E2D")", "\xC3\xA9\xE4\xB8\xAD"},
        {R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"}, // one character, U+1D11E
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"}, // the highest pair, U+10FFFF
        {"\"月经 plain run\"", "月经 plain run"},
    };
    for (const StringCase& string : strings) {
        SCOPED_TRACE(string.json);
        EXPECT_EQ(parser->fragmentWithString(string.json), ns::Value(string.text));
    }
}

TEST(TYANJsonParser, nesting_stops_past_the_limit_in_either_kind_of_container)
{
    // For example, depth 3 with '[' and ']' gives "[[[]]]".
    auto nested = [](size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    auto parser = std::make_shared<TYANJsonParser>();
    // The default limit is 512: 512 nested arrays are read, and 513 are refused.
    EXPECT_EQ(parser->maxDepth(), 512u);
    EXPECT_TRUE(parser->objectWithString(nested(512, '[', ']')).isArray());

    EXPECT_TRUE(parser->objectWithString(nested(513, '[', ']')).isAbsent());
    std::vector<TraceEntry> trace = traceOf(*parser);
    // 513 entries: one "Nested too deep" at the innermost array, plus one "Expected value while
    // parsing array" from each of the 512 arrays around it.
    ASSERT_EQ(trace.size(), 513u);
    EXPECT_EQ(trace.front(), (TraceEntry{7, "Nested too deep"}));
    EXPECT_EQ(trace.back(), (TraceEntry{3, "Expected value while parsing array"}));

    std::string objects;
    for (int i = 0; i < 3; ++i)
        objects += "{\"k\":";
    objects += "1}}}";
    // Three nested objects go past a limit of 2, which shows that objects are counted as well as
    // arrays.
    parser->setMaxDepth(2);
    EXPECT_TRUE(parser->objectWithString(objects).isAbsent());
    EXPECT_EQ(traceOf(*parser).front(), (TraceEntry{7, "Nested too deep"}));
    // A limit of 0 turns the check off, so even 2000 levels are read.
    parser->setMaxDepth(0);
    EXPECT_TRUE(parser->objectWithString(nested(2000, '[', ']')).isArray()) << "0: no limit";
}

// Counts the notices of one key path.
class TraceObserver : public ns::Object {
public:
    // Counts only notices whose key path is errorTrace; set by the method registered below.
    int notices = 0;
    std::string className() const override { return "TYANJsonTraceObserver"; }
};

// Registers the class and its observeValueForKeyPath method with the runtime so that change
// notices can reach it. This runs during static initialization, and the test refers to the flag.
const bool kObserverDescribed = rt::describe<TraceObserver>(
    "TYANJsonTraceObserver", [](rt::ClassBuilder<TraceObserver>& observer) {
        observer.method("observeValueForKeyPath:ofObject:change:context:",
                        [](TraceObserver& self, const std::string& keyPath, const rt::Id&,
                           const ns::Dictionary&, void*) {
                            if (keyPath == "errorTrace")
                                ++self.notices;
                        });
    });

TEST(TYANJsonParser, trace_changes_are_announced_to_its_observers)
{
    (void)kObserverDescribed;
    auto parser = std::make_shared<TYANJsonParser>();
    auto observer = std::make_shared<TraceObserver>();
    rt::addObserver(parser, observer, "errorTrace", 0, nullptr);
    // "[,]" fails like "[,1]", with two errors, so the expected count tells apart one notice per
    // change from a single notice for the final trace.
    parser->fragmentWithString("[,]");
    // A clear, then two errors added.
    EXPECT_EQ(observer->notices, 3);
    // Reading errorTrace through a selector send, as observation does, must give the same value as
    // the direct accessor.
    rt::Id traceHolder = parser;
    EXPECT_EQ(rt::msgSend<ns::Value>(traceHolder, rt::Selector("errorTrace")),
              parser->errorTrace());
    // The observer is removed while both objects are still alive.
    rt::removeObserver(parser, *observer, "errorTrace");
}

} // namespace
