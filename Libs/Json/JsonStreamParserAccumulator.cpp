/*
 * Keeps the last top-level container the adapter hands over; a later one replaces an earlier one.
 */
#include "Libs/Json/JsonStreamParserAccumulator.h"

void JsonStreamParserAccumulator::parserFoundArray(JsonStreamParserAdapter&, ns::Array array)
{
    m_value = std::move(array);
}

void JsonStreamParserAccumulator::parserFoundObject(JsonStreamParserAdapter&, ns::Dictionary dict)
{
    m_value = std::move(dict);
}
