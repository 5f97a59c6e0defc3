/*
 * Writes a value with a default JsonWriter, which is compact with unsorted keys and a depth limit
 * of 32, and logs the writer's error when no text comes back.
 */
#include "Libs/Json/NSObject+NSObject_JsonWriting.h"

#include "Libs/Json/JsonWriter.h"
#include "foundation/Log.h"

namespace nsobject_jsonwriting {

std::optional<std::string> JSONRepresentation(const ns::Value& object)
{
    JsonWriter writer;
    std::optional<std::string> text = writer.stringWithObject(object);
    if (!text)
        ns::log("-JSONRepresentation failed. Error is: " + writer.error());
    return text;
}

} // namespace nsobject_jsonwriting
