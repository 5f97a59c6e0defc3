/*
 * Tests for ns::XMLParser driven through a delegate: Recorder turns each callback into one line of
 * text, and the tests compare that list with what a document should produce. The parse helper runs
 * a whole document with namespace processing on or off and expects success. The failure, abort and
 * entity tests build their own parser so they can inspect parserError. Recorder's abortAt and
 * dropDelegateAt let a test stop the parse, or remove the delegate, from inside the start-element
 * callback.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileManager.h"
#include "foundation/XMLParser.h"

namespace {

// Writes each event as one line of text.
class Recorder : public ns::XMLParserDelegate {
public:
    void parserDidStartDocument(ns::XMLParser&) override { events.push_back("start document"); }
    void parserDidEndDocument(ns::XMLParser&) override { events.push_back("end document"); }
    void parserDidStartElement(ns::XMLParser& parser, const std::string& name,
                               const std::optional<std::string>& uri,
                               const std::optional<std::string>& qualified,
                               const ns::Dictionary& attributes) override
    {
        // Lines read <name {uri} (qualified) key=value>, with the braced and bracketed parts
        // present only when the parser supplies them.
        std::string line = "<" + name;
        if (uri)
            line += " {" + *uri + "}";
        if (qualified)
            line += " (" + *qualified + ")";
        for (const auto& [key, value] : attributes)
            line += " " + key + "=" + value.asString();
        events.push_back(line + ">");
        // Aborting from inside the callback stops every further event of this parse.
        if (name == abortAt)
            parser.abortParsing();
        // Clears the delegate in mid-parse; the parse then runs on with no one to tell.
        if (name == dropDelegateAt)
            parser.setDelegate({});
    }
    void parserDidEndElement(ns::XMLParser&, const std::string& name,
                             const std::optional<std::string>& uri,
                             const std::optional<std::string>&) override
    {
        // End tags carry the URI but not the qualified name.
        events.push_back("</" + name + (uri ? " {" + *uri + "}" : "") + ">");
    }
    void parserFoundCharacters(ns::XMLParser&, const std::string& text) override
    {
        events.push_back("text " + text);
    }
    void parserFoundComment(ns::XMLParser&, const std::string& text) override
    {
        events.push_back("comment " + text);
    }
    void parserFoundProcessingInstruction(ns::XMLParser&, const std::string& target,
                                          const std::string& data) override
    {
        events.push_back("pi " + target + " " + data);
    }
    void parserParseErrorOccurred(ns::XMLParser&, const ns::Error& error) override
    {
        events.push_back("error " + std::to_string(error.code()));
    }

    // Every event of the parse, in order.
    std::vector<std::string> events;
    std::string abortAt;
    std::string dropDelegateAt;
};

// Keeps CDATA apart from text.
class CDATARecorder : public Recorder {
public:
    // Without this override, as the plain Recorder in the first test shows, a CDATA block reaches
    // the delegate as characters.
    void parserFoundCDATA(ns::XMLParser&, const ns::Data& block) override
    {
        events.push_back("cdata " + block.toString());
    }
};

std::vector<std::string> parse(const std::string& xml, bool namespaces = false)
{
    auto recorder = std::make_shared<Recorder>();
    ns::XMLParser parser(ns::Data::fromString(xml));
    // Namespace processing stays off unless a test asks for it.
    parser.setShouldProcessNamespaces(namespaces);
    parser.setDelegate(recorder);
    // On failure the parser's error description is printed; the events are returned either way.
    EXPECT_TRUE(parser.parse()) << (parser.parserError() ? parser.parserError()->description()
                                                         : std::string());
    return recorder->events;
}

using Events = std::vector<std::string>;

} // namespace

TEST(XMLParser, reports_the_events_of_a_document_in_order)
{
    // Entities are decoded in attributes and text, and the XML declaration gives no event. <b/>
    // gives a start and an end, and the text on each side of a child arrives as separate events.
    EXPECT_EQ(parse("<?xml version=\"1.0\"?><a x=\"1\" y=\"&lt;2\">one &amp; <b/>two<!--c-->"
                    "<?do it?><![CDATA[<raw>]]></a>"),
              (Events{"start document", "<a x=1 y=<2>", "text one & ", "<b>", "</b>", "text two",
                      "comment c", "pi do it", "text <raw>", "</a>", "end document"}));

    auto recorder = std::make_shared<CDATARecorder>();
    // With a CDATA handler, the block is its own event between the text on either side.
    ns::XMLParser parser(ns::Data::fromString("<a>x<![CDATA[1 < 2]]>y</a>"));
    parser.setDelegate(recorder);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(recorder->events, (Events{"start document", "<a>", "text x", "cdata 1 < 2", "text y",
                                        "</a>", "end document"}));
}

TEST(XMLParser, namespaces_give_local_names_and_uris_when_asked)
{
    const std::string xml = "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:e p:k=\"v\"/><plain/></r>";
    // With namespace processing off, names keep their prefixes and xmlns declarations arrive as
    // ordinary attributes.
    EXPECT_EQ(parse(xml), (Events{"start document", "<r xmlns=urn:d xmlns:p=urn:p>", "<p:e p:k=v>",
                                  "</p:e>", "<plain>", "</plain>", "</r>", "end document"}));
    // With it on, names are local and each carries its URI and qualified name, while xmlns
    // declarations are no longer attributes. The unprefixed <plain> takes the default urn:d, and
    // the prefixed attribute keeps its p: name.
    EXPECT_EQ(
        parse(xml, true),
        (Events{"start document", "<r {urn:d} (r)>", "<e {urn:p} (p:e) p:k=v>", "</e {urn:p}>",
                "<plain {urn:d} (plain)>", "</plain {urn:d}>", "</r {urn:d}>", "end document"}));
}

TEST(XMLParser, malformed_documents_fail_with_a_code_and_the_position)
{
    struct Case {
        std::string xml;
        int64_t code;
    };
    // A second root element is reported as a premature document end, the same code as unclosed
    // tags.
    const Case cases[] = {
        {"", ns::kXMLParserEmptyDocumentError},
        {"<a><b></a>", ns::kXMLParserTagNameMismatchError},
        {"<a>&nope;</a>", ns::kXMLParserUndeclaredEntityError},
        {"<a><b>", ns::kXMLParserPrematureDocumentEndError},
        {"<a/><b/>", ns::kXMLParserPrematureDocumentEndError},
        {"<a>\x01</a>", ns::kXMLParserInvalidCharacterError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto recorder = std::make_shared<Recorder>();
        ns::XMLParser parser(ns::Data::fromString(c.xml));
        parser.setDelegate(recorder);
        EXPECT_FALSE(parser.parse());
        ASSERT_TRUE(parser.parserError());
        EXPECT_EQ(parser.parserError()->domain(), "NSXMLParserErrorDomain");
        EXPECT_EQ(parser.parserError()->code(), c.code);
        EXPECT_NE(parser.parserError()->localizedDescription().find("line 1"), std::string::npos);
        ASSERT_FALSE(recorder->events.empty());
        // The delegate's last event is the error itself.
        EXPECT_EQ(recorder->events.back(), "error " + std::to_string(c.code));
    }
}

TEST(XMLParser, the_delegate_can_abort_or_go_away_during_a_parse)
{
    auto recorder = std::make_shared<Recorder>();
    recorder->abortAt = "b";
    ns::XMLParser parser(ns::Data::fromString("<a><b/><c/></a>"));
    parser.setDelegate(recorder);
    // Aborting turns the parse into a failure with the delegate-aborted code. Nothing after <b> is
    // reported, not even its end tag or the end of the document.
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(parser.parserError()->code(), ns::kXMLParserDelegateAbortedParseError);
    EXPECT_EQ(recorder->events, (Events{"start document", "<a>", "<b>"}));

    // Parsing again reads the document from its start.
    recorder->events.clear();
    recorder->abortAt.clear();
    recorder->dropDelegateAt = "b";
    // The same parser reads the document again from its start. Dropping the delegate at <b> is not
    // an error: the parse succeeds and the earlier abort error no longer shows.
    EXPECT_TRUE(parser.parse());
    EXPECT_FALSE(parser.parserError());
    EXPECT_EQ(recorder->events, (Events{"start document", "<a>", "<b>"}));
}

TEST(XMLParser, external_entities_are_never_read)
{
    // A file with known contents in the temporary directory, which the document names through a
    // SYSTEM entity.
    std::string secret = ns::temporaryDirectory() + "secret.txt";
    std::ofstream(secret) << "SECRET";
    std::string xml = "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + secret + "\">]><a>&s;</a>";
    auto recorder = std::make_shared<Recorder>();
    ns::XMLParser parser(ns::Data::fromString(xml));
    parser.setDelegate(recorder);
    // Whether the parse succeeds is not checked, only that the file's contents appear in no event.
    parser.parse();
    for (const auto& event : recorder->events)
        EXPECT_EQ(event.find("SECRET"), std::string::npos) << event;
}
