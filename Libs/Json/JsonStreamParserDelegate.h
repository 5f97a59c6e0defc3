#pragma once

// Receives the structure events of a JsonStreamParser, in document order. JsonStreamParserAdapter
// is the implementation that builds values from them.

#include <string_view>

#include "foundation/Value.h"

class JsonStreamParser;

class JsonStreamParserDelegate {
public:
    virtual ~JsonStreamParserDelegate() = default;

    virtual void parserFoundObjectStart(JsonStreamParser& parser) = 0;
    /// The key's decoded text, valid for the call only (it may lie in the parser's buffer).
    virtual void parserFoundObjectKey(JsonStreamParser& parser, std::string_view key) = 0;
    virtual void parserFoundObjectEnd(JsonStreamParser& parser) = 0;
    virtual void parserFoundArrayStart(JsonStreamParser& parser) = 0;
    virtual void parserFoundArrayEnd(JsonStreamParser& parser) = 0;
    virtual void parserFoundBoolean(JsonStreamParser& parser, bool x) = 0;
    virtual void parserFoundNull(JsonStreamParser& parser) = 0;
    /// A 64-bit integer, an exact decimal or a (zero) float.
    virtual void parserFoundNumber(JsonStreamParser& parser, ns::Value&& num) = 0;
    /// As for keys, the text is valid for the call only.
    virtual void parserFoundString(JsonStreamParser& parser, std::string_view string) = 0;
};
