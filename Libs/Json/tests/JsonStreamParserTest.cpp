// The stream parser on its own: input in pieces, several documents, skipped levels, errors that
// stick.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Libs/Json/JsonParser.h"
#include "Libs/Json/JsonStreamParser.h"
#include "Libs/Json/JsonStreamParserAccumulator.h"
#include "Libs/Json/JsonStreamParserAdapter.h"
#include "Libs/Json/JsonStreamParserAdapterDelegate.h"
#include "support/JsonTestSupport.h"

namespace {

using jsontest::identical;

// Views the text's bytes without copying, so the text must outlive the returned span.
std::span<const uint8_t> bytes(std::string_view text)
{
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Keeps every container the adapter hands on, in order.
class Collector : public JsonStreamParserAdapterDelegate {
public:
    // Arrays and objects go into one list, in the order the adapter hands them on.
    void parserFoundArray(JsonStreamParserAdapter&, ns::Array array) override
    {
        found.push_back(array);
    }
    void parserFoundObject(JsonStreamParserAdapter&, ns::Dictionary dict) override
    {
        found.push_back(dict);
    }
    std::vector<ns::Value> found;
};

// Wires the parser to the adapter and the adapter to the collector. The struct holds the shared
// pointers, so both delegates live as long as the reader does.
struct Reader {
    Reader()
    {
        adapter->setDelegate(collector);
        parser.setDelegate(adapter);
    }
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
    std::shared_ptr<JsonStreamParserAdapter> adapter = std::make_shared<JsonStreamParserAdapter>();
    JsonStreamParser parser;
};

// Every kind of token, including escapes, a surrogate pair, a long number and literals.
const std::string kDocument =
    R"( {"key":[true,false,null,-12.5e-3,12345678901234567890123,0,"a\"\u00e9\ud83d\ude00z"],)"
    R"("k2":{"n":[[]],"s":"中文"}} )";

TEST(JsonStreamParser, input_cut_anywhere_reads_the_same)
{
    JsonParser whole;
    ns::Value expected = whole.objectWithString(kDocument);
    ASSERT_FALSE(expected.isAbsent()) << whole.error();

    // Tries every cut from 0 to one before the end, each with a new reader.
    for (size_t cut = 0; cut < kDocument.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Reader reader;
        std::string_view text = kDocument;
        JsonStreamParserStatus first = reader.parser.parse(bytes(text.substr(0, cut)));
        // The first piece already holds the final '}' only when the cut lies past it, and only
        // then does the first call report Complete.
        bool closed = cut > text.rfind('}');
        EXPECT_EQ(first, closed ? JsonStreamParserStatus::Complete
                                : JsonStreamParserStatus::WaitingForData);
        // The rest, which may be only whitespace, still reports Complete, and the document is
        // handed on exactly once.
        EXPECT_EQ(reader.parser.parse(bytes(text.substr(cut))), JsonStreamParserStatus::Complete);
        ASSERT_EQ(reader.collector->found.size(), 1u);
        EXPECT_TRUE(identical(expected, reader.collector->found[0]));
    }

    // One byte at a time.
    Reader reader;
    // The status of each one-byte call is ignored; the final state and the single result are
    // checked instead.
    for (char ch : kDocument)
        reader.parser.parse(bytes(std::string_view(&ch, 1)));
    EXPECT_EQ(reader.parser.state().name(), "after outer-most array or object");
    ASSERT_EQ(reader.collector->found.size(), 1u);
    EXPECT_TRUE(identical(expected, reader.collector->found[0]));
}

TEST(JsonStreamParser, several_documents_when_asked)
{
    Reader reader;
    // With several documents allowed, the status stays WaitingForData even after complete
    // documents, since more may follow.
    reader.parser.setSupportMultipleDocuments(true);
    EXPECT_EQ(reader.parser.parse(bytes(R"([1] {"a":2} [)")),
              JsonStreamParserStatus::WaitingForData);
    // The third document, opened in the first piece, is handed on only when this ] closes it.
    EXPECT_EQ(reader.parser.parse(bytes("]")), JsonStreamParserStatus::WaitingForData);
    ASSERT_EQ(reader.collector->found.size(), 3u);
    EXPECT_TRUE(identical(ns::Array{1}, reader.collector->found[0]));
    EXPECT_TRUE(identical(ns::Dictionary{{"a", 2}}, reader.collector->found[1]));
    EXPECT_TRUE(identical(ns::Array{}, reader.collector->found[2]));
}

TEST(JsonStreamParser, skipped_levels_hand_on_inner_containers)
{
    Reader reader;
    // Skipping one level drops the outer array itself; its array and object elements are handed on
    // whole, and the scalars 7 and "s" are not.
    reader.adapter->setLevelsToSkip(1);
    EXPECT_EQ(reader.parser.parse(bytes(R"([{"a":[1]},7,[2,{}],"s"])")),
              JsonStreamParserStatus::Complete);
    ASSERT_EQ(reader.collector->found.size(), 2u);
    EXPECT_TRUE(identical(ns::Dictionary{{"a", ns::Array{1}}}, reader.collector->found[0]));
    EXPECT_TRUE(identical(ns::Array{2, ns::Dictionary{}}, reader.collector->found[1]));
    // Once the outer array closes, the adapter is back at depth 0 with no open container.
    EXPECT_EQ(reader.adapter->depth(), 0u);
    EXPECT_EQ(reader.adapter->currentType(), JsonStreamParserAdapter::ContainerType::None);
}

TEST(JsonStreamParser, key_stack_holds_the_keys_still_waiting_for_their_values)
{
    struct Case {
        const char* prefix;
        std::vector<std::string> keys;
    };
    // A key stays on the stack while its value is open or pending, and leaves when that value
    // ends. Arrays add nothing, so {"a":{"b":[1,{"c":2}],"e": has dropped b and c and holds a and
    // e.
    const Case cases[] = {
        {R"({"a":)", {"a"}},
        {R"({"a":1,"b":)", {"b"}},
        {R"({"a":{"b":[1,)", {"a", "b"}},
        {R"({"a":{"b":[1,{"c":2,"d":[)", {"a", "b", "d"}},
        {R"({"a":{"b":[1,{"c":2}],"e":)", {"a", "e"}},
        {R"({"a":{"b":[1]},)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        Reader reader;
        EXPECT_EQ(reader.parser.parse(bytes(c.prefix)), JsonStreamParserStatus::WaitingForData);
        EXPECT_EQ(reader.adapter->keyStack(), c.keys);
    }
}

TEST(JsonStreamParser, an_error_sticks)
{
    Reader reader;
    // The second comma fails where an array value is expected.
    EXPECT_EQ(reader.parser.parse(bytes("[1,,")), JsonStreamParserStatus::Error);
    EXPECT_EQ(reader.parser.error(), "Token 'value separator' not expected as array value");
    EXPECT_TRUE(reader.parser.state().isError());
    // A later valid piece does not revive the parser, and no container has been handed on.
    EXPECT_EQ(reader.parser.parse(bytes("2]")), JsonStreamParserStatus::Error);
    EXPECT_TRUE(reader.collector->found.empty());
}

TEST(JsonStreamParser, a_delegate_that_is_gone_gets_nothing)
{
    JsonStreamParser parser;
    {
        // The adapter is released at the end of this block, before parsing starts, and the parse
        // still completes.
        auto adapter = std::make_shared<JsonStreamParserAdapter>();
        parser.setDelegate(adapter);
    }
    EXPECT_EQ(parser.parse(bytes(R"({"a":[1,"x"]})")), JsonStreamParserStatus::Complete);
}

TEST(JsonStreamParser, names_of_tokens_and_states)
{
    EXPECT_EQ(JsonStreamParser::tokenName(JsonToken::KeyValueSeparator), "key-value separator");
    // Both boolean tokens share one name.
    EXPECT_EQ(JsonStreamParser::tokenName(JsonToken::False), "boolean");
    EXPECT_EQ(JsonStreamParser::tokenName(JsonToken::Eof), "<aaiiie!>");
    EXPECT_EQ(JsonStreamParserState().name(), "<aaiie!>");
    // sharedInstance returns the same object on every call.
    EXPECT_EQ(&JsonStreamParserStateStart::sharedInstance(),
              &JsonStreamParserStateStart::sharedInstance());
}

} // namespace
