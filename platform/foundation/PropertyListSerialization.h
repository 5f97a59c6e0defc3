#pragma once

// Property lists to and from ns::Value: the platform's XML and binary formats, with dates, data,
// signed and unsigned 64-bit integers, reals, Booleans, texts, arrays and dictionaries. Exact
// decimals (ns::Decimal) are written as reals, as the platform writes its decimal numbers, and
// read back as doubles; the null object and app objects cannot be stored. Binary lists keep
// every value exactly; XML lists keep dates to the whole second (the format's text form) within
// the years libplist can hold (see XMLPropertyList.h). Reading never trusts its input: malformed
// data gives an ns::Error, never a crash. Safe from any thread.

#include <optional>
#include <string>

namespace ns {

class Data;
class Error;
class Value;

enum class PropertyListFormat {
    XML,
    Binary,
};

class PropertyListSerialization {
public:
    /// Whether `value` (and everything in it) can be stored in a property list.
    static bool propertyListIsValid(const Value& value);

    /// The property list in the given format; none, with an error naming the offending key
    /// path, when the value holds something a property list cannot.
    static std::optional<Data> dataWithPropertyList(const Value& value, PropertyListFormat format,
                                                    std::optional<Error>* error = nullptr);
    /// The value of an XML or binary property list; `format` (optional) receives which it was.
    static std::optional<Value> propertyListWithData(const Data& data,
                                                     std::optional<Error>* error = nullptr,
                                                     PropertyListFormat* format = nullptr);

    /// Reads the property list in the file at `path`; errors name the path.
    static std::optional<Value>
    propertyListWithContentsOfFile(const std::string& path, std::optional<Error>* error = nullptr,
                                   PropertyListFormat* format = nullptr);
    /// Writes the property list to `path` atomically (temporary file, then rename); errors name
    /// the path.
    static bool writePropertyList(const Value& value, const std::string& path,
                                  PropertyListFormat format, std::optional<Error>* error = nullptr);
};

} // namespace ns
