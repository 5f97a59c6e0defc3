#pragma once

// A walk over a bare struct in Thrift's binary protocol that looks only at the sizes it claims,
// so that the stand-in can refuse a message before a generated reader allocates for it: a
// string or binary field that claims more bytes than the input has left, a list, set or map
// that claims more elements than the bytes left could hold at the smallest encoded size of its
// element type, more elements in all than kThriftMaximumElements, or values nested (structs and
// containers alike) more than kThriftMaximumDepth levels deep. It needs nothing but the bytes, so
// a fuzz target can call it directly.

#include <cstdint>
#include <functional>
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

/// Why `bytes` cannot hold the struct they start with ("string claims 268435456 bytes, 3
/// left", "map claims 268435456 elements of at least 8 bytes, 4 left", "list claims 200000
/// elements, 131072 left of the 131072 a message may hold", "values nested deeper than 64",
/// ...), or none when every size fits. Bytes left over after the struct are not this walk's
/// concern.
std::optional<std::string> thriftSizeFault(std::string_view bytes);

/// The same walk over bytes that arrive in pieces (a stream being inflated): `bytes` holds those
/// come so far, `more` adds the next piece (false once none will come), and the claims are
/// measured against `length`, the size the bytes are to reach in all. So a claim past the
/// elements a message may hold is refused as soon as its piece is there, before the rest is
/// made. `faultDependsOnLength`, when given, tells whether the fault is one of bytes that ended
/// early or fell short of a claim: with a length that may itself be wrong, the caller may want
/// to know that first.
std::optional<std::string> thriftSizeFault(const std::string& bytes, size_t length,
                                           const std::function<bool()>& more,
                                           bool* faultDependsOnLength = nullptr);

} // namespace devserver
