#pragma once

// The binary property-list format ("bplist00"), read and written exactly: dates keep every bit
// of their seconds, integers keep their sign (unsigned values above the signed range are written
// as the format's 16-byte integers), single-precision reals stay single, and keyed-archive
// references (PropertyListUID) are carried. Reading never trusts the input: every offset, length
// and reference is checked, nesting is bounded, an object that contains itself is refused, and
// shared containers cannot multiply the work. Used by PropertyListSerialization and the keyed
// archiver; other code calls those.

#include <optional>

namespace ns {

class Data;
class Error;
class Value;

class BinaryPropertyList {
public:
    /// Deepest nesting of arrays and dictionaries accepted when reading and writing.
    static constexpr int kMaxDepth = 512;

    /// Whether the data starts with the binary property list signature.
    static bool hasSignature(const Data& data);
    /// The binary form of `root`; fails (naming the offending key path) for a value a property
    /// list cannot hold: the null object, an app object, a container that contains itself.
    static std::optional<Data> write(const Value& root, std::optional<Error>* error = nullptr);
    /// The value a binary property list holds; fails for anything malformed.
    static std::optional<Value> read(const Data& data, std::optional<Error>* error = nullptr);
};

} // namespace ns
