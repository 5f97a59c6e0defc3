#pragma once

// The platform's JSON reader and writer between JSON text and ns::Value: objects become
// dictionaries (members in text order; a repeated name keeps its last value), arrays arrays,
// integers signed or unsigned 64-bit integers (doubles when out of their range), other numbers
// doubles, and true, false and null Booleans and the null object. Reading accepts UTF-8 (with or
// without a byte-order mark), UTF-16 and UTF-32 text, and never trusts its input: malformed text
// gives an ns::Error (NSCocoaErrorDomain, 3840) that says where, never a crash. Writing is compact
// or pretty-printed (two spaces per level, " : " after names), members in the dictionary's order,
// so the same value always gives the same text. Safe from any thread.

#include <optional>

namespace ns {

class Data;
class Error;
class Value;

/// Reading options, with the platform's values. Containers and texts made by the reader are
/// always changeable here (ns::Value's arrays, dictionaries and texts are), so the first two
/// change nothing; AllowFragments accepts a top-level value that is neither object nor array.
enum class JSONReadingOptions : unsigned {
    None = 0,
    MutableContainers = 1,
    MutableLeaves = 2,
    AllowFragments = 4,
};

constexpr JSONReadingOptions operator|(JSONReadingOptions a, JSONReadingOptions b)
{
    return JSONReadingOptions(unsigned(a) | unsigned(b));
}

/// Writing options, with the platform's values.
enum class JSONWritingOptions : unsigned {
    None = 0,
    PrettyPrinted = 1,
};

class JSONSerialization {
public:
    /// Whether `value` can be written: an array or a dictionary at the top, and inside only
    /// texts, finite numbers, Booleans, the null object, arrays and dictionaries.
    static bool isValidJSONObject(const Value& value);

    /// The value as UTF-8 JSON text. A value isValidJSONObject() refuses is a programming error:
    /// it raises ns::Exception "NSInvalidArgumentException", as the platform does.
    static Data dataWithJSONObject(const Value& value,
                                   JSONWritingOptions options = JSONWritingOptions::None);

    /// The value of JSON text; none, with an error saying what is wrong and where, when the
    /// text is not JSON (or is a lone value without AllowFragments).
    static std::optional<Value> JSONObjectWithData(const Data& data, JSONReadingOptions options,
                                                   std::optional<Error>* error = nullptr);
};

} // namespace ns
