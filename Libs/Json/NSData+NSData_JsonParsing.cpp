/*
 * Reads JSON bytes with a new JsonParser and, when the result is absent, logs
 * kJSONValueFailedMessage followed by the parser's error before returning the value.
 */
#include "Libs/Json/NSData+NSData_JsonParsing.h"

#include <string>

#include "Libs/Json/JsonParser.h"
#include "foundation/Log.h"

namespace nsdata_jsonparsing {

ns::Value JSONValue(const ns::Data& data)
{
    JsonParser parser;
    ns::Value value = parser.objectWithData(data);
    if (value.isAbsent())
        ns::log(std::string(kJSONValueFailedMessage) + parser.error());
    return value;
}

} // namespace nsdata_jsonparsing
