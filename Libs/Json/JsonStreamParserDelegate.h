#pragma once

// Receives the structure events of a JsonStreamParser, in document order. JsonStreamParserAdapter
// is the implementation that builds values from them.

#include <string>

#include "foundation/Value.h"

class JsonStreamParser;

class JsonStreamParserDelegate {
public:
    virtual ~JsonStreamParserDelegate() = default;

    virtual void parserFoundObjectStart(JsonStreamParser& parser) = 0;
    virtual void parserFoundObjectKey(JsonStreamParser& parser, std::string key) = 0;
    virtual void parserFoundObjectEnd(JsonStreamParser& parser) = 0;
    virtual void parserFoundArrayStart(JsonStreamParser& parser) = 0;
    virtual void parserFoundArrayEnd(JsonStreamParser& parser) = 0;
    virtual void parserFoundBoolean(JsonStreamParser& parser, bool x) = 0;
    virtual void parserFoundNull(JsonStreamParser& parser) = 0;
    /// A 64-bit integer, an exact decimal or a (zero) float.
    virtual void parserFoundNumber(JsonStreamParser& parser, ns::Value&& num) = 0;
    virtual void parserFoundString(JsonStreamParser& parser, std::string string) = 0;
};
