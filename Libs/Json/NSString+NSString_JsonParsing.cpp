/*
 * Reads JSON text with a new JsonParser and, when the result is absent, logs
 * kJSONValueFailedMessage followed by the parser's error.
 */
#include "Libs/Json/NSString+NSString_JsonParsing.h"

#include <string>

#include "Libs/Json/JsonParser.h"
#include "foundation/Log.h"

namespace nsstring_jsonparsing {

ns::Value JSONValue(std::string_view text)
{
    JsonParser parser;
    ns::Value value = parser.objectWithString(text);
    if (value.isAbsent())
        ns::log(std::string(kJSONValueFailedMessage) + parser.error());
    return value;
}

} // namespace nsstring_jsonparsing
