#pragma once

// A walk over a bare struct in Thrift's binary protocol that looks only at the sizes it claims,
// so that the stand-in can refuse a message before a generated reader allocates for it: a
// string or binary field that claims more bytes than the input has left, a list, set or map
// that claims more elements than the bytes left could hold at the smallest encoded size of its
// element type, more elements in all than kThriftMaximumElements, or values nested (structs and
// containers alike) more than kThriftMaximumDepth levels deep. Given the message's schema, it
// reads the bytes as the generated reader does: a field of its declared type by that type, so a
// list or map whose header names element types other than the declared ones (which the reader
// ignores, reading the bytes as the declared type) is refused; a field the struct does not
// declare, or of another type, by its own type codes, as the reader skips it. Without a schema it
// needs nothing but the bytes, so a fuzz target can call it directly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

/// Deeper nesting (of structs and containers alike) than any message of the log schema; it also
/// keeps the walk's own stack small.
inline constexpr int kThriftMaximumDepth = 64;
/// The elements (list and set elements, map entries) one message may hold in all. A full window
/// of the client's events (5000, each with at most 10 attributes) comes to about 60,000; the
/// generated reader builds some hundred bytes for each element, so however few bytes its elements
/// take, a message cannot make it build more than a few tens of MiB.
inline constexpr int64_t kThriftMaximumElements = 131072;

struct ThriftStructSchema;

/// A type as a schema declares it: its wire type code, the struct of a struct, and the key
/// (maps) and element or value (lists, sets, maps) types of a container.
struct ThriftTypeSchema {
    uint8_t code = 0;
    const ThriftStructSchema* structure = nullptr;
    std::shared_ptr<const ThriftTypeSchema> key;
    std::shared_ptr<const ThriftTypeSchema> element;
};

/// A field as a struct declares it.
struct ThriftFieldSchema {
    std::string name;
    ThriftTypeSchema type;
};

/// A struct as a schema declares it: its fields by id.
struct ThriftStructSchema {
    std::map<int16_t, ThriftFieldSchema> fields;
};

/// The structs of a Thrift IDL, as thrift-compiler's JSON generator ("--gen json") describes it.
class ThriftSchema {
public:
    /// Throws std::runtime_error when `json` is no such description, or names a struct it does
    /// not describe.
    explicit ThriftSchema(std::string_view json);
    ~ThriftSchema();
    ThriftSchema(const ThriftSchema&) = delete;
    ThriftSchema& operator=(const ThriftSchema&) = delete;

    /// The struct of that name, or none.
    const ThriftStructSchema* structNamed(std::string_view name) const;

private:
    std::map<std::string, std::unique_ptr<ThriftStructSchema>, std::less<>> m_structs;
};

/// Why `bytes` cannot hold the struct they start with ("string claims 268435456 bytes, 3
/// left", "map claims 268435456 elements of at least 8 bytes, 4 left", "list claims 200000
/// elements, 131072 left of the 131072 a message may hold", "values nested deeper than 64",
/// "list sessions names elements of type 10, the schema's are of type 12", ...), or none when
/// every size fits. Read as `schema` when given. Bytes left over after the struct are not this
/// walk's concern.
std::optional<std::string> thriftSizeFault(std::string_view bytes,
                                           const ThriftStructSchema* schema = nullptr);

/// The same walk over bytes that arrive in pieces (a stream being inflated): `bytes` holds those
/// come so far, `more` adds the next piece (false once none will come), and the claims are
/// measured against `length`, the size the bytes are to reach in all. So a claim past the
/// elements a message may hold is refused as soon as its piece is there, before the rest is
/// made. `faultDependsOnLength`, when given, tells whether the fault is one of bytes that ended
/// early or fell short of a claim: with a length that may itself be wrong, the caller may want
/// to know that first.
std::optional<std::string> thriftSizeFault(const std::string& bytes, size_t length,
                                           const std::function<bool()>& more,
                                           const ThriftStructSchema* schema = nullptr,
                                           bool* faultDependsOnLength = nullptr);

} // namespace devserver
