#pragma once

// The XML property-list format, read and written with libplist. Dates are written in whole
// seconds, as the format's text form has them, and must lie between 1932-12-13T20:45:53Z and
// 2069-01-19T03:14:06Z (the range libplist can hold); unsigned integers above the signed range
// keep their value; keyed-archive references travel as {"CF$UID": n}. Used by
// PropertyListSerialization.

#include <optional>

namespace ns {

class Data;
class Error;
class Value;

class XMLPropertyList {
public:
    /// Whether the data looks like an XML property list (an XML declaration or a plist element
    /// after optional white space and byte-order mark).
    static bool looksLikeXML(const Data& data);
    /// The XML form of `root`; fails (naming the offending key path) for a value an XML property
    /// list cannot hold.
    static std::optional<Data> write(const Value& root, std::optional<Error>* error = nullptr);
    /// The value an XML property list holds; fails for anything malformed.
    static std::optional<Value> read(const Data& data, std::optional<Error>* error = nullptr);
};

} // namespace ns
