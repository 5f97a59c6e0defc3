/*
 * Reads one in-memory document by running it through a JsonStreamParser, whose events go through
 * an adapter into an accumulator that keeps the top-level container. Every entry point ends in
 * read(), which builds a fresh pipeline on each call, so between reads a JsonParser keeps only its
 * depth limit and the last error it set.
 */
#include "Libs/Json/JsonParser.h"

#include <memory>

#include "Libs/Json/JsonStreamParser.h"
#include "Libs/Json/JsonStreamParserAccumulator.h"
#include "Libs/Json/JsonStreamParserAdapter.h"
#include "foundation/Data.h"
#include "foundation/Error.h"

ns::Value JsonParser::objectWithData(const ns::Data& data)
{
    return read(data.span());
}

ns::Value JsonParser::objectWithData(const ns::Data* data)
{
    // A null pointer gets its own message, unlike empty data, which goes on to the parser.
    if (!data) {
        m_error = "Input was 'nil'";
        return {};
    }
    return read(data->span());
}

ns::Value JsonParser::objectWithString(std::string_view text)
{
    return read(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

ns::Value JsonParser::objectWithString(std::string_view text, std::optional<ns::Error>* error)
{
    ns::Value value = objectWithString(text);
    // Only a failed read fills `error`; a successful read leaves it as it was.
    if (value.isAbsent() && error)
        *error = ns::Error::withDescription(kJsonParserErrorDomain, 0, m_error);
    return value;
}

ns::Value JsonParser::read(std::span<const uint8_t> bytes)
{
    // Parser and adapter hold their delegates only weakly, so these locals keep the pipeline alive
    // for the call.
    auto accumulator = std::make_shared<JsonStreamParserAccumulator>();
    auto adapter = std::make_shared<JsonStreamParserAdapter>();
    adapter->setDelegate(accumulator);
    JsonStreamParser parser;
    parser.setMaxDepth(m_maxDepth);
    parser.setDelegate(adapter);

    switch (parser.parse(bytes)) {
    case JsonStreamParserStatus::Complete: return accumulator->value();
    // The bytes ran out before the document closed; for a whole-document read, that is a failure.
    case JsonStreamParserStatus::WaitingForData: m_error = "Unexpected end of input"; break;
    case JsonStreamParserStatus::Error: m_error = parser.error(); break;
    }
    return {};
}
