#pragma once

// ns::XMLParser reads an XML document held in memory as a stream of events (document start and
// end, element start and end, text, CDATA, comments, processing instructions, the error that
// stopped it) handed to its delegate as they come; the delegate keeps what it needs. Built on
// expat. It never fetches external entities or DTDs, and expat's guard against entity
// expansion bombs stays on. A parser is used by one thread at a time; its delegate may be
// changed or cleared from any thread, also during a parse.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

class XMLParser;

/// The domain of the parser's errors.
inline constexpr const char* kXMLParserErrorDomain = "NSXMLParserErrorDomain";

/// The platform's codes for the failures this parser tells apart.
enum XMLParserErrorCode : int64_t {
    kXMLParserInternalError = 1,
    kXMLParserOutOfMemoryError = 2,
    kXMLParserEmptyDocumentError = 4,
    kXMLParserPrematureDocumentEndError = 5,
    kXMLParserInvalidCharacterError = 9,
    kXMLParserUndeclaredEntityError = 26,
    kXMLParserTagNameMismatchError = 76,
    kXMLParserNotWellBalancedError = 85,
    kXMLParserDelegateAbortedParseError = 512,
};

/// What a parser tells as it reads; every method is optional.
class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;

    virtual void parserDidStartDocument(XMLParser& parser) { (void)parser; }
    /// Only after a document was read to its end without error.
    virtual void parserDidEndDocument(XMLParser& parser) { (void)parser; }
    /// With namespace processing: the local name, the namespace URI (none outside any
    /// namespace) and the name as written. Without: the name as written and no URI or
    /// qualified name. Attributes by name as written, in document order.
    virtual void parserDidStartElement(XMLParser& parser, const std::string& elementName,
                                       const std::optional<std::string>& namespaceURI,
                                       const std::optional<std::string>& qualifiedName,
                                       const Dictionary& attributes)
    {
        (void)parser, (void)elementName, (void)namespaceURI, (void)qualifiedName, (void)attributes;
    }
    virtual void parserDidEndElement(XMLParser& parser, const std::string& elementName,
                                     const std::optional<std::string>& namespaceURI,
                                     const std::optional<std::string>& qualifiedName)
    {
        (void)parser, (void)elementName, (void)namespaceURI, (void)qualifiedName;
    }
    /// A run of text (entities replaced) between two other events, in one call.
    virtual void parserFoundCharacters(XMLParser& parser, const std::string& string)
    {
        (void)parser, (void)string;
    }
    /// The content of a CDATA section; handed on as characters unless overridden.
    virtual void parserFoundCDATA(XMLParser& parser, const Data& CDATABlock)
    {
        parserFoundCharacters(parser, CDATABlock.toString());
    }
    virtual void parserFoundComment(XMLParser& parser, const std::string& comment)
    {
        (void)parser, (void)comment;
    }
    virtual void parserFoundProcessingInstruction(XMLParser& parser, const std::string& target,
                                                  const std::string& data)
    {
        (void)parser, (void)target, (void)data;
    }
    /// The error that ends the parse (not called for an abortParsing()).
    virtual void parserParseErrorOccurred(XMLParser& parser, const Error& parseError)
    {
        (void)parser, (void)parseError;
    }
};

class XMLParser : public Object {
public:
    /// A parser over the document in `data`; nothing is read until parse().
    explicit XMLParser(Data data);
    ~XMLParser() override;
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    const Data& data() const { return m_data; }

    /// Held weakly: a delegate that is gone is not called.
    std::weak_ptr<XMLParserDelegate> delegate() const;
    void setDelegate(std::weak_ptr<XMLParserDelegate> delegate);

    /// Whether elements are reported with local names and namespace URIs (off at first).
    bool shouldProcessNamespaces() const { return m_shouldProcessNamespaces; }
    void setShouldProcessNamespaces(bool process) { m_shouldProcessNamespaces = process; }

    /// Reads the document from its start, telling the delegate; true when it is well formed
    /// and the parse was not aborted. Otherwise parserError() says why.
    bool parse();
    /// Called from a delegate method: stops the parse after that event; parse() answers false
    /// with kXMLParserDelegateAbortedParseError.
    void abortParsing();
    /// Why the last parse failed, or none.
    std::optional<Error> parserError() const { return m_parserError; }
    /// Position of the current event during a parse (lines from 1, columns from 0).
    int64_t lineNumber() const;
    int64_t columnNumber() const;

    std::string className() const override { return "NSXMLParser"; }

private:
    struct Run;
    friend struct Run;

    const Data m_data;
    bool m_shouldProcessNamespaces = false;
    std::optional<Error> m_parserError;
    // The parse in progress, if any (the parse's own thread only).
    Run* m_run = nullptr;

    mutable std::mutex m_delegateMutex;
    std::weak_ptr<XMLParserDelegate> m_delegate;
};

} // namespace ns
