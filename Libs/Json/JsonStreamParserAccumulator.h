#pragma once

// Keeps the top-level container that a JsonStreamParserAdapter finished: the result of a read.

#include "Libs/Json/JsonStreamParserAdapterDelegate.h"
#include "foundation/Value.h"

class JsonStreamParserAccumulator : public JsonStreamParserAdapterDelegate {
public:
    void parserFoundArray(JsonStreamParserAdapter& parser, ns::Array array) override;
    void parserFoundObject(JsonStreamParserAdapter& parser, ns::Dictionary dict) override;

    /// The finished container; absent until one has closed.
    const ns::Value& value() const { return m_value; }

private:
    ns::Value m_value;
};
