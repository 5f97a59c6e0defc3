#pragma once

// Receives the finished top-level containers of a JsonStreamParserAdapter.
// JsonStreamParserAccumulator keeps the last one.

#include "foundation/Value.h"

class JsonStreamParserAdapter;

class JsonStreamParserAdapterDelegate {
public:
    virtual ~JsonStreamParserAdapterDelegate() = default;

    virtual void parserFoundArray(JsonStreamParserAdapter& parser, ns::Array array) = 0;
    virtual void parserFoundObject(JsonStreamParserAdapter& parser, ns::Dictionary dict) = 0;
};
