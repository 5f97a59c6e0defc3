/*
 * Turns an in-memory XML document into delegate calls through expat. parse() builds a Run, which
 * owns the expat parser and the state its static handlers share, and feeds the document to expat
 * in chunks. Each handler finds the Run through expat's user data, first hands on any text it has
 * gathered, then calls the delegate. The delegate is looked up on every event, so it can be
 * replaced or released during a parse. m_run points at the live Run only while parse() is running,
 * which is how abortParsing(), lineNumber() and columnNumber() reach expat.
 */
#include "foundation/XMLParser.h"

#include <algorithm>
#include <climits>

#include <expat.h>

#include "foundation/Format.h"

namespace ns {

namespace {

// Expat splits a qualified name as "URI \x01 local \x01 prefix"; no XML name or namespace URI
// may hold this character, not even as a character reference.
constexpr char kNamespaceSeparator = '\x01';

// Expat takes at most INT_MAX bytes a call; a document is fed in pieces of this size.
constexpr size_t kChunkSize = size_t(1) << 20;

// The three forms of one expat name that the delegate methods take.
struct ExpandedName {
    std::string localName;
    std::optional<std::string> namespaceURI;
    std::string qualifiedName;
};

// With namespace processing and triplets on, "URI\x01item\x01p" gives URI "URI", local name "item"
// and qualified name "p:item". "URI\x01item" gives qualified name "item". A name with no separator
// is outside any namespace, so all three forms are the text itself and there is no URI.
ExpandedName expandName(const XML_Char* name, bool processNamespaces)
{
    std::string text(name);
    if (!processNamespaces)
        return {text, std::nullopt, text};
    size_t first = text.find(kNamespaceSeparator);
    if (first == std::string::npos)
        return {text, std::nullopt, text};
    ExpandedName expanded;
    expanded.namespaceURI = text.substr(0, first);
    size_t second = text.find(kNamespaceSeparator, first + 1);
    // With no second separator the local name runs to the end of the text.
    expanded.localName = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                            : second - first - 1);
    expanded.qualifiedName = second == std::string::npos
                                 ? expanded.localName
                                 : text.substr(second + 1) + ":" + expanded.localName;
    return expanded;
}

// Maps expat's error to the platform's code. Any expat error not listed here becomes the internal
// error.
int64_t errorCodeFor(XML_Error error, bool sawElement)
{
    switch (error) {
    case XML_ERROR_NO_MEMORY: return kXMLParserOutOfMemoryError;
    case XML_ERROR_NO_ELEMENTS:
        // Expat reports an unclosed root element at the end of input as "no elements". sawElement
        // separates a cut-off document from one that never had an element.
        return sawElement ? kXMLParserPrematureDocumentEndError : kXMLParserEmptyDocumentError;
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return kXMLParserPrematureDocumentEndError;
    case XML_ERROR_INVALID_TOKEN:
    case XML_ERROR_BAD_CHAR_REF: return kXMLParserInvalidCharacterError;
    case XML_ERROR_UNDEFINED_ENTITY: return kXMLParserUndeclaredEntityError;
    case XML_ERROR_TAG_MISMATCH: return kXMLParserTagNameMismatchError;
    case XML_ERROR_SYNTAX: return kXMLParserNotWellBalancedError;
    case XML_ERROR_ABORTED: return kXMLParserDelegateAbortedParseError;
    default: return kXMLParserInternalError;
    }
}

} // namespace

// One parse: the expat parser and what the handlers need between two events.
struct XMLParser::Run {
    XMLParser& owner;
    XML_Parser expat = nullptr;
    bool processNamespaces = false;
    // Set by abortParsing(). From then on delegate() answers null, and parse() reports the abort
    // instead of expat's error.
    bool aborted = false;
    // Set at the first element start and read by errorCodeFor().
    bool sawElement = false;
    // Text is gathered until the next other event, so that a run comes in one call.
    std::string characters;
    bool inCDATA = false;
    std::string cdata;

    // If the expat parser cannot be made, expat stays null. parse() checks this before using the
    // Run.
    Run(XMLParser& parser, bool namespaces) : owner(parser), processNamespaces(namespaces)
    {
        expat = namespaces ? XML_ParserCreateNS(nullptr, kNamespaceSeparator)
                           : XML_ParserCreate(nullptr);
        if (!expat)
            return;
        // Triplets make expat add the prefix as a third part, so expandName() can rebuild the name
        // as written.
        if (namespaces)
            XML_SetReturnNSTriplet(expat, XML_TRUE);
        // Never read an external DTD or parameter entity.
        XML_SetParamEntityParsing(expat, XML_PARAM_ENTITY_PARSING_NEVER);
        // Lets each static handler get this Run back through of().
        XML_SetUserData(expat, this);
        XML_SetElementHandler(expat, &Run::startElement, &Run::endElement);
        XML_SetCharacterDataHandler(expat, &Run::characterData);
        XML_SetCdataSectionHandler(expat, &Run::startCDATA, &Run::endCDATA);
        XML_SetCommentHandler(expat, &Run::comment);
        XML_SetProcessingInstructionHandler(expat, &Run::processingInstruction);
    }
    ~Run()
    {
        if (expat)
            XML_ParserFree(expat);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Nothing more is told after an abort: expat may still report the end of the empty
    // element whose start asked for it.
    std::shared_ptr<XMLParserDelegate> delegate() const
    {
        return aborted ? nullptr : owner.delegate().lock();
    }

    // Moves the text out and clears the buffer before calling the delegate, because the state of a
    // moved-from string is unspecified. With no delegate, the gathered text is dropped.
    void flushCharacters()
    {
        if (characters.empty())
            return;
        std::string text = std::move(characters);
        characters.clear();
        if (auto target = delegate())
            target->parserFoundCharacters(owner, text);
    }

    static Run& of(void* userData) { return *static_cast<Run*>(userData); }

    static void startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        Run& run = of(userData);
        // Text before the tag is told first, which keeps events in document order.
        run.flushCharacters();
        run.sawElement = true;
        auto target = run.delegate();
        if (!target)
            return;
        Dictionary attributeValues;
        // Expat hands attributes as name and value pairs, ending with a null name.
        for (const XML_Char** pair = attributes; pair && pair[0]; pair += 2)
            attributeValues.set(expandName(pair[0], run.processNamespaces).qualifiedName,
                                std::string(pair[1]));
        auto element = expandName(name, run.processNamespaces);
        if (run.processNamespaces)
            target->parserDidStartElement(run.owner, element.localName, element.namespaceURI,
                                          element.qualifiedName, attributeValues);
        else
            target->parserDidStartElement(run.owner, element.localName, std::nullopt, std::nullopt,
                                          attributeValues);
    }

    static void endElement(void* userData, const XML_Char* name)
    {
        Run& run = of(userData);
        run.flushCharacters();
        auto target = run.delegate();
        if (!target)
            return;
        auto element = expandName(name, run.processNamespaces);
        if (run.processNamespaces)
            target->parserDidEndElement(run.owner, element.localName, element.namespaceURI,
                                        element.qualifiedName);
        else
            target->parserDidEndElement(run.owner, element.localName, std::nullopt, std::nullopt);
    }

    // The text is not NUL-terminated and one run may arrive in several pieces, so length bounds
    // the append. Inside a CDATA section the text goes to cdata instead of characters.
    static void characterData(void* userData, const XML_Char* text, int length)
    {
        Run& run = of(userData);
        (run.inCDATA ? run.cdata : run.characters).append(text, static_cast<size_t>(length));
    }

    static void startCDATA(void* userData)
    {
        Run& run = of(userData);
        // Any text before the section is told before it, so it does not merge with the section's
        // content.
        run.flushCharacters();
        run.inCDATA = true;
        run.cdata.clear();
    }

    static void endCDATA(void* userData)
    {
        Run& run = of(userData);
        run.inCDATA = false;
        // The whole section is handed on as one Data block when it ends.
        Data block = Data::fromString(run.cdata);
        run.cdata.clear();
        if (auto target = run.delegate())
            target->parserFoundCDATA(run.owner, block);
    }

    static void comment(void* userData, const XML_Char* text)
    {
        Run& run = of(userData);
        run.flushCharacters();
        if (auto target = run.delegate())
            target->parserFoundComment(run.owner, text);
    }

    static void processingInstruction(void* userData, const XML_Char* target, const XML_Char* data)
    {
        Run& run = of(userData);
        run.flushCharacters();
        if (auto receiver = run.delegate())
            receiver->parserFoundProcessingInstruction(run.owner, target, data ? data : "");
    }
};

XMLParser::XMLParser(Data data) : m_data(std::move(data)) {}

XMLParser::~XMLParser() = default;

std::weak_ptr<XMLParserDelegate> XMLParser::delegate() const
{
    // The lock lets setDelegate() run on another thread during a parse. The caller gets a copy of
    // the weak pointer.
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
}

void XMLParser::setDelegate(std::weak_ptr<XMLParserDelegate> delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
}

bool XMLParser::parse()
{
    // Clears an earlier failure, so parserError() only describes this parse.
    m_parserError.reset();
    // The namespace setting is read once here; changing it during a parse has no effect until the
    // next one.
    Run run(*this, m_shouldProcessNamespaces);
    if (!run.expat) {
        m_parserError = Error::withDescription(kXMLParserErrorDomain, kXMLParserOutOfMemoryError,
                                               "The XML parser could not be made");
        return false;
    }
    // Points at a local Run; it is reset at the end so nothing is left pointing at it.
    m_run = &run;
    if (auto target = run.delegate())
        target->parserDidStartDocument(*this);

    // The do-while always calls XML_Parse at least once. For an empty document that one call has
    // length 0 and is marked last, so expat can report the missing root element. A 2.5 MiB
    // document goes in three calls: 1 MiB, 1 MiB, then 0.5 MiB marked last. Each chunk fits in the
    // int that XML_Parse takes.
    XML_Status status = XML_STATUS_OK;
    size_t offset = 0;
    do {
        size_t length = std::min(kChunkSize, m_data.length() - offset);
        bool last = offset + length == m_data.length();
        status = XML_Parse(run.expat, reinterpret_cast<const char*>(m_data.bytes()) + offset,
                           static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
        offset += length;
    } while (status == XML_STATUS_OK && offset < m_data.length());

    bool succeeded = status == XML_STATUS_OK && !run.aborted;
    if (succeeded) {
        // Text still gathered after the last element event is told before the document ends.
        run.flushCharacters();
        if (auto target = run.delegate())
            target->parserDidEndDocument(*this);
    } else if (run.aborted) {
        m_parserError =
            Error::withDescription(kXMLParserErrorDomain, kXMLParserDelegateAbortedParseError,
                                   "The XML parse was aborted by its delegate");
    } else {
        // Line and column come from where expat stopped.
        XML_Error code = XML_GetErrorCode(run.expat);
        m_parserError = Error::withDescription(
            kXMLParserErrorDomain, errorCodeFor(code, run.sawElement),
            format("XML parse error at line %lu, column %lu: %s",
                   static_cast<unsigned long>(XML_GetCurrentLineNumber(run.expat)),
                   static_cast<unsigned long>(XML_GetCurrentColumnNumber(run.expat)),
                   XML_ErrorString(code)));
        if (auto target = run.delegate())
            target->parserParseErrorOccurred(*this, *m_parserError);
    }
    m_run = nullptr;
    return succeeded;
}

// Does nothing outside a parse or on a second call. Passing XML_FALSE to XML_StopParser makes the
// stop final, so the current XML_Parse call returns an error and the chunk loop ends.
void XMLParser::abortParsing()
{
    if (!m_run || m_run->aborted)
        return;
    m_run->aborted = true;
    XML_StopParser(m_run->expat, XML_FALSE);
}

// Answers 0 when no parse is running.
int64_t XMLParser::lineNumber() const
{
    return m_run ? static_cast<int64_t>(XML_GetCurrentLineNumber(m_run->expat)) : 0;
}

int64_t XMLParser::columnNumber() const
{
    return m_run ? static_cast<int64_t>(XML_GetCurrentColumnNumber(m_run->expat)) : 0;
}

} // namespace ns
